/*
 * Tests that VaultLayout::Check gives an empty string for the layout of each version, whether
 * built by OldVaults or, for the current version, by UserSchema::CreateCurrent. It also tests that
 * Check names a precise reason for each way a vault is spoiled. A middle test pins down how
 * SqlDefinition normalises statements, so that spelling is ignored but meaning is not, and how
 * ParseTable splits a table into columns, constraints and tail. Each case opens its own in-memory
 * connection, so no state passes between cases.
 */
#include "OldVaults.h"
#include "SchemaEdit.h"
#include "TempHome.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/SqlDefinition.h"
#include "core/db/ladder/VaultLayout.h"

#include <functional>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

// Files as older programs left them (written by plain SQL, apart from the
// ladder) hold exactly the layout of the version they state.
TEST(VaultLayoutTest, EveryVersionAsOlderProgramsLeftItPasses)
{
    // An empty QString from Check means no reason was found, so the layout is accepted;
    // SCOPED_TRACE tags any failure with the version being built.
    for (int v : OldVaults::OlderVersions()) {
        SCOPED_TRACE(v);
        TSqliteConnection db;
        db.Open(QStringLiteral(":memory:"));
        OldVaults::Build(db, v);
        EXPECT_EQ(VaultLayout::Check(db), QString());
    }
    TSqliteConnection current;
    current.Open(QStringLiteral(":memory:"));
    UserSchema::CreateCurrent(current);
    EXPECT_EQ(VaultLayout::Check(current), QString());
    // A freshly created current vault is also expected to pass IntegrityCheck, which reports the
    // text "ok".
    EXPECT_EQ(VaultLayout::IntegrityCheck(current), QStringLiteral("ok"));
    QStringList tables = UserSchema::TableNames();
    tables.sort();
    // The comparison with a sorted list relies on keys() coming back in ascending order; it checks
    // that the layout table for the current version names exactly the tables UserSchema creates.
    EXPECT_EQ(VaultLayout::AtVersion(UserSchema::CurrentVersion).keys(), tables);
    // Versions outside 1 to CurrentVersion have no layout at all: both 0 and one past the current
    // version give an empty result.
    EXPECT_TRUE(VaultLayout::AtVersion(0).isEmpty());
    EXPECT_TRUE(VaultLayout::AtVersion(UserSchema::CurrentVersion + 1).isEmpty());
}

// How a statement is spelt does not count; what it says does.
TEST(VaultLayoutTest, SchemaStatementsCompareByWhatTheySay)
{
    // same says whether the two normalised forms must be equal. Case, extra spaces and comments
    // are ignored. A quoted name, the case inside a string literal, COLLATE, a CHECK, WITHOUT
    // ROWID and an unclosed quote all count.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"CREATE TABLE T (ID INTEGER, NAME TEXT NOT NULL)", "create table t(id integer,name text  not null)", true},
        {"CREATE TABLE T (ID INTEGER)", "CREATE TABLE T (ID /* the key */ INTEGER -- a note\n)", true},
        {"CREATE TABLE T (ID INTEGER)", "CREATE TABLE \"T\" (ID INTEGER)", false},
        {"CREATE TABLE T (A TEXT DEFAULT 'x')", "CREATE TABLE T (A TEXT DEFAULT 'X')", false},
        {"CREATE TABLE T (A TEXT)", "CREATE TABLE T (A TEXT COLLATE NOCASE)", false},
        {"CREATE TABLE T (A TEXT)", "CREATE TABLE T (A TEXT, CHECK (A <> ''))", false},
        {"CREATE TABLE T (A TEXT)", "CREATE TABLE T (A TEXT) WITHOUT ROWID", false},
        {"CREATE TABLE T (A TEXT)", "CREATE TABLE T (A TEXT '", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b);
        const QString a = SqlDefinition::Normalised(QLatin1String(c.a));
        const QString b = SqlDefinition::Normalised(QLatin1String(c.b));
        // Each a is a complete statement, so its normal form must not be empty; only a is checked
        // this way.
        EXPECT_FALSE(a.isEmpty());
        EXPECT_EQ(a == b, c.same) << a.toStdString() << " / " << b.toStdString();
    }
    // Commas inside parentheses and inside the literal ',' do not split columns. Tokens come back
    // separated by single spaces, as in "( 1 + 2 )", and the CHECK lands in Constraints, not among
    // the columns.
    const SqlDefinition::TTable table = SqlDefinition::ParseTable(
        QStringLiteral("CREATE TABLE R (ID INTEGER PRIMARY KEY, N TEXT DEFAULT (1 + 2), CHECK (N <> ','))"));
    ASSERT_TRUE(table.Valid);
    EXPECT_EQ(table.ColumnNames(), (QStringList{QStringLiteral("ID"), QStringLiteral("N")}));
    // The lookup by "n" finds column N, so Column matches names regardless of case.
    EXPECT_EQ(table.Column(QStringLiteral("n")), QStringLiteral("N TEXT DEFAULT ( 1 + 2 )"));
    EXPECT_EQ(table.Constraints, QStringList{QStringLiteral("CHECK ( N <> ',' )")});
    EXPECT_TRUE(table.Tail.isEmpty());
}

