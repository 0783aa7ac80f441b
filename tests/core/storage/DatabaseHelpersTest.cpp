/*
 * Checks the SQL helpers on a scratch SQLite file. ExecSQL splits a script into statements without
 * breaking quoted text, binds named values, and skips comment-only pieces. In lenient mode it runs
 * every statement and returns the number of failures, logging each one with its literals masked.
 * In strict mode it rolls back and throws TSqlError. The readers select one field from a table
 * with an optional bound condition and map errors, NULLs and missing rows to 0 or empty. The last
 * test repeats the forms without a connection argument, which only work once a TMainDM has opened
 * the user database.
 */
#include "StorageTestUtil.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/MainDM.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqlError.h"

#include <QBuffer>
#include <QDir>

using namespace qm;
using namespace qm::test;

namespace {

// Fixes the date of the log file that Log() reads.
const QDateTime kHelpersNow(QDate(2020, 6, 1), QTime(9, 0));

class DatabaseHelpersTest : public TTempHomeTest {
protected:
    // Each test gets a fresh table T with ID, NAME and N in a file under the temp home.
    void SetUp() override
    {
        QDir().mkpath(Home.Root() + QStringLiteral("/db"));
        Db.Open(Home.Root() + QStringLiteral("/db/t.s3db"));
        Db.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER, NAME TEXT, N INTEGER)"));
    }
    QString Log() const { return QString::fromUtf8(ReadAll(LogFilePath(kHelpersNow.date()))); }
    TSqliteConnection Db;
    TFixedLogClock Clock{kHelpersNow};
};

TEST_F(DatabaseHelpersTest, ExecSQLLenientRunsTheRestAndLogsEachFailureWithoutItsValues)
{
    // Of five pieces, the NOPE insert and the unbound :MISSING update fail, giving 2. The
    // comment-only piece is not counted, 'semi;colon' stays whole, and the bound value is stored
    // literally, quote and semicolon included.
    const int failures = ExecSQL(QStringLiteral("INSERT INTO NOPE VALUES ('secret-in-text');"
                                                "INSERT INTO T (ID, NAME) VALUES (1, 'semi;colon');"
                                                "-- only a comment\n;"
                                                "INSERT INTO T (ID, NAME) VALUES (2, :NAME);"
                                                "UPDATE T SET N = :MISSING"),
                                 Db, {{QStringLiteral("NAME"), QStringLiteral("O'Brien; DROP TABLE T")}});
    EXPECT_EQ(failures, 2);
    // A lenient run leaves no transaction open.
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(GetStrListFromDB(Db, QStringLiteral("NAME"), QStringLiteral("T"), QString()),
              (QStringList{QStringLiteral("semi;colon"), QStringLiteral("O'Brien; DROP TABLE T")}));
    const QString log = Log();
    // The text literal is logged as '?', so the failed statement's values stay out of the log.
    EXPECT_TRUE(log.contains(QStringLiteral("ExecSQL: no such table: NOPE in statement: INSERT INTO NOPE VALUES ('?');")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ExecSQL: no value for parameter :MISSING in statement: UPDATE T SET N = :MISSING")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret-in-text")));
}

TEST_F(DatabaseHelpersTest, ExecSQLStrictRollsBackAndThrows)
{
    // The first insert succeeded, but the strict failure rolls it back, so T stays empty.
    EXPECT_THROW(ExecSQL(QStringLiteral("INSERT INTO T (ID) VALUES (1); INSERT INTO NOPE VALUES (1)"), Db, {},
                         TScriptErrors::seStrict),
                 TSqlError);
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(GetIntFromDB(Db, QStringLiteral("COUNT(*)"), QStringLiteral("T")), 0);

    // Inside the caller's transaction the caller decides.
    Db.Begin();
    EXPECT_EQ(ExecSQL(QStringLiteral("INSERT INTO T (ID) VALUES (7)"), Db), 0);
    EXPECT_TRUE(Db.InTransaction());
    Db.Rollback();
    EXPECT_EQ(GetIntFromDB(Db, QStringLiteral("COUNT(*)"), QStringLiteral("T")), 0);

    // A connection that was never opened throws even in lenient mode.
    TSqliteConnection closed;
    EXPECT_THROW(ExecSQL(QStringLiteral("SELECT 1"), closed), TSqlError);
}

