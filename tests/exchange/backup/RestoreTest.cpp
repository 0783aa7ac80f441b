/*
 * Tests restoring a backup into the running vault: TRestoreCommand drives a scripted IRestoreUi,
 * and each test checks the outcome, the recorded UI steps, and what the data module, endpoint,
 * exit flag, relaunch list and data folder look like afterwards. An archive that is refused, a
 * fault at any swap step, and a checkpoint that fails must all leave the old vault open and
 * running with nothing left behind. A valid backup replaces the vault and queues exactly one
 * relaunch. Further tests cover old schema versions, entry names holding path parts, the source
 * question asked by Run, and the real dialog windows.
 */
#include "BackupRestoreFixture.h"
#include "FailingVfs.h"
#include "OldVaults.h"
#include "exchange/backup/ManualBackup.h"
#include "core/ProgramExit.h"
#include "core/files/DataFolders.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RestoreDialogForm.h"
#include "core/ui/QMRectangle.h"
#include "exchange/backup/RestoreCommand.h"
#include "exchange/backup/VaultSwap.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// The restore's windows, answered by the test; each call is noted.
class TScriptedUi final : public IRestoreUi {
public:
    // Answer returned by every AskSource call; the command branches on it (mrNo cancels, mrYes
    // receives, mrContinue opens the local picker).
    int Source = mrCancel;
    // Returned unchanged by ReceiveBackup: a modal result (mrYes with a file, mrOk for given up,
    // mrContinue to fall through to the picker) and a file path.
    TReceivedFile Received;
    // Answer of ConfirmReplace; false declines the replacement once every check has passed.
    bool Confirm = true;
    QString Picked; // empty: the picker is left without a choice
    // Ordered log of every call, so a test can compare the whole sequence at once.
    QStringList Steps;

    int AskSource() override
    {
        Steps << QStringLiteral("ask");
        return Source;
    }
    TReceivedFile ReceiveBackup(const QString& folder) override
    {
        Steps << QStringLiteral("receive ") + folder;
        return Received;
    }
    bool ConfirmReplace() override
    {
        Steps << QStringLiteral("confirm");
        return Confirm;
    }
    // onSelected is called synchronously and only when Picked is set. An empty Picked therefore
    // models a picker closed without a choice, after which the command must end with no further
    // steps.
    void PickLocalFile(const QString& folder, const std::function<void(const QString&)>& onSelected) override
    {
        Steps << QStringLiteral("pick ") + folder;
        if (!Picked.isEmpty())
            onSelected(Picked);
    }
    // A label is appended only when it differs from the last step, so repeated updates of one
    // stage appear once. For example, "Unpacking..." reported three times and then "Replacing..."
    // gives two entries; the percentage is ignored.
    void SetProgress(const QString& label, int) override
    {
        if (Steps.isEmpty() || Steps.back() != QStringLiteral("progress ") + label)
            Steps << QStringLiteral("progress ") + label;
    }
    void CloseProgress() override { Steps << QStringLiteral("progress closed"); }
    void ShowMessage(const QString& text) override { Steps << QStringLiteral("message ") + text; }
    // Keeps the "message " prefix, which is why expectations prepend it to the expected text.
    QStringList Messages() const { return Steps.filter(QRegularExpression(QStringLiteral("^message "))); }
};

// Ui is shared by the tests that call TRestoreCommand(Ui) directly; loops clear its Steps before
// each case.
class RestoreTest : public TVaultTest {
protected:
    // The common check after any refused or failed restore. The database is still open with "old
    // vault" as its newest name, the endpoint is active, no relaunch is queued, no exit is
    // pending, and no data-folder file contains "restore". ASSERT_TRUE returns from this helper
    // only, so the caller carries on.
    void ExpectOldVaultRunsOn()
    {
        ASSERT_TRUE(Dm->UserDB().IsOpen());
        EXPECT_EQ(OpenVaultNames().last(), QStringLiteral("old vault"));
        EXPECT_TRUE(Endpoint->IsActive());
        EXPECT_TRUE(Launches.empty());
        EXPECT_FALSE(IsProgramExiting());
        EXPECT_EQ(DataFolderFiles().filter(QStringLiteral("restore")), QStringList());
    }
    TScriptedUi Ui;
};

QString TempLeftovers()
{
    // Lists every entry of the system temp folder, hidden ones included, as one string; comparing
    // it before and after a restore shows whether extraction left files behind.
    return QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(QLatin1Char(','));
}

} // namespace

