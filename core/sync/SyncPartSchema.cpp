/*
 * Defines a sync part's tables as a ladder of version steps and supplies an empty part at the
 * latest step. UpdateSyncDB reads VER from the VERSION table, counting a missing row as 0, and
 * runs every step above it in order. Each step creates a table or adds columns and then raises
 * VER. OpenEmptySyncPart runs the whole ladder on a new in-memory database in one transaction,
 * after setting its page size. KeptEmptySyncPart gives the stored bytes of such a part at 1 KiB
 * pages, so that a caller can skip the ladder.
 */
#include "core/sync/SyncPartSchema.h"

#include "core/db/SqliteConnection.h"

namespace qm {
namespace {

// OpenEmptySyncPart(part, 1024) serialized, compressed with qCompress and
// in Base64. The ladder's statements (the ALTERs of OPTIONS above all) cost
// far more than the rest of a save. A test holds these bytes to what the
// ladder builds; when the layout changes, it prints the new text.
const char* const kEmptyPart1KiB =
    "AAAoAHja7VdPb9MwFE+aroVJ40gPO8xCmrZpvbDx58IBN3ntzJI4s51BuVQFOmli6/60k+DIKvFN+Ap8AD4Rdw5gu0nrDDY2IQRS"
    "/ZNSv/di+/1/bflOuD/sob2j08PuEG06Zcd1nacIOWPMO1Pck0/Z4F3nmphTm71virw1XiwsLP49quWFrDdtX1pYzBQ8t+RWVf8X"
    "vtUtLCxmBrb/LSxs/1tYWNj+t7CwmK3+LzufHO+L+9k7lsT/iPM75WptackdvR12Xx30Ug6MRLgFE2LOZ4AFIIEbIaCJGK2SAJFY"
    "QAsYSpSMtdE2tBFOBSWxPBRBLFBM5ZOGYR2RqIUaIW1oSrQTyE8rgbxQ4BYS8ELUUSDVjZUG8mwkFfp1pTiYnsAxjiDbzuAZ+HJv"
    "x6dRghl0SNAJCRfZ6zQm/ra0VXEogCZOQ4FWVgpqUuHnmtZGj0vV2uKi+xF0QBj4lAU8W7xCMDLhjUOBJtYbQmV6LIjhpPRHHxz7"
    "oTgcB/rUFXGCFwlhIF/hqYzwAEIQZgC1bByLiSyhfMq0GE0T0xozjnUUYi7SJCjqVixNIDZlhEurUxwaqg1PNnLnxAbIQLWTgpG/"
    "zlBBuZm5xKvU1tfdts7b4ORgf9jrDHonZ73+64tsuZDHCy9X+93DXl1ya0/ciiqFHX3jLjBOaJwtpcINmRCtSiK3f031v+fsOaWv"
    "7ne5/CWM7lbH9eppK2kipCE8W+YLVmbCG9drkzAujI6LiMGoZBgsFwxgUrNEtCdybYemX5Ikv4k2SJiLn1O2nZFbdHohj/N6Z0TF"
    "OeNaEAfS/jEDESbhfZPZMJlNk3lgMg9N5lGuiDZQM6RYkk0ZgAvO/lT2l5Tjh36lWltedkdLOjE8kfu29KjjJn27kCLzzR+MWDVf"
    "O2pWm9MkyL1QDgXTdETSIDXRr3Dx0uY3HT5fmKvWajV39F477GM5G/VHpeCiFt3Yt8JwIoPBWe9NZk3jtNvP6Vh2bk4e5UW4u5sn"
    "+d1x0B1ON0zIhFG/kVeqsu93Kb9WPOzvfwsL+//fwsJi9vADoYL1sQ==";

} // namespace

void UpdateSyncDB(TSqliteConnection& part)
{
    // IF NOT EXISTS lets the same call start both a new file and an existing part.
    part.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS VERSION (VER INTEGER)"));
    const QVariant found = part.QueryValue(QStringLiteral("SELECT VER FROM VERSION"));
    // For example, a part at VER 5 skips the first five steps and runs those for 6 and 7.
    int ver = found.isValid() && !found.isNull() ? found.toInt() : 0;
    if (ver < 1) {
        // Only this step inserts the row; every later step updates that single row.
        part.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (1)"));
        ver = 1;
    }
    if (ver < 2) {
        part.Exec(QStringLiteral(
            "CREATE TABLE RECORDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,  NAME TEXT NOT NULL, PARENTID INTEGER, "
            "COMMENT TEXT, COMMANDTEXT TEXT, DATECREATED NUMERIC, EXPIREDATA NUMERIC, ISDELETED INTEGER,  ISDEFAULT "
            "INTEGER, POS INTEGER, GROUPID INTEGER, UNICKID TEXT, LASTUPDATED NUMERIC, DATEOPENED NUMERIC, ISMANUAL "
            "INTEGER,  COMMANDTEXT2 TEXT, CT2ENCRYPTED INTEGER);"));
        part.Exec(QStringLiteral("UPDATE VERSION SET VER = '2'"));
        ver = 2;
    }
    if (ver < 3) {
        part.Exec(QStringLiteral(
            "CREATE TABLE USERIMAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, IMGTYPE INTEGER, IMAGETAG "
            "TEXT, DATECREATED NUMERIC, USED INTEGER, ANAME TEXT, REJECTED_COMPARE_ID_LIST TEXT, UNICKID TEXT DEFAULT '')"));
        part.Exec(QStringLiteral("UPDATE VERSION SET VER = 3"));
        ver = 3;
    }
    if (ver < 4) {
        part.Exec(QStringLiteral(
            "CREATE TABLE CARDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, POS INTEGER, Issued TEXT, Brand TEXT, "
            "Name TEXT, No TEXT, CVV TEXT, ExpDate TEXT, Note TEXT, PROCBY TEXT, CARDNAME TEXT, LASTUPDATED NUMERIC, "
            "UNICKID TEXT)"));
        part.Exec(QStringLiteral("UPDATE VERSION SET VER = 4"));
        ver = 4;
    }
    if (ver < 5) {
        part.Exec(QStringLiteral(
            "CREATE TABLE SPLASHIMAGES (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, TYPE_USER INTEGER, CODE "
            "TEXT, NAMEDATE TEXT, MESSAGE TEXT, LASTUPDATED NUMERIC, UNICKID TEXT)"));
        part.Exec(QStringLiteral("UPDATE VERSION SET VER = 5"));
        ver = 5;
    }
    if (ver < 6) {
        part.Exec(QStringLiteral("CREATE TABLE OPTIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL)"));
        // OPTIONS starts with its ID alone and gains these 19 text columns one ALTER at a time,
        // then DOB, FULLNAME and LASTUPDATED.
        for (const char* column : {"FIRSTNAME", "MINAME", "LASTNAME", "STREET", "CITY", "STATE", "ZIP", "MOBILE", "WORK",
                                   "HOME", "SSN", "DRIVERS", "GENDER", "EMAIL1", "EMAIL2", "EMAIL3", "EMAIL4", "EMAIL5",
                                   "EMAIL6"})
            part.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD %1 TEXT").arg(QLatin1String(column)));
        part.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD DOB FLOAT"));
        part.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD FULLNAME TEXT"));
        part.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD LASTUPDATED NUMERIC"));
        part.Exec(QStringLiteral("UPDATE VERSION SET VER = '6'"));
        ver = 6;
    }
    if (ver < 7) {
        // Each entry is pasted into the statement whole, for example giving "ALTER TABLE RECORDS
        // ADD DATECREATEDUTC NUMERIC"; these are the UTC stamp columns.
        for (const char* column : {"RECORDS ADD DATECREATEDUTC", "RECORDS ADD LASTUPDATEDUTC", "USERIMAGE ADD DATECREATEDUTC",
                                   "CARDS ADD LASTUPDATEDUTC", "SPLASHIMAGES ADD LASTUPDATEDUTC",
                                   "OPTIONS ADD LASTUPDATEDUTC"})
            part.Exec(QStringLiteral("ALTER TABLE %1 NUMERIC").arg(QLatin1String(column)));
        part.Exec(QStringLiteral("UPDATE VERSION SET VER = 7"));
    }
}

void OpenEmptySyncPart(TSqliteConnection& part, int pageSize)
{
    // An empty image opens a new, empty database in memory; its page size can still change only
    // because no table has been written yet.
    part.OpenImage(QByteArray());
    // A page size of 0 or less leaves SQLite's default.
    if (pageSize > 0)
        part.Exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize));
    // The whole ladder commits together, so the part ends at the latest version or not at all.
    TSqliteTransaction tx(part);
    UpdateSyncDB(part);
    tx.Commit();
}

QByteArray KeptEmptySyncPart(int pageSize)
{
    // Only 1 KiB pages have kept bytes; for any other size the empty result tells the caller to
    // build the part with the ladder.
    if (pageSize != 1024)
        return {};
    // The static is decoded and uncompressed on the first call only; later calls return that same
    // array.
    static const QByteArray image = qUncompress(QByteArray::fromBase64(QByteArray(kEmptyPart1KiB)));
    return image;
}

} // namespace qm
