#include "core/sync/SyncPartSchema.h"

#include "core/db/SqliteConnection.h"

namespace qm {
namespace {

// OpenEmptySyncPart(part, 1024) serialized, compressed with qCompress and
// in Base64. The ladder's statements (the ALTERs of OPTIONS above all) cost
// far more than the rest of a save. A test holds these bytes to what the
// ladder builds; when the layout changes, it prints the new text.
const char* const kEmptyPart1KiB =
    "AAAoAHja7VfdbtMwFE6arh2TuC7SEPPNtFWrhNgAIcEFbuJ2Zkmc2U5ZuakKBGnS1rG1Q1whbROvw0PwLnDHE3CD7fw5vZiYuABR"
    "f1Lq85345/z4nLZs3z+cJeDdydnxeAZ2rLpl29ZzAKwUK1aJu+Kpa9y2fhNLcrLzU4rL6WBgYPD30azfzmrT1KWBwULBsWt2Q9Z/"
    "5VvdwMBgYWDq38DA1L+BgYGpfwMDg8Wq/7r1w3K+1p7Y34Xw7T929uJDvdlaW7Ovns7Gr4+SmCGKA9hHhbDkUgQ5Ahx2fQQKNdjE"
    "HsAhR31EQSR1dAj20BDAmBMcikUBCjkIiXhi3+8AHPRB1yddJfFhhPLVUiE25LAPODrgHeCJ49JDPbE2EAe6HXmwV66AIQxQNp2i"
    "F8gVc0cuCSJI0Qh7Ix8znr2OQ+zuCVslAx7qwdjnYGOjHTmN1taWPVRuT0+PDmfJaJqcnieTN/O0XgnB3MvNyfg46QjWvmrWmq3V"
    "VftzovakyCXUY9ngVPbIlDcOIij81pTS6ZBjLTwiEmphGgHJYOipVddEGB1EmCLxCpY6zDzkI66HXunSKBa6iLCS9CmJI90aPQMd"
    "4EPG48irni0piVCo6zATVsfQ147WPNnOnePbSARqGGlGtp/ZDZmIfZWHAaIMkzAbapU8ZEqwKYRitax/x/piOcu1+2K4UxaLfe/f"
    "K+DLT8301jHlLYm4cIhlw0rF20x541vXw5RxreICrBGZT40yThEqbh7mw0Kv7FDyKxzlO5Eu9nP1S0L3MnGXlBuyML+1FMt8ZayP"
    "Qk/YnxIUQOw/0Mm2TnZ08lAnj3TyOD+IdEHPJ1CIPRGAOWfnLm/7YtBottbX7csTlQAWiUm7qqUxXb5VSYX+5g9aqeyjI9mT9dr3"
    "cmul4V4Z9kAYJDv3NXWol2r74nyp2Wq17CusHHOh6Fjqo1FxRalu7EOlZeDp9Dx5mxnWPRtPcjkUvTUXT/JLNRjkSfv43hvPygmF"
    "GFHidvObJ+27PoVzfpvf/wYG5v+/gYHB4uEX0VLP1w==";

} // namespace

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

QByteArray KeptEmptySyncPart(int pageSize)
{
    if (pageSize != 1024)
        return {};
    static const QByteArray image = qUncompress(QByteArray::fromBase64(QByteArray(kEmptyPart1KiB)));
    return image;
}

} // namespace qm
