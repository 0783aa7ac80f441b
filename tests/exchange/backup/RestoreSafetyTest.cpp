#include "BackupRestoreFixture.h"
#include "SchemaEdit.h"
#include "core/files/DataFolders.h"
#include "exchange/backup/ManualBackup.h"
#include "core/ProgramExit.h"
#include "core/VaultCheck.h"
#include "core/db/SqlError.h"
#include "core/db/VaultRecovery.h"
#include "core/db/ladder/VaultLayout.h"
#include "exchange/backup/RestoreCommand.h"
#include "exchange/backup/UnpackedBackup.h"
#include "exchange/sync/DatabaseSync.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

using namespace qm;
using namespace qm::test;

namespace {

class RestoreSafetyTest : public TVaultTest {
protected:
    // The vault's bytes with its write-ahead log folded in.
    QByteArray VaultBytes()
    {
        Dm->UserDB().Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QFile f(AppPaths::UserDatabasePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // A backup made by the stock zip tool (deflated), with or without the password.
    QString StockZip(const QString& file, const QString& password) const
    {
        const QString archive = Home.Root() + QStringLiteral("/stock-") + QString::number(++FArchives) + QStringLiteral(".s3db");
        QStringList args{QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-9")};
        if (!password.isEmpty())
            args << QStringLiteral("-P") << password;
        args << archive << file;
        EXPECT_EQ(QProcess::execute(QStringLiteral("zip"), args), 0);
        return archive;
    }
    static QStringList Leftovers(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // What the sync reports of a refused file: only the refusal, or the
    // refusal after what it logged of the file first.
    enum class TSyncErrors { OnlyThat, ThatLast };
    // The archive is refused by the restore (no question asked) and by the
    // database sync, and the vault stays as it was, open, with no leftovers.
    void ExpectRefusedByTheRestoreAndTheSync(const QString& archive, const QByteArray& before, TSyncErrors errors)
    {
        TQuietRestoreUi ui;
        EXPECT_EQ(TRestoreCommand(ui).ImportDatabase(archive, [&ui] { return ui.ConfirmReplace(); }), roIncorrect);
        EXPECT_EQ(ui.Asked, 0);
        EXPECT_EQ(ui.Messages, QStringList{QStringLiteral("Database incorrect or corrupt")});

        Errors.clear();
        EXPECT_FALSE(SyncDatabase(archive).Synced);
        if (errors == TSyncErrors::OnlyThat) {
            EXPECT_EQ(Errors, QStringList{QStringLiteral("Database incorrect or corrupt")});
        } else {
            ASSERT_FALSE(Errors.isEmpty());
            EXPECT_EQ(Errors.last(), QStringLiteral("Database incorrect or corrupt"));
        }

        EXPECT_TRUE(VaultBytes() == before);
        EXPECT_EQ(Leftovers(VaultRecovery::UnpackRoot()), QStringList());
        EXPECT_TRUE(Dm->UserDB().IsOpen());
    }
    // An archive whose first entry is a folder under the backup password and
    // whose first file entry, the database, is not protected at all.
    QString FolderFirstZip(const QString& file) const
    {
        const QString archive = Home.Root() + QStringLiteral("/folder-first-") + QString::number(++FArchives)
            + QStringLiteral(".s3db");
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        const QByteArray password = AppSettings::DatabaseBackupPassword().toUtf8();
        const zip_int64_t folder = zip_dir_add(z, "backup", ZIP_FL_ENC_UTF_8);
        EXPECT_EQ(zip_file_set_encryption(z, zip_uint64_t(folder), ZIP_EM_TRAD_PKWARE, password.constData()), 0);
        zip_source_t* source = zip_source_file(z, QFile::encodeName(file).constData(), 0, -1);
        const zip_int64_t entry = zip_file_add(z, "vault.s3db", source, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(entry, 0);
        zip_set_file_compression(z, zip_uint64_t(entry), ZIP_CM_STORE, 0);
        EXPECT_EQ(zip_close(z), 0);
        // The stock tool sees what the restore must see.
        QProcess list;
        list.start(QStringLiteral("zipinfo"), {archive});
        list.waitForFinished();
        const QString listing = QString::fromUtf8(list.readAllStandardOutput());
        EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\\bB[^\\n]*backup/")))) << listing.toStdString();
        return archive;
    }
    // A destination in group 0 at position 1.
    static void AddRow(TSqliteConnection& db, const QString& name)
    {
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS) VALUES (:N, 0, 1)"), {{QStringLiteral("N"), name}});
    }
};

} // namespace

TEST_F(RestoreSafetyTest, OnlyASoundVaultOfItsStatedVersionIsOfferedAndNothingElseTouchesTheVault)
{
    // Another program's database that also keeps a VERSION table at 1.
    const QString history = Home.Root() + QStringLiteral("/history.s3db");
    {
        TSqliteConnection db;
        db.Open(history);
        db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
        db.Exec(QStringLiteral("INSERT INTO VERSION VALUES (1)"));
        db.Exec(QStringLiteral("CREATE TABLE urls (id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER)"));
        db.Exec(QStringLiteral("INSERT INTO urls (url, title) VALUES ('https://example.org', 'Example')"));
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const QString noCards = MakeVault(QStringLiteral("nocards.s3db"), QStringLiteral("x"),
                                      [](TSqliteConnection& db) { db.Exec(QStringLiteral("DROP TABLE CARDS")); });
    const QString renamedColumn = MakeVault(QStringLiteral("column.s3db"), QStringLiteral("x"), [](TSqliteConnection& db) {
        db.Exec(QStringLiteral("ALTER TABLE RECORDS RENAME COLUMN COMMANDTEXT TO COMMANDTXT"));
    });
    const QString olderClaim = MakeVault(QStringLiteral("claim.s3db"), QStringLiteral("x"), [](TSqliteConnection& db) {
        db.Exec(QStringLiteral("UPDATE VERSION SET VER = 60")); // tables of later versions are there
    });
    const QString halfVersion = MakeVault(QStringLiteral("textver.s3db"), QStringLiteral("x"), [](TSqliteConnection& db) {
        db.Exec(QStringLiteral("UPDATE VERSION SET VER = 109.5"));
    });
    // 100 MiB of nothing packs into a few hundred kilobytes.
    const QString zeros = Home.Root() + QStringLiteral("/zeros.s3db");
    {
        QFile f(zeros);
        f.open(QIODevice::WriteOnly);
        f.resize(qint64(100) << 20);
    }
    const QString valid = MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault"));

    const struct {
        const char* name;
        QString archive;
        TRestoreOutcome outcome;
        const char* message;
    } cases[] = {
        {"another program's database at version 1", MakeBackup(history, QStringLiteral("h.s3db")), roIncorrect,
         "Database incorrect or corrupt"},
        {"a vault missing a table", MakeBackup(noCards, QStringLiteral("v.s3db")), roIncorrect,
         "Database incorrect or corrupt"},
        {"a vault with a wrong column", MakeBackup(renamedColumn, QStringLiteral("v.s3db")), roIncorrect,
         "Database incorrect or corrupt"},
        {"tables of later versions than it states", MakeBackup(olderClaim, QStringLiteral("v.s3db")), roIncorrect,
         "Database incorrect or corrupt"},
        {"a version that is no whole number", MakeBackup(halfVersion, QStringLiteral("v.s3db")), roIncorrect,
         "Database incorrect or corrupt"},
        {"a bomb: 100 MiB packed tight", StockZip(zeros, AppSettings::DatabaseBackupPassword()), roCannotExtract,
         "Cannot extract database"},
        {"no password", StockZip(valid, QString()), roCannotExtract, "Cannot extract database"},
        {"an encrypted folder entry before an unprotected vault", FolderFirstZip(valid), roCannotExtract,
         "Cannot extract database"},
    };
    const QByteArray before = VaultBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQuietRestoreUi ui;
        EXPECT_EQ(TRestoreCommand(ui).ImportDatabase(c.archive, [&ui] { return ui.ConfirmReplace(); }), c.outcome);
        EXPECT_EQ(ui.Asked, 0);
        EXPECT_EQ(ui.Messages, QStringList{QLatin1String(c.message)});
        EXPECT_TRUE(VaultBytes() == before);
        EXPECT_EQ(Leftovers(VaultRecovery::UnpackRoot()), QStringList());
        EXPECT_TRUE(Dm->UserDB().IsOpen());
        EXPECT_FALSE(IsProgramExiting());
    }

    // A database beyond the backup limit is refused before it is written.
    AppSettings::SetValue(QLatin1String(AppSettings::BackupExtractionLimitKey), 64 * 1024);
    {
        TQuietRestoreUi ui;
        EXPECT_EQ(TRestoreCommand(ui).ImportDatabase(MakeBackup(valid, QStringLiteral("v.s3db")),
                                                     [&ui] { return ui.ConfirmReplace(); }),
                  roCannotExtract);
        EXPECT_EQ(ui.Asked, 0);
        TUnpackedBackup work(MakeBackup(valid, QStringLiteral("v.s3db")), QStringLiteral("restore"));
        EXPECT_FALSE(work.Ok());
        EXPECT_TRUE(work.Refusal().contains(QLatin1String("more than the 65536 a backup may hold")))
            << work.Refusal().toStdString();
        EXPECT_FALSE(QFile::exists(work.Path()));
    }
    AppSettings::Remove(QLatin1String(AppSettings::BackupExtractionLimitKey));
    EXPECT_TRUE(VaultBytes() == before);

    // The sound one is offered, and the answer No keeps the vault.
    TQuietRestoreUi ui;
    EXPECT_EQ(TRestoreCommand(ui).ImportDatabase(MakeBackup(valid, QStringLiteral("v.s3db")), [] { return false; }),
              roDeclined);
    EXPECT_TRUE(VaultBytes() == before);
    EXPECT_EQ(Leftovers(VaultRecovery::UnpackRoot()), QStringList());
}

TEST_F(RestoreSafetyTest, TheDatabaseSyncTakesOnlyASoundVaultOfItsStatedVersion)
{
    const QString noCards = MakeVault(QStringLiteral("nocards.s3db"), QStringLiteral("x"),
                                      [](TSqliteConnection& db) { db.Exec(QStringLiteral("DROP TABLE CARDS")); });
    const QByteArray before = VaultBytes();
    EXPECT_FALSE(SyncDatabase(MakeBackup(noCards, QStringLiteral("v.s3db"))).Synced);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Database incorrect or corrupt")});
    EXPECT_TRUE(VaultBytes() == before);
    EXPECT_EQ(Leftovers(VaultRecovery::UnpackRoot()), QStringList());
}

TEST_F(RestoreSafetyTest, AKillAtAnyPointOfTheSwapLeavesTheOldOrTheNewVaultForTheNextStart)
{
    const QString valid = MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault"));
    const struct {
        const char* point;
        const char* vaultAfter;
    } cases[] = {
        {"stage", "old vault"}, {"aside", "old vault"}, {"place", "old vault"},
        {"check", "new vault"}, {"cleanup", "new vault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        // The running program: committed changes still in the write-ahead log.
        Dm->UserDB().Exec(QStringLiteral("UPDATE RECORDS SET NAME = 'old vault' WHERE NAME <> 'old vault'"));
        Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('old vault')"));
        const int oldRows = Dm->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
        Dm->SetHTTPServer(nullptr);
        Dm->UserDB().Close();
        SetVaultSwapKillPoint(QLatin1String(c.point));
        QString error;
        EXPECT_FALSE(SwapVault(valid, &error));
        EXPECT_EQ(error, QStringLiteral("stopped at ") + QLatin1String(c.point));
        SetVaultSwapKillPoint({});
        Dm.reset(); // the program is gone

        // The next start.
        Dm = std::make_unique<TMainDM>();
        ASSERT_TRUE(Dm->DataModuleCreate());
        EXPECT_EQ(Dm->UserDB().QuickCheck(), QStringLiteral("ok"));
        EXPECT_EQ(Dm->UserDB().QueryValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const QStringList names = OpenVaultNames();
        ASSERT_FALSE(names.isEmpty());
        EXPECT_EQ(names.last(), QLatin1String(c.vaultAfter));
        if (QLatin1String(c.vaultAfter) == QLatin1String("old vault")) {
            EXPECT_EQ(names.size(), oldRows); // nothing of the log was lost
        }
        EXPECT_EQ(DataFolderFiles().filter(QStringLiteral("restore")), QStringList());
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(RestoreSafetyTest, TheStartPutsBackAVaultThatARestoreLeftAsideAndClearsWhatItLeft)
{
    const QString vault = AppPaths::UserDatabasePath();
    Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('kept aside')"));
    Dm.reset();
    // What an older program's swap left when it was killed between its two
    // renames: the vault aside, no vault, and its unpack folder.
    ASSERT_TRUE(QFile::rename(vault, VaultRecovery::AsidePath(vault)));
    for (const char* side : {"-wal", "-shm"})
        QFile::rename(vault + QLatin1String(side), VaultRecovery::AsidePath(vault) + QLatin1String(side));
    QFile staged(VaultRecovery::StagedPath(vault));
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write("half a copy");
    staged.close();
    const QString temp = QDir::tempPath();
    QDir().mkpath(temp + QStringLiteral("/quillmere-restore-AbC123"));
    QFile copy(temp + QStringLiteral("/quillmere-restore-AbC123/restore.s3db"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(4096, 'v'));
    copy.close();
    QDir().mkpath(VaultRecovery::UnpackRoot() + QStringLiteral("/sync-XyZ789"));
    // A link of that name is never followed.
    const QString elsewhere = Home.Root() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    QFile precious(elsewhere + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    ASSERT_TRUE(QFile::link(elsewhere, temp + QStringLiteral("/quillmere-restore-link")));

    Dm = std::make_unique<TMainDM>();
    ASSERT_TRUE(Dm->DataModuleCreate());
    EXPECT_EQ(OpenVaultNames().last(), QStringLiteral("kept aside"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QLatin1String("Your vault is the one you had before, with everything in it: it "
                                                   "has been put back in its place")))
        << Messages[0].toStdString();
    EXPECT_EQ(DataFolderFiles().filter(QStringLiteral("restore")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/quillmere-restore-AbC123")));
    EXPECT_EQ(Leftovers(VaultRecovery::UnpackRoot()), QStringList());
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/precious.txt")));

    // A vault and a kept one beside it: the restore had put the new one in
    // place; the kept one goes and the vault stays, and the user is told.
    Dm.reset();
    ASSERT_TRUE(QFile::copy(vault, VaultRecovery::AsidePath(vault)));
    Messages.clear();
    Dm = std::make_unique<TMainDM>();
    ASSERT_TRUE(Dm->DataModuleCreate());
    EXPECT_EQ(OpenVaultNames().last(), QStringLiteral("kept aside"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QLatin1String("Your vault is now the restored one"))) << Messages[0].toStdString();
    EXPECT_EQ(DataFolderFiles().filter(QStringLiteral("restore")), QStringList());
}

TEST_F(RestoreSafetyTest, AVaultWithRulesOfItsOwnIsRefusedByTheRestoreAndTheSync)
{
    // Each a sound database (integrity check "ok") with the tables and
    // columns of a vault: only the rules differ.
    const struct {
        const char* name;
        std::function<void(TSqliteConnection&)> spoil;
    } cases[] = {
        {"a CHECK on RECORDS",
         [](TSqliteConnection& db) {
             EditSchema(db, "RECORDS", "CT2ENCRYPTED INTEGER)", "CT2ENCRYPTED INTEGER, CHECK (ID <= 4))");
         }},
        {"a unique index on the positions",
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("CREATE UNIQUE INDEX IDX_POS ON RECORDS (POS)")); }},
        {"a column of another type",
         [](TSqliteConnection& db) { EditSchema(db, "CARDS", "No TEXT", "No INTEGER"); }},
        {"a column with a default of its own",
         [](TSqliteConnection& db) { EditSchema(db, "RECORDS", "ISDELETED INTEGER", "ISDELETED INTEGER DEFAULT 1"); }},
        {"a missing NOT NULL", [](TSqliteConnection& db) { EditSchema(db, "RECORDS", "NAME TEXT NOT NULL", "NAME TEXT"); }},
        {"an index of its own",
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("CREATE INDEX IDX_NAME ON RECORDS (NAME)")); }},
        {"a renamed column",
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("ALTER TABLE RECORDS RENAME COLUMN POS TO PLACE")); }},
        {"a row counter near its end",
         [](TSqliteConnection& db) {
             db.Exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 2147483600 WHERE name = 'RECORDS'"));
         }},
    };
    const QByteArray before = VaultBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = MakeVault(QStringLiteral("rules.s3db"), QStringLiteral("x"), c.spoil);
        {
            TSqliteConnection db;
            db.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            EXPECT_EQ(db.QueryValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }
        const QString archive = MakeBackup(file, QStringLiteral("v.s3db"));
        QFile::remove(file);

        ExpectRefusedByTheRestoreAndTheSync(archive, before, TSyncErrors::OnlyThat);
    }
    // The vault still takes what such a file would have refused.
    for (int i = 0; i < 6; ++i)
        AddRow(Dm->UserDB(), QStringLiteral("added %1").arg(i));
}

// Each a database with exactly a vault's schema, holding a value of another
// kind than its column's: SQL compares such a value as another one than the
// program reads (the BLOB 'UID0' is not the text 'UID0' to SQL), so the file
// never becomes the vault, and the sync takes nothing of it. (A number in a
// text column SQLite's own check finds already.)
TEST_F(RestoreSafetyTest, AVaultWithValuesOfAnotherKindIsRefusedByTheRestoreAndTheSync)
{
    const auto retyped = [](TSqliteConnection& db, const char* from, const char* to, const QString& sql) {
        EditSchema(db, "RECORDS", from, to);
        db.Exec(sql);
        EditSchema(db, "RECORDS", to, from);
    };
    const struct {
        const char* name;
        std::function<void(TSqliteConnection&)> spoil;
        const char* reason;
    } cases[] = {
        {"a BLOB identity beside its text twin",
         [](TSqliteConnection& db) {
             db.Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = 'UID0'"));
             db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, UNICKID) VALUES ('twin', CAST('UID0' AS BLOB))"));
         },
         "RECORDS row 2, column UNICKID: binary data where a text belongs"},
        {"an identity stored as a number",
         [&retyped](TSqliteConnection& db) {
             retyped(db, "UNICKID TEXT", "UNICKID INTEGER", QStringLiteral("UPDATE RECORDS SET UNICKID = 12"));
         },
         "file is not a sound database: NUMERIC value in RECORDS.UNICKID"},
        {"a group that is a text",
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = 'first'")); },
         "RECORDS row 1, column GROUPID: a text where a whole number belongs"},
        {"a place with a fraction",
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE RECORDS SET POS = 1.5")); },
         "RECORDS row 1, column POS: a number with a fraction where a whole number belongs"},
        {"a time stamp that is binary data",
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE CARDS SET LASTUPDATED = x'01'")); },
         "CARDS row 1, column LASTUPDATED: binary data where a number belongs"},
    };
    const QByteArray before = VaultBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = MakeVault(QStringLiteral("kinds.s3db"), QStringLiteral("x"), [&c](TSqliteConnection& db) {
            db.Exec(QStringLiteral("INSERT INTO CARDS (Issued, LASTUPDATED, UNICKID) VALUES ('i', 45000.5, 'C')"));
            c.spoil(db);
        });
        try {
            TSqliteConnection db;
            db.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            EXPECT_EQ(VaultLayout::Check(db), QString()) << "the schema is a vault's";
            EXPECT_EQ(CheckRestoredDatabase(db), QLatin1String(c.reason));
        } catch (const TSqlError& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.reason));
        }
        const QString archive = MakeBackup(file, QStringLiteral("v.s3db"));
        QFile::remove(file);

        ExpectRefusedByTheRestoreAndTheSync(archive, before, TSyncErrors::ThatLast);
    }
    // What the program itself stores passes: NULLs, and the empty text the
    // older programs left in number columns.
    const QString plain = MakeVault(QStringLiteral("plain.s3db"), QStringLiteral("x"), [](TSqliteConnection& db) {
        db.Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = 'U1', GROUPID = NULL, POS = '', LASTUPDATED = 45000.25"));
    });
    TSqliteConnection db;
    db.Open(plain, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(CheckRestoredDatabase(db), QString());
}

TEST_F(RestoreSafetyTest, TheStartRemovesTheCopiesAKilledBackupLeft)
{
    // A vault of some size, so that the archive is written in steps.
    Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT) VALUES ('big', :C)"),
                      {{QStringLiteral("C"), QString(2 << 20, QLatin1Char('b'))}});
    const QString backups = AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups));
    // The backup is killed while it writes the archive.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QString error;
        MakeManualBackup(backups + QStringLiteral("/240506070809.s3db"),
                         [](const QString& stage, int percent) {
                             if (stage == QLatin1String("Saving...") && percent > 0)
                                 ::_exit(0);
                         },
                         &error);
        ::_exit(1); // the backup finished: it was not killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList left = Leftovers(backups);
    EXPECT_TRUE(left.contains(QStringLiteral("240506070809.s3db.part"))) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(left.filter(QRegularExpression(QStringLiteral("^\\.qmzip-"))).isEmpty())
        << left.join(QLatin1Char(' ')).toStdString();
    // What is not a backup's leftover stays, and a link is never followed.
    const QString elsewhere = Home.Root() + QStringLiteral("/precious.zip");
    QFile precious(elsewhere);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    ASSERT_TRUE(QFile::link(elsewhere, backups + QStringLiteral("/.qmzip-link.zip")));
    QFile notes(backups + QStringLiteral("/notes.part"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Dm.reset();
        Dm = std::make_unique<TMainDM>();
        ASSERT_TRUE(Dm->DataModuleCreate());
        // the check of every page beside the start, the day's backup it
        // then copies, and the archive's writing
        VaultCheck::Wait();
        WaitForBaseBackup();
        const QStringList files = Leftovers(backups);
        EXPECT_TRUE(files.filter(QRegularExpression(QStringLiteral("^\\.qmzip-|\\.s3db\\.part$"))).isEmpty())
            << files.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(files.contains(QStringLiteral("notes.part")));
        EXPECT_FALSE(files.contains(QStringLiteral("240506070809.s3db")));
        EXPECT_TRUE(QFile::exists(elsewhere));
    }
}