TEST(VaultLayoutTest, WhatIsNotAVaultOfItsStatedVersionIsNamed)
{
    const struct {
        const char* name;
        int version; // the layout built
        // spoil runs after the VERSION row exists, so it can change, duplicate or remove that row.
        std::function<void(TSqliteConnection&)> spoil;
        const char* reason;
    } cases[] = {
        {"another program's table at version 1", 1,
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("CREATE TABLE urls (id INTEGER, url TEXT)")); },
         "the table URLS is not one of a vault of version 1"},
        {"a table of a later version", 50,
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("CREATE TABLE DEVICES (ID INTEGER, MAC TEXT, NAME TEXT)")); },
         "the table DEVICES is not one of a vault of version 50"},
        {"a missing table", 111, [](TSqliteConnection& db) { db.Exec(QStringLiteral("DROP TABLE CARDS")); },
         "the table CARDS of version 111 is missing"},
        {"a renamed column", 111,
         [](TSqliteConnection& db) {
             // Renaming drops UNICKID, so the reason names the column the layout expects, not the
             // new name.
             db.Exec(QStringLiteral("ALTER TABLE RECORDS RENAME COLUMN UNICKID TO UNIQUEID"));
         },
         "the table RECORDS has no column UNICKID"},
        {"a column no vault has", 111,
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("ALTER TABLE GROUPS ADD COLOUR TEXT")); },
         "the table GROUPS has a column COLOUR that no vault has"},
        {"version 0", 111, [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE VERSION SET VER = 0")); },
         "its version 0 is not one this program reads"},
        {"version 112", 111, [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE VERSION SET VER = 112")); },
         "its version 112 is not one this program reads"},
        {"a version of 52.5", 111, [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE VERSION SET VER = 52.5")); },
         "its version is not a whole number"},
        {"two version rows", 111, [](TSqliteConnection& db) { db.Exec(QStringLiteral("INSERT INTO VERSION VALUES (1)")); },
         "its VERSION table has more than one row"},
        {"no version row", 111, [](TSqliteConnection& db) { db.Exec(QStringLiteral("DELETE FROM VERSION")); },
         "its VERSION table has no row"},
        {"no version table", 111, [](TSqliteConnection& db) { db.Exec(QStringLiteral("DROP TABLE VERSION")); },
         "it has no VERSION table"},
        // Rules of its own.
        {"a CHECK on RECORDS", 111,
         [](TSqliteConnection& db) {
             // The reason quotes the constraint in its normalised spelling, with spaces around
             // each token.
             EditSchema(db, "RECORDS", "CT2ENCRYPTED INTEGER)", "CT2ENCRYPTED INTEGER, CHECK (ID <= 4))");
         },
         "the table RECORDS has the constraint \"CHECK ( ID <= 4 )\" that no vault has"},
        {"a unique index on the positions", 111,
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("CREATE UNIQUE INDEX IDX_POS ON RECORDS (POS)")); },
         "the index IDX_POS is not one of a vault's"},
        {"an index of its own", 111,
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("CREATE INDEX IDX_NAME ON RECORDS (NAME)")); },
         "the index IDX_NAME is not one of a vault's"},
        {"a change index made otherwise", 111,
         [](TSqliteConnection& db) {
             // The index keeps a vault's name but gains UNIQUE, and it is reported by name exactly
             // like a foreign index.
             db.Exec(QStringLiteral("DROP INDEX IDX_CARDS_LASTUPDATED"));
             db.Exec(QStringLiteral("CREATE UNIQUE INDEX IDX_CARDS_LASTUPDATED ON CARDS (LASTUPDATED)"));
         },
         "the index IDX_CARDS_LASTUPDATED is not one of a vault's"},
        {"a column of another type", 111,
         [](TSqliteConnection& db) { EditSchema(db, "RECORDS", "NAME TEXT NOT NULL", "NAME BLOB NOT NULL"); },
         "the column RECORDS.NAME is defined as \"NAME BLOB NOT NULL\", not as in a vault of version 111"},
        {"a column with a default of its own", 111,
         [](TSqliteConnection& db) { EditSchema(db, "RECORDS", "ISDELETED INTEGER", "ISDELETED INTEGER DEFAULT 1"); },
         "the column RECORDS.ISDELETED is defined as \"ISDELETED INTEGER DEFAULT 1\", not as in a vault of version 111"},
        {"a missing NOT NULL", 111,
         [](TSqliteConnection& db) { EditSchema(db, "RECORDS", "NAME TEXT NOT NULL", "NAME TEXT"); },
         "the column RECORDS.NAME is defined as \"NAME TEXT\", not as in a vault of version 111"},
        {"a column compared otherwise", 111,
         [](TSqliteConnection& db) { EditSchema(db, "GROUPS", "NAME TEXT", "NAME TEXT COLLATE NOCASE"); },
         "the column GROUPS.NAME is defined as \"NAME TEXT COLLATE NOCASE\", not as in a vault of version 111"},
        {"a foreign key", 111,
         [](TSqliteConnection& db) { EditSchema(db, "RECORDS", "GROUPID INTEGER", "GROUPID INTEGER REFERENCES GROUPS (ID)"); },
         "the column RECORDS.GROUPID is defined as \"GROUPID INTEGER REFERENCES GROUPS ( ID )\", not as in a vault of "
         "version 111"},
        {"columns in another order", 111,
         [](TSqliteConnection& db) { EditSchema(db, "DEVICES", "MAC TEXT, NAME TEXT", "NAME TEXT, MAC TEXT"); },
         "the columns of the table DEVICES are not in a vault's order"},
        {"a trigger", 111,
         [](TSqliteConnection& db) {
             // A trigger is reported by the generic text "it holds triggers or views", without its
             // name.
             db.Exec(QStringLiteral("CREATE TRIGGER T AFTER INSERT ON RECORDS BEGIN DELETE FROM CARDS; END"));
         },
         "it holds triggers or views"},
        {"statistics of SQLite's planner", 111, [](TSqliteConnection& db) { db.Exec(QStringLiteral("ANALYZE")); },
         "the table sqlite_stat1 is not one of a vault's"},
    };
    // Each case starts from an empty in-memory database, so one spoil never leaks into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSqliteConnection db;
        db.Open(QStringLiteral(":memory:"));
        // The current version is built by CreateCurrent, which needs no VERSION row inserted
        // afterwards. The older layouts from BuildLayout do get one.
        if (c.version == UserSchema::CurrentVersion)
            UserSchema::CreateCurrent(db);
        else
            OldVaults::BuildLayout(db, c.version);
        if (c.version != UserSchema::CurrentVersion)
            db.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (:V)"), {{QStringLiteral("V"), c.version}});
        c.spoil(db);
        // The whole text Check returns must equal the expected reason, so even a change of wording
        // fails the case.
        EXPECT_EQ(VaultLayout::Check(db), QLatin1String(c.reason));
    }
}
