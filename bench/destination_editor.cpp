// The destination editor over a vault of 10,000 destinations in a real
// file, one edit from the row's read to the saved state, as the program
// does it: the row read and its script decrypted (as the list does before
// it hands the destination over), the script read into the window's fields
// (ParseScript), a changed password, and the save (SaveScript: the script
// built and encrypted, the row updated, the destination placed in its
// group, the sync part of the changed row written and the export point
// moved, the snapshot retaken). Every save writes a new part, as a save
// does when the last one lies a second or more behind.
//
// Beside it, in the same run, the least work that gives the same result: a
// plain SQLite read of the row's columns, an UPDATE of the same columns
// with the values a save writes (taken from one save of the program's
// editor before the timing: nothing parsed, nothing encrypted), one durable
// write of a part holding that row (the bytes of the part that save wrote,
// nothing built): written under
// a temporary name, synced once, renamed into place and the folder synced,
// as a part must be to be whole or absent after a crash, in the folder of
// the parts, where the program writes its file; and the export point moved
// past the row without a sync, as a plain UPDATE between two PRAGMAs, so
// that the next part does not carry the row again.
//
// The ratio is printed in wall time and in CPU time: on a disk with cheap
// syncs the CPU is what a save costs. The CPU time of both sides is also
// printed split into the program's own and the system's (making and
// syncing files), per iteration.
//
// The parts of the edit are measured apart too: loading alone, the sync
// part of one changed row alone, and the same part written by a thread that
// has written none before (it makes its empty part first, as the first
// save of a run does).
//
//   bench_destination_editor [benchmark flags]
#include "core/AppPaths.h"
#include "core/MainDM.h"
#include "core/VaultCheck.h"
#include "core/db/SqliteConnection.h"
#include "core/files/DataFolders.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "core/model/PathRecord.h"
#include "core/model/StoredScript.h"
#include "core/sync/SyncPartWriter.h"
#include "records/editor/RecordEditorForm.h"
#include "records/main/RecordEditorSeam.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include "BenchVault.h"
#include "OffscreenMain.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"
#include "ThreadCpuSplit.h"

#include <cstdio>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

constexpr int kDestinations = 10000;
constexpr int kRow = 5000; // the destination edited: in the middle of the table
// The two sides of the ratio make and sync files, whose system time spreads
// widely from run to run on a virtual disk: their medians take more runs.
const int kRatioRepetitions = bench::RepetitionsAtLeast(15);

bench::TBenchVault& Vault()
{
    static bench::TBenchVault vault([](TSqliteConnection& db) {
        // group i % 10, position i / 10 + 1: every slot of every group holds one
        bench::InsertSampleDestinations(db, kDestinations, [](int i) { return i / 10 + 1; });
        // everything was sent before: a save's part holds the saved row alone
        db.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45001"));
    });
    static const bool groups = [] {
        // the groups and their places, as the main window holds them
        Model::GroupManager().LoadFromDB();
        Model::GroupManager().LoadRecordsFromDB();
        return true;
    }();
    Q_UNUSED(groups);
    return vault;
}

QString PartsFolder() { return AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts)); }

// Outside the timed part: the parts of earlier saves are moved out of the
// folder, so that the next save writes a new one (as a save a second or
// more after the last does). They are moved into a folder beside it, not
// deleted: the program never deletes its parts, and on ext4 without a
// journal every new file is slower to make for each file deleted in its
// block group within the last 30 seconds (the allocator passes over their
// inodes), which a loop deleting hundreds of files a second would add to
// every save and to the baseline's write, unevenly.
// (Through the system's calls: the instructions counted under callgrind
// include this untimed part, which should add little to them.)
void ClearParts(const QString& folder)
{
    static int moved = 0;
    const QByteArray from = QFile::encodeName(folder);
    const QByteArray aside = from + "-aside";
    ::mkdir(aside.constData(), 0700);
    DIR* dir = ::opendir(from.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG)
            continue;
        const QByteArray name(entry->d_name);
        ::rename((from + '/' + name).constData(), (aside + '/' + QByteArray::number(++moved) + '-' + name).constData());
    }
    ::closedir(dir);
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

// The destination as the list hands it to the editor: the row's fields, and
// its script read and decrypted, with a statement prepared once (as the
// list reads its rows, and as the baseline reads the row).
TPathRecord LoadPath()
{
    TSqliteConnection& db = Vault().DM.UserDB();
    static const char* const kRead = "SELECT NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, UNICKID, "
                                     "COMMENT, ISDEFAULT FROM RECORDS WHERE ID = :ID";
    TSqliteStatement& st = db.Cached(kRead);
    const TResetOnExit done(st);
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
    p.Comment = st.Text(7);
    p.IsDefault = st.Int(8) == 1;
    p.IsManual = true;
    return p;
}

// --- the baseline ---------------------------------------------------------------------------------