// roCannotExtract is expected where the archive cannot be opened or decrypted: a bare database, a
// wrong password, or a missing file. roIncorrect is expected where it unpacks but the content
// fails the vault checks.
TEST_F(RestoreTest, WhatIsNotASoundVaultOfOursIsRefusedAndTheVaultRunsOn)
{
    const QString valid = MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault"));
    const QString noise = Home.Root() + QStringLiteral("/noise.bin");
    {
        QFile f(noise);
        f.open(QIODevice::WriteOnly);
        // One repeated byte throughout, so the file carries no database header at all.
        f.write(QByteArray(8192, '\x5a'));
    }
    const QString truncated = Home.Root() + QStringLiteral("/truncated.s3db");
    {
        QFile in(valid), out(truncated);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        // Keeps the first half of a valid vault's bytes: the header survives but later pages are
        // missing.
        out.write(in.readAll().left(int(in.size() / 2)));
    }
    // MakeVault's callback alters the vault before it is closed; here the VERSION row is set to a
    // number the check refuses.
    const QString future = MakeVault(QStringLiteral("future.s3db"), QStringLiteral("x"), [](TSqliteConnection& db) {
        db.Exec(QStringLiteral("UPDATE VERSION SET VER = 112"));
    });
    // A schema object beyond the vault's own tables is enough for roIncorrect, as is the view
    // below.
    const QString triggered = MakeVault(QStringLiteral("trigger.s3db"), QStringLiteral("x"), [](TSqliteConnection& db) {
        db.Exec(QStringLiteral("CREATE TRIGGER T AFTER INSERT ON RECORDS BEGIN DELETE FROM CARDS; END"));
    });
    const QString viewed = MakeVault(QStringLiteral("view.s3db"), QStringLiteral("x"), [](TSqliteConnection& db) {
        db.Exec(QStringLiteral("CREATE VIEW V AS SELECT * FROM RECORDS"));
    });
    const QString foreign = Home.Root() + QStringLiteral("/foreign.s3db");
    {
        TSqliteConnection db;
        db.Open(foreign);
        db.Exec(QStringLiteral("CREATE TABLE NOTES (T TEXT)"));
        // In DELETE journal mode no write-ahead log stays beside the file, so the single file
        // MakeBackup zips holds all the content.
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }

    const struct {
        const char* name;
        QString archive;
        TRestoreOutcome outcome;
        const char* message;
    } cases[] = {
        {"a plain database, not zipped", valid, roCannotExtract, "Cannot extract database"},
        {"another password", MakeBackup(valid, QStringLiteral("valid.s3db"), QStringLiteral("guess")), roCannotExtract,
         "Cannot extract database"},
        {"not a database", MakeBackup(noise, QStringLiteral("noise.s3db")), roIncorrect, "Database incorrect or corrupt"},
        {"cut in half", MakeBackup(truncated, QStringLiteral("t.s3db")), roIncorrect, "Database incorrect or corrupt"},
        {"version 112", MakeBackup(future, QStringLiteral("f.s3db")), roIncorrect, "Database incorrect or corrupt"},
        {"a trigger", MakeBackup(triggered, QStringLiteral("t.s3db")), roIncorrect, "Database incorrect or corrupt"},
        {"a view", MakeBackup(viewed, QStringLiteral("v.s3db")), roIncorrect, "Database incorrect or corrupt"},
        {"not a vault", MakeBackup(foreign, QStringLiteral("n.s3db")), roIncorrect, "Database incorrect or corrupt"},
        {"a missing file", Home.Root() + QStringLiteral("/none.s3db"), roCannotExtract, "Cannot extract database"},
    };
    // Taken once, so every case is held to the same temp folder state.
    const QString before = TempLeftovers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so Messages holds only this case's message, of which exactly one is expected.
        Ui.Steps.clear();
        EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(c.archive), c.outcome);
        EXPECT_EQ(Ui.Messages(), QStringList{QStringLiteral("message ") + QLatin1String(c.message)});
        ExpectOldVaultRunsOn();
        EXPECT_EQ(TempLeftovers(), before);
    }
}

