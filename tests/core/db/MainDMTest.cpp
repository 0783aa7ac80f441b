#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/db/UserSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qm;

namespace {
class MainDMTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        SetErrorMessageSink([this](const QString& m) { Errors << m; });
    }
    void TearDown() override { SetErrorMessageSink({}); }
    QStringList Errors;
};

int Count(TSqliteConnection& db, const QString& sql) { return db.QueryValue(sql).toInt(); }
} // namespace

TEST_F(MainDMTest, FirstStartBuildsTheCurrentLayoutWithItsDefaultRows)
{
    Home.WriteLibrary();
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dm.IsFirstStartProgram());
    TSqliteConnection& db = dm.UserDB();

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
    EXPECT_EQ(Count(db, QStringLiteral("SELECT VER FROM VERSION")), 110);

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
    EXPECT_EQ(options.indexOf(QStringLiteral("FIRSTNAME")) + 17, options.indexOf(QStringLiteral("JAVARESETCOMMUNITY")));

    // Default rows.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT GROUP_CONCAT(NAME, '|') FROM (SELECT NAME FROM GROUPS ORDER BY ID)")).toString(),
              QStringLiteral("Popular Destinations|Apps|News/Sports|Social|Financial|Medical|Entertainment|Shopping|"
                             "Education|Travel"));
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
    EXPECT_GT(splash.Int(4), 1000);
    EXPECT_EQ(splash.Text(5).size(), 32);

    // The vault is private to the user.
    EXPECT_EQ(QFileInfo(AppPaths::UserDatabasePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    EXPECT_EQ(QFileInfo(AppPaths::DatabaseDir()).permissions() & (QFile::ExeOther | QFile::ReadOther), QFile::Permissions());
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
        dm.BeforeExit();
    }
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_FALSE(dm.IsFirstStartProgram());
    EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT FIRSTNAME FROM OPTIONS")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM GROUPS")).toInt(), 10);
}

TEST_F(MainDMTest, LibraryAtVersionOneIsBroughtToVersionTwoWithUsedCleared)
{
    QDir().mkpath(AppPaths::DatabaseDir());
    {
        TSqliteConnection lib;
        lib.Open(AppPaths::LibraryDatabasePath());
        lib.Exec(QStringLiteral("CREATE TABLE IDENTIMAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, ImageTag TEXT)"));
        lib.Exec(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag) VALUES (x'00', 'AAAA'), (x'01', 'BBBB')"));
    }
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_EQ(dm.LibDB().QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(), 2);
    EXPECT_EQ(dm.LibDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE USED = 0")).toInt(), 2);
}

TEST_F(MainDMTest, MissingLibraryShowsTheErrorAndBuildsNoVault)
{
    TMainDM dm;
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
    }
    TMainDM dm;
    EXPECT_FALSE(dm.DataModuleCreate());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("newer version")));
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
    EXPECT_TRUE(dm.TestDBFile(foreign, true));
    EXPECT_FALSE(dm.TestDB().IsOpen());
    EXPECT_TRUE(dm.TestDBFile(foreign, false));
    ASSERT_TRUE(dm.TestDB().IsOpen());
    EXPECT_TRUE(dm.TestDB().IsReadOnly());
    EXPECT_TRUE(dm.TestDB().TableExists(QStringLiteral("RECORDS")));

    // A missing file is not created and the old connection is gone.
    const QString missing = Home.Root() + QStringLiteral("/nothing.s3db");
    EXPECT_FALSE(dm.TestDBFile(missing, false));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(dm.TestDB().IsOpen());
}

TEST_F(MainDMTest, StaleJournalBesideTheProgramIsDeletedButNotBesideTheDatabases)
{
    Home.WriteLibrary();
    QDir().mkpath(Home.ExeDir() + QStringLiteral("/Data"));
    const QString stale = Home.ExeDir() + QStringLiteral("/Data/user.s3db-journal");
    const QString kept = AppPaths::DatabaseDir() + QStringLiteral("/other.s3db-journal");
    for (const QString& p : {stale, kept}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(kept));
}
