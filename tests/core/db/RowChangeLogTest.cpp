#include "TempHome.h"
#include "core/db/RowChangeLog.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"

#include <sqlite3.h>
#include <functional>
#include <vector>

using namespace qm;

namespace {
class RowChangeLogTest : public test::TTempHomeTest {
protected:
    QString DbPath() const { return Home.Root() + QStringLiteral("/t.s3db"); }
    void SetUp() override
    {
        Db.Open(DbPath());
        Db.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, N INTEGER UNIQUE)"));
        Db.Exec(QStringLiteral("CREATE TABLE U (ID INTEGER PRIMARY KEY, N INTEGER)"));
        for (int i = 1; i <= 5; ++i)
            Db.Exec(QStringLiteral("INSERT INTO T (ID, N) VALUES (:I, :I)"), {{QStringLiteral("I"), i}});
    }
    // The changes as "op table rowid".
    static QStringList Text(const std::vector<TRowChange>& changes)
    {
        QStringList out;
        for (const TRowChange& c : changes)
            out << QStringLiteral("%1 %2 %3")
                       .arg(c.Op == SQLITE_INSERT ? "insert" : c.Op == SQLITE_UPDATE ? "update" : "delete")
                       .arg(QString::fromUtf8(c.Table))
                       .arg(c.RowId);
        return out;
    }
    TSqliteConnection Db;
};
} // namespace

// What the connection changes after a mark is told row by row, changes to
// tables of other databases named with their database.
TEST_F(RowChangeLogTest, ChangesSinceAMarkAreToldRowByRow)
{
    const TChangeMark mark = MarkChanges(Db);
    ASSERT_TRUE(mark.IsSet());
    ASSERT_TRUE(ChangesSince(Db, mark).has_value());
    EXPECT_TRUE(ChangesSince(Db, mark)->empty());

    Db.Exec(QStringLiteral("UPDATE T SET N = N + 10 WHERE ID IN (2, 4)"));
    Db.Exec(QStringLiteral("INSERT INTO U (ID, N) VALUES (7, 1)"));
    Db.Exec(QStringLiteral("DELETE FROM T WHERE ID = 5"));
    Db.Exec(QStringLiteral("CREATE TEMP TABLE W (N INTEGER)"));
    Db.Exec(QStringLiteral("INSERT INTO W (N) VALUES (1)"));
    const auto changes = ChangesSince(Db, mark);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(Text(*changes), (QStringList{QStringLiteral("update T 2"), QStringLiteral("update T 4"),
                                           QStringLiteral("insert U 7"), QStringLiteral("delete T 5"),
                                           QStringLiteral("insert temp.W 1")}));
    // A later mark starts afresh.
    EXPECT_TRUE(ChangesSince(Db, MarkChanges(Db))->empty());
}

// Each case does something after the mark that the log cannot account for
// row by row: the changes since are then unknown, never an empty list.
TEST_F(RowChangeLogTest, WhatTheLogCannotAccountForMakesTheChangesUnknown)
{
    struct TCase {
        const char* What;
        std::function<void(TSqliteConnection& db)> Do;
    };
    const std::vector<TCase> cases = {
        {"another connection commits",
         [this](TSqliteConnection&) {
             TSqliteConnection other;
             other.Open(DbPath(), TSqliteConnection::TOpenMode::ReadWrite);
             other.Exec(QStringLiteral("UPDATE U SET N = 2"));
             other.Exec(QStringLiteral("INSERT INTO U (N) VALUES (3)"));
         }},
        {"a table emptied at once (no row is reported)",
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("DELETE FROM T")); }},
        {"a statement that changed rows and was undone when it failed",
         [](TSqliteConnection& db) {
             // rows 1 and 2 change, then row 3 would take 2's value: the statement is undone
             EXPECT_THROW(db.Exec(QStringLiteral("UPDATE T SET N = CASE ID WHEN 1 THEN 11 WHEN 2 THEN 12 ELSE 12 END")),
                          TSqlError);
         }},
        {"more changes than the log keeps",
         [](TSqliteConnection& db) {
             TSqliteTransaction tx(db);
             for (std::size_t i = 0; i <= TRowChangeLog::Kept; ++i)
                 db.Exec(QStringLiteral("INSERT INTO U (N) VALUES (1)"));
             tx.Commit();
         }},
        {"the connection closed and opened again on the same file",
         [this](TSqliteConnection& db) {
             db.Close();
             db.Open(DbPath(), TSqliteConnection::TOpenMode::ReadWrite);
         }},
        {"a transaction still open", [](TSqliteConnection& db) { db.Begin(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Db.Exec(QStringLiteral("DELETE FROM U"));
        Db.Exec(QStringLiteral("INSERT OR REPLACE INTO T (ID, N) VALUES (1, 1), (2, 2), (3, 3)"));
        const TChangeMark mark = MarkChanges(Db);
        ASSERT_TRUE(mark.IsSet());
        c.Do(Db);
        EXPECT_FALSE(ChangesSince(Db, mark).has_value());
        Db.Rollback();
    }
    // No mark is taken inside a transaction: its changes may yet be undone.
    Db.Begin();
    EXPECT_FALSE(MarkChanges(Db).IsSet());
    Db.Rollback();
    EXPECT_FALSE(ChangesSince(Db, TChangeMark{}).has_value());
}
