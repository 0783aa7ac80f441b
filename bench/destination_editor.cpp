// The destination editor over a vault of 10,000 destinations in a real
// file: loading one destination into the window and saving it back
// (ParseScript, then SaveScript with its placement and its sync step)
// beside a bare SELECT and UPDATE of the same row in the same run, held
// against one 16 ms frame. While the editor is measured the export point
// lies in the future, so the save's sync step only looks for changed rows
// and finds none; the vault has the change indexes the program creates when
// it opens a vault, so that look reads no row. The look is also measured
// alone, and the sync part a save writes (one changed row, CreateSyncDB)
// is measured apart.
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/model/Model.h"
#include "core/model/PathRecord.h"
#include "core/model/StoredScript.h"
#include "core/sync/SyncPartWriter.h"
#include "records/editor/RecordEditorForm.h"
#include "records/main/RecordEditorSeam.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include "BenchVault.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <cstdio>

using namespace qm;

namespace {

constexpr int kDestinations = 10000;
constexpr int kRow = 5000; // the destination edited: in the middle of the table

bench::TBenchVault& Vault()
{
    static bench::TBenchVault vault([](TSqliteConnection& db) {
        // group i % 10, position i / 10 + 1: every slot of every group holds one
        bench::InsertSampleDestinations(db, kDestinations, [](int i) { return i / 10 + 1; });
    });
    return vault;
}

// The export point: 45001 (after the filled rows) lets a sync part hold
// only what was changed since; 99999 leaves nothing to write.
void SetExportPoint(double point)
{
    Vault().DM.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :P"), {{QStringLiteral("P"), point}});
}

int RowId()
{
    static const int id = Vault()
                              .DM.UserDB()
                              .QueryValue(QStringLiteral("SELECT ID FROM RECORDS WHERE NAME = :N"),
                                          {{QStringLiteral("N"), QStringLiteral("Destination %1").arg(kRow)}})
                              .toInt();
    return id;
}

// The destination as the main window hands it to the editor: its script in clear.
TPathRecord LoadPath()
{
    TSqliteConnection& db = Vault().DM.UserDB();
    auto st = db.Prepare(QStringLiteral("SELECT NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, UNICKID "
                                        "FROM RECORDS WHERE ID = :ID"));
    st.BindInt(QStringLiteral("ID"), RowId());
    TPathRecord p;
    if (!st.Next())
        return p;
    p.Id = RowId();
    p.Name = st.Text(0);
    p.GroupID = int(st.Int(1));
    p.Pos = int(st.Int(2));
    p.Command = DecryptStoredScript(st.Text(3), st.Text(4), int(st.Int(5)));
    p.UnickID = st.Text(6);
    p.IsManual = true;
    return p;
}

// The baseline: the row read and written by SQLite alone, nothing decrypted.
void BM_BareSelectUpdate(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    double stamp = 46000;
    for (auto _ : state) {
        auto read = db.Prepare(QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2 FROM RECORDS WHERE ID = :ID"));
        read.BindInt(QStringLiteral("ID"), RowId());
        read.Next();
        const QString text = read.Text(0);
        auto write = db.Prepare(
            QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :CT, LASTUPDATED = :LU WHERE ID = :ID"));
        write.BindText(QStringLiteral("CT"), text)
            .BindDouble(QStringLiteral("LU"), stamp += 1e-6)
            .BindInt(QStringLiteral("ID"), RowId());
        benchmark::DoNotOptimize(write.Execute());
    }
}
BENCHMARK(BM_BareSelectUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// Loading alone: the script read into the window's fields.
void BM_EditorParse(benchmark::State& state)
{
    Vault();
    const TPathRecord path = LoadPath();
    auto* form = new TRecordEditorForm;
    form->SetEditMode(emEdit);
    for (auto _ : state) {
        Model::CurrentPath() = path;
        if (!form->ParseScript()) {
            state.SkipWithError("the destination did not load");
            break;
        }
    }
    delete form;
}
BENCHMARK(BM_EditorParse)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The editor: the destination loaded into the window, a changed password,
// the save (update, placement in its group, the sync step, snapshot).
void BM_EditorParseSave(benchmark::State& state)
{
    SetExportPoint(99999);
    const TPathRecord path = LoadPath();
    auto* form = new TRecordEditorForm;
    form->SetEditMode(emEdit);
    int i = 0;
    for (auto _ : state) {
        Model::CurrentPath() = path;
        if (!form->ParseScript()) {
            state.SkipWithError("the destination did not load");
            break;
        }
        form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pass %1").arg(++i));
        if (!form->SaveScript()) {
            state.SkipWithError("the destination was not saved");
            break;
        }
    }
    delete form;
    SetExportPoint(45001);
}
BENCHMARK(BM_EditorParseSave)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The sync step of a save when nothing is to be written: the look for changed rows.
void BM_SyncStepNothingToWrite(benchmark::State& state)
{
    SetExportPoint(99999);
    for (auto _ : state)
        benchmark::DoNotOptimize(CreateSyncDB());
    SetExportPoint(45001);
}
BENCHMARK(BM_SyncStepNothingToWrite)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The sync part a save writes: one changed row, then CreateSyncDB.
void BM_SyncPartOneRow(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    SetExportPoint(45001);
    double stamp = 47000;
    for (auto _ : state) {
        state.PauseTiming(); // the change itself is the baseline's part
        db.Exec(QStringLiteral("UPDATE RECORDS SET LASTUPDATED = :LU WHERE ID = :ID"),
                {{QStringLiteral("LU"), stamp += 1e-6}, {QStringLiteral("ID"), RowId()}});
        state.ResumeTiming();
        if (!CreateSyncDB())
            state.SkipWithError("the sync part was not written");
    }
}
BENCHMARK(BM_SyncPartOneRow)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM_NONINTERACTIVE", "1");
    QApplication app(argc, argv);
    Vault(); // the vault is filled before anything is timed
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination editor beside its baseline (same run, %d destinations):\n", kDestinations);
        r.PrintRatio("load and save / bare select and update", "BM_EditorParseSave", "BM_BareSelectUpdate",
                     "goal <= 2x");
        r.PrintRatio("loading alone", "BM_EditorParse", "BM_BareSelectUpdate", "part of it");
        r.PrintRatio("sync look, nothing to write", "BM_SyncStepNothingToWrite", "BM_BareSelectUpdate", "part of it");
        r.PrintRatio("sync part of one row", "BM_SyncPartOneRow", "BM_BareSelectUpdate", "reported apart");
        const double all = r.Time("BM_EditorParseSave");
        if (all > 0)
            std::printf("  %-40s %10.3f ms of a 16 ms frame: %s\n", "load and save", all / 1e6,
                        all <= 16e6 ? "within" : "OVER");
    });
    SetUiClock(nullptr);
    return 0;
}
