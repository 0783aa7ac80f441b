// Loading every destination of a vault of 10,000 in a real file, as the
// exports and the other loads of the whole list do it
// (TRecordsManager::LoadFromDB with the scripts decrypted, then each script
// parsed), beside the least work that gives the same rows: a plain SQLite
// read of the same rows, in the same order, with the columns the list
// holds of each (the script as stored), every value taken out of SQLite.
// The decryptions alone and the parsing alone are measured apart, for
// where the time goes.
//
//   bench_destinations_load [benchmark flags]
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/model/GroupsManager.h"
#include "core/model/RecordsManager.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace qm;

namespace {

constexpr int kDestinations = 10000;

// One database file for all runs of the program.
class TBenchDB {
public:
    TBenchDB()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        Path = FDir.path() + QStringLiteral("/user.s3db");
        TSqliteConnection db;
        db.Open(Path);
        UserSchema::CreateCurrent(db);
        bench::InsertSampleDestinations(db, kDestinations, [](int i) { return i % 1000 + 1; });
        db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QString Path;

private:
    QTemporaryDir FDir;
};

TBenchDB& BenchDB()
{
    static TBenchDB db;
    return db;
}

// The program's load: every destination, its script decrypted and parsed;
// how many scripts read back.
int LoadDecryptAndParse(TSqliteConnection& db)
{
    TRecordsManager records;
    records.LoadFromDB(true, db);
    int filled = 0;
    for (const auto& rec : records.RecordsList()) {
        TScriptParser parser;
        parser.ParseOperationsText(rec->Command);
        filled += parser.IsEmptyScript() ? 0 : 1;
    }
    return filled;
}

void BM_LoadDecryptAndParse(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDB().Path, TSqliteConnection::TOpenMode::ReadWrite);
    for (auto _ : state) {
        const int filled = LoadDecryptAndParse(db);
        if (filled != kDestinations)
            state.SkipWithError("a script did not read back");
        benchmark::DoNotOptimize(filled);
    }
    state.SetItemsProcessed(state.iterations() * kDestinations);
}
BENCHMARK(BM_LoadDecryptAndParse)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The baseline: the same rows in the same order and the columns the list
// holds, read with SQLite alone; numbers taken, texts copied out.
struct TPlainRow {
    int Id, Pos, GroupId;
    bool IsDefault, IsManual;
    double LastUpdated;
    std::string Name, Comment, Script, UnickId;
};

std::string TextAt(sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(st, column))) : std::string();
}

// How many rows the plain read gives.
std::size_t PlainSqliteRead(sqlite3* db)
{
    std::vector<TPlainRow> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID, NAME, COMMENT, POS, ISDEFAULT, ISMANUAL, GROUPID, COMMANDTEXT, LASTUPDATED, "
                       "UNICKID FROM RECORDS ORDER BY POS, NAME",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 3), sqlite3_column_int(st, 6),
                        sqlite3_column_int(st, 4) == 1, sqlite3_column_int(st, 5) == 1, sqlite3_column_double(st, 8),
                        TextAt(st, 1), TextAt(st, 2), TextAt(st, 7), TextAt(st, 9)});
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

sqlite3* OpenPlain()
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(BenchDB().Path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

void BM_PlainSqliteRead(benchmark::State& state)
{
    sqlite3* db = OpenPlain();
    for (auto _ : state)
        if (PlainSqliteRead(db) != size_t(kDestinations))
            state.SkipWithError("not every row was read");
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * kDestinations);
}
BENCHMARK(BM_PlainSqliteRead)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The two in turns, a pair at a time, the order switched from pair to
// pair: a shared machine's slow spells, which last seconds, then fall on
// both halves of a pair alike. The ratio of each pair is kept; the figure
// is their median (the time reported is the load's).
void BM_LoadAndPlainReadInTurns(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDB().Path, TSqliteConnection::TOpenMode::ReadWrite);
    sqlite3* plain = OpenPlain();
    std::vector<double> ratios;
    bool loadFirst = false;
    for (auto _ : state) {
        using TClock = std::chrono::steady_clock;
        double load = 0, read = 0;
        for (int half = 0; half < 2; ++half) {
            const auto start = TClock::now();
            if ((half == 0) == loadFirst) {
                if (LoadDecryptAndParse(db) != kDestinations)
                    state.SkipWithError("a script did not read back");
                load = std::chrono::duration<double>(TClock::now() - start).count();
            } else {
                if (PlainSqliteRead(plain) != size_t(kDestinations))
                    state.SkipWithError("not every row was read");
                read = std::chrono::duration<double>(TClock::now() - start).count();
            }
        }
        loadFirst = !loadFirst;
        ratios.push_back(load / read);
        state.SetIterationTime(load);
    }
    sqlite3_close_v2(plain);
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["pairs"] = double(ratios.size());
}
BENCHMARK(BM_LoadAndPlainReadInTurns)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(12)
    ->Repetitions(bench::kRepetitions)
    ->ReportAggregatesOnly(true);

// Where the time goes: the 10,000 decryptions alone ...
void BM_DecryptAlone(benchmark::State& state)
{
    std::vector<QString> stored;
    {
        TSqliteConnection db;
        db.Open(BenchDB().Path, TSqliteConnection::TOpenMode::ReadWrite);
        auto st = db.Prepare(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS"));
        while (st.Next())
            stored.push_back(st.Text(0));
    }
    for (auto _ : state)
        for (const QString& text : stored)
            benchmark::DoNotOptimize(DecryptText(text).size());
    state.SetItemsProcessed(state.iterations() * kDestinations);
}
BENCHMARK(BM_DecryptAlone)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// ... and the 10,000 parses alone.
const std::vector<QString>& Scripts()
{
    static const std::vector<QString> scripts = [] {
        std::vector<QString> made;
        for (int i = 0; i < kDestinations; ++i)
            made.push_back(bench::SampleScript(i));
        return made;
    }();
    return scripts;
}

void BM_ParseAlone(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& text : Scripts()) {
            TScriptParser parser;
            parser.ParseOperationsText(text);
            benchmark::DoNotOptimize(parser.IsEmptyScript());
        }
    state.SetItemsProcessed(state.iterations() * kDestinations);
}
BENCHMARK(BM_ParseAlone)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The groups' position slots of the same vault, for scale.
void BM_SlotPositions(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDB().Path, TSqliteConnection::TOpenMode::ReadWrite);
    TGroupsManager groups;
    groups.LoadRecordsFromDB(db); // the first run repairs the positions once
    for (auto _ : state)
        groups.LoadRecordsFromDB(db);
}
BENCHMARK(BM_SlotPositions)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    BenchDB(); // the file and the scripts are made before anything is timed
    Scripts();
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination list beside its baseline (same run, %d destinations):\n", kDestinations);
        r.PrintRatio("load, decrypt and parse / plain read", "BM_LoadDecryptAndParse", "BM_PlainSqliteRead",
                     "goal <= 2x");
        r.PrintCounter("load / plain read, timed in turns", "BM_LoadAndPlainReadInTurns/manual_time", "ratio",
                       "goal <= 2x, the median of the pairs' ratios");
        r.PrintRatio("decryptions alone / plain read", "BM_DecryptAlone", "BM_PlainSqliteRead", "part of it");
        r.PrintRatio("parses alone / plain read", "BM_ParseAlone", "BM_PlainSqliteRead", "part of it");
        r.PrintRatio("position slots / plain read", "BM_SlotPositions", "BM_PlainSqliteRead", "for scale");
    });
}
