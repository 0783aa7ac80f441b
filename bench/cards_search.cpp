// The cards window over a vault of 1,000 cards in a real file: one search
// keystroke (the filter over the issuers and the repaint of the list)
// beside a bare SQLite read of the same rows, and the list build (every
// issuer decrypted once) beside the same bare read. The ratios and the
// 16 ms frame are printed at the end.
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "records/cards/CardRows.h"
#include "records/cards/CardsForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <benchmark/benchmark.h>
#include "BenchVault.h"
#include "RatioReporter.h"

#include <cstdio>

using namespace qm;

namespace {

constexpr int kCards = 1000;
const char* const kIssuers[] = {"First National", "Credit Union", "City Bank", "Savings Trust", "Global Card"};

using bench::TBenchVault;

// 1,000 cards, one issuer in five a "City Bank", every one ending in "card".
void FillCards(TSqliteConnection& db)
{
    TCardRows rows(db);
    TSqliteTransaction t(db);
    for (int i = 0; i < kCards; ++i) {
        TCardRecords c;
        c.Issued = QStringLiteral("%1 %2 card").arg(QLatin1String(kIssuers[i % 5])).arg(i);
        c.Name = QStringLiteral("Holder %1").arg(i);
        c.No = QStringLiteral("4111111111%1").arg(i, 6, 10, QLatin1Char('0'));
        c.CVV = QStringLiteral("123");
        c.ExpDate = QStringLiteral("12/30");
        c.Pos = i % 7;
        rows.Insert(c, 45000);
    }
    t.Commit();
}

TBenchVault& Vault()
{
    static TBenchVault vault(&FillCards);
    return vault;
}

// The baseline: the same rows read from SQLite, nothing decrypted.
void BM_BareCardsRead(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::BareRead(db, "SELECT ID, Issued FROM CARDS ORDER BY POS, NAME"));
}
BENCHMARK(BM_BareCardsRead)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The list build: every issuer decrypted once.
void BM_ListBuild(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    for (auto _ : state)
        benchmark::DoNotOptimize(TCardRows(db).ReadIssuers().size());
}
BENCHMARK(BM_ListBuild)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// One keystroke in the open search: Arg 0 a text 200 issuers match, Arg 1
// one every issuer matches.
void BM_SearchKeystroke(benchmark::State& state)
{
    Vault();
    auto* form = new TCardsForm;
    form->show();
    form->SearchBtnClick();
    // "city" matches one issuer in five, "card" every one; case is ignored
    const QStringList keys = state.range(0) == 0 ? QStringList{QStringLiteral("city"), QStringLiteral("CITY")}
                                                 : QStringList{QStringLiteral("card"), QStringLiteral("CARD")};
    int i = 0;
    for (auto _ : state) {
        form->SearchEdit()->setText(keys[i++ % 2]);
        form->PathsGrid()->viewport()->grab();
    }
    if (form->PathsGrid()->count() == 0)
        state.SkipWithError("the search found nothing");
    delete form;
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM_NONINTERACTIVE", "1");
    QApplication app(argc, argv);
    Vault(); // the vault is filled before anything is timed
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nCards window beside its baseline (same run, %d cards):\n", kCards);
        r.PrintRatio("list build (1,000 decrypts) / bare read", "BM_ListBuild", "BM_BareCardsRead", "goal <= 3x");
        r.PrintRatio("search keystroke, 200 found", "BM_SearchKeystroke/0", "BM_BareCardsRead", "within 16 ms");
        r.PrintRatio("search keystroke, all found", "BM_SearchKeystroke/1", "BM_BareCardsRead", "within 16 ms");
    });
    SetUiClock(nullptr);
    return 0;
}
