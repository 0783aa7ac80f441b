/*
 * Each test runs its body in a child process through OnSmallDisk. OnSmallDisk mounts a small disk
 * on Documents, starts a data module there and clears its messages. The body fills the disk until
 * only a set number of bytes is left, runs one operation (start, save, backup, restore, sync, sync
 * part or destination import), and checks the message against Full and the folders for leftovers.
 * Then Release frees the room and the vault is read back for its "kept" rows. Archives that must
 * not use the small disk's room are written under Home.Root() before OnSmallDisk. StartAgain forks
 * once more, because a failed start ends the program for good.
 */
#include "../destinations/DestinationsFixture.h"
#include "BackupRestoreFixture.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/VaultRecovery.h"
#include "core/files/DataFolders.h"
#include "core/model/StoredScript.h"
#include "core/sync/SyncPartSchema.h"
#include "core/ui/ScreenRoutines.h"
#include "core/zip/Zip.h"
#include "exchange/backup/ManualBackup.h"
#include "exchange/backup/RestoreCommand.h"
#include "exchange/backup/VaultSwap.h"
#include "exchange/destinations/DestinationImport.h"
#include "exchange/sync/DatabaseSync.h"
#include "exchange/sync/SyncImport.h"
#include "records/editor/DestinationStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

// The program on a disk that is nearly full: a tmpfs of a few megabytes on
// the Documents folder (the vault, its journal files, backups, unpacked
// files and the temporary folder all lie on it), filled up to a few
// kilobytes. Every road names the full disk, leaves nothing of its own
// behind, and loses nothing of the vault.
namespace {

// What the user is told.
QString Full(const QString& folder, int megabytes = 1)
{
    // Every expectation here uses the default of 1 MB, e.g. Full(dir) is "The disk holding dir is
    // full: free 1 MB and try again".
    return QStringLiteral("The disk holding %1 is full: free %2 MB and try again").arg(folder).arg(megabytes);
}

// An import UI that shows nothing: it accepts every address change and collects the messages.
class TQuietImportUi final : public IDestinationImportUi {
public:
    void SetProgress(const QString&, int) override {}
    void CloseProgress() override {}
    void ProcessEvents() override {}
    void ShowMessage(const QString& text) override { Messages << text; }
    bool ConfirmAddressChange(const QString&) override { return true; }
    QStringList Messages;
};

class FullDiskTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        // Both sinks feed Errors, so a test sees every message in one list, in the order the
        // messages came.
        SetErrorMessageSink([this](const QString& t) { Errors << t; });
        SetPlainMessageSink([this](const QString& t) { Errors << t; });
    }
    void TearDown() override
    {
        SetPlainMessageSink({});
        SetErrorMessageSink({});
    }

    // Runs body in a child process with a small disk on the Documents
    // folder and the program started on it, its temporary folder there too.
    void OnSmallDisk(const std::function<void()>& body)
    {
        // 6 << 20 is 6 MiB (6291456 bytes) for the disk; the lambda is the body of the child
        // process.
        const int status = TSmallDisk::Run(Home.Documents(), qint64(6) << 20, [&] {
            const QString temp = Home.Documents() + QStringLiteral("/tmp");
            QDir().mkpath(temp);
            // With TMPDIR on the small disk, QDir::tempPath() and temporary files lie there too,
            // so they meet the full disk as well.
            qputenv("TMPDIR", QFile::encodeName(temp));
            Home.WriteLibrary();
            Dm = std::make_unique<TMainDM>();
            ASSERT_TRUE(Dm->DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
            // The start takes a base backup; the test waits for it and clears the start's
            // messages, so each body begins with an empty Errors.
            WaitForBaseBackup();
            Errors.clear();
            body();
        });
        // A status that SkipReason explains skips the test instead of failing it.
        if (const char* why = TSmallDisk::SkipReason(status))
            GTEST_SKIP() << why;
        EXPECT_EQ(status, 0);
    }
    // left is the number of bytes to leave free: Fill(16 * 1024) leaves 16 KiB.
    void Fill(qint64 left) { TSmallDisk::Fill(Home.Documents(), left); }
    void Release() { TSmallDisk::Release(Home.Documents()); }

    // commentBytes makes the row as large as a test needs: 400 * 1024 gives a 400 KiB comment of
    // 'c'.
    static void AddRow(TSqliteConnection& db, const QString& name, int commentBytes = 0)
    {
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT) VALUES (:N, :C)"),
                {{QStringLiteral("N"), name}, {QStringLiteral("C"), QString(commentBytes, QLatin1Char('c'))}});
    }
    // Runs the integrity check first, then lists the names that begin with "kept" in ID order, so
    // both the content and the order are compared.
    static QStringList Names(const QString& vault)
    {
        TSqliteConnection db;
        db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
        EXPECT_EQ(db.QueryValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QStringList names;
        auto st = db.Prepare(QStringLiteral("SELECT NAME FROM RECORDS WHERE NAME LIKE 'kept%' ORDER BY ID"));
        while (st.Next())
            names << st.Text(0);
        return names;
    }
    static QStringList Files(const QString& folder)
    {
        // AllEntries with Hidden also lists folders and dot files, so a leftover of any kind
        // changes the listing.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    static QString Backups() { return AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)); }

    // A backup archive of a vault of the current layout holding a row of
    // the size, written outside the small disk.
    QString BigBackup(int commentBytes) const
    {
        // Written under Home.Root(), off the small disk, so the archive does not use its room.
        const QString file = Home.Root() + QStringLiteral("/big.s3db");
        {
            TSqliteConnection db;
            db.Open(file);
            UserSchema::CreateCurrent(db);
            AddRow(db, QStringLiteral("from the backup"), commentBytes);
            // Switching to DELETE journal mode leaves the file complete without a -wal file beside
            // it before it is zipped.
            db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        const QString archive = Home.Root() + QStringLiteral("/big-backup.s3db");
        TZip zip = TZip::CreateZipper();
        EXPECT_TRUE(zip.Open(archive, AppSettings::DatabaseBackupPassword()));
        EXPECT_TRUE(zip.AddFile(file, QStringLiteral("big-backup.s3db")));
        EXPECT_TRUE(zip.Close());
        return archive;
    }

    // The start of the program as a process of its own on the same disk
    // (a failed start ends the process's program for good): whether the
    // data module came up, what it said, and the names of the rows
    // "kept ..." it then holds, its integrity check first.
    struct TStart {
        // Started is set only by a "started" line; Said and Kept are filled from the report.
        bool Started = false;
        QStringList Said;
        QStringList Kept;
    };
    TStart StartAgain() const
    {
        // The report lies off the small disk, so the child can write it even when that disk is
        // full.
        const QString report = Home.Root() + QStringLiteral("/start-report.txt"); // off the small disk
        QFile::remove(report);
        // Output still in the buffers is flushed before the fork, so parent and child do not both
        // print it.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = ::fork();
        // The child gets its own sinks and a report of lines: "started" or "refused", "integrity
        // ...", "kept name" and "said message".
        if (child == 0) {
            QStringList said;
            SetErrorMessageSink([&said](const QString& t) { said << t; });
            SetPlainMessageSink([&said](const QString& t) { said << t; });
            QStringList lines;
            {
                TMainDM dm;
                const bool started = dm.DataModuleCreate();
                lines << (started ? QStringLiteral("started") : QStringLiteral("refused"));
                if (started) {
                    lines << QStringLiteral("integrity ") + dm.UserDB().QueryValue(QStringLiteral("PRAGMA integrity_check")).toString();
                    auto st = dm.UserDB().Prepare(QStringLiteral("SELECT NAME FROM RECORDS WHERE NAME LIKE 'kept%' ORDER BY ID"));
                    while (st.Next())
                        lines << QStringLiteral("kept ") + st.Text(0);
                    // BeforeExit is called only on a data module that started.
                    dm.BeforeExit();
                }
                WaitForBaseBackup();
            }
            for (const QString& t : said)
                lines << QStringLiteral("said ") + QString(t).replace(QLatin1Char('\n'), QLatin1Char(' '));
            QFile f(report);
            if (f.open(QIODevice::WriteOnly)) {
                f.write(lines.join(QLatin1Char('\n')).toUtf8());
                f.close();
            }
            ::_exit(0);
        }
        int status = 0;
        // The parent blocks until the child ends; the exit status is not read, only the report.
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        TStart start;
        QFile f(report);
        // No report means the child ended before writing it; a failure is added and a TStart with
        // Started false is returned.
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "the start wrote no report";
            return start;
        }
        // mid(5) strips the five characters of "said " or "kept ".
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (line == QLatin1String("started"))
                start.Started = true;
            else if (line.startsWith(QLatin1String("said ")))
                start.Said << line.mid(5);
            else if (line.startsWith(QLatin1String("kept ")))
                start.Kept << line.mid(5);
            else if (line.startsWith(QLatin1String("integrity "))) {
                // An integrity line counts only as "integrity ok".
                EXPECT_EQ(line, QStringLiteral("integrity ok"));
            }
        }
        return start;
    }

    std::unique_ptr<TMainDM> Dm;
    QStringList Errors;
};

} // namespace