TEST_F(RestoreTest, AFailureAtAnyStepOfTheSwapPutsTheOldVaultBack)
{
    const QString archive = MakeBackup(MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault")),
                                       QStringLiteral("valid.s3db"));
    // The old vault has a journal of its own, which must come back with it.
    // A folder that cannot be flushed to the disk fails the swap as well.
    for (const char* step : {"stage", "aside", "place", "check", "sync-stage", "sync-aside", "sync-place"}) {
        SCOPED_TRACE(step);
        // The predicate is called with each swap step's name and is true for every step but the
        // named one, so only that step fails.
        SetVaultSwapFault([step](const QString& s) { return s != QLatin1String(step); });
        Ui.Steps.clear();
        EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(archive), roNotReplaced);
        ASSERT_EQ(Ui.Messages().size(), 1);
        EXPECT_TRUE(Ui.Messages().first().contains(QStringLiteral("Your database is unchanged")));
        ExpectOldVaultRunsOn();
        // The insert and delete show the connection is still writable after the failed swap, not
        // merely readable.
        Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('still writable')"));
        Dm->UserDB().Exec(QStringLiteral("DELETE FROM RECORDS WHERE NAME = 'still writable'"));
    }

    // Once the new vault is on the disk, the swap stands: the old one that
    // a failed flush might bring back is removed by the next start.
    SetVaultSwapFault([](const QString& s) { return s != QLatin1String("sync-cleanup"); });
    QString error;
    // SwapVault is called directly here and needs the endpoint dropped and the database closed
    // first. The sync-cleanup fault is on the flush after the old copy is removed, and it must not
    // undo the swap.
    Dm->SetHTTPServer(nullptr);
    Dm->UserDB().Close();
    EXPECT_TRUE(SwapVault(MakeVault(QStringLiteral("standing.s3db"), QStringLiteral("new vault")), &error)) << error.toStdString();
    EXPECT_EQ(Names(AppPaths::UserDatabasePath()), QStringList{QStringLiteral("new vault")});
    ASSERT_TRUE(Dm->ConnectToUserDB());
    // Renaming every record to "old vault" restores the state the later checks expect.
    Dm->UserDB().Exec(QStringLiteral("UPDATE RECORDS SET NAME = 'old vault'"));
    // Endpoint is a raw pointer into the object Dm takes ownership of, so it must be set before
    // the move.
    auto endpoint = std::make_unique<TRecordingEndpoint>();
    endpoint->SetActive(true);
    Endpoint = endpoint.get();
    Dm->SetHTTPServer(std::move(endpoint));

    // A real obstacle: something in the way of the copy beside the vault.
    SetVaultSwapFault({});
    // A non-empty folder at the staging path stops the new copy from being placed there. This is a
    // real file-system failure, with the fault hook cleared.
    QDir().mkpath(AppPaths::UserDatabasePath() + QStringLiteral(".restore-new/blocked"));
    Ui.Steps.clear();
    EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(archive), roNotReplaced);
    ASSERT_TRUE(Dm->UserDB().IsOpen());
    EXPECT_EQ(OpenVaultNames().last(), QStringLiteral("old vault"));
    EXPECT_TRUE(Endpoint->IsActive());
}

