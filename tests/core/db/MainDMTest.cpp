/*
 * Tests how the main data module starts against a temporary home: a first start building the vault
 * with its default rows, a second start reopening it, the picture library being brought from
 * version one to two, and the library opened aside on another thread. It also covers the refusals:
 * a missing library, a newer vault, a vault cut short and a folder that cannot be written. Further
 * cases cover read-only opening of foreign files, removal of stale journals, and files left by a
 * checkpoint stopped part-way. Every message the code reports goes into the fixture's Errors list,
 * so each test can check how many were shown and what they said.
 */
#include "DatabaseFixtures.h"
#include "FailingVfs.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/db/SqlError.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/UserSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

using namespace qm;

namespace {
class MainDMTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        // Installed before each test so that reported messages land in Errors instead of being
        // shown; tests use its size to prove a failure is reported exactly once.
        SetErrorMessageSink([this](const QString& m) { Errors << m; });
    }
    // Reset to an empty sink because the lambda captures this, and the fixture is destroyed after
    // the test.
    void TearDown() override { SetErrorMessageSink({}); }
    QStringList Errors;
};

// Reads the first column of the first row; QVariant::toInt gives 0 when the value is not a number.
int Count(TSqliteConnection& db, const QString& sql) { return db.QueryValue(sql).toInt(); }

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    // Gives an empty array when the file cannot be opened, so callers compare whole contents
    // before and after a start.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Leaves the database (closed, in WAL mode) as a checkpoint that met a full
