#include "core/sync/SyncPartSchema.h"

#include "core/db/SqliteConnection.h"

namespace qm {

void UpdateSyncDB(TSqliteConnection& part)
{
    part.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS VERSION (VER INTEGER)"));
    const QVariant found = part.QueryValue(QStringLiteral("SELECT VER FROM VERSION"));
    int ver = found.isValid() && !found.isNull() ? found.toInt() : 0;
    if (ver < 1) {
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
        for (const char* column : {"FIRSTNAME", "MINAME", "LASTNAME", "STREET", "CITY", "STATE", "ZIP", "MOBILE", "WORK",
                                   "HOME", "SSN", "DRIVERS", "GENDER", "EMAIL1", "EMAIL2", "EMAIL3", "EMAIL4", "EMAIL5",
                                   "EMAIL6"})
            part.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD %1 TEXT").arg(QLatin1String(column)));
        part.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD DOB FLOAT"));
        part.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD FULLNAME TEXT"));
        part.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD LASTUPDATED NUMERIC"));
        part.Exec(QStringLiteral("UPDATE VERSION SET VER = '6'"));
    }
}

void OpenEmptySyncPart(TSqliteConnection& part, int pageSize)
{
    part.OpenImage(QByteArray());
    if (pageSize > 0)
        part.Exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize));
    TSqliteTransaction tx(part);
    UpdateSyncDB(part);
    tx.Commit();
}

} // namespace qm