// Three starts on a full disk: after a normal close, after a crash that left the write-ahead log,
// and with no vault at all.
TEST_F(FullDiskTest, AStartOnAFullDiskSaysSoAndLeavesNothingOfItsOwn)
{
    enum TVault { vClosed, vCrashed, vNone };
    const struct {
        const char* name;
        TVault vault;
    } cases[] = {{"a vault closed as usual", vClosed},
                 // the last run ended without closing the vault: its write-ahead log is still there
                 {"a vault with its write-ahead log after a crash", vCrashed},
                 {"no vault yet: the first start", vNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnSmallDisk([&] {
            const QString vault = AppPaths::UserDatabasePath();
            const bool crashed = c.vault == vCrashed;
            // With automatic checkpoints off, the rows stay in the write-ahead log instead of
            // moving into the vault file.
            if (crashed)
                Dm->UserDB().Exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            for (const char* name : {"kept 1", "kept 2", "kept 3"})
                AddRow(Dm->UserDB(), QLatin1String(name));
            const QString stash = Home.Documents() + QStringLiteral("/stash");
            // The vault and its sidecar files are copied while the data module is open, which is
            // how a kill would leave them.
            if (crashed) {
                // The files as a kill leaves them.
                QDir().mkpath(stash);
                for (const QString& side : VaultRecovery::Sidecars())
                    ASSERT_TRUE(QFile::copy(vault + side, stash + QStringLiteral("/user.s3db") + side));
            }
            Dm.reset();
            if (c.vault == vNone) {
                ASSERT_TRUE(QFile::remove(vault));
            }
            // The files from the clean close are replaced by the stashed ones, which brings the
            // write-ahead log back; the next line checks that it holds data.
            if (crashed) {
                for (const QString& side : VaultRecovery::Sidecars()) {
                    QFile::remove(vault + side);
                    ASSERT_TRUE(QFile::rename(stash + QStringLiteral("/user.s3db") + side, vault + side));
                }
                ASSERT_GT(QFileInfo(vault + QStringLiteral("-wal")).size(), 0);
            }
            // Listings before the start; afterwards these folders must look the same and the
            // temporary folder must be empty.
            const QStringList dataBefore = Files(AppPaths::DatabaseDir());
            const QStringList backupsBefore = Files(Backups());

            // 16 KiB stays free.
            Fill(16 * 1024);
            TMainDM next;
            EXPECT_FALSE(next.DataModuleCreate());
            // The vault's journal files find no room, or (after a crash) the
            // shared-memory file SQLite needs to read the vault with its log
            // before anything is written; either way the disk is named.
            EXPECT_EQ(Errors, QStringList{Full(AppPaths::DatabaseDir())});
            EXPECT_EQ(Files(AppPaths::DatabaseDir()), dataBefore);
            EXPECT_EQ(Files(Backups()), backupsBefore);
            EXPECT_EQ(Files(QDir::tempPath()), QStringList());

            // Room again: everything is there.
            Release();
            // With no vault there are no rows to read back.
            if (c.vault != vNone) {
                EXPECT_EQ(Names(vault),
                          (QStringList{QStringLiteral("kept 1"), QStringLiteral("kept 2"), QStringLiteral("kept 3")}));
            }
        });
    }
}

// A single insert on a disk with no room left: the failure names the disk, and after Release the
// same row goes in.
TEST_F(FullDiskTest, ASaveOnAFullDiskSaysSoAndLosesNothing)
{
    OnSmallDisk([&] {
        TSqliteConnection& db = Dm->UserDB();
        AddRow(db, QStringLiteral("kept 1"));
        Fill(0);
        TDestinationRow row;
        row.Name = QStringLiteral("kept 2");
        // A 300 KiB comment makes sure the insert needs new pages, which the full disk cannot
        // give.
        row.Comment = QString(300 * 1024, QLatin1Char('n'));
        try {
            InsertDestination(db, row, 45000.5);
            ADD_FAILURE() << "the save went through on a full disk";
        } catch (const TSqlError& e) {
            // The error is marked both as disk full and as a local fault, and its message is Full
            // for the data folder.
            EXPECT_TRUE(e.IsDiskFull());
            EXPECT_TRUE(e.IsLocalFault());
            EXPECT_EQ(e.Message(), Full(AppPaths::DatabaseDir()));
        }
        Release();
        EXPECT_NO_THROW(InsertDestination(db, row, 45000.5));
        Dm.reset();
        // Reopening after the reset shows both rows, in order.
        EXPECT_EQ(Names(AppPaths::UserDatabasePath()), (QStringList{QStringLiteral("kept 1"), QStringLiteral("kept 2")}));
    });
}

TEST_F(FullDiskTest, ABackupOnAFullDiskSaysSoAndLeavesNoCopy)
{
    OnSmallDisk([&] {
        // A 400 KiB row makes the archive larger than the 200 KiB left below.
        AddRow(Dm->UserDB(), QStringLiteral("kept 1"), 400 * 1024);
        const QStringList before = Files(Backups());
        Fill(200 * 1024);
        QString error;
        EXPECT_FALSE(MakeManualBackup(ManualBackupPath(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))), {}, &error));
        // The message names the backup folder, not the data folder, and no partial archive is left
        // there.
        EXPECT_EQ(error, Full(Backups()));
        EXPECT_EQ(Files(Backups()), before);
        Release();
        Dm.reset();
        EXPECT_EQ(Names(AppPaths::UserDatabasePath()), QStringList{QStringLiteral("kept 1")});
    });
}