// disk leaves it: the rows that addRows stores are committed into its
// write-ahead log; the checkpoint wrote the first page (whose header counts
// the pages of the grown database) and failed on the next, and so did the
// one at closing. The file is shorter than its header says, the rest
// waiting in the log.
void HalfCheckpoint(const QString& path, const std::function<void(TSqliteConnection&)>& addRows)
{
    test::TFailingVfs disk(path);
    {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        // With automatic checkpoints off, the committed rows stay in the log until the explicit
        // checkpoint below, which is the one made to fail.
        db.Exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        db.Begin();
        addRows(db);
        db.Commit();
        // Armed only after Commit, so the failure hits the checkpoint rather than the transaction
        // that puts the rows into the log.
        disk.Fail(1);
        // A TRUNCATE checkpoint copies the whole log into the main file; failing part-way, it
        // surfaces as a TSqlError.
        EXPECT_THROW(db.QueryValue(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")), TSqlError);
    }
    // The second refusal comes from the checkpoint SQLite tries when the connection closes at the
    // end of the block above.
    EXPECT_GE(disk.Refused(), 2) << "the checkpoint and the one at closing";
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    // The fault is called twice only so that the failure message shows what HeaderFault actually
    // returned.
    EXPECT_TRUE(DatabaseFileCheck::HeaderFault(path).contains(QStringLiteral("truncated")))
        << DatabaseFileCheck::HeaderFault(path).toStdString();
}
} // namespace

TEST_F(MainDMTest, FirstStartBuildsTheCurrentLayoutWithItsDefaultRows)
{
    // The library must exist before a start; without it the start stops, as the missing-library
    // test shows.
    Home.WriteLibrary();
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dm.IsFirstStartProgram());
    TSqliteConnection& db = dm.UserDB();

    // Expected row counts per table; a count of 0 checks that the table is created empty.
    const struct {
        const char* table;
        int rows;
    } expected[] = {
        {"VERSION", 1},   {"GROUPS", 10},   {"OPTIONS", 1},      {"IQUEACT", 4},   {"PARTNERS", 3},
        {"SPLASHIMAGES", 1}, {"CARDS", 0},  {"USERIMAGE", 0},    {"USERIMAGELINKS", 0}, {"DEVICES", 0},
        {"CUSTOMSPLASH", 0}, {"CUSTOMSMS", 0}, {"AUTOVALUE", 0}, {"TMPUSEDIMG", 0},
    };
    for (const auto& e : expected)
        EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(e.table))), e.rows) << e.table;
    EXPECT_TRUE(db.TableExists(QStringLiteral("RECORDS")));
    EXPECT_EQ(Count(db, QStringLiteral("SELECT VER FROM VERSION")), UserSchema::CurrentVersion);

    // Column order of the layout.
    EXPECT_EQ(db.ColumnNames(QStringLiteral("RECORDS")).join(QLatin1Char(',')),
              QStringLiteral("ID,NAME,PARENTID,COMMENT,COMMANDTEXT,DATECREATED,EXPIREDATA,ISDELETED,ISDEFAULT,POS,"
                             "GROUPID,UNICKID,LASTUPDATED,DATEOPENED,ISMANUAL,COMMANDTEXT2,CT2ENCRYPTED"));
    EXPECT_EQ(db.ColumnNames(QStringLiteral("CARDS")).join(QLatin1Char(',')),
              QStringLiteral("ID,POS,Issued,Brand,Name,No,CVV,ExpDate,Note,PROCBY,CARDNAME,LASTUPDATED,UNICKID"));
    const QStringList options = db.ColumnNames(QStringLiteral("OPTIONS"));
    EXPECT_EQ(options.size(), 46);
    EXPECT_EQ(options.first(), QStringLiteral("ID"));
    EXPECT_EQ(options.last(), QStringLiteral("LASTUPDATED"));
    // FIRSTNAME and JAVARESETCOMMUNITY lie 17 places apart, which pins the order of the middle of
    // the 46 OPTIONS columns and not only its ends.
    EXPECT_EQ(options.indexOf(QStringLiteral("FIRSTNAME")) + 17, options.indexOf(QStringLiteral("JAVARESETCOMMUNITY")));

    // Default rows.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT GROUP_CONCAT(NAME, '|') FROM (SELECT NAME FROM GROUPS ORDER BY ID)")).toString(),
              QStringLiteral("Popular Destinations|Apps|News/Sports|Social|Financial|Medical|Entertainment|Shopping|"
                             "Education|Travel"));
    // All 10 groups must satisfy POS = ID + 1, so positions are derived from ids for every default
    // row.
    EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM GROUPS WHERE POS = ID + 1")), 10);
    EXPECT_EQ(Count(db, QStringLiteral("SELECT PANELCOUNT FROM OPTIONS")), 33);
    EXPECT_EQ(Count(db, QStringLiteral("SELECT SPLASHTIMER FROM OPTIONS")), 3);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT PARTNER_CODE FROM OPTIONS")).toString(), QString(""));
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT GROUP_CONCAT(MODE) FROM IQUEACT")).toString(), QStringLiteral("33,44,46,335"));
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT GROUP_CONCAT(CODE || ':' || KIND) FROM PARTNERS")).toString(),
              QStringLiteral("season:1,user:2,def:3"));
    auto splash = db.Prepare(QStringLiteral("SELECT TYPE_USER, CODE, NAMEDATE, MESSAGE, length(IMG), UNICKID FROM SPLASHIMAGES"));
    ASSERT_TRUE(splash.Next());
    EXPECT_EQ(splash.Int(0), 3);
    EXPECT_EQ(splash.Text(1), QStringLiteral("def"));
    EXPECT_EQ(splash.Text(2), QStringLiteral("def1"));
    EXPECT_EQ(splash.Text(3), QString(""));
    // A length above 1000 bytes shows that a real image is stored in the default splash row, not a
    // placeholder.
    EXPECT_GT(splash.Int(4), 1000);
    EXPECT_EQ(splash.Text(5).size(), 32);

    // The vault is private to the user.
    EXPECT_EQ(QFileInfo(AppPaths::UserDatabasePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    EXPECT_EQ(QFileInfo(AppPaths::DatabaseDir()).permissions() & (QFile::ExeOther | QFile::ReadOther), QFile::Permissions());
    // BeforeExit closes both connections; db is a reference into dm, so it can still be asked
    // whether it is open.
    dm.BeforeExit();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(dm.LibDB().IsOpen());
}

TEST_F(MainDMTest, SecondStartOpensTheExistingVault)
{
    Home.WriteLibrary();
    {
        TMainDM dm;
        ASSERT_TRUE(dm.DataModuleCreate());
        dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'Ada'"));
        // Closed before dm goes out of scope, as the program does at exit, so the next start finds
        // the vault as left.
        dm.BeforeExit();
    }
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_FALSE(dm.IsFirstStartProgram());
    EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT FIRSTNAME FROM OPTIONS")).toString(), QStringLiteral("Ada"));
    // Still 10 groups: a second start does not insert the default rows again.
    EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM GROUPS")).toInt(), 10);
}

TEST_F(MainDMTest, LibraryAtVersionOneIsBroughtToVersionTwoWithUsedCleared)
{
    // No WriteLibrary here: the folder is made by hand and a version-one library is written into
    // it.
    QDir().mkpath(AppPaths::DatabaseDir());
    {
        TSqliteConnection lib;
        lib.Open(AppPaths::LibraryDatabasePath());
        // A version-one library has no VERSION table and no USED column; the start adds both and
        // sets USED to 0 for the two existing rows.
        lib.Exec(QStringLiteral("CREATE TABLE IDENTIMAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, ImageTag TEXT)"));
        lib.Exec(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag) VALUES (x'00', 'AAAA'), (x'01', 'BBBB')"));
    }
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_EQ(dm.LibDB().QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(), 2);
    EXPECT_EQ(dm.LibDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE USED = 0")).toInt(), 2);
}

TEST_F(MainDMTest, ALibraryOpenedAsideIsWaitedForByEveryWayToIt)
{
    Home.WriteLibrary();
    TMainDM dm;
    // Aside opens the library on another thread, while the vault is opened before the call
    // returns.
    ASSERT_TRUE(dm.DataModuleCreate(TMainDM::TLibraryOpening::Aside));
    EXPECT_TRUE(dm.UserDB().IsOpen()); // the vault is open before the call returns
    // the connection is reached only through a wait for the opening
    EXPECT_EQ(dm.LibDB().QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(), 2);
    EXPECT_TRUE(dm.LibraryReady());
    // A second call returns the same result and shows nothing again.
    EXPECT_TRUE(dm.LibraryReady()); // asked again: the same answer, nothing shown
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(IsProgramExiting());
    dm.BeforeExit();
}

TEST_F(MainDMTest, ALibraryThatFailsAsideIsReportedWhenWaitedForAndEndsTheStart)
{
    QDir().mkpath(AppPaths::DatabaseDir());
    {
        // a sound SQLite file, but no picture library: its ladder fails
        TSqliteConnection lib;
        lib.Open(AppPaths::LibraryDatabasePath());
        // A valid SQLite file without IDENTIMAGE, so its upgrade fails on that thread rather than
        // at the file check.
        lib.Exec(QStringLiteral("CREATE TABLE OTHER (X INTEGER)"));
    }
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate(TMainDM::TLibraryOpening::Aside));
    EXPECT_TRUE(Errors.isEmpty()); // nothing is shown from the library's thread
    // The failure is kept until LibraryReady is asked, then reported once from the calling thread
    // and the program is marked as exiting.
    EXPECT_FALSE(dm.LibraryReady());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("The picture library could not be brought to the current version")))
        << Errors[0].toStdString();
    EXPECT_TRUE(IsProgramExiting());
    EXPECT_FALSE(dm.LibraryReady()); // reported once
    EXPECT_EQ(Errors.size(), 1);
}