// What a save writes, taken from one save by the program's editor before
// the timing (a password changed, as each timed save changes it): the
// row's stored script and the bytes of the part it wrote. The baseline
// writes these values, whichever benchmark runs first.
struct TSavedValues {
    QByteArray Script;  // COMMANDTEXT as stored
    QByteArray Script2; // COMMANDTEXT2 as stored
    QByteArray Part;
};

const TSavedValues& SavedValues()
{
    static const TSavedValues values = [] {
        TSavedValues v;
        const QString folder = PartsFolder();
        ClearParts(folder);
        auto* form = new TRecordEditorForm;
        form->SetEditMode(emEdit);
        Model::CurrentPath() = LoadPath();
        bool saved = form->ParseScript();
        if (saved) {
            form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pass 0"));
            saved = form->SaveScript();
        }
        delete form;
        const QStringList made = QDir(folder).entryList({QStringLiteral("*.s3db")}, QDir::Files);
        QFile part(folder + QLatin1Char('/') + made.value(0));
        if (saved && !made.isEmpty() && part.open(QIODevice::ReadOnly))
            v.Part = part.readAll();
        ClearParts(folder);
        TSqliteStatement st = Vault().DM.UserDB().Prepare(
            QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2 FROM RECORDS WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), RowId());
        if (st.Next()) {
            v.Script = st.Text(0).toUtf8();
            v.Script2 = st.Text(1).toUtf8();
        }
        return v;
    }();
    return values;
}

// A file written durably: under a temporary name, synced once, renamed into
// place, the folder synced.
bool WriteFileDurably(const QByteArray& folder, const QByteArray& name, const QByteArray& bytes)
{
    const QByteArray temporary = folder + "/row.tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ok = ::fdatasync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), (folder + '/' + name).constData()) == 0;
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dir >= 0 && ::fsync(dir) == 0 && ok;
    if (dir >= 0)
        ::close(dir);
    return ok;
}

void BM_BareReadUpdateWrite(benchmark::State& state)
{
    sqlite3* db = Vault().DM.UserDB().Handle();
    // in the folder the program writes its parts in: a new file costs what
    // the allocator spends in that folder's part of the disk (see ClearParts)
    const QString folder = PartsFolder();
    QDir().mkpath(folder);
    const QByteArray nativeFolder = QFile::encodeName(folder);
    // The values the program writes, made beforehand by one save.
    const TSavedValues& saved = SavedValues();
    if (saved.Part.isEmpty() || saved.Script.isEmpty()) {
        state.SkipWithError("the program's save wrote no part or no script to copy");
        return;
    }
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, UNICKID, COMMENT, ISDEFAULT "
                       "FROM RECORDS WHERE ID = ?",
                       -1, &read, nullptr);
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE RECORDS SET NAME = ?, COMMENT = ?, COMMANDTEXT = ?, COMMANDTEXT2 = ?, GROUPID = ?, "
                       "POS = ?, ISDEFAULT = ?, LASTUPDATED = ?, CT2ENCRYPTED = 1 WHERE ID = ?",
                       -1, &write, nullptr);
    sqlite3_stmt* exportPoint = nullptr;
    sqlite3_prepare_v2(db, "UPDATE OPTIONS SET LASTEXPORT = ?", -1, &exportPoint, nullptr);
    double stamp = 46000;
    bool ok = true;
    bench::TThreadCpuSplit cpu;
    for (auto _ : state) {
        state.PauseTiming();
        ClearParts(folder);
        state.ResumeTiming();
        cpu.Resume();
        sqlite3_bind_int(read, 1, RowId());
        QByteArray row;
        if (sqlite3_step(read) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(read); ++c)
                row.append(reinterpret_cast<const char*>(sqlite3_column_text(read, c)), sqlite3_column_bytes(read, c));
        sqlite3_reset(read);
        sqlite3_bind_text(write, 1, "Destination 5000", -1, SQLITE_STATIC);
        sqlite3_bind_text(write, 2, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(write, 3, saved.Script.constData(), int(saved.Script.size()), SQLITE_STATIC);
        sqlite3_bind_text(write, 4, saved.Script2.constData(), int(saved.Script2.size()), SQLITE_STATIC);
        sqlite3_bind_int(write, 5, kRow % 10);
        sqlite3_bind_int(write, 6, kRow / 10 + 1);
        sqlite3_bind_int(write, 7, 0);
        sqlite3_bind_double(write, 8, stamp += 1e-6);
        sqlite3_bind_int(write, 9, RowId());
        ok = sqlite3_step(write) == SQLITE_DONE && ok;
        sqlite3_reset(write);
        benchmark::DoNotOptimize(row);
        ok = WriteFileDurably(nativeFolder, "row", saved.Part) && ok;
        ok = sqlite3_exec(db, "PRAGMA synchronous = 1", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        sqlite3_bind_double(exportPoint, 1, stamp);
        ok = sqlite3_step(exportPoint) == SQLITE_DONE && ok;
        sqlite3_reset(exportPoint);
        ok = sqlite3_exec(db, "PRAGMA synchronous = 2", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        cpu.Pause();
    }
    cpu.Report(state);
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_finalize(exportPoint);
    if (!ok)
        state.SkipWithError("the bare read, update or write failed");
}
BENCHMARK(BM_BareReadUpdateWrite)->Unit(benchmark::kMicrosecond)->Repetitions(kRatioRepetitions)->ReportAggregatesOnly(true);

// --- the program ----------------------------------------------------------------------------------

// Loading alone: the row read and decrypted, the script read into the window's fields.
void BM_EditorLoad(benchmark::State& state)
{
    Vault();
    auto* form = new TRecordEditorForm;
    form->SetEditMode(emEdit);
    for (auto _ : state) {
        Model::CurrentPath() = LoadPath();
        if (!form->ParseScript()) {
            state.SkipWithError("the destination did not load");
            break;
        }
    }
    delete form;
}
BENCHMARK(BM_EditorLoad)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The edit: loaded, a changed password, saved with its sync part.
void BM_EditorLoadAndSave(benchmark::State& state)
{
    Vault();
    const QString parts = PartsFolder();
    auto* form = new TRecordEditorForm;
    form->SetEditMode(emEdit);
    int i = 0;
    bool ok = true;
    bench::TThreadCpuSplit cpu;
    for (auto _ : state) {
        state.PauseTiming();
        ClearParts(parts);
        state.ResumeTiming();
        cpu.Resume();
        Model::CurrentPath() = LoadPath();
        if (!form->ParseScript()) {
            ok = false;
            break;
        }
        form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pass %1").arg(++i));
        if (!form->SaveScript()) {
            ok = false;
            break;
        }
        cpu.Pause();
    }
    cpu.Report(state);
    delete form;
    if (!ok)
        state.SkipWithError("the destination did not load or was not saved");
    else if (QDir(parts).entryList({QStringLiteral("*.s3db")}, QDir::Files).size() != 1)
        state.SkipWithError("the save wrote no sync part");
}
BENCHMARK(BM_EditorLoadAndSave)->Unit(benchmark::kMicrosecond)->Repetitions(kRatioRepetitions)->ReportAggregatesOnly(true);

// The sync part of one changed row, written by `write` (true when it was);
// the row is changed as a save changes it, outside the timed part.
template <typename TWrite>
void TimeSyncPartOfOneRow(benchmark::State& state, double stamp, TWrite write)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    const QString parts = PartsFolder();
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        ClearParts(parts);
        db.Exec(QStringLiteral("UPDATE RECORDS SET LASTUPDATED = :LU WHERE ID = :ID"),
                {{QStringLiteral("LU"), stamp += 1e-6}, {QStringLiteral("ID"), RowId()}});
        state.ResumeTiming();
        ok = write() && ok;
    }
    if (!ok)
        state.SkipWithError("the sync part was not written");
}