TEST_F(FullDiskTest, ARestoreAndASyncWithoutRoomSaySoAndLeaveTheVault)
{
    // BigBackup runs in the parent before the fork, so its 400 KiB archive lies off the small
    // disk.
    const QString archive = BigBackup(400 * 1024);
    OnSmallDisk([&] {
        AddRow(Dm->UserDB(), QStringLiteral("kept 1"));
        // With 800 KiB free, the 400 KiB backup does not find room for everything the restore
        // needs in the data folder.
        Fill(800 * 1024);
        TQuietRestoreUi ui;
        // The restore ends as roLocalFault before the question is asked (Asked stays 0); its one
        // message adds that the database is unchanged, nothing goes through the sinks, and the
        // vault stays open.
        EXPECT_EQ(TRestoreCommand(ui).ImportDatabase(archive, [&ui] { return ui.ConfirmReplace(); }), roLocalFault);
        EXPECT_EQ(ui.Asked, 0);
        EXPECT_EQ(ui.Messages, QStringList{Full(AppPaths::DatabaseDir()) + QStringLiteral(". Your database is unchanged.")});
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(Files(VaultRecovery::UnpackRoot()), QStringList());
        EXPECT_TRUE(Dm->UserDB().IsOpen());

        // A sync from the same archive fails as well, but its message goes through the error sink.
        EXPECT_FALSE(SyncDatabase(archive).Synced);
        EXPECT_EQ(Errors, QStringList{Full(AppPaths::DatabaseDir())});
        EXPECT_EQ(Files(VaultRecovery::UnpackRoot()), QStringList());

        // The steps after the unpacking meet the disk's end as well: the
        // check's copy of the backup, and the swap's copy beside the vault.
        Fill(64 * 1024);
        // The uncompressed vault that BigBackup wrote is used as the unpacked backup.
        const QString unpacked = Home.Root() + QStringLiteral("/big.s3db"); // off the small disk
        const QString scratch = Home.Documents() + QStringLiteral("/scratch");
        QDir().mkpath(scratch);
        TLocalFault fault;
        // A non-empty result means the check failed; the fault is flagged as disk full, names the
        // scratch folder, and leaves the folder empty.
        EXPECT_FALSE(CheckRestoredDatabaseUpgrades(unpacked, scratch, &fault).isEmpty());
        EXPECT_TRUE(fault.DiskFull);
        EXPECT_EQ(fault.Message, Full(scratch));
        EXPECT_EQ(Files(scratch), QStringList());
        Dm->UserDB().Close();
        fault = {};
        QString error;
        // The swap fails on the vault's folder and leaves no file with "restore" in its name
        // there.
        EXPECT_FALSE(SwapVault(unpacked, &error, &fault));
        EXPECT_TRUE(fault.DiskFull) << error.toStdString();
        EXPECT_EQ(fault.Message, Full(AppPaths::DatabaseDir()));
        EXPECT_EQ(Files(AppPaths::DatabaseDir()).filter(QStringLiteral("restore")), QStringList());
        Release();
        Dm.reset();
        EXPECT_EQ(Names(AppPaths::UserDatabasePath()), QStringList{QStringLiteral("kept 1")});
    });
}

