#include "SqlRows.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/sync/SyncPartBuilder.h"
#include "core/sync/SyncPartSchema.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
namespace builder {

const char* const kInsertRecord =
    "INSERT OR REPLACE INTO RECORDS (ID, NAME, COMMANDTEXT, COMMANDTEXT2, LASTUPDATED, CT2ENCRYPTED) VALUES "
    "(:ID, :NAME, :COMMANDTEXT, :COMMANDTEXT2, :LASTUPDATED, :CT2ENCRYPTED)";
const char* const kInsertFace =
    "INSERT INTO USERIMAGE (IMGTYPE, DATECREATED, ImageTag, IMG, ANAME, UNICKID) VALUES (:IMGTYPE, :DATECREATED, "
    ":ImageTag, :IMG, :ANAME, :UNICKID)";
const char* const kInsertOptions = "INSERT INTO OPTIONS (FIRSTNAME, DOB, LASTUPDATED) VALUES (:FIRSTNAME, :DOB, :LASTUPDATED)";

QVariantList Record(int id, int scriptLength = 900)
{
    const QString script = QString(scriptLength, QLatin1Char('a' + id % 26));
    return {id, QStringLiteral("Destination %1").arg(id), script, script, 45000.5 + id * 1e-6, 1};
}

TSyncPartRows Records(int first, int count, int scriptLength = 900)
{
    TSyncPartRows rows{kInsertRecord, {}};
    for (int id = first; id < first + count; ++id)
        rows.Rows << Record(id, scriptLength);
    return rows;
}

// The part as a write made it before: the rows committed into a copy of
// the empty part's bytes, in memory, and the bytes taken.
QByteArray CommittedIntoEmptyPart(const QList<TSyncPartRows>& tables)
{
    TSqliteConnection empty;
    OpenEmptySyncPart(empty, SyncPartPageSize(SyncPartRowCount(tables)));
    TSqliteConnection part;
    part.OpenImage(empty.Serialize());
    TSqliteTransaction tx(part);
    for (const TSyncPartRows& table : tables) {
        auto insert = part.Prepare(QString::fromUtf8(table.Insert));
        for (const TSyncPartRow& row : table.Rows) {
            insert.Reset();
            row.BindTo(insert);
            insert.Execute();
        }
    }
    tx.Commit();
    return part.Serialize();
}

QStringList RecordNames(const QByteArray& image)
{
    TSqliteConnection part;
    part.OpenImage(image);
    return test::Rows(part, QStringLiteral("SELECT NAME FROM RECORDS ORDER BY ID"));
}

} // namespace builder
} // namespace