TEST_F(MainDMTest, MissingLibraryShowsTheErrorAndBuildsNoVault)
{
    TMainDM dm;
    // With no library, the start fails before any vault file is created.
    EXPECT_FALSE(dm.DataModuleCreate());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("default_lib.s3db")));
    EXPECT_FALSE(QFile::exists(AppPaths::UserDatabasePath()));
    EXPECT_TRUE(IsProgramExiting());
    // After the exit no database is reopened.
    EXPECT_FALSE(dm.ConnectToUserDB());
    EXPECT_FALSE(dm.UserDB().IsOpen());
}

TEST_F(MainDMTest, NewerOrUnknownUserDatabaseStopsTheStart)
{
    Home.WriteLibrary();
    {
        TSqliteConnection db;
        db.Open(AppPaths::UserDatabasePath());
        db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
        db.Exec(QStringLiteral("INSERT INTO VERSION VALUES (999)"));
        // Leaving WAL mode ensures no -wal or -shm files stay beside the vault, so the byte
        // compare and the exact directory listing below hold.
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const QByteArray bytes = ReadBytes(AppPaths::UserDatabasePath());
    TMainDM dm;
    EXPECT_FALSE(dm.DataModuleCreate());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("newer version")));
    // Read through a read-only connection only: no WAL switch, no header change.
    EXPECT_EQ(ReadBytes(AppPaths::UserDatabasePath()), bytes);
    EXPECT_EQ(QDir(AppPaths::DatabaseDir()).entryList(QDir::Files),
              (QStringList{QStringLiteral("default_lib.s3db"), QStringLiteral("user.s3db")}));
    // A refused newer vault is not backed up either.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::DataSubFolder(QStringLiteral("QMBackups"))));
}