// The old vault's newest rows wait in its write-ahead log, and the disk
// takes no more writes into the vault's file (as a full one does): the
// checkpoint that folds the log in before the swap fails, at once or after
// its first page. The restore is no success: the old vault stays, with
// every row, open and running.
TEST_F(RestoreTest, ARestoreWhoseOldVaultCannotBeCheckpointedIsNoSuccess)
{
    const QString archive = MakeBackup(MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault")),
                                       QStringLiteral("valid.s3db"));
    for (const int pagesWritten : {0, 1}) {
        SCOPED_TRACE(pagesWritten);
        TFailingVfs disk(AppPaths::UserDatabasePath());
        // The vault's connection goes through the failing disk from now on.
        Dm->UserDB().Close();
        ASSERT_TRUE(Dm->ConnectToUserDB());
        // With automatic checkpoints off, the 200 rows stay in the write-ahead log. At 2000
        // characters of comment each, that is at least 400,000 bytes over many pages, so a
        // checkpoint that fails after one page still leaves most of the log unwritten.
        Dm->UserDB().Exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        Dm->UserDB().Begin();
        for (int i = 0; i < 200; ++i)
            Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT) VALUES (:N, :C)"),
                              {{QStringLiteral("N"), QStringLiteral("kept %1").arg(i)},
                               {QStringLiteral("C"), QString(2000, QLatin1Char('c'))}});
        Dm->UserDB().Commit();
        // Counts the 200 new rows with the rest, so an equal count later proves no row in the log
        // was lost.
        const int before = Dm->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();

        // From here the disk refuses writes to the vault file, letting pagesWritten pages through
        // first. A positive Refused count shows the restore reached the checkpoint.
        disk.Fail(pagesWritten);
        Ui.Steps.clear();
        EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(archive), roNotReplaced);
        EXPECT_GT(disk.Refused(), 0);
        ASSERT_EQ(Ui.Messages().size(), 1);
        // Only the start and end are compared: the middle carries the underlying error text.
        EXPECT_TRUE(Ui.Messages().first().startsWith(QStringLiteral("message The database could not be replaced: the "
                                                                    "vault could not be prepared: ")))
            << Ui.Messages().first().toStdString();
        EXPECT_TRUE(Ui.Messages().first().endsWith(QStringLiteral("Your database is unchanged.")));
        EXPECT_FALSE(Ui.Messages().join(QLatin1Char(' ')).contains(QStringLiteral("Database imported")));
        ASSERT_TRUE(Dm->UserDB().IsOpen());
        EXPECT_TRUE(Endpoint->IsActive());
        EXPECT_TRUE(Launches.empty());
        EXPECT_FALSE(IsProgramExiting());
        EXPECT_EQ(DataFolderFiles().filter(QStringLiteral("restore")), QStringList());
        EXPECT_TRUE(OpenVaultNames().contains(QStringLiteral("old vault")));
        EXPECT_EQ(Dm->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), before);
        // "ok" shows the interrupted checkpoint left the file consistent.
        EXPECT_EQ(Dm->UserDB().QueryValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

        // The disk takes writes again: the vault folds its log in on closing.
        disk.Heal();
        Dm->UserDB().Close();
        ASSERT_TRUE(Dm->ConnectToUserDB());
        // Same count after reopening through the healed disk: the rows survived the close.
        EXPECT_EQ(Dm->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), before);
        // Removes the test rows so the next pass, and the final check, start from the old vault's
        // own rows.
        Dm->UserDB().Exec(QStringLiteral("DELETE FROM RECORDS WHERE NAME LIKE 'kept %'"));
        Dm->UserDB().Close(); // before the layer it goes through is gone
    }
    // The failing layer is gone by now, so this connection takes the normal path.
    ASSERT_TRUE(Dm->ConnectToUserDB());
    EXPECT_EQ(OpenVaultNames().last(), QStringLiteral("old vault"));
}

TEST_F(RestoreTest, AValidBackupReplacesTheVaultAndTheProgramRestarts)
{
    const QString archive = MakeBackup(MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault")),
                                       QStringLiteral("240101120000.s3db"));
    // No confirmation callback is passed, and no "confirm" step appears in the expected sequence.
    EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(archive), roReplaced);
    EXPECT_EQ(Ui.Steps,
              (QStringList{QStringLiteral("progress Unpacking..."), QStringLiteral("progress Replacing..."),
                           QStringLiteral("progress closed"), QStringLiteral("message Database imported. Restart Quillmere")}));
    // The reverse of ExpectOldVaultRunsOn: endpoint stopped, exit pending, database closed.
    EXPECT_FALSE(Endpoint->IsActive());
    EXPECT_TRUE(IsProgramExiting());
    EXPECT_FALSE(Dm->UserDB().IsOpen());
    // Only the library and the vault remain, so no staged or set-aside copy is left.
    EXPECT_EQ(DataFolderFiles(), (QStringList{QStringLiteral("default_lib.s3db"), QStringLiteral("user.s3db")}));
    EXPECT_EQ(Names(AppPaths::UserDatabasePath()), QStringList{QStringLiteral("new vault")});
    // Exactly one relaunch, of this same executable, started from the exe folder.
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].Folder, QDir::cleanPath(Home.ExeDir()));
    EXPECT_EQ(Launches[0].Program, QCoreApplication::applicationFilePath());
    // The placed vault must be readable by neither its group nor others.
    EXPECT_EQ(QFileInfo(AppPaths::UserDatabasePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
}

TEST_F(RestoreTest, BackupsWithAndWithoutTheChangeIndexesPassEveryCheck)
{
    // This program's vaults carry the indexes of the sync look; older
    // programs' do not. Both are the same version and both are restored.
    const QString withIndexes = MakeVault(QStringLiteral("indexed.s3db"), QStringLiteral("indexed vault"));
    // Each definition's word at index 5 is taken as the index name. For a definition of the form
    // "CREATE INDEX IF NOT EXISTS name ON ...", that word is name.
    const QString without = MakeVault(QStringLiteral("plain.s3db"), QStringLiteral("plain vault"), [](TSqliteConnection& db) {
        for (const QString& ddl : UserSchema::ChangeIndexDefinitions())
            db.Exec(QStringLiteral("DROP INDEX ") + ddl.section(QLatin1Char(' '), 5, 5));
    });
    const QString scratch = Home.Root() + QStringLiteral("/scratch");
    QDir().mkpath(scratch);
    // The indexed vault holds 4 indexes and the stripped one 0, so every index of a new vault is a
    // change index.
    for (const auto& [file, indexes] : {std::make_pair(withIndexes, 4), std::make_pair(without, 0)}) {
        SCOPED_TRACE(file.toStdString());
        TSqliteConnection foreign;
        // Each check returns an empty string when it passes and error text otherwise.
        foreign.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(foreign.QueryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'")).toInt(),
                  indexes);
        EXPECT_EQ(CheckRestoredDatabase(foreign), QString());
        foreign.Close();
        EXPECT_EQ(CheckRestoredDatabaseUpgrades(file, scratch), QString());
    }
    // The whole restore of the file without them; the next start adds them.
    EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(MakeBackup(without, QStringLiteral("plain.s3db"))), roReplaced);
    EXPECT_EQ(Names(AppPaths::UserDatabasePath()), QStringList{QStringLiteral("plain vault")});
}