// Every new part is built from one empty part kept open in memory: its bytes
// must be those the rows committed into a fresh copy of the empty part give,
// header included, part after part.
TEST(SyncPartBuilderTest, APartHasTheBytesOfTheRowsCommittedIntoAnEmptyPart)
{
    using namespace builder;
    const QByteArray face(6000, '\x89'); // a picture past one page
    const struct {
        const char* name;
        QList<TSyncPartRows> tables;
    } cases[] = {
        {"one destination", {Records(5000, 1)}},
        {"a long script on pages of its own", {Records(7, 1, 20000)}},
        {"every kind of table",
         {Records(1, 2), TSyncPartRows{kInsertFace, {{qint64(0), 45000.6, QStringLiteral("ABCD"), face, QStringLiteral("me"),
                                                     QStringLiteral("FACE1")}}},
          TSyncPartRows{kInsertOptions, {{QStringLiteral("Ada"), 12345.5, 45000.8}}}}},
        {"many destinations over many pages", {Records(1, 400)}},
        {"a table without rows", {Records(1, 0), Records(9, 1)}},
        {"one destination again", {Records(5000, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray built = BuildSyncPart(c.tables);
        EXPECT_TRUE(built == CommittedIntoEmptyPart(c.tables)) << "the bytes differ";
        TSqliteConnection part;
        part.OpenImage(built);
        EXPECT_EQ(part.QuickCheck(), QStringLiteral("ok"));
        const int rows = SyncPartRowCount(c.tables);
        EXPECT_EQ(part.QueryValue(QStringLiteral("SELECT (SELECT COUNT(*) FROM RECORDS) + (SELECT COUNT(*) FROM USERIMAGE) "
                                                 "+ (SELECT COUNT(*) FROM OPTIONS)"))
                      .toInt(),
                  rows);
        EXPECT_EQ(part.QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(), SyncPartSchema::CurrentVersion);
    }
}

// A save's part, of a row or a few, is small on the disk, where it is synced
// on every save; a part of many rows keeps SQLite's pages.
TEST(SyncPartBuilderTest, ASavesPartIsWrittenOnSmallPages)
{
    using namespace builder;
    const struct {
        const char* name;
        QList<TSyncPartRows> tables;
        int pageSize;
        int atMostBytes;
    } cases[] = {
        {"one destination", {Records(5000, 1)}, 1024, 16 * 1024},
        {"a few destinations", {Records(1, 8)}, 1024, 40 * 1024},
        {"many destinations", {Records(1, 9)}, 4096, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray built = BuildSyncPart(c.tables);
        ASSERT_GE(built.size(), 100);
        const int pageSize = (quint8(built[16]) << 8) | quint8(built[17]); // the header's page size
        EXPECT_EQ(pageSize, c.pageSize);
        if (c.atMostBytes > 0) {
            EXPECT_LE(built.size(), c.atMostBytes);
        }
        EXPECT_EQ(RecordNames(built).size(), SyncPartRowCount(c.tables));
    }
}

// A row the part refuses stops the build with the error; nothing of it, nor
// of the rows before it, reaches the next part.
TEST(SyncPartBuilderTest, ARefusedRowLeavesNothingInTheNextPart)
{
    using namespace builder;
    QVariantList nameless = Record(3);
    nameless[1] = QVariant(); // RECORDS.NAME is NOT NULL
    const struct {
        const char* name;
        QList<TSyncPartRows> tables;
    } refused[] = {
        {"the first row", {TSyncPartRows{kInsertRecord, {nameless}}}},
        {"after rows of its own table", {TSyncPartRows{kInsertRecord, {Record(1), Record(2), nameless}}}},
        {"after rows of another table",
         {TSyncPartRows{kInsertOptions, {{QStringLiteral("Ada"), 1.0, 2.0}}}, TSyncPartRows{kInsertRecord, {nameless}}}},
        {"a statement the part has no table for",
         {Records(1, 2), TSyncPartRows{"INSERT INTO NOSUCHTABLE (A) VALUES (:A)", {{1}}}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(BuildSyncPart(c.tables), TSqlError);
        const QList<TSyncPartRows> next{Records(40, 1)};
        const QByteArray built = BuildSyncPart(next);
        EXPECT_TRUE(built == CommittedIntoEmptyPart(next)) << "the bytes differ";
        EXPECT_EQ(RecordNames(built), QStringList{QStringLiteral("Destination 40")});
    }
}

// A part of the same second is added to: brought to the current layout from
// the version it has, its rows kept, a destination written again replaced.
TEST(SyncPartBuilderTest, AddingToAPartKeepsItsRowsAndBringsItsLayoutUp)
{
    using namespace builder;
    const QByteArray first = BuildSyncPart({Records(1, 2)});
    const QByteArray added = AddToSyncPart(first, {Records(2, 2)});
    EXPECT_EQ(RecordNames(added), (QStringList{"Destination 1", "Destination 2", "Destination 3"}));

    // a part of an older layout: its version ladder stopped after RECORDS
    TSqliteConnection old;
    old.OpenImage(QByteArray());
    old.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
    old.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (2)"));
    old.Exec(QStringLiteral(
        "CREATE TABLE RECORDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,  NAME TEXT NOT NULL, PARENTID INTEGER, "
        "COMMENT TEXT, COMMANDTEXT TEXT, DATECREATED NUMERIC, EXPIREDATA NUMERIC, ISDELETED INTEGER,  ISDEFAULT "
        "INTEGER, POS INTEGER, GROUPID INTEGER, UNICKID TEXT, LASTUPDATED NUMERIC, DATEOPENED NUMERIC, ISMANUAL "
        "INTEGER,  COMMANDTEXT2 TEXT, CT2ENCRYPTED INTEGER);"));
    const QByteArray brought = AddToSyncPart(old.Serialize(), {TSyncPartRows{kInsertOptions, {{QStringLiteral("Ada"), 1.0, 2.0}}}});
    TSqliteConnection part;
    part.OpenImage(brought);
    EXPECT_EQ(part.QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(), SyncPartSchema::CurrentVersion);
    EXPECT_EQ(test::Rows(part, QStringLiteral("SELECT FIRSTNAME FROM OPTIONS")), QStringList{"Ada"});
}

// A save's empty part is opened from the bytes the program keeps of it:
// they must be the bytes the ladder builds, or the parts would change.
TEST(SyncPartBuilderTest, TheKeptEmptyPartIsTheOneTheLadderBuilds)
{
    TSqliteConnection built;
    OpenEmptySyncPart(built, 1024);
    const QByteArray image = built.Serialize();
    EXPECT_TRUE(KeptEmptySyncPart(1024) == image)
        << "the layout changed: keep these bytes in SyncPartSchema.cpp instead:\n"
        << qCompress(image, 9).toBase64().toStdString();
    // a page size the program keeps none for is built by the ladder
    EXPECT_TRUE(KeptEmptySyncPart(0).isEmpty());
    EXPECT_TRUE(KeptEmptySyncPart(4096).isEmpty());
}
