// The main window over a vault of 10,000 destinations in a real file
// (1,000 in each group): opening it (creation to the first painted list of
// the first group, identity check included) beside a plain SQLite read of
// the rows and columns that list shows (one group of 1,000), and one search
// keystroke (filter and repaint) beside a plain read of ID, NAME and POS of
// every destination (the search covers all groups). Medians of several
// runs; the ratios are printed at the end.
//
//   bench_main_window [benchmark flags]
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "records/main/RecordsForm.h"
#include "BenchVault.h"
#include "SampleDestinations.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <benchmark/benchmark.h>
#include "RatioReporter.h"

#include <cstdio>

using namespace qm;

namespace {

constexpr int kDestinations = 10000;

// A vault of 10,000 destinations (1,000 in each group) and the data module
// opened on it, for the whole run.
using bench::TBenchVault;

TBenchVault& Vault()
{
    static TBenchVault vault([](TSqliteConnection& db) {
        bench::InsertSampleDestinations(db, kDestinations, [](int i) { return i / 10 + 1; });
        // twelve own faces: the window starts without its hint and start screen
        for (int i = 0; i < 12; ++i)
            db.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, UNICKID) "
                                   "VALUES (X'00', 0, '', 45000, 0, '', :U)"),
                    {{QStringLiteral("U"), QStringLiteral("FACE%1").arg(i)}});
    });
    static const bool facesLoaded = [] {
        Model::LibraryManager().LoadPersonalAndCommunityFromDB();
        return true;
    }();
    Q_UNUSED(facesLoaded);
    return vault;
}

// The baseline of the opening: the first group's rows, with the columns its
// list reads, in its order.
void BM_BareGroupRead(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    int rows = 0;
    for (auto _ : state)
        rows = bench::BareRead(db, "SELECT ID, NAME, COMMENT, POS, ISMANUAL, GROUPID, LASTUPDATED, UNICKID, ISDEFAULT "
                                   "FROM RECORDS WHERE GROUPID = 0 ORDER BY POS, NAME");
    if (rows != kDestinations / 10)
        state.SkipWithError("not one group of 1,000 was read");
}
BENCHMARK(BM_BareGroupRead)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_OpenMainWindow(benchmark::State& state)
{
    TBenchVault& vault = Vault();
    bool complete = true;
    for (auto _ : state) {
        auto* form = new TRecordsForm;
        form->show();
        vault.Clock.Advance(TRecordsForm::ShowIntervalMs); // list, identities, endpoint, housekeeping
        form->PathsGrid()->viewport()->grab();           // the first painted list
        complete = complete && form->List().Count() == kDestinations / 10;
        state.PauseTiming();
        delete form; // waits for the housekeeping thread
        state.ResumeTiming();
    }
    if (!complete)
        state.SkipWithError("the list is not complete");
}
BENCHMARK(BM_OpenMainWindow)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_BareSearchRead(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::BareRead(db, "SELECT ID, NAME, POS FROM RECORDS"));
}
BENCHMARK(BM_BareSearchRead)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// One keystroke in the search field: the filter over all names and the
// repaint of the list. Arg 0 types a text that 1,111 names match, Arg 1 one
// that every name matches.
void BM_SearchKeystroke(benchmark::State& state)
{
    TBenchVault& vault = Vault();
    auto* form = new TRecordsForm;
    form->show();
    vault.Clock.Advance(TRecordsForm::ShowIntervalMs);
    form->SearchBtnClick();
    const QStringList texts = state.range(0) == 0 ? QStringList{QStringLiteral("destination 1"), QStringLiteral("destination 12")}
                                                  : QStringList{QStringLiteral("d"), QStringLiteral("de")};
    int i = 0;
    for (auto _ : state) {
        form->SearchEdit()->setText(texts[i++ % 2]);
        form->PathsGrid()->viewport()->grab();
    }
    if (form->List().Count() == 0)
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
        std::printf("\nMain window beside its baselines (same run):\n");
        r.PrintRatio("opening the window / one group read", "BM_OpenMainWindow", "BM_BareGroupRead", "at most 2x");
        r.PrintRatio("search keystroke, 1,111 found", "BM_SearchKeystroke/0", "BM_BareSearchRead", "within 16 ms");
        r.PrintRatio("search keystroke, all found", "BM_SearchKeystroke/1", "BM_BareSearchRead", "within 16 ms");
    });
    SetUiClock(nullptr);
    return 0;
}