TEST_F(MainDMTest, TestDBFileOpensForeignFilesReadOnlyAndClosesOnRequest)
{
    Home.WriteLibrary();
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    const QString foreign = Home.Root() + QStringLiteral("/foreign.s3db");
    {
        TSqliteConnection f;
        f.Open(foreign);
        f.Exec(QStringLiteral("CREATE TABLE RECORDS (ID INTEGER, NAME TEXT)"));
    }
    // With true the call only closes the connection, and still returns true.
    EXPECT_TRUE(dm.TestDBFile(foreign, true));
    EXPECT_FALSE(dm.TestDB().IsOpen());
    EXPECT_TRUE(dm.TestDBFile(foreign, false));
    ASSERT_TRUE(dm.TestDB().IsOpen());
    EXPECT_TRUE(dm.TestDB().IsReadOnly());
    EXPECT_TRUE(dm.TestDB().TableExists(QStringLiteral("RECORDS")));

    // A missing file is not created and the old connection is gone.
    const QString missing = Home.Root() + QStringLiteral("/nothing.s3db");
    // A missing path fails without creating the file, and the earlier read-only connection is
    // closed as well.
    EXPECT_FALSE(dm.TestDBFile(missing, false));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(dm.TestDB().IsOpen());
}

TEST_F(MainDMTest, StaleJournalsBesideTheDatabasesAreDeletedButNotBesideTheProgram)
{
    // The start below must come back to an existing vault, so the journals beside it would matter
    // to SQLite.
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home)); // a vault to come back to
    QDir().mkpath(Home.ExeDir() + QStringLiteral("/Data"));
    const QString besideProgram = Home.ExeDir() + QStringLiteral("/Data/user.s3db-journal");
    const QStringList stale{AppPaths::DatabaseDir() + QStringLiteral("/user.s3db-journal"),
                            AppPaths::DatabaseDir() + QStringLiteral("/default_lib.s3db-journal")};
    const QString other = AppPaths::DatabaseDir() + QStringLiteral("/other.s3db-journal");
    for (const QString& p : stale + QStringList{besideProgram, other}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A zeroed header means the journal holds nothing to roll back, so removing it loses no
        // data.
        f.write(QByteArray(512, '\0')); // a journal whose header was cleared: nothing to roll back
    }
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
    // Only the journals of the vault and the library in the database folder are removed; the one
    // beside the program and the one of an unknown database stay.
    for (const QString& p : stale)
        EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
    EXPECT_TRUE(QFile::exists(besideProgram));
    EXPECT_TRUE(QFile::exists(other));
    // The vault still opens with its 10 default groups after its journal was removed.
    EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM GROUPS")).toInt(), 10);
}

