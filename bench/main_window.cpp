// The main window over vaults of 1,000, 10,000 and 50,000 destinations in
// real files, each made by a real sync merge (a fifth of the destinations
// this device's own, the rest merged from another device's sync part onto
// the same positions; at 50,000 the 10,000 positions of the ten groups are
// taken and 40,000 merged destinations find no place):
// - opening the window (creation to the first painted list of the first
//   group, identity check included) beside a plain SQLite read of every row
//   with the columns the list holds (the opening reads each row once, for
//   the groups' positions, the group's list and the identity census);
// - the groups' position slots (TGroupsManager::LoadRecordsFromDB) beside a
//   plain read of the columns they take of every row;
// - the first load of the slots after the merge, which places the merged
//   destinations once (or stores them without a place), on a fresh copy of
//   the merged vault each run: the slots the user waits for, their
//   positions stored at once when they are a few (at 1,000) and aside when
//   they are many, and apart the time the job aside takes to store them;
// and how each grows from size to size, as its time per n log n against
// the smaller size's (no worse than n log n: at most 1, for the opening and
// the slots).
// - a switch from one group to another in the shown window (the group's
//   list built and swapped in, the grid repainted), against one 16 ms frame
//   at 10,000 and 50 ms at 50,000: as the user switches back and forth, and
//   with a destination opened before each switch (its opening time stamped,
//   as opening it does); beside a plain read of one group's rows for scale.
// At 10,000 also opening the window beside one group's read (at most 2x),
// and one search keystroke (filter and repaint) beside a plain read of ID,
// NAME and POS of every destination (the search covers all groups).
// Medians of several runs, interleaved; the ratios are printed at the end.
//
//   bench_main_window [benchmark flags]
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/model/GroupsManager.h"
#include "core/model/SlotWriter.h"
#include "core/model/Model.h"
#include "records/main/DestinationOpening.h"
#include "records/main/PathsList.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "records/main/RecordsForm.h"
#include "BenchVault.h"
#include "MergedVault.h"
#include "OffscreenMain.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace qm;

namespace {

constexpr int kSizes[] = {1000, 10000, 50000};

// Twelve own faces: the window starts without its hint and start screen.
void AddFaces(TSqliteConnection& db)
{
    for (int i = 0; i < 12; ++i)
        db.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, UNICKID) "
                               "VALUES (X'00', 0, '', 45000, 0, '', :U)"),
                {{QStringLiteral("U"), QStringLiteral("FACE%1").arg(i)}});
}

// The data module opened on a vault with the faces, for the whole run, and
// the merged vault of each size beside it; the module's user connection is
// pointed at the vault a benchmark needs (Use), outside the timed part.
class TSizedVaults {
public:
    TSizedVaults() : Vault(AddFaces)
    {
        Model::LibraryManager().LoadPersonalAndCommunityFromDB();
        for (const int n : kSizes) {
            const QString merged = FDir.path() + QStringLiteral("/merged-%1.s3db").arg(n);
            if (!bench::MakeMergedVault(merged, FDir.path() + QStringLiteral("/part.s3db"),
                                        FDir.path() + QStringLiteral("/QMSyncParts"), n, AddFaces))
                std::fprintf(stderr, "the vault of %d was not made\n", n);
            // The merged vault as the merge left it, for the first load; the
            // others run on a copy whose slots have been loaded once, as the
            // rebuild after a sync does.
            FMerged[n] = merged;
            FPlaced[n] = FDir.path() + QStringLiteral("/vault-%1.s3db").arg(n);
            QFile::copy(merged, FPlaced[n]);
            TSqliteConnection db;
            db.Open(FPlaced[n], TSqliteConnection::TOpenMode::ReadWrite);
            TGroupsManager groups;
            groups.LoadRecordsFromDB(db);
        }
    }

