// The in-app browser's provider sign-in over a vault of 10,000 destinations
// in a real file: finding the destination saved for a provider's page (the
// match data looked up, the one destination's script read) beside a bare
// SQLite read of every destination's ID. The ratio and the 16 ms frame are
// printed at the end.
#include "bridge/browser/PageSignIn.h"
#include "bridge/match/DestinationMatches.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include "BenchVault.h"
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
        benchmark::DoNotOptimize(bench::BareRead(db, QStringLiteral("SELECT ID FROM RECORDS")));
}
BENCHMARK(BM_BareIdsRead)->Unit(benchmark::kMicrosecond);

// One provider page: Arg 0 the provider's own site (found, its script read),
// Arg 1 a look-alike of it (nothing found).
void BM_ProviderSearch(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    TDestinationMatchIndex::Shared().Current(); // the match data is built once per change of the vault
    const QString site = PageSignIn::Site(state.range(0) == 0 ? QStringLiteral("https://accounts.google.com/x")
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
BENCHMARK(BM_ProviderSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM_NONINTERACTIVE", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nProvider sign-in beside its baseline (same run, %d destinations):\n", kDestinations);
    reporter.PrintRatio("provider page, found", "BM_ProviderSearch/0", "BM_BareIdsRead", "within 16 ms");
    reporter.PrintRatio("look-alike page, none", "BM_ProviderSearch/1", "BM_BareIdsRead", "within 16 ms");
    benchmark::Shutdown();
    SetUiClock(nullptr);
    return 0;
}
