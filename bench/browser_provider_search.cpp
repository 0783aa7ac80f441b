// The in-app browser's provider sign-in over a vault of 10,000 destinations
// in a real file: finding the destination saved for a provider's page (the
// match data looked up, the one destination's script read) beside a bare
// SQLite read of every destination's ID. The match data those look-ups use
// is built apart and timed too: its first build (every script decrypted and
// parsed) and its rebuild after one destination changed (the list read
// again, that one script decrypted and parsed). The ratios and the 16 ms
// frame are printed at the end; every figure is the median of several runs.
#include "bridge/browser/PageSignIn.h"
#include "bridge/match/DestinationMatches.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include "BenchVault.h"
#include "OffscreenMain.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <cstdio>

using namespace qm;

namespace {

constexpr int kDestinations = 10000;

void FillVault(TSqliteConnection& db)
{
    bench::InsertSampleDestinations(db, kDestinations - 1, [](int i) { return i % 1000 + 1; });
    // the provider destination comes last in the file
    TScriptParser parser;
    auto url = parser.GetOperationTemplateByName(QStringLiteral("WEBURL"));
    url->SetValue(QStringLiteral("https://accounts.google.com/signin"));
    parser.OperationList().push_back(std::move(url));
    parser.CreateSampleScript();
    const TStoredScript stored = EncryptStoredScript(parser.GetOperationsText());
    db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, "
                           "UNICKID, LASTUPDATED) VALUES ('Google', 9, 1000, :CT, :CT2, 1, 'G', 45000.5)"),
            {{QStringLiteral("CT"), stored.CommandText}, {QStringLiteral("CT2"), stored.CommandText2}});
}

bench::TBenchVault& Vault()
{
    static bench::TBenchVault vault(&FillVault);
    return vault;
}

// The baseline: every destination's ID read from SQLite.
void BM_BareIdsRead(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::BareRead(db, "SELECT ID FROM RECORDS"));
}
BENCHMARK(BM_BareIdsRead)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The match data built from nothing, as on first use: a new index over its
// own watcher connection, every script decrypted and parsed.
void BM_MatchIndexFirstBuild(benchmark::State& state)
{
    const std::unique_ptr<TSqliteConnection> watcher = Vault().DM.OpenUserConnection();
    long long read = 0;
    for (auto _ : state) {
        TDestinationMatchIndex index;
        qint64 seen = -1;
        benchmark::DoNotOptimize(index.Current(*watcher, seen)->List().size());
        read = index.ScriptsRead();
    }
    if (read != kDestinations)
        state.SkipWithError("not every script was read");
}
BENCHMARK(BM_MatchIndexFirstBuild)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The match data after one destination's script changed (written through
// the data module's connection, outside the timed part): the list is read
// again and that one script decrypted and parsed.
void BM_MatchIndexAfterChange(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    const std::unique_ptr<TSqliteConnection> watcher = Vault().DM.OpenUserConnection();
    TDestinationMatchIndex index;
    qint64 seen = -1;
    index.Current(*watcher, seen);
    const QString scripts[2] = {EncryptStoredScript(bench::SampleScript(77)).CommandText,
                                EncryptStoredScript(bench::SampleScript(78)).CommandText};
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.Exec(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :CT, COMMANDTEXT2 = :CT WHERE NAME = 'Destination 77'"),
                {{QStringLiteral("CT"), scripts[i++ % 2]}});
        state.ResumeTiming();
        benchmark::DoNotOptimize(index.Current(*watcher, seen)->List().size());
    }
    if (index.ScriptsRead() != kDestinations + static_cast<long long>(state.iterations()))
        state.SkipWithError("not exactly the changed script was read again");
}
BENCHMARK(BM_MatchIndexAfterChange)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// One provider page: Arg 0 the provider's own site (found, its script read),
// Arg 1 a look-alike of it (nothing found).
void BM_ProviderSearch(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    TDestinationMatchIndex::Shared().Current(); // the match data is built once per change of the vault
    const TAddressSite site = PageSignIn::Site(state.range(0) == 0 ? QStringLiteral("https://accounts.google.com/x")
                                                                    : QStringLiteral("https://google.phish.example/x"));
    int found = 0;
    for (auto _ : state) {
        const auto matches = TDestinationMatchIndex::Shared().Current();
        const int id = PageSignIn::ProviderDestinationId(*matches, site);
        PageSignIn::TAltSignIn alt;
        if (id >= 0 && PageSignIn::ReadAltSignIn(db, id, alt))
            ++found;
        benchmark::DoNotOptimize(alt.Password.size());
    }
    if ((found > 0) != (state.range(0) == 0))
        state.SkipWithError("the provider search found the wrong thing");
}
BENCHMARK(BM_ProviderSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    bench::WindowsOnTheDisplayGiven();
    QApplication app(argc, argv);
    Vault(); // the vault is filled before anything is timed
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nProvider sign-in beside its baseline (same run, %d destinations):\n", kDestinations);
        r.PrintRatio("provider page, found", "BM_ProviderSearch/0", "BM_BareIdsRead", "within 16 ms");
        r.PrintRatio("look-alike page, none", "BM_ProviderSearch/1", "BM_BareIdsRead", "within 16 ms");
        r.PrintRatio("match data, first build", "BM_MatchIndexFirstBuild", "BM_BareIdsRead", "once, on first use");
        r.PrintRatio("match data, after one change", "BM_MatchIndexAfterChange", "BM_BareIdsRead",
                     "after each change");
    });
    SetUiClock(nullptr);
    return 0;
}