    // Points the data module's user connection at the vault of n.
    void Use(int n)
    {
        if (FInUse == n)
            return;
        TSqliteConnection& db = Vault.DM.UserDB();
        db.Close();
        db.Open(FPlaced.at(n), TSqliteConnection::TOpenMode::ReadWrite);
        Model::GroupManager().LoadFromDB(db);
        FInUse = n;
    }
    const QString& Placed(int n) const { return FPlaced.at(n); }
    const QString& Merged(int n) const { return FMerged.at(n); }
    QString Scratch() const { return FDir.path() + QStringLiteral("/scratch.s3db"); }

    bench::TBenchVault Vault;

private:
    QTemporaryDir FDir;
    std::map<int, QString> FPlaced, FMerged;
    int FInUse = -1;
};

TSizedVaults& Vaults()
{
    static TSizedVaults vaults;
    return vaults;
}

// The rows of the first group's list: up to its highest taken position.
constexpr int ListRowsOf(int n) { return n / 10 < 1000 ? n / 10 : 1000; }

// --- opening ---------------------------------------------------------------------

template <int N>
void BM_OpenMainWindow(benchmark::State& state)
{
    TSizedVaults& vaults = Vaults();
    vaults.Use(N);
    bool complete = true;
    for (auto _ : state) {
        // the opening reads every row, as the first list after a start does
        state.PauseTiming();
        Model::GroupManager().LoadFromDB(vaults.Vault.DM.UserDB());
        state.ResumeTiming();
        auto* form = new TRecordsForm;
        form->show();
        vaults.Vault.Clock.Advance(TRecordsForm::ShowIntervalMs); // list, identities, endpoint, housekeeping
        form->PathsGrid()->viewport()->grab();                    // the first painted list
        complete = complete && form->List().Count() == ListRowsOf(N);
        state.PauseTiming();
        delete form; // waits for the housekeeping thread
        state.ResumeTiming();
    }
    if (!complete)
        state.SkipWithError("the list is not complete");
}

// Its baseline: every row once, with the columns the list holds.
template <int N>
void BM_BareListRead(benchmark::State& state)
{
    TSizedVaults& vaults = Vaults();
    vaults.Use(N);
    TSqliteConnection& db = vaults.Vault.DM.UserDB();
    int rows = 0;
    for (auto _ : state)
        rows = bench::BareRead(db, "SELECT ID, NAME, COMMENT, POS, ISMANUAL, GROUPID, LASTUPDATED, UNICKID, ISDEFAULT "
                                   "FROM RECORDS");
    if (rows != N)
        state.SkipWithError("not every row was read");
}

// The goal's other baseline: the first group's rows, with the columns its
// list reads, in its order.
template <int N>
void BM_BareGroupRead(benchmark::State& state)
{
    TSizedVaults& vaults = Vaults();
    vaults.Use(N);
    TSqliteConnection& db = vaults.Vault.DM.UserDB();
    int rows = 0;
    for (auto _ : state)
        rows = bench::BareRead(db, "SELECT ID, NAME, COMMENT, POS, ISMANUAL, GROUPID, LASTUPDATED, UNICKID, ISDEFAULT "
                                   "FROM RECORDS WHERE GROUPID = 0 ORDER BY POS, NAME");
    if (rows != N / 10)
        state.SkipWithError("not the rows of one group were read");
}

// --- the group switch --------------------------------------------------------------

// The shown window switches between groups 1 and 2. Arg 1: a destination of
// the list is opened before each switch (outside the timed part: its
// opening time stamped, as opening it does). Arg 2: a destination is added
// to another group before one switch and removed before the next, so that
// each switch reads every row again (as every switch did before the slots
// were kept; for scale).
template <int N>
void BM_GroupSwitch(benchmark::State& state)
{
    TSizedVaults& vaults = Vaults();
    vaults.Use(N);
    TSqliteConnection& db = vaults.Vault.DM.UserDB();
    auto* form = new TRecordsForm;
    form->show();
    vaults.Vault.Clock.Advance(TRecordsForm::ShowIntervalMs);
    const bool opening = state.range(0) == 1;
    const bool added = state.range(0) == 2;
    bool complete = true;
    int i = 0;
    for (auto _ : state) {
        if (opening) {
            state.PauseTiming();
            StampDateOpened(db, form->List().IdOfRow(i % 7), 46000 + i);
            state.ResumeTiming();
        } else if (added) {
            state.PauseTiming();
            if (i % 2 == 0)
                db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID) VALUES ('Added', 3, 0, 'ADDED')"));
            else
                db.Exec(QStringLiteral("DELETE FROM RECORDS WHERE UNICKID = 'ADDED'"));
            state.ResumeTiming();
        }
        form->SetCurrentGroup(1 + i++ % 2);
        form->PathsGrid()->viewport()->grab();
        complete = complete && form->List().Count() == ListRowsOf(N);
    }
    delete form;
    if (added)
        db.Exec(QStringLiteral("DELETE FROM RECORDS WHERE UNICKID = 'ADDED'")); // the vault as the others find it
    if (!complete)
        state.SkipWithError("the list is not complete");
}