// The sync part of one changed row alone.
void BM_SyncPartOfOneRow(benchmark::State& state)
{
    TimeSyncPartOfOneRow(state, 47000, [] { return CreateSyncDB(); });
}
BENCHMARK(BM_SyncPartOfOneRow)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The same part written by a new thread each time (the data module's
// connection handed to it and back), which makes its empty part first.
void BM_FirstSyncPartOfAThread(benchmark::State& state)
{
    TimeSyncPartOfOneRow(state, 48000, [] {
        bool written = false;
        std::thread([&written] { written = CreateSyncDB(); }).join();
        return written;
    });
}
BENCHMARK(BM_FirstSyncPartOfAThread)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    bench::WindowsOnTheDisplayGiven();
    QApplication app(argc, argv);
    Vault(); // the vault is filled before anything is timed
    // and the start's check of its pages (a thread beside the start) has
    // ended, so that it does not run beside the first benchmarks
    VaultCheck::Wait();
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination editor beside its baseline (same run, %d destinations):\n", kDestinations);
        r.PrintRatio("load, edit and save / bare read, update, part", "BM_EditorLoadAndSave", "BM_BareReadUpdateWrite",
                     "goal <= 2x");
        r.PrintCpuRatio("the same in CPU time", "BM_EditorLoadAndSave", "BM_BareReadUpdateWrite", "goal <= 2x");
        r.PrintCpuSplit("  the save's CPU time", "BM_EditorLoadAndSave");
        r.PrintCpuSplit("  the baseline's CPU time", "BM_BareReadUpdateWrite");
        r.PrintRatio("loading alone", "BM_EditorLoad", "BM_BareReadUpdateWrite", "part of it");
        r.PrintRatio("sync part of one row alone", "BM_SyncPartOfOneRow", "BM_BareReadUpdateWrite", "part of it");
        r.PrintRatio("the same, a thread's first", "BM_FirstSyncPartOfAThread", "BM_SyncPartOfOneRow", "for scale");
        r.PrintCpuRatio("the same in CPU time", "BM_FirstSyncPartOfAThread", "BM_SyncPartOfOneRow", "for scale");
    });
    SetUiClock(nullptr);
    return 0;
}
