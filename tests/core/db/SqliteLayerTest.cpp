/*
 * Tests the SQLite connection wrapper against a fresh database file in a temporary home. Each test
 * starts from the fixture's open connection, whose table T has one column for each SQLite storage
 * class. Statements are prepared from SQL with named parameters, bound, stepped with Next and read
 * by column name or index, or run at once through Exec, ExecScript and QueryValue. Every failure,
 * from SQLite or from a wrong name, is expected as a thrown TSqlError. Other connections, threads
 * and in-memory images reach the same data by reopening DbPath() or by serializing.
 */
#include "TempHome.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace qm;

namespace {
// TTempHomeTest supplies Home, so each test gets its own folder, and SetUp opens and creates the
// database anew each time.
class SqliteLayerTest : public test::TTempHomeTest {
protected:
    // Other connections in the tests open this same path to share the fixture's file.
    QString DbPath() const { return Home.Root() + QStringLiteral("/t.s3db"); }
    void SetUp() override
    {
        Db.Open(DbPath());
        // TEXT, INTEGER, REAL and BLOB columns let each bind type make a full round trip.
        Db.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT, N INTEGER, F REAL, B BLOB)"));
    }
    TSqliteConnection Db;
};
} // namespace

TEST_F(SqliteLayerTest, NamedParametersCarryEveryTypeUnchanged)
{
    // The size is given explicitly so the leading zero byte is kept: 3 escaped bytes plus "
    // binary" make 10.
    const QByteArray blob("\x00\x01\xff binary", 10);
    // Bound rather than spliced into SQL, this text is stored as written, and the SELECT below
    // finds it by exact equality.
    const QString hostile = QStringLiteral("Robert\"); DROP TABLE T; --");
    auto ins = Db.Prepare(QStringLiteral("INSERT INTO T (NAME, N, F, B) VALUES (:NAME, :N, :F, :B)"));
    // The name works with or without its ":". 1LL << 40 is 1099511627776, which needs a 64-bit
    // bind to survive.
    ins.BindText(QStringLiteral("NAME"), hostile).BindInt(QStringLiteral(":N"), 1LL << 40);
    ins.BindDouble(QStringLiteral("F"), 45000.25).BindBlob(QStringLiteral("B"), blob);
    EXPECT_EQ(ins.Execute(), 1);

    auto sel = Db.Prepare(QStringLiteral("SELECT NAME, N, F, B FROM T WHERE NAME = :NAME"));
    sel.BindText(QStringLiteral("NAME"), hostile);
    ASSERT_TRUE(sel.Next());
    // The SELECT spells NAME while the lookup uses "name", so this relies on case-insensitive
    // column lookup.
    EXPECT_EQ(sel.Text(QStringLiteral("name")), hostile);
    EXPECT_EQ(sel.Int(QStringLiteral("N")), 1LL << 40);
    EXPECT_DOUBLE_EQ(sel.Double(QStringLiteral("F")), 45000.25);
    EXPECT_EQ(sel.Blob(QStringLiteral("B")), blob);
    // Exactly one row was inserted, so a second step ends the result.
    EXPECT_FALSE(sel.Next());
    EXPECT_TRUE(Db.TableExists(QStringLiteral("T")));
}