// --- the position slots ------------------------------------------------------------

template <int N>
void BM_SlotPositions(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(Vaults().Placed(N), TSqliteConnection::TOpenMode::ReadWrite);
    TGroupsManager groups;
    groups.LoadFromDB(db);
    for (auto _ : state)
        groups.LoadRecordsFromDB(db);
    if (db.QueryValue(QStringLiteral("SELECT total_changes()")).toInt() != 0)
        state.SkipWithError("a load of the slots wrote positions");
}

template <int N>
void BM_BareSlotRead(benchmark::State& state)
{
    TSqliteConnection db;
    db.Open(Vaults().Placed(N), TSqliteConnection::TOpenMode::ReadWrite);
    int rows = 0;
    for (auto _ : state)
        rows = bench::BareRead(db, "SELECT GROUPID, POS, ISDEFAULT, ID FROM RECORDS");
    if (rows != N)
        state.SkipWithError("not every row was read");
}

// Outside the timed part: a fresh copy of the merged vault of n
// destinations, open, with its groups loaded, as the main window has them
// before its first load after the merge.
struct TFreshMergedCopy {
    explicit TFreshMergedCopy(int n)
    {
        TSizedVaults& vaults = Vaults();
        QFile::remove(vaults.Scratch());
        QFile::copy(vaults.Merged(n), vaults.Scratch());
        Db.Open(vaults.Scratch(), TSqliteConnection::TOpenMode::ReadWrite);
        Groups.LoadFromDB(Db);
    }
    TSqliteConnection Db;
    TGroupsManager Groups;
};

// The first load after the merge, on a fresh copy of the merged vault, as
// the main window makes it: what the user waits for is the slots, and the
// positions they give are stored aside (timed apart: from the load's return
// until the job has stored the last of them).
template <int N>
void BM_FirstSlotsAfterMerge(benchmark::State& state)
{
    TSizedVaults& vaults = Vaults();
    int placedNow = 0;
    double asideMs = 0;
    bool stored = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TFreshMergedCopy fresh(N);
            TSqliteConnection& db = fresh.Db;
            state.ResumeTiming();
            fresh.Groups.LoadRecordsFromDB(db, TSlotWrites::Aside);
            state.PauseTiming();
            const auto returned = std::chrono::steady_clock::now();
            TSlotWriter::WaitAll();
            asideMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - returned).count();
            // The rows given another position (or none), whichever
            // connection stored them: what the writes grow with.
            db.Exec(QStringLiteral("ATTACH DATABASE :F AS merged"), {{QStringLiteral("F"), vaults.Merged(N)}});
            placedNow = db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS r JOIN merged.RECORDS m "
                                                     "ON m.ID = r.ID WHERE m.POS IS NOT r.POS"))
                            .toInt();
            db.Exec(QStringLiteral("DETACH DATABASE merged"));
            // a second load finds every position stored: nothing to move
            TGroupsManager again;
            again.LoadFromDB(db);
            const qint64 ahead = db.QueryValue(QStringLiteral("SELECT total_changes()")).toLongLong();
            again.LoadRecordsFromDB(db, TSlotWrites::Aside);
            stored = stored && !TSlotWriter::IsWriting(db.Path()) &&
                     db.QueryValue(QStringLiteral("SELECT total_changes()")).toLongLong() == ahead;
        }
        state.ResumeTiming();
    }
    if (placedNow == 0)
        state.SkipWithError("the first load placed nothing");
    else if (!stored)
        state.SkipWithError("the positions were not all stored aside");
    state.counters["moved"] = placedNow;
    state.counters["aside_ms"] = asideMs / double(state.iterations());
}

