// Loading the destination list: 10,000 destinations read from a user
// database file, their scripts decrypted and parsed.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/model/GroupsManager.h"
#include "core/model/RecordsManager.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QTemporaryDir>
#include <cstdio>
#include <benchmark/benchmark.h>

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

void BM_LoadAndParseDestinations(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDB().Path, TSqliteConnection::TOpenMode::ReadWrite);
    for (auto _ : state) {
        TRecordsManager records;
        records.LoadFromDB(true, db);
        int filled = 0;
        for (const auto& rec : records.RecordsList()) {
            TScriptParser parser;
            parser.ParseOperationsText(rec->Command);
            filled += parser.IsEmptyScript() ? 0 : 1;
        }
        if (filled != kDestinations)
            state.SkipWithError("a script did not read back");
        benchmark::DoNotOptimize(filled);
    }
    state.SetItemsProcessed(state.iterations() * kDestinations);
}
BENCHMARK(BM_LoadAndParseDestinations)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_LoadOnly(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(BenchDB().Path, TSqliteConnection::TOpenMode::ReadWrite);
    for (auto _ : state) {
        TRecordsManager records;
        records.LoadFromDB(false, db);
        benchmark::DoNotOptimize(records.RecordsList().size());
    }
    state.SetItemsProcessed(state.iterations() * kDestinations);
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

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

void BM_ParseScript(benchmark::State& state)
{
    const QString text = bench::SampleScript(7);
    for (auto _ : state) {
        TScriptParser parser;
        parser.ParseOperationsText(text);
        benchmark::DoNotOptimize(parser.GetOperationsText());
    }
}
BENCHMARK(BM_ParseScript);

void BM_NewParser(benchmark::State& state)
{
    for (auto _ : state) {
        TScriptParser parser;
        benchmark::DoNotOptimize(parser.TemplateList().size());
    }
}
BENCHMARK(BM_NewParser);

} // namespace

int main(int argc, char** argv)
{
    BenchDB(); // the file is made before anything is timed
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination list beside its baseline (same run, %d destinations):\n", kDestinations);
        r.PrintRatio("load with decrypt and parse / raw load", "BM_LoadAndParseDestinations", "BM_LoadOnly",
                     "goal <= 2x");
        r.PrintRatio("position slots / raw load", "BM_SlotPositions", "BM_LoadOnly", "for scale");
    });
}