// A name is found with or without its mark (":", "@" or "$" as the
// statement spells it), also when it is long or not ASCII; a name the
// statement does not have is refused.
TEST_F(SqliteLayerTest, ParametersAreFoundByTheirNameInEveryForm)
{
    // Seventy characters. The case that uses 69 of them must be refused, so lookup matches the
    // whole name, not a prefix.
    const QString longName = QStringLiteral("P").repeated(70);
    const QString sql = QStringLiteral("SELECT :A, @B, $C, :%1, :N\u00e4me, :_x9").arg(longName);
    struct TCase {
        QString Name;
        int Index; // 0: refused
    };
    // Index is the parameter's 1-based position. A bare name resolves only against the ":"
    // spelling, so "B" is refused where the statement says "@B". Names are case-sensitive ("a"),
    // and the empty name is refused.
    const TCase cases[] = {
        {QStringLiteral("A"), 1},          {QStringLiteral(":A"), 1},       {QStringLiteral("@B"), 2},
        {QStringLiteral("$C"), 3},         {QStringLiteral("B"), 0},        {longName, 4},
        {QStringLiteral(":") + longName, 4}, {QStringLiteral("N\u00e4me"), 5}, {QStringLiteral("_x9"), 6},
        {QStringLiteral("a"), 0},          {QString(), 0},                 
        {QStringLiteral("P").repeated(69), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // Prepared anew for each case so that no earlier bind carries over.
        auto st = Db.Prepare(sql);
        if (c.Index == 0) {
            EXPECT_THROW(st.BindInt(c.Name, 7), TSqlError);
            continue;
        }
        st.BindInt(c.Name, 7);
        ASSERT_TRUE(st.Next());
        // Unbound parameters read as NULL, so only column Index - 1 is non-null. Index 4, for
        // example, leaves column 3 alone set to 7.
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(st.IsNull(column), column != c.Index - 1) << column;
    }
}

TEST_F(SqliteLayerTest, NullsEmptyBlobsAndVariantBinding)
{
    // QVariant() binds NULL. The empty QByteArray must still bind as a zero-length blob, which
    // typeof(B) reports as "blob" rather than "null".
    Db.Exec(QStringLiteral("INSERT INTO T (NAME, N, B) VALUES (:NAME, :N, :B)"),
            {{QStringLiteral("NAME"), QVariant()}, {QStringLiteral("N"), QVariant(7)}, {QStringLiteral("B"), QByteArray("")}});
    auto sel = Db.Prepare(QStringLiteral("SELECT NAME, N, typeof(B) FROM T"));
    ASSERT_TRUE(sel.Next());
    EXPECT_TRUE(sel.IsNull(0));
    EXPECT_EQ(sel.Value(1).toInt(), 7);
    EXPECT_EQ(sel.Text(2), QStringLiteral("blob"));
}

TEST_F(SqliteLayerTest, ErrorsCarrySqlitesMessage)
{
    struct Case {
        const char* sql;
        const char* fragment;
    };
    // Each case pairs a failing statement with a fragment of SQLite's own message that Message()
    // must contain.
    const Case cases[] = {
        {"SELECT * FROM MISSING", "no such table: MISSING"},
        {"SELEC 1", "syntax error"},
        {"INSERT INTO T (NOPE) VALUES (1)", "no column named NOPE"},
    };
    for (const Case& c : cases) {
        try {
            Db.Exec(QString::fromUtf8(c.sql));
            // ADD_FAILURE, unlike FAIL, does not return, so the remaining cases still run.
            ADD_FAILURE() << c.sql << " did not fail";
        } catch (const TSqlError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.fragment))) << e.what();
        }
    }
    auto st = Db.Prepare(QStringLiteral("SELECT * FROM T WHERE ID = :ID"));
    // A parameter name the statement lacks, and a column name the result lacks, both throw instead
    // of being ignored.
    EXPECT_THROW(st.Bind(QStringLiteral("OTHER"), 1), TSqlError);
    EXPECT_THROW(st.Text(QStringLiteral("NOFIELD")), TSqlError);
}

TEST_F(SqliteLayerTest, ScriptsStopOrGoOnAndReportEveryFailure)
{
    QStringList failed;
    // The middle statement fails. The third holds a semicolon inside a string literal, so the
    // script must be split outside quotes for it to run as a single statement.
    const QString script = QStringLiteral("INSERT INTO T (NAME) VALUES ('a');\nINSERT INTO NOPE VALUES (1);\n"
                                          "INSERT INTO T (NAME) VALUES ('b; with semicolon');");
    // With true the script goes on past failures. The callback gets each failed statement with its
    // message, and the return value counts them.
    const int failures = Db.ExecScript(script, true, [&](const QString& stmt, const QString& msg) {
        failed << stmt + QStringLiteral(" => ") + msg;
    });
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("no such table: NOPE")));
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 2);

    // With false the first failure throws, but the first insert has already run, so 2 rows become
    // 3.
    EXPECT_THROW(Db.ExecScript(script, false), TSqlError);
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 3); // stopped after the first
}