// The same first load as the main window makes it after a merge: the list
// of a group built (its read of every row finds rows waiting for a place,
// the slots are loaded in their order, the group's rows read again).
template <int N>
void BM_FirstListAfterMerge(benchmark::State& state)
{
    bool complete = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TFreshMergedCopy fresh(N);
            state.ResumeTiming();
            const TPathsList list = TPathsList::ForGroup(fresh.Groups, 1, fresh.Db);
            state.PauseTiming();
            complete = complete && list.Count() == ListRowsOf(N);
            TSlotWriter::WaitAll();
        }
        state.ResumeTiming();
    }
    if (!complete)
        state.SkipWithError("the list is not complete");
}

#define QM_SIZED_BENCHMARKS(n)                                                                                         \
    BENCHMARK_TEMPLATE(BM_OpenMainWindow, n)                                                                           \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_BareListRead, n)                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_SlotPositions, n)                                                                            \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_BareSlotRead, n)                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_FirstSlotsAfterMerge, n)                                                                     \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(n >= 50000 ? 1 : 3)                                                                               \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_FirstListAfterMerge, n)                                                                      \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(n >= 50000 ? 1 : 3)                                                                               \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_GroupSwitch, n)                                                                              \
        ->Arg(0)                                                                                                       \
        ->Arg(1)                                                                                                       \
        ->Arg(2)                                                                                                       \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true);                                                                                  \
    BENCHMARK_TEMPLATE(BM_BareGroupRead, n)                                                                            \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench::kRepetitions)                                                                             \
        ->ReportAggregatesOnly(true)
QM_SIZED_BENCHMARKS(1000);
QM_SIZED_BENCHMARKS(10000);
QM_SIZED_BENCHMARKS(50000);

// --- search ------------------------------------------------------------------------

