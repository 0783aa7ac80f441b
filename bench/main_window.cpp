// The main window over a vault of 10,000 destinations in a real file:
// opening it (creation to the first painted list, identity check included)
// beside a raw load of all destinations without decryption, and one search
// keystroke (filter and repaint) beside a bare read of ID, NAME and POS.
// The ratios are printed at the end.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/model/RecordsManager.h"
#include "core/ui/ManualUiClock.h"
#include "records/main/RecordsForm.h"
#include "SampleDestinations.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace qm;

namespace {

constexpr int kDestinations = 10000;

// A vault of 10,000 destinations (1,000 in each group) and the data module
// opened on it, for the whole run.
class TBenchVault {
public:
    TBenchVault()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        AppPaths::SetExePathOverride(FDir.path() + QStringLiteral("/program"));
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        QDir().mkpath(AppPaths::DatabaseDir());
        {
            TSqliteConnection lib;
            lib.Open(AppPaths::LibraryDatabasePath());
            LibrarySchema::CreateCurrent(lib);
            TSqliteConnection db;
            db.Open(AppPaths::UserDatabasePath());
            UserSchema::CreateCurrent(db);
            bench::InsertSampleDestinations(db, kDestinations, [](int i) { return i / 10 + 1; });
        }
        SetUiClock(&Clock);
        if (!DM.DataModuleCreate())
            std::fprintf(stderr, "the bench vault did not open\n");
    }
    TManualUiClock Clock;
    TMainDM DM;

private:
    QTemporaryDir FDir;
};

TBenchVault& Vault()
{
    static TBenchVault vault;
    return vault;
}

void BM_RawLoadFromDB(benchmark::State& state)
{
    Vault();
    for (auto _ : state) {
        TRecordsManager records;
        records.LoadFromDB(false);
        benchmark::DoNotOptimize(records.RecordsList().size());
    }
}
BENCHMARK(BM_RawLoadFromDB)->Unit(benchmark::kMillisecond);

void BM_OpenMainWindow(benchmark::State& state)
{
    TBenchVault& vault = Vault();
    for (auto _ : state) {
        auto* form = new TRecordsForm;
        form->show();
        vault.Clock.Advance(TRecordsForm::ShowIntervalMs); // list, identities, endpoint, housekeeping
        form->PathsGrid()->viewport()->grab();           // the first painted list
        if (form->List().Count() != kDestinations / 10)
            state.SkipWithError("the list is not complete");
        state.PauseTiming();
        delete form; // waits for the housekeeping thread
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMainWindow)->Unit(benchmark::kMillisecond);

void BM_BareSearchRead(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    for (auto _ : state) {
        int rows = 0;
        auto st = db.Prepare(QStringLiteral("SELECT ID, NAME, POS FROM RECORDS"));
        while (st.Next()) {
            benchmark::DoNotOptimize(st.Text(1));
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_BareSearchRead)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times; // nanoseconds per iteration
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                Times[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations) * 1e9;
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM_NONINTERACTIVE", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&reporter](const char* what, const char* ours, const char* base, const char* limit) {
        const auto a = reporter.Times.find(ours);
        const auto b = reporter.Times.find(base);
        if (a == reporter.Times.end() || b == reporter.Times.end() || b->second <= 0)
            return;
        std::printf("  %-34s %9.3f ms beside %9.3f ms: %5.2fx (%s)\n", what, a->second / 1e6, b->second / 1e6,
                    a->second / b->second, limit);
    };
    std::printf("\nMain window beside its baselines (same run):\n");
    ratio("opening the window", "BM_OpenMainWindow", "BM_RawLoadFromDB", "at most 2x");
    ratio("search keystroke, 1,111 found", "BM_SearchKeystroke/0", "BM_BareSearchRead", "within 16 ms");
    ratio("search keystroke, all found", "BM_SearchKeystroke/1", "BM_BareSearchRead", "within 16 ms");
    benchmark::Shutdown();
    SetUiClock(nullptr);
    return 0;
}
