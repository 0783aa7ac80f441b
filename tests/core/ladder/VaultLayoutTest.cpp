#include "OldVaults.h"
#include "TempHome.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/VaultLayout.h"

#include <functional>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

// Files as older programs left them (written by plain SQL, apart from the
// ladder) hold exactly the layout of the version they state.
TEST(VaultLayoutTest, EveryVersionAsOlderProgramsLeftItPasses)
{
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
    EXPECT_EQ(VaultLayout::IntegrityCheck(current), QStringLiteral("ok"));
    QStringList tables = UserSchema::TableNames();
    tables.sort();
    EXPECT_EQ(VaultLayout::AtVersion(UserSchema::CurrentVersion).keys(), tables);
    EXPECT_TRUE(VaultLayout::AtVersion(0).isEmpty());
    EXPECT_TRUE(VaultLayout::AtVersion(UserSchema::CurrentVersion + 1).isEmpty());
}

TEST(VaultLayoutTest, WhatIsNotAVaultOfItsStatedVersionIsNamed)
{
    const struct {
        const char* name;
        int version; // the layout built
        std::function<void(TSqliteConnection&)> spoil;
        const char* reason;
    } cases[] = {
        {"another program's table at version 1", 1,
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("CREATE TABLE urls (id INTEGER, url TEXT)")); },
         "the table URLS is not one of a vault of version 1"},
        {"a table of a later version", 50,
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("CREATE TABLE DEVICES (ID INTEGER, MAC TEXT, NAME TEXT)")); },
         "the table DEVICES is not one of a vault of version 50"},
        {"a missing table", 110, [](TSqliteConnection& db) { db.Exec(QStringLiteral("DROP TABLE CARDS")); },
         "the table CARDS of version 110 is missing"},
        {"a renamed column", 110,
         [](TSqliteConnection& db) {
             db.Exec(QStringLiteral("ALTER TABLE RECORDS RENAME COLUMN UNICKID TO UNIQUEID"));
         },
         "the table RECORDS has no column UNICKID"},
        {"a column no vault has", 110,
         [](TSqliteConnection& db) { db.Exec(QStringLiteral("ALTER TABLE GROUPS ADD COLOUR TEXT")); },
         "the table GROUPS has a column COLOUR that no vault has"},
        {"version 0", 110, [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE VERSION SET VER = 0")); },
         "its version 0 is not one this program reads"},
        {"version 111", 110, [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE VERSION SET VER = 111")); },
         "its version 111 is not one this program reads"},
        {"a version of 52.5", 110, [](TSqliteConnection& db) { db.Exec(QStringLiteral("UPDATE VERSION SET VER = 52.5")); },
         "its version is not a whole number"},
        {"two version rows", 110, [](TSqliteConnection& db) { db.Exec(QStringLiteral("INSERT INTO VERSION VALUES (1)")); },
         "its VERSION table has more than one row"},
        {"no version row", 110, [](TSqliteConnection& db) { db.Exec(QStringLiteral("DELETE FROM VERSION")); },
         "its VERSION table has no row"},
        {"no version table", 110, [](TSqliteConnection& db) { db.Exec(QStringLiteral("DROP TABLE VERSION")); },
         "it has no VERSION table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSqliteConnection db;
        db.Open(QStringLiteral(":memory:"));
        if (c.version == UserSchema::CurrentVersion)
            UserSchema::CreateCurrent(db);
        else
            OldVaults::BuildLayout(db, c.version);
        if (c.version != UserSchema::CurrentVersion)
            db.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (:V)"), {{QStringLiteral("V"), c.version}});
        c.spoil(db);
        EXPECT_EQ(VaultLayout::Check(db), QLatin1String(c.reason));
    }
}