TEST_F(SqliteLayerTest, TransactionRollsBackUnlessCommitted)
{
    {
        // tx is destroyed without Commit, which rolls the insert back.
        TSqliteTransaction tx(Db);
        Db.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('gone')"));
    }
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
    EXPECT_FALSE(Db.InTransaction());
    {
        TSqliteTransaction tx(Db);
        Db.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('kept')"));
        tx.Commit();
    }
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT NAME FROM T")).toString(), QStringLiteral("kept"));
}

// The level is SQLite's until the program sets one; a set level is what
// SQLite holds, a new opening reads it anew, and inside a transaction it
// cannot change (SQLite would keep its own, so the set fails and the kept
// level stays).
TEST_F(SqliteLayerTest, TheSyncingLevelIsKeptAsSqliteHoldsIt)
{
    const auto held = [this] { return Db.QueryValue(QStringLiteral("PRAGMA synchronous")).toInt(); };
    EXPECT_EQ(Db.SyncLevel(), held());
    // SQLite's levels 0 to 3 are OFF, NORMAL, FULL and EXTRA. This order moves both up and down,
    // so every set really changes the level.
    for (const int level : {1, 3, 0, 2}) {
        SCOPED_TRACE(level);
        Db.SetSyncLevel(level);
        EXPECT_EQ(Db.SyncLevel(), level);
        EXPECT_EQ(held(), level);
    }
    Db.SetSyncLevel(1);
    {
        TSqliteTransaction tx(Db);
        // Inside a transaction, changing the level throws, while re-setting the level that stands
        // succeeds.
        EXPECT_THROW(Db.SetSyncLevel(3), TSqlError);
        EXPECT_NO_THROW(Db.SetSyncLevel(1)); // the level that stands
    }
    EXPECT_EQ(Db.SyncLevel(), 1);
    EXPECT_EQ(held(), 1);
    // Values outside 0..3 are refused rather than passed on to SQLite.
    for (const int wrong : {-1, 4})
        EXPECT_THROW(Db.SetSyncLevel(wrong), TSqlError);

    // Opening the already open connection again makes it read the file's level anew.
    Db.Open(DbPath());
    EXPECT_EQ(Db.SyncLevel(), held());
    EXPECT_EQ(Db.SyncLevel(), 2); // SQLite's own in a file with a write-ahead log
}

TEST_F(SqliteLayerTest, LikePatternsAreEscaped)
{
    // In C the last literal is back\slash, with one backslash.
    for (const char* n : {"100%", "100 percent", "a_b", "axb", "back\\slash"})
        Db.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES (:N)"), {{QStringLiteral("N"), QString::fromUtf8(n)}});
    // The escaped part is wrapped in % on both sides. ESCAPE '\' names the escape character that
    // EscapeLike must use.
    auto count = [&](const QString& part) {
        return Db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM T WHERE NAME LIKE :P ESCAPE '\\'"),
                             {{QStringLiteral("P"), QStringLiteral("%") + EscapeLike(part) + QStringLiteral("%")}})
            .toInt();
    };
    // "0%" matches only "100%" because the % is literal; unescaped, it would also match "100
    // percent". Likewise "a_" would match "axb" unescaped.
    EXPECT_EQ(count(QStringLiteral("0%")), 1);
    EXPECT_EQ(count(QStringLiteral("a_")), 1);
    EXPECT_EQ(count(QStringLiteral("k\\s")), 1);
}