TEST_F(RestoreTest, TheEntrysOwnNameIsIgnored)
{
    const QString archive = MakeBackup(MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault")),
                                       QStringLiteral("../../evil"));
    EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(archive), roReplaced);
    EXPECT_EQ(Names(AppPaths::UserDatabasePath()), QStringList{QStringLiteral("new vault")});
    // Nothing was written under the entry's name, wherever it points.
    QDirIterator it(Home.Root(), {QStringLiteral("evil")}, QDir::Files, QDirIterator::Subdirectories);
    // The whole home tree is searched for a file with the entry's name, in any subfolder.
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    EXPECT_EQ(TempLeftovers(), QString());
}

TEST_F(RestoreTest, AVaultOfTheOldestVersionIsAcceptedForTheLadderToUpgrade)
{
    const QString oldest = Home.Root() + QStringLiteral("/oldest.s3db");
    {
        TSqliteConnection db;
        db.Open(oldest);
        db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
        db.Exec(QStringLiteral("INSERT INTO VERSION VALUES (1)"));
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    // A file with only a VERSION table holding 1 passes the import checks.
    EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(MakeBackup(oldest, QStringLiteral("oldest.s3db"))), roReplaced);
    TSqliteConnection db;
    db.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(), 1); // the restart upgrades it
}

TEST_F(RestoreTest, TheProgramsBackupOfEveryVersionOnTheLadderStillRestores)
{
    // This program's own manual backup of the running vault.
    const QString own = AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)) + QStringLiteral("/240506070809.s3db");
    QString error;
    ASSERT_TRUE(MakeManualBackup(own, {}, &error)) << error.toStdString();
    // roDeclined means the backup passed every check and reached the final question, which the
    // callback answers no; the step log is printed only on failure.
    EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(own, [] { return false; }), roDeclined) << Ui.Steps.join('\n').toStdString();

    // The files older programs left at every version, with their data: each
    // passes every check, the ladder on a copy included.
    for (int v : OldVaults::OlderVersions()) {
        SCOPED_TRACE(v);
        const QString file = Home.Root() + QStringLiteral("/v%1.s3db").arg(v);
        {
            TSqliteConnection db;
            db.Open(file);
            OldVaults::Build(db, v);
            db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        {
            TSqliteConnection foreign;
            foreign.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            EXPECT_EQ(CheckRestoredDatabase(foreign), QString()); // the sync's check too
        }
        Ui.Steps.clear();
        EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(MakeBackup(file, QStringLiteral("v.s3db")), [] { return false; }),
                  roDeclined)
            << Ui.Steps.join('\n').toStdString();
        QFile::remove(file);
    }
    // One of them all the way: it becomes the vault.
    const QString file = Home.Root() + QStringLiteral("/v52.s3db");
    {
        TSqliteConnection db;
        db.Open(file);
        OldVaults::Build(db, 52);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    EXPECT_EQ(TRestoreCommand(Ui).ImportDatabase(MakeBackup(file, QStringLiteral("v.s3db"))), roReplaced);
}