// A foreign database is read without a single file appearing beside it:
// in rollback mode, in WAL mode with its log checkpointed, and in WAL mode
// with committed rows still waiting in its -wal file.
TEST_F(MainDMTest, ForeignDatabasesAreReadWithoutWritingBesideThem)
{
    Home.WriteLibrary();
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    struct TCase {
        const char* Name;
        const char* JournalMode;
        bool KeepLog; // rows left in the -wal file (the writer still holds it)
    } cases[] = {{"rollback journal", "DELETE", false}, {"WAL, checkpointed", "WAL", false}, {"WAL, rows in the log", "WAL", true}};
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = Home.Root() + QStringLiteral("/foreign%1").arg(++n);
        QDir().mkpath(folder);
        const QString foreign = folder + QStringLiteral("/sync.s3db");
        // The raw SQLite API is used so the writer shares nothing with the connections under test.
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(foreign).constData(), &writer), SQLITE_OK);
        sqlite3_exec(writer, (QByteArray("PRAGMA journal_mode=") + c.JournalMode).constData(), nullptr, nullptr, nullptr);
        // Automatic checkpoints are off so the three rows stay in the -wal file in the KeepLog
        // case.
        sqlite3_exec(writer, "PRAGMA wal_autocheckpoint=0; CREATE TABLE RECORDS (ID INTEGER, NAME TEXT);"
                             "INSERT INTO RECORDS VALUES (1, 'a'), (2, 'b'), (3, 'c');",
                     nullptr, nullptr, nullptr);
        // In WAL mode, closing the last connection checkpoints the log and deletes it, which gives
        // the checkpointed case.
        if (!c.KeepLog) {
            sqlite3_close(writer);
            writer = nullptr;
        } else {
            // the log stays as it is: the files are copied as another program left them
            const QString copy = folder + QStringLiteral("-copy");
            QDir().mkpath(copy);
            for (const char* suffix : {"", "-wal"})
                ASSERT_TRUE(QFile::copy(foreign + QLatin1String(suffix), copy + QStringLiteral("/sync.s3db") + QLatin1String(suffix)));
            sqlite3_close(writer);
            writer = nullptr;
            QDir(folder).removeRecursively();
            QDir().rename(copy, folder);
            ASSERT_GT(QFileInfo(foreign + QStringLiteral("-wal")).size(), 0);
        }
        // Hidden files are listed too, so any -shm, -wal or journal created by the read shows up
        // as a difference.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        const QByteArray bytes = ReadBytes(foreign);

        ASSERT_TRUE(dm.TestDBFile(foreign, false)) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Count(dm.TestDB(), QStringLiteral("SELECT COUNT(*) FROM RECORDS")), 3);
        EXPECT_EQ(dm.TestDB().Path(), foreign);
        // The connection is read-only, so any write throws.
        EXPECT_THROW(dm.TestDB().Exec(QStringLiteral("DELETE FROM RECORDS")), TSqlError);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before) << "while open";
        EXPECT_TRUE(dm.TestDBFile(foreign, true));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before) << "after closing";
        // The main file's bytes are unchanged even when the rows were read from the log.
        EXPECT_EQ(ReadBytes(foreign), bytes);
    }
}