void BM_BareSearchRead(benchmark::State& state)
{
    TSizedVaults& vaults = Vaults();
    vaults.Use(10000);
    TSqliteConnection& db = vaults.Vault.DM.UserDB();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::BareRead(db, "SELECT ID, NAME, POS FROM RECORDS"));
}
BENCHMARK(BM_BareSearchRead)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// One keystroke in the search field over the 10,000: the filter over all
// names and the repaint of the list. Arg 0 types a text that 1,111 names
// match, Arg 1 one that every name matches.
void BM_SearchKeystroke(benchmark::State& state)
{
    TSizedVaults& vaults = Vaults();
    vaults.Use(10000);
    auto* form = new TRecordsForm;
    form->show();
    vaults.Vault.Clock.Advance(TRecordsForm::ShowIntervalMs);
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

// How the time of a benchmark grows from one size to the next: its time per
// n log n at the larger size over that at the smaller.
void PrintGrowth(const bench::TRatioReporter& r, const char* what, const std::string& name,
                 const char* goal = "at most 1")
{
    for (std::size_t k = 1; k < std::size(kSizes); ++k) {
        const int a = kSizes[k - 1], b = kSizes[k];
        const double ta = r.Time(name + "<" + std::to_string(a) + ">");
        const double tb = r.Time(name + "<" + std::to_string(b) + ">");
        if (ta <= 0 || tb <= 0)
            continue;
        const double nlogn = (double(b) * std::log(double(b))) / (double(a) * std::log(double(a)));
        const std::string line = std::string(what) + ", " + std::to_string(a) + " -> " + std::to_string(b);
        std::printf("  %-52s %8.2f ms -> %8.2f ms: x%6.2f, per n log n %5.2f (%s)\n", line.c_str(), ta / 1e6,
                    tb / 1e6, tb / ta, tb / ta / nlogn, goal);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::WindowsOnTheDisplayGiven();
    QApplication app(argc, argv);
    Vaults(); // the vaults are made before anything is timed
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nMain window beside its baselines (same run; vaults made by a sync merge):\n");
        for (const int n : kSizes) {
            const std::string size = "<" + std::to_string(n) + ">";
            r.PrintRatio(("opening / every row read, " + std::to_string(n)).c_str(), ("BM_OpenMainWindow" + size).c_str(),
                         ("BM_BareListRead" + size).c_str(), "for scale");
            r.PrintRatio(("position slots / their columns read, " + std::to_string(n)).c_str(),
                         ("BM_SlotPositions" + size).c_str(), ("BM_BareSlotRead" + size).c_str(), "for scale");
        }
        r.PrintRatio("opening / one group read, 10000", "BM_OpenMainWindow<10000>", "BM_BareGroupRead<10000>", "at most 2x");
        std::printf("\nGroup switch (the group's list built and painted) against its goal:\n");
        for (const int n : kSizes) {
            const char* goal = n <= 10000 ? "within 16 ms" : "within 50 ms";
            const double limitMs = n <= 10000 ? 16 : 50;
            for (const int opened : {0, 1}) {
                const std::string name = "BM_GroupSwitch<" + std::to_string(n) + ">/" + std::to_string(opened);
                const double t = r.Time(name);
                if (t < 0)
                    continue;
                const std::string what = "group switch, " + std::to_string(n) + (opened ? ", after an opening" : "");
                std::printf("  %-52s %8.3f ms (%s: %s)\n", what.c_str(), t / 1e6, goal, t / 1e6 <= limitMs ? "met" : "MISSED");
            }
            if (const double every = r.Time("BM_GroupSwitch<" + std::to_string(n) + ">/2"); every >= 0)
                std::printf("  %-52s %8.3f ms (for scale: a switch after a destination was added or removed)\n",
                            ("group switch reading every row, " + std::to_string(n)).c_str(), every / 1e6);
            r.PrintRatio(("group switch / one group read, " + std::to_string(n)).c_str(),
                         ("BM_GroupSwitch<" + std::to_string(n) + ">/0").c_str(),
                         ("BM_BareGroupRead<" + std::to_string(n) + ">").c_str(), "for scale");
        }
        r.PrintRatio("search keystroke, 1,111 found", "BM_SearchKeystroke/0", "BM_BareSearchRead", "within 16 ms");
        r.PrintRatio("search keystroke, all found", "BM_SearchKeystroke/1", "BM_BareSearchRead", "within 16 ms");
        std::printf("\nGrowth (time per n log n against the smaller size's; no worse than n log n: at most 1):\n");
        PrintGrowth(r, "opening the window", "BM_OpenMainWindow");
        PrintGrowth(r, "position slots", "BM_SlotPositions");
        PrintGrowth(r, "first slots after the merge (shown)", "BM_FirstSlotsAfterMerge");
        PrintGrowth(r, "first list after the merge (shown)", "BM_FirstListAfterMerge");
        // Beside what the user waits for: the positions the load gives are
        // stored aside, and those writes grow with the merged rows that find
        // their position taken, which the sizes' data make grow faster than
        // n; their time from the load's return, and for each row moved.
        for (const int n : kSizes) {
            const std::string name = "BM_FirstSlotsAfterMerge<" + std::to_string(n) + ">";
            const auto c = r.Counters.find(name);
            const double t = r.Time(name);
            if (c == r.Counters.end() || !c->second.count("moved") || !c->second.count("aside_ms") || t < 0)
                continue;
            const double moved = c->second.at("moved");
            const double aside = c->second.at("aside_ms");
            std::printf("  %-52s %8.2f ms shown, %6.0f rows moved: stored aside in %8.2f ms more (%.2f us per row "
                        "moved; written at once or aside as the load chose)\n",
                        ("first slots after the merge, " + std::to_string(n)).c_str(), t / 1e6, moved, aside,
                        moved > 0 ? aside * 1e3 / moved : 0.0);
        }
        PrintGrowth(r, "plain read of every row", "BM_BareListRead", "for scale");
    });
    SetUiClock(nullptr);
    return 0;
}