// A sync part merged on a full disk is refused with a message that names the disk. The message
// does not call the part incorrect, the part stays in its folder, and after Release the same file
// merges.
TEST_F(FullDiskTest, ASyncPartThatFindsNoRoomIsNotBlamedAndStaysForTheNextSync)
{
    OnSmallDisk([&] {
        const QString folder = AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncPartsImport));
        QDir().mkpath(folder);
        const QString part = folder + QStringLiteral("/230316120000.s3db");
        {
            TSqliteConnection db;
            db.Open(part);
            // UpdateSyncDB gives the part the sync schema before the row is added.
            UpdateSyncDB(db);
            const TStoredScript stored =
                EncryptStoredScript(MakeScript({.UnickID = QStringLiteral("U-PART"), .Url = QStringLiteral("https://a.example")}));
            db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, "
                                   "EXPIREDATA, ISDELETED, ISDEFAULT, POS, GROUPID, UNICKID, LASTUPDATED, ISMANUAL) "
                                   "VALUES ('kept from the part', '', :CT, :CT, 1, 44000.25, 0, 0, 0, 12, 3, 'U-PART', "
                                   "45001.5, 0)"),
                    {{QStringLiteral("CT"), stored.CommandText}});
            // The part is left without a write-ahead log beside it, as one file.
            db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        Fill(0);
        EXPECT_EQ(ImportSyncSingleFile(part), TSyncPartOutcome::spRefused);
        ASSERT_EQ(Errors.size(), 1);
        // One message: it names the part's file, then the full disk, with the 1 MB request.
        EXPECT_TRUE(Errors.first().startsWith(QStringLiteral("The sync file 230316120000.s3db could not be merged: "
                                                             "The disk holding ")))
            << Errors.first().toStdString();
        EXPECT_TRUE(Errors.first().contains(QStringLiteral(" is full: free 1 MB and try again")));
        EXPECT_FALSE(Errors.first().contains(QStringLiteral("incorrect")));
        EXPECT_TRUE(QFile::exists(part));

        Release();
        Errors.clear();
        EXPECT_EQ(ImportSyncSingleFile(part), TSyncPartOutcome::spMerged) << Errors.join(QLatin1Char('\n')).toStdString();
        // After the merge, exactly one record carries the part's UNICKID.
        EXPECT_EQ(Dm->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE UNICKID = 'U-PART'")).toInt(), 1);
    });
}