// A checkpoint stopped part-way (a kill, a full disk) leaves the vault or
// the picture library shorter than its header says, the missing pages in
// the write-ahead log. SQLite reads the pair whole: the start opens it with
// every row, and nothing calls it damaged.
TEST_F(MainDMTest, AFileWhoseCheckpointStoppedPartWayOpensWithEveryRow)
{
    // The same check runs for the vault and for the library; a new vault is made on each round
    // because the folder is removed at its end.
    for (const bool vault : {true, false}) {
        SCOPED_TRACE(vault ? "the vault" : "the picture library");
        ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
        const QString path = vault ? AppPaths::UserDatabasePath() : AppPaths::LibraryDatabasePath();
        HalfCheckpoint(path, [vault](TSqliteConnection& db) {
            for (int i = 0; i < 300; ++i) {
                // 300 rows of about 610 characters each grow the database over many pages, so the
                // checkpoint has more than one page to write and stops part-way.
                const QString name = QStringLiteral("row %1 ").arg(i) + QString(600, QLatin1Char('x'));
                if (vault)
                    db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES (:N)"), {{QStringLiteral("N"), name}});
                else
                    db.Exec(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag, USED) VALUES (x'00', :N, 0)"),
                            {{QStringLiteral("N"), name}});
            }
        });
        // A fatal failure inside the helper returns only from the helper, so the test stops here
        // instead of starting on a broken file.
        if (HasFatalFailure())
            return;

        TMainDM dm;
        ASSERT_TRUE(dm.DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Errors, QStringList());
        TSqliteConnection& db = vault ? dm.UserDB() : dm.LibDB();
        // integrity_check reads the file together with its log, so ok means the pair holds a whole
        // database.
        EXPECT_EQ(db.QueryValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(Count(db, vault ? QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE NAME LIKE 'row %'")
                                  : QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE ImageTag LIKE 'row %'")),
                  300);
        dm.BeforeExit();
        // Closed as usual, the file holds everything itself again.
        EXPECT_TRUE(DatabaseFileCheck::HeaderFault(path).isEmpty());
        QDir(AppPaths::DatabaseDir()).removeRecursively();
    }
}

// A file that SQLite cannot read is judged by its own bytes, and only then:
// cut short without a log beside it, it is named as truncated.
TEST_F(MainDMTest, AVaultCutShortWithoutItsLogIsNamedAsTruncated)
{
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
    const QString vault = AppPaths::UserDatabasePath();
    HalfCheckpoint(vault, [](TSqliteConnection& db) {
        for (int i = 0; i < 300; ++i)
            db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES (:N)"),
                    {{QStringLiteral("N"), QString(600, QLatin1Char('x'))}});
    });
    // Without the log the missing pages are lost, so the start must refuse the file and name it as
    // truncated.
    ASSERT_TRUE(QFile::remove(vault + QStringLiteral("-wal")));
    // The result is not checked because the -shm file may not exist.
    QFile::remove(vault + QStringLiteral("-shm"));
    TMainDM dm;
    EXPECT_FALSE(dm.DataModuleCreate());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("it is damaged (the file is truncated: "))) << Errors[0].toStdString();
}

// A start that may not write into the database folder says so, names the
// folder, calls nothing damaged, and leaves the files alone.
TEST_F(MainDMTest, AStartThatCannotWriteSaysSoAndChangesNothing)
{
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home, QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('kept')")));
    const QString folder = AppPaths::DatabaseDir();
    const QString stash = Home.Root() + QStringLiteral("/stash");
    QDir().mkpath(stash);
    // The files are kept aside first, since the small disk mounted below takes the place of the
    // documents folder.
    for (const QString& file : {AppPaths::UserDatabasePath(), AppPaths::LibraryDatabasePath()})
        ASSERT_TRUE(QFile::copy(file, stash + QLatin1Char('/') + QFileInfo(file).fileName()));
    // The body runs on a separate 8 MiB disk (8 << 20 = 8388608 bytes) mounted over the documents
    // folder.
    const int status = test::TSmallDisk::Run(Home.Documents(), qint64(8) << 20, [&] {
        // The data folder on a disk of its own, mounted read-only.
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(stash + QStringLiteral("/user.s3db"), AppPaths::UserDatabasePath()));
        ASSERT_TRUE(QFile::copy(stash + QStringLiteral("/default_lib.s3db"), AppPaths::LibraryDatabasePath()));
        // Made read-only only after the files are in place, so the start meets a sound vault it
        // cannot write.
        ASSERT_TRUE(test::TSmallDisk::SetReadOnly(Home.Documents(), true));
        const QByteArray before = ReadBytes(AppPaths::UserDatabasePath());
        {
            TMainDM dm;
            EXPECT_FALSE(dm.DataModuleCreate());
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Quillmere cannot write to the folder %1 (").arg(folder)))
                << Errors[0].toStdString();
            // The operating system's reason is included in the message, and the file is not called
            // damaged.
            EXPECT_TRUE(Errors[0].contains(QStringLiteral("Read-only file system"))) << Errors[0].toStdString();
            EXPECT_FALSE(Errors[0].contains(QStringLiteral("damaged")));
        }
        EXPECT_EQ(ReadBytes(AppPaths::UserDatabasePath()), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("default_lib.s3db"), QStringLiteral("user.s3db")}));
    });
    // A status that SkipReason recognises means the disk could not be set up here, and the test is
    // skipped instead of failing.
    if (const char* why = test::TSmallDisk::SkipReason(status))
        GTEST_SKIP() << why;
    EXPECT_EQ(status, 0);
}
