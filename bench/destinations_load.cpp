// Loading every destination of a vault in a real file, as the exports and
// the other loads of the whole list do it (TRecordsManager::LoadFromDB with
// the scripts decrypted, then each script parsed), beside the least work
// that gives the same rows: a plain SQLite read of the same rows, in the
// same order, with the columns the list holds of each (the script as
// stored), every value taken out of SQLite. At 1,000, 10,000 and 50,000
// destinations, each against the goal of 2x. The decryptions alone and the
// parsing alone of the 10,000 are measured apart, for where the time goes.
//
//   bench_destinations_load [benchmark flags]
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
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
#include <map>
#include <string>
#include <vector>

using namespace qm;

namespace {

// The vault sizes; each benchmark named BM_X<n> runs on the vault of n.
constexpr int kSizes[] = {1000, 10000, 50000};
constexpr int kPartsOf = 10000; // the size the decryptions and parses alone are measured at

// One folder for the run's files, and one database file per size.
class TBenchDBs {
public:
    TBenchDBs()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        for (const int n : kSizes) {
            const QString path = FDir.path() + QStringLiteral("/user-%1.s3db").arg(n);
            TSqliteConnection db;
            db.Open(path);
            UserSchema::CreateCurrent(db);
            bench::InsertSampleDestinations(db, n, [](int i) { return i % 1000 + 1; });
            db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            FPaths[n] = path;
        }
    }
    const QString& Path(int n) const { return FPaths.at(n); }

private:
    QTemporaryDir FDir;
    std::map<int, QString> FPaths;
};

TBenchDBs& BenchDBs()
{
    static TBenchDBs dbs;
    return dbs;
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

template <int N>
void BM_LoadDecryptAndParse(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDBs().Path(N), TSqliteConnection::TOpenMode::ReadWrite);
    for (auto _ : state) {
        const int filled = LoadDecryptAndParse(db);
        if (filled != N)
            state.SkipWithError("a script did not read back");
        benchmark::DoNotOptimize(filled);
    }
    state.SetItemsProcessed(state.iterations() * N);
}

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

sqlite3* OpenPlain(int n)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(BenchDBs().Path(n)).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

template <int N>
void BM_PlainSqliteRead(benchmark::State& state)
{
    sqlite3* db = OpenPlain(N);
    for (auto _ : state)
        if (PlainSqliteRead(db) != size_t(N))
            state.SkipWithError("not every row was read");
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * N);
}

// The two in turns, a pair at a time, the order switched from pair to
// pair: a shared machine's slow spells, which last seconds, then fall on
// both halves of a pair alike. The ratio of each pair is kept; the figure
// is their median (the time reported is the load's).
template <int N>
void BM_LoadAndPlainReadInTurns(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDBs().Path(N), TSqliteConnection::TOpenMode::ReadWrite);
    sqlite3* plain = OpenPlain(N);
    std::vector<double> ratios;
    bool loadFirst = false;
    for (auto _ : state) {
        using TClock = std::chrono::steady_clock;
        double load = 0, read = 0;
        for (int half = 0; half < 2; ++half) {
            const auto start = TClock::now();
            if ((half == 0) == loadFirst) {
                if (LoadDecryptAndParse(db) != N)
                    state.SkipWithError("a script did not read back");
                load = std::chrono::duration<double>(TClock::now() - start).count();
            } else {
                if (PlainSqliteRead(plain) != size_t(N))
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

// Pairs per repetition: a few hundred milliseconds of loading at each size.
constexpr int PairsOf(int n) { return n <= 1000 ? 60 : n <= 10000 ? 12 : 4; }

#define QM_LOAD_BENCHMARKS(n)                                                                                          \
    BENCHMARK_TEMPLATE(BM_LoadDecryptAndParse, n)                                                                      \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_PlainSqliteRead, n)                                                                          \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_LoadAndPlainReadInTurns, n)                                                                  \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseManualTime()                                                                                              \
        ->Iterations(PairsOf(n))                                                                                       \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true)
QM_LOAD_BENCHMARKS(1000);
QM_LOAD_BENCHMARKS(10000);
QM_LOAD_BENCHMARKS(50000);

// Where the time goes: the 10,000 decryptions alone ...
void BM_DecryptAlone(benchmark::State& state)
{
    std::vector<QString> stored;
    {
        TSqliteConnection db;
        db.Open(BenchDBs().Path(kPartsOf), TSqliteConnection::TOpenMode::ReadWrite);
        auto st = db.Prepare(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS"));
        while (st.Next())
            stored.push_back(st.Text(0));
    }
    for (auto _ : state)
        for (const QString& text : stored)
            benchmark::DoNotOptimize(DecryptText(text).size());
    state.SetItemsProcessed(state.iterations() * kPartsOf);
}
BENCHMARK(BM_DecryptAlone)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// ... and the 10,000 parses alone.
const std::vector<QString>& Scripts()
{
    static const std::vector<QString> scripts = [] {
        std::vector<QString> made;
        for (int i = 0; i < kPartsOf; ++i)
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
    state.SetItemsProcessed(state.iterations() * kPartsOf);
}
BENCHMARK(BM_ParseAlone)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    BenchDBs(); // the files and the scripts are made before anything is timed
    Scripts();
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination list beside its baseline (same run; load, decrypt and parse / plain read):\n");
        for (const int n : kSizes) {
            const std::string size = "<" + std::to_string(n) + ">";
            const std::string what = std::to_string(n) + " destinations";
            r.PrintRatio(what.c_str(), ("BM_LoadDecryptAndParse" + size).c_str(), ("BM_PlainSqliteRead" + size).c_str(),
                         "goal <= 2x");
            r.PrintCounter((what + ", timed in turns").c_str(), ("BM_LoadAndPlainReadInTurns" + size + "/manual_time").c_str(),
                           "ratio", "goal <= 2x, the median of the pairs' ratios");
        }
        r.PrintRatio("decryptions alone / plain read, 10,000", "BM_DecryptAlone", "BM_PlainSqliteRead<10000>",
                     "part of it");
        r.PrintRatio("parses alone / plain read, 10,000", "BM_ParseAlone", "BM_PlainSqliteRead<10000>", "part of it");
    });
}