// Imports of destinations, from an archive and from a single file, on a disk that cannot hold
// them: each one reports failure and the database fault, and no row of either lands in the vault.
TEST_F(FullDiskTest, AnImportWhoseCommitFailsSaysSoAndIsNoSuccess)
{
    // Destinations with long notes in their scripts, outside the small disk.
    const QString archive = Home.Root() + QStringLiteral("/many.qmb");
    const QString single = Home.Root() + QStringLiteral("/one.qid");
    {
        // Ten destinations with 40 KiB of custom text each, and one with 300 KiB, written before
        // the fork so they lie off the small disk.
        TZip zip = TZip::CreateZipper();
        ASSERT_TRUE(zip.Open(archive, AppSettings::DestinationArchivePassword()));
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("Site %1").arg(i);
            ASSERT_TRUE(zip.AddStream(name + QStringLiteral(".qid"),
                                      EncodeDestinationFile(name, MakeScript({.Url = QStringLiteral("https://a.example"),
                                                                              .Custom = QString(40 * 1024, QLatin1Char('x'))}))));
        }
        ASSERT_TRUE(zip.Close());
        QFile f(single);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeDestinationFile(QStringLiteral("One"), MakeScript({.Url = QStringLiteral("https://one.example"),
                                                                         .Custom = QString(300 * 1024, QLatin1Char('y'))})));
    }
    OnSmallDisk([&] {
        AddRow(Dm->UserDB(), QStringLiteral("kept 1"));
        // 32 KiB stays free, less than either import needs.
        Fill(32 * 1024);
        {
            // Each import has its own UI and importer in its own scope, so the second one's
            // messages are checked on their own.
            TQuietImportUi ui;
            TDestinationImport import(ui, Dm->UserDB());
            EXPECT_FALSE(import.ImportPathFile(archive));
            EXPECT_TRUE(import.DatabaseFailed());
            EXPECT_EQ(ui.Messages, QStringList{Full(AppPaths::DatabaseDir())});
        }
        {
            TQuietImportUi ui;
            TDestinationImport import(ui, Dm->UserDB());
            EXPECT_FALSE(import.ImportSinglePathFile(single));
            EXPECT_TRUE(import.DatabaseFailed());
            EXPECT_EQ(ui.Messages, QStringList{Full(AppPaths::DatabaseDir())});
        }
        Release();
        Dm.reset();
        // Only the row from before the imports remains.
        EXPECT_EQ(Names(AppPaths::UserDatabasePath()), QStringList{QStringLiteral("kept 1")});
    });
}