TEST_F(SqliteLayerTest, ForeignFilesOpenReadOnlyAndAreNeverCreated)
{
    // Opening a missing path in ReadOnlyForeign mode must fail without creating the file.
    const QString missing = Home.Root() + QStringLiteral("/missing.s3db");
    TSqliteConnection foreign;
    EXPECT_THROW(foreign.Open(missing, TSqliteConnection::TOpenMode::ReadOnlyForeign), TSqlError);
    EXPECT_FALSE(QFile::exists(missing));

    Db.Close();
    foreign.Open(DbPath(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_THROW(foreign.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('x')")), TSqlError);

    const QString garbage = Home.Root() + QStringLiteral("/garbage.s3db");
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry no SQLite header. Open must reject them and leave the connection
    // closed.
    g.write(QByteArray(4096, 'x'));
    g.close();
    TSqliteConnection bad;
    EXPECT_THROW(bad.Open(garbage, TSqliteConnection::TOpenMode::ReadOnlyForeign), TSqlError);
    EXPECT_FALSE(bad.IsOpen());
}

TEST_F(SqliteLayerTest, OnlineBackupIsAConsistentStandaloneCopy)
{
    // N runs from 0 to 99, so the sum checked below is 99·100/2 = 4950.
    for (int i = 0; i < 100; ++i)
        Db.Exec(QStringLiteral("INSERT INTO T (NAME, N) VALUES ('r', :N)"), {{QStringLiteral("N"), i}});
    const QString copy = Home.Root() + QStringLiteral("/copy.s3db");
    Db.BackupTo(copy);
    TSqliteConnection c;
    c.Open(copy, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT SUM(N) FROM T")).toInt(), 4950);
    // The copy must carry no read permission for group or others.
    EXPECT_EQ(QFile(copy).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

// The UI thread and an endpoint thread each use their own connection to the
// same file: both write side by side without "database is locked" failures
// and without losing a row.
TEST_F(SqliteLayerTest, TwoThreadsWithTheirOwnConnectionsWriteSideBySide)
{
    // Closed so that only the two writer threads hold connections to the file.
    Db.Close();
    constexpr int kRows = 300;
    std::atomic<int> errors{0};
    auto writer = [&](const QString& name) {
        try {
            TSqliteConnection c;
            c.Open(DbPath(), TSqliteConnection::TOpenMode::ReadWrite);
            auto st = c.Prepare(QStringLiteral("INSERT INTO T (NAME, N) VALUES (:NAME, :N)"));
            for (int i = 0; i < kRows; ++i) {
                // Reset returns the statement to its start, so it can be bound and executed again.
                st.Reset();
                st.BindText(QStringLiteral("NAME"), name).BindInt(QStringLiteral("N"), i);
                st.Execute();
                // At i = 0, 50, …, 250 (six times per thread) a transaction also contends for the
                // write lock against the other thread.
                if (i % 50 == 0) {
                    TSqliteTransaction tx(c);
                    c.Exec(QStringLiteral("UPDATE T SET F = F WHERE NAME = :NAME"), {{QStringLiteral("NAME"), name}});
                    tx.Commit();
                }
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            ++errors;
        }
    };
    std::thread a(writer, QStringLiteral("ui"));
    std::thread b(writer, QStringLiteral("endpoint"));
    a.join();
    b.join();
    EXPECT_EQ(errors.load(), 0);
    Db.Open(DbPath(), TSqliteConnection::TOpenMode::ReadWrite);
    // Two writers of kRows each make 600 rows in all.
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 2 * kRows);
}

// A connection is one thread's at a time, so SQLite is told to take no
// lock around its calls (files, foreign files and images alike); it still
// passes from one thread to another when the first is done with it, as the
// library's connection does after its opening aside.
TEST_F(SqliteLayerTest, AConnectionTakesNoLockOfItsOwnAndCanBeHandedOver)
{
    Db.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('here')"));
    TSqliteConnection foreign;
    foreign.Open(DbPath(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
    TSqliteConnection image;
    // An empty image still yields an open connection, so its mutex can be checked too.
    image.OpenImage(QByteArray());
    for (TSqliteConnection* c : {&Db, &foreign, &image})
        EXPECT_EQ(sqlite3_db_mutex(c->Handle()), nullptr);

    TSqliteConnection handed;
    // The path is captured by value. get() waits for the task, so handed is never used by two
    // threads at once.
    std::future<int> opened = std::async(std::launch::async, [&handed, path = DbPath()] {
        handed.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        handed.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('aside')"));
        return handed.QueryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt();
    });
    // 'here' from the fixture plus 'aside' make 2.
    EXPECT_EQ(opened.get(), 2);
    handed.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('back here')"));
    // The row written through handed on this thread shows up in Db's count, which proves the
    // hand-over worked.
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 3);
}

TEST_F(SqliteLayerTest, ColumnsAreFoundByNameWithoutRegardToLetterCase)
{
    // The aliases include ß, the long s ſ, a plain k and an empty name, to test how letter case is
    // folded.
    auto st = Db.Prepare(QStringLiteral("SELECT 1 AS NAME, 2 AS NAMES, 3 AS Größe, 4 AS \"ſpin\", 5 AS k, 6 AS \"\""));
    ASSERT_TRUE(st.Next());
    const struct {
        const char16_t* Name;
        int Index;
    } cases[] = {
        {u"NAME", 0},  {u"name", 0},   {u"NaMe", 0},   {u"NAMES", 1},  {u"names", 1}, {u"NAM", -1},
        {u"NAMESS", -1}, {u"Größe", 2}, {u"GRÖSSE", -1}, {u"größe", 2},  {u"GRÖßE", 2}, {u"ſpin", 3},
        {u"SPIN", 3},  {u"spin", 3},   {u"K", 4},      {u"\u212A", 4}, {u"", 5},      {u"x", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(st.ColumnIndex(QString::fromUtf16(c.Name)), c.Index) << QString::fromUtf16(c.Name).toStdString();
}

// A database built in memory from the bytes of a file (one in write-ahead
// log mode too, as its own bytes hold it) writes out bytes that open as a
// sound file with every row; nothing is written on the way.
TEST_F(SqliteLayerTest, AnImageOpensInMemoryAndWritesOutAsAFile)
{
    Db.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('first')"));
    // A TRUNCATE checkpoint moves the log's pages into the main file, so the bytes read next hold
    // the 'first' row.
    Db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QFile file(DbPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray walImage = file.readAll();
    // Byte 18 of the SQLite header is the file format's write version, and 2 means write-ahead
    // log.
    ASSERT_EQ(walImage.at(18), 2); // the file says: write-ahead log

    // The empty image gives an empty database, which needs its table created before the insert.
    for (const QByteArray& image : {walImage, QByteArray()}) {
        SCOPED_TRACE(image.isEmpty() ? "empty" : "from the file");
        TSqliteConnection memory;
        memory.OpenImage(image);
        // An in-memory database has no file path.
        EXPECT_TRUE(memory.Path().isEmpty());
        if (image.isEmpty())
            memory.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT)"));
        memory.Exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('second')"));
        // The serialized bytes are written to a file and reopened as a foreign database, so they
        // must form a complete file on their own.
        const QByteArray out = memory.Serialize();
        const QString written = Home.Root() + (image.isEmpty() ? QStringLiteral("/empty.s3db") : QStringLiteral("/copy.s3db"));
        QFile copy(written);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(out);
        copy.close();
        TSqliteConnection reread;
        reread.Open(written, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(reread.QuickCheck(), QStringLiteral("ok"));
        EXPECT_EQ(reread.QueryValue(QStringLiteral("SELECT group_concat(NAME) FROM T")).toString(),
                  image.isEmpty() ? QStringLiteral("second") : QStringLiteral("first,second"));
    }
    EXPECT_EQ(QDir(Home.Root()).entryList({QStringLiteral("*-journal")}), QStringList());
    // bytes that are no database fail at the first statement
    TSqliteConnection garbage;
    garbage.OpenImage(QByteArray(4096, 'x'));
    EXPECT_THROW(garbage.QueryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), TSqlError);
}