// AskSource's answer picks the road, and Run returns mrCancel only when the question is cancelled.
// A receive answered mrContinue falls through to the local picker. A refused file ends in the
// extraction message, and a declined confirmation ends after every check.
TEST_F(RestoreTest, TheCommandAsksWhereTheBackupComesFrom)
{
    const QString backups = AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups));
    const QString notABackup = MakeVault(QStringLiteral("plain.s3db"), QStringLiteral("x"));
    struct TCase {
        const char* name;
        int source;
        TReceivedFile received;
        bool confirm;
        QString picked;
        int result;
        QStringList steps;
    };
    const QString backup = MakeBackup(MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault")),
                                      QStringLiteral("valid.s3db"));
    // The question comes only once the backup has passed every check.
    const QStringList refused = {QStringLiteral("progress Unpacking..."), QStringLiteral("progress closed"),
                                 QStringLiteral("message Cannot extract database")};
    // The confirmation comes only after the progress window has closed.
    const QStringList checkedThenAsked = {QStringLiteral("progress Unpacking..."), QStringLiteral("progress Replacing..."),
                                          QStringLiteral("progress closed"), QStringLiteral("confirm")};
    const QStringList receive = {QStringLiteral("ask"), QStringLiteral("receive ") + backups};
    const QStringList pick = {QStringLiteral("ask"), QStringLiteral("pick ") + backups};
    const TCase cases[] = {
        {"cancelled", mrNo, {}, true, {}, mrCancel, {QStringLiteral("ask")}},
        {"received, not a backup", mrYes, {mrYes, notABackup}, true, {}, mrOk, receive + refused},
        {"received, kept", mrYes, {mrYes, backup}, false, {}, mrOk, receive + checkedThenAsked},
        {"receive given up", mrYes, {mrOk, {}}, true, {}, mrOk, receive},
        {"receive, then a local file", mrYes, {mrContinue, {}}, false, notABackup, mrOk,
         receive + QStringList{QStringLiteral("pick ") + backups} + refused},
        {"local file, not a backup", mrContinue, {}, true, notABackup, mrOk, pick + refused},
        {"local file, kept", mrContinue, {}, false, backup, mrOk, pick + checkedThenAsked},
        {"local picker left", mrContinue, {}, true, {}, mrOk, pick},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scripted UI for each case, not the fixture's shared Ui.
        TScriptedUi ui;
        ui.Source = c.source;
        ui.Received = c.received;
        ui.Confirm = c.confirm;
        ui.Picked = c.picked;
        QWidget caller;
        caller.show();
        EXPECT_EQ(TRestoreCommand(ui).Run(&caller), c.result);
        EXPECT_EQ(ui.Steps, c.steps);
        // The window comes back unless the question was cancelled (its
        // owner then closes it).
        EXPECT_EQ(caller.isVisible(), c.result != mrCancel);
        ExpectOldVaultRunsOn();
    }
    // The backups folder that the receive and pick steps are pointed at exists after the runs.
    EXPECT_TRUE(QFileInfo(backups).isDir());
}

TEST_F(RestoreTest, TheProgramsWindowsAskTheQuestions)
{
    TRestoreWindows windows;
    // Queued before the modal call, so it runs inside the dialog's own event loop and answers it.
    // NoBtn is labelled "Local" and maps to mrContinue.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TRestoreDialogForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->NoBtn()->click(); // "Local"
    });
    EXPECT_EQ(windows.AskSource(), mrContinue);

    QString question;
    // Captures the dialog's question, then answers with the save button, which ConfirmReplace
    // reports as true.
    QTimer::singleShot(0, [&question] {
        auto* dialog = qobject_cast<TDialogForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        question = dialog->TextLabel()->text();
        dialog->SaveBtnClick();
    });
    EXPECT_TRUE(windows.ConfirmReplace());
    EXPECT_EQ(question, QStringLiteral("Replace your Database?\r\n The program will automatically restart after the "
                                       "database raplacement completed."));
}