// The vault's newest rows wait in its write-ahead log when the disk fills
// up: the restore's checkpoint of the old vault, a save and the start each
// meet the disk's end and name it (the checkpoints stop part-way, leaving
// the file shorter than its header says); nothing is called damaged, and
// once room is freed the next start opens the vault with every row.
TEST_F(FullDiskTest, AVaultWhoseCheckpointMeetsAFullDiskIsNamedFullAndOpensWhenThereIsRoom)
{
    // A backup with a small row is enough here: the restore fails on the old vault's checkpoint,
    // not on unpacking.
    const QString archive = BigBackup(0);
    OnSmallDisk([&] {
        TSqliteConnection& db = Dm->UserDB();
        // With automatic checkpoints off, 40 rows of 30 KiB (about 1.2 MB) stay in the write-ahead
        // log.
        db.Exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        QStringList kept;
        for (int i = 1; i <= 40; ++i) {
            kept << QStringLiteral("kept %1").arg(i);
            AddRow(db, kept.last(), 30 * 1024);
        }
        const QString vault = AppPaths::UserDatabasePath();

        // The restore: the backup is unpacked and checked, then the old
        // vault's checkpoint finds no room.
        Fill(700 * 1024);
        TQuietRestoreUi ui;
        EXPECT_EQ(TRestoreCommand(ui).ImportDatabase(archive, [&ui] { return ui.ConfirmReplace(); }), roNotReplaced);
        EXPECT_EQ(ui.Asked, 1);
        EXPECT_EQ(ui.Messages, QStringList{Full(AppPaths::DatabaseDir()) + QStringLiteral(". Your database is unchanged.")});
        EXPECT_EQ(Errors, QStringList());
        EXPECT_TRUE(Dm->UserDB().IsOpen());
        // The interrupted checkpoint leaves the file shorter than its header says, and HeaderFault
        // reports it as truncated.
        EXPECT_TRUE(DatabaseFileCheck::HeaderFault(vault).contains(QStringLiteral("truncated")))
            << "the checkpoint stopped part-way: " << DatabaseFileCheck::HeaderFault(vault).toStdString();

        // A save.
        Fill(0);
        TDestinationRow row;
        row.Name = QStringLiteral("not kept");
        row.Comment = QString(300 * 1024, QLatin1Char('n'));
        try {
            InsertDestination(Dm->UserDB(), row, 45000.5);
            ADD_FAILURE() << "the save went through on a full disk";
        } catch (const TSqlError& e) {
            // The failed save gives the same full-disk message.
            EXPECT_EQ(e.Message(), Full(AppPaths::DatabaseDir()));
        }
        Dm.reset();

        // The start.
        const TStart full = StartAgain();
        EXPECT_FALSE(full.Started);
        ASSERT_EQ(full.Said.size(), 1);
        EXPECT_TRUE(full.Said.first().startsWith(QStringLiteral("The disk holding %1 is full: free ").arg(AppPaths::DatabaseDir())))
            << full.Said.first().toStdString();
        EXPECT_FALSE(full.Said.first().contains(QStringLiteral("damaged")));

        // Room again.
        Release();
        // With room again the next start opens the vault silently and finds all 40 rows in order,
        // so nothing in the log was lost.
        const TStart next = StartAgain();
        EXPECT_TRUE(next.Started) << next.Said.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(next.Said, QStringList());
        EXPECT_EQ(next.Kept, kept);
    });
}