TEST_F(DatabaseHelpersTest, Readers)
{
    ExecSQL(QStringLiteral("INSERT INTO T VALUES (1, 'one', 10); INSERT INTO T VALUES (2, 'two', NULL);"
                           "INSERT INTO T VALUES (3, NULL, 30)"),
            Db);
    struct TCase {
        const char* Name;
        QString Field;
        QString Where;
        QVariantMap Params;
        int Int;
        QString Str;
    };
    // A blank condition counts as none and gives the first row, N=10. The text "two" reads as 0. A
    // quote in a bound value matches no row. NULL and no row both read 0 and empty. The field name
    // is trimmed.
    const std::vector<TCase> cases = {
        {"blank condition: first row", QStringLiteral("N"), QStringLiteral("   "), {}, 10, QStringLiteral("10")},
        {"bound condition", QStringLiteral("NAME"), QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), 2}}, 0,
         QStringLiteral("two")},
        {"quote in a bound value", QStringLiteral("ID"), QStringLiteral("NAME = :NAME"),
         {{QStringLiteral("NAME"), QStringLiteral("o'ne")}}, 0, QString()},
        {"NULL reads 0 and empty", QStringLiteral("N"), QStringLiteral("ID = 2"), {}, 0, QString()},
        {"no row", QStringLiteral("N"), QStringLiteral("ID = 99"), {}, 0, QString()},
        {"padded field name", QStringLiteral(" ID "), QStringLiteral("ID = 3"), {}, 3, QStringLiteral("3")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GetIntFromDB(Db, c.Field, QStringLiteral("T"), c.Where, c.Params), c.Int);
        EXPECT_EQ(GetStrFromDB(Db, c.Field, QStringLiteral("T"), c.Where, c.Params), c.Str);
    }
    EXPECT_EQ(GetStrListFromDB(Db, QStringLiteral("ID"), QStringLiteral("T"), QStringLiteral("ID > :MIN"),
                               {{QStringLiteral("MIN"), 0}}),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));

    // Errors read as nothing and are logged.
    EXPECT_EQ(GetIntFromDB(Db, QStringLiteral("N"), QStringLiteral("MISSING")), 0);
    EXPECT_EQ(GetStrListFromDB(Db, QStringLiteral("N"), QStringLiteral("MISSING")), QStringList());
    EXPECT_TRUE(Log().contains(QStringLiteral("GetFromDB: Error:  no such table: MISSING")));
    // GetFromDB hands the statement and whether a row came to the callback and returns what it
    // returns.
    const QVariant custom = GetFromDB(Db, QStringLiteral("MAX(ID)"), QStringLiteral("T"), QString(),
                                      [](TSqliteStatement& q, bool hasRow) { return hasRow ? q.Value(0) : QVariant(); });
    EXPECT_EQ(custom.toInt(), 3);
}

TEST_F(DatabaseHelpersTest, IsTableExistsBindsTheNameExactly)
{
    // The name is bound, not spliced in, so the lookup is case-sensitive and the quoted OR string
    // matches nothing.
    EXPECT_TRUE(IsTableExists(QStringLiteral("T"), Db));
    EXPECT_FALSE(IsTableExists(QStringLiteral("t"), Db));
    EXPECT_FALSE(IsTableExists(QStringLiteral("T' OR '1'='1"), Db));
    EXPECT_FALSE(IsTableExists(QStringLiteral("NOPE"), Db));
}

TEST_F(DatabaseHelpersTest, TheDataModuleFormsUseTheUserDatabase)
{
    // Without a data module the readers give nothing.
    EXPECT_EQ(GetIntFromDB(QStringLiteral("COUNT(*)"), QStringLiteral("RECORDS")), 0);
    EXPECT_THROW(ExecSQL(QStringLiteral("SELECT 1")), TSqlError);

    Home.WriteLibrary();
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    ExecSQL(QStringLiteral("DELETE FROM SPLASHIMAGES"));
    QBuffer picture;
    // The explicit length keeps all 18 bytes. Although the buffer sits at position 4, the stored
    // image must equal all 18 bytes.
    picture.setData(QByteArray("\x89PNG picture bytes", 18));
    picture.open(QIODevice::ReadOnly);
    picture.seek(4);
    AddRecordToSplashImageTableDB(&picture, QStringLiteral("hello"), QStringLiteral("P1"), QStringLiteral("n1"), 0);
    // A null device stores a NULL image.
    AddRecordToSplashImageTableDB(nullptr, QStringLiteral("bye"), QStringLiteral("P2"), QStringLiteral("n2"), 1);
    EXPECT_EQ(GetIntFromDB(QStringLiteral("COUNT(*)"), QStringLiteral("SPLASHIMAGES")), 2);
    EXPECT_EQ(GetStrListFromDB(QStringLiteral("CODE"), QStringLiteral("SPLASHIMAGES"), QStringLiteral("TYPE_USER >= :T"),
                               {{QStringLiteral("T"), 0}}),
              (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
    EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT IMG FROM SPLASHIMAGES WHERE CODE = 'P1'")).toByteArray(),
              QByteArray("\x89PNG picture bytes", 18));
    EXPECT_TRUE(dm.UserDB().QueryValue(QStringLiteral("SELECT IMG FROM SPLASHIMAGES WHERE CODE = 'P2'")).isNull());
    // Each added row gets a 32-character UNICKID.
    EXPECT_EQ(GetStrFromDB(QStringLiteral("UNICKID"), QStringLiteral("SPLASHIMAGES"), QStringLiteral("CODE = 'P1'")).size(), 32);
    EXPECT_GT(GetIntFromDB(QStringLiteral("LASTUPDATED"), QStringLiteral("SPLASHIMAGES"), QStringLiteral("CODE = 'P2'")), 40000);
    dm.BeforeExit();
}

} // namespace
