/*
 * Builds the tables of a user database and of a library database at the current version.
 * UserSchema::CreateCurrent works inside one transaction: it creates the fifteen tables, records
 * CurrentVersion, fills the default rows and adds indexes on the time columns, and a throw at any
 * step rolls all of it back through TSqliteTransaction. LibrarySchema::CreateCurrent can also run
 * on a file that already has its tables, since it creates them only if they do not exist and
 * replaces whatever version rows are there.
 */
#include "core/db/UserSchema.h"
#include "core/AppPaths.h"
#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"

#include <QFile>

namespace qm {
namespace UserSchema {

// These are plain CREATE TABLE statements, without IF NOT EXISTS: on a file that already has one
// of these tables, that statement fails and throws, so they are for files that have none of them.
QStringList CurrentTableDefinitions()
{
    return {
        QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"),
        QStringLiteral("CREATE TABLE USERIMAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, IMGTYPE INTEGER, "
                       "IMAGETAG TEXT, DATECREATED NUMERIC, USED INTEGER, ANAME TEXT, "
                       "REJECTED_COMPARE_ID_LIST TEXT DEFAULT '', UNICKID TEXT)"),
        QStringLiteral("CREATE TABLE OPTIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, PANELCOUNT INTEGER, "
                       "SPLASHTIMER SMALLINT, LASTEXPORTEMAIL TEXT, REC_ENCRYPT INTEGER, IMG_ENCRYPT INTEGER, "
                       "DEF_PATH_LOADED INTEGER, LAST_LOADED_PATH TEXT, PARTNER_CODE TEXT, "
                       "LAST_DATE_SPLASHIMAGES_DOWNLOAD TEXT, COUNT_SPLASHIMAGES INTEGER, CURRENT_SPLASHIMAGE INTEGER, "
                       "PRIVACY_NOTICE INTEGER, SPLASH_OPTIONS TEXT, LAST_LOG_SEND_DATE TEXT, FIRSTNAME TEXT, "
                       "MINAME TEXT, LASTNAME TEXT, STREET TEXT, CITY TEXT, STATE TEXT, ZIP TEXT, MOBILE TEXT, "
                       "WORK TEXT, HOME TEXT, SSN TEXT, DRIVERS TEXT, GENDER TEXT, EMAIL1 TEXT, EMAIL2 TEXT, "
                       "EMAIL3 TEXT, EMAIL4 TEXT, JAVARESETCOMMUNITY INTEGER, JAVARESETPERSONAL INTEGER, "
                       "LASTPASSPATTERN TEXT, LASTCHOOSENEMAIL TEXT, LASTCHOOSENTEL TEXT, CODE_IMG1_INDEX INTEGER, "
                       "CODE_IMG2_INDEX INTEGER, EMAIL5 TEXT, EMAIL6 TEXT, ANDROID_ENABLE_LOCKSCREEN INTEGER, "
                       "DOB FLOAT, FULLNAME TEXT, LASTEXPORT NUMERIC, LASTUPDATED NUMERIC)"),
        QStringLiteral("CREATE TABLE RECORDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT NOT NULL, "
                       "PARENTID INTEGER, COMMENT TEXT, COMMANDTEXT TEXT, DATECREATED NUMERIC, EXPIREDATA NUMERIC, "
                       "ISDELETED INTEGER, ISDEFAULT INTEGER, POS INTEGER, GROUPID INTEGER, UNICKID TEXT, "
                       "LASTUPDATED NUMERIC, DATEOPENED NUMERIC, ISMANUAL INTEGER, COMMANDTEXT2 TEXT, "
                       "CT2ENCRYPTED INTEGER)"),
        QStringLiteral("CREATE TABLE CUSTOMSPLASH (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, BGCOLOR INTEGER, "
                       "COLOR1 INTEGER, COLOR2 INTEGER, COLOR3 INTEGER, SIZE1 NUMERIC, SIZE2 NUMERIC, SIZE3 NUMERIC, "
                       "IMG2 BLOB, LASTUPDATED NUMERIC)"),
        QStringLiteral("CREATE TABLE GROUPS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT, LASTUPDATED NUMERIC, "
                       "POS INTEGER)"),
        QStringLiteral("CREATE TABLE CUSTOMSMS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT)"),
        QStringLiteral("CREATE TABLE AUTOVALUE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, TXT TEXT, TP TEXT)"),
        QStringLiteral("CREATE TABLE SPLASHIMAGES (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, TYPE_USER INTEGER, "
                       "CODE TEXT, NAMEDATE TEXT, MESSAGE TEXT, UNICKID TEXT, LASTUPDATED NUMERIC)"),
        QStringLiteral("CREATE TABLE PARTNERS (CODE TEXT, TXT TEXT, IMG1_INDEX INTEGER, IMG2_INDEX INTEGER, "
                       "MSG_INDEX INTEGER, KIND INTEGER, LAST_LOADED_PATH TEXT)"),
        QStringLiteral("CREATE TABLE CARDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, POS INTEGER, Issued TEXT, "
                       "Brand TEXT, Name TEXT, No TEXT, CVV TEXT, ExpDate TEXT, Note TEXT, PROCBY TEXT, CARDNAME TEXT, "
                       "LASTUPDATED NUMERIC, UNICKID TEXT)"),
        QStringLiteral("CREATE TABLE TMPUSEDIMG (ID INTEGER, IMGTYPE INTEGER)"),
        QStringLiteral("CREATE TABLE DEVICES (ID INTEGER, MAC TEXT, NAME TEXT)"),
        QStringLiteral("CREATE TABLE USERIMAGELINKS (IMAGE_ID INTEGER, REJECTED_IMAGE_ID INTEGER)"),
        QStringLiteral("CREATE TABLE IQUEACT (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, MODE INTEGER, CNT INTEGER, "
                       "SUM INTEGER, APF TEXT, SESSCNT INTEGER, APFSUMM INTEGER, FPC INTEGER)"),
    };
}

// The names of the fifteen tables that CurrentTableDefinitions creates, in the same order.
QStringList TableNames()
{
    return {QStringLiteral("VERSION"),      QStringLiteral("USERIMAGE"), QStringLiteral("OPTIONS"),
            QStringLiteral("RECORDS"),      QStringLiteral("CUSTOMSPLASH"), QStringLiteral("GROUPS"),
            QStringLiteral("CUSTOMSMS"),    QStringLiteral("AUTOVALUE"), QStringLiteral("SPLASHIMAGES"),
            QStringLiteral("PARTNERS"),     QStringLiteral("CARDS"),     QStringLiteral("TMPUSEDIMG"),
            QStringLiteral("DEVICES"),      QStringLiteral("USERIMAGELINKS"), QStringLiteral("IQUEACT")};
}

// Expects the tables of CurrentTableDefinitions to exist; CreateCurrent calls it inside its
// transaction, after the version row.
void InsertDefaultRows(TSqliteConnection& db)
{
    // A single OPTIONS row with fixed starting values; the columns not listed, such as the
    // personal details, start as NULL.
    db.Exec(QStringLiteral("INSERT INTO OPTIONS (PANELCOUNT, SPLASHTIMER, DEF_PATH_LOADED, LAST_LOADED_PATH, PARTNER_CODE, "
                           "LAST_DATE_SPLASHIMAGES_DOWNLOAD, COUNT_SPLASHIMAGES, CURRENT_SPLASHIMAGE, PRIVACY_NOTICE, "
                           "SPLASH_OPTIONS, LAST_LOG_SEND_DATE, JAVARESETCOMMUNITY, JAVARESETPERSONAL, LASTPASSPATTERN, "
                           "LASTCHOOSENEMAIL, CODE_IMG1_INDEX, CODE_IMG2_INDEX, ANDROID_ENABLE_LOCKSCREEN, LASTEXPORT, "
                           "LASTUPDATED) VALUES (33, 3, 0, '', '', '', 0, 1, 0, '', '', 0, 0, '', '', 0, 0, 1, 0, 0)"));

    static const char* const kGroups[] = {"Popular Destinations", "Apps", "News/Sports", "Social", "Financial",
                                          "Medical", "Entertainment", "Shopping", "Education", "Travel"};
    // One prepared statement serves all ten groups, and Reset clears the previous row's bindings
    // before each one. IDs run from 0 to 9 and POS from 1 to 10, so "Apps" gets ID 1 and POS 2.
    auto group = db.Prepare(QStringLiteral("INSERT INTO GROUPS (ID, NAME, POS) VALUES (:ID, :NAME, :POS)"));
    for (int i = 0; i < 10; ++i) {
        group.Reset();
        group.BindInt(QStringLiteral("ID"), i).BindText(QStringLiteral("NAME"), QString::fromUtf8(kGroups[i]));
        group.BindInt(QStringLiteral("POS"), i + 1);
        group.Execute();
    }

    // Four IQUEACT rows, one for each listed mode, with CNT and SUM at zero and the other columns
    // NULL.
    for (int mode : {33, 44, 46, 335})
        db.Exec(QStringLiteral("INSERT INTO IQUEACT (MODE, CNT, SUM) VALUES (:MODE, 0, 0)"),
                {{QStringLiteral("MODE"), mode}});

    const struct {
        const char* code;
        int kind;
    } partners[] = {{"season", 1}, {"user", 2}, {"def", 3}};
    // Three PARTNERS rows, with codes "season", "user" and "def" and kinds 1 to 3, empty text,
    // zero indexes and no LAST_LOADED_PATH.
    for (const auto& p : partners)
        db.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                               "VALUES (:CODE, '', 0, 0, 0, :KIND)"),
                {{QStringLiteral("CODE"), QString::fromUtf8(p.code)}, {QStringLiteral("KIND"), p.kind}});

    // The default lock-screen picture that ships beside the program.
    QByteArray picture;
    QFile png(AppPaths::ProgramFile(QStringLiteral("images/defsplash/def1.png")));
    // A missing picture is logged but not fatal: the row is still inserted, and the null array
    // binds through BindBlob as a zero-length BLOB, not NULL.
    if (png.open(QIODevice::ReadOnly))
        picture = png.readAll();
    else
        LogFileAdd(QStringLiteral("UserSchema: default lock-screen picture not found: ") + png.fileName());
    // The default picture's row has TYPE_USER 3, CODE 'def', NAMEDATE 'def1' and an empty MESSAGE;
    // only the picture, UNICKID and LASTUPDATED are bound.
    auto splash = db.Prepare(QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, "
                                            "LASTUPDATED) VALUES (:IMG, 3, 'def', 'def1', '', :UNICKID, :LASTUPDATED)"));
    splash.BindBlob(QStringLiteral("IMG"), picture);
    // Each new file gets a UNICKID of its own from GenerateNewID, and LASTUPDATED is bound as the
    // double that NowAsStamp gives.
    splash.BindText(QStringLiteral("UNICKID"), GenerateNewID());
    splash.BindDouble(QStringLiteral("LASTUPDATED"), NowAsStamp());
    splash.Execute();
}

QStringList ChangeIndexDefinitions()
{
    // The writer compares the time columns as they are stored (NUMERIC: a
    // number, or text in some old files); an index orders values exactly as
    // that comparison does, so it selects the same rows. The pictures are
    // selected by kind as well, so the kind leads their indexes.
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_RECORDS_LASTUPDATED ON RECORDS (LASTUPDATED)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_USERIMAGE_DATECREATED ON USERIMAGE (IMGTYPE, DATECREATED)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_SPLASHIMAGES_LASTUPDATED ON SPLASHIMAGES (TYPE_USER, LASTUPDATED)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_CARDS_LASTUPDATED ON CARDS (LASTUPDATED)"),
    };
}

// IF NOT EXISTS lets this run again on a file that already has some or all of these indexes.
void CreateChangeIndexes(TSqliteConnection& db)
{
    for (const QString& ddl : ChangeIndexDefinitions())
        db.Exec(ddl);
}

// If any step throws, the destructor of tx rolls back, and SQLite undoes the CREATE TABLE
// statements as well, leaving the file without any of these tables.
void CreateCurrent(TSqliteConnection& db)
{
    TSqliteTransaction tx(db);
    for (const QString& ddl : CurrentTableDefinitions())
        db.Exec(ddl);
    // The version row is written before the defaults; a file created here starts at
    // CurrentVersion.
    db.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (:VER)"), {{QStringLiteral("VER"), CurrentVersion}});
    InsertDefaultRows(db);
    // The indexes are made last, after the default rows, still inside the same transaction.
    CreateChangeIndexes(db);
    tx.Commit();
}

} // namespace UserSchema

namespace LibrarySchema {
// Unlike the user schema, both tables are created only when missing, so on an existing library
// file its images stay as they are. Emptying VERSION before the insert leaves exactly one version
// row, set to CurrentVersion, however often this runs.
void CreateCurrent(TSqliteConnection& db)
{
    TSqliteTransaction tx(db);
    db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS IDENTIMAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                           "IMG BLOB, ImageTag TEXT, USED INTEGER)"));
    db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS VERSION (VER INTEGER)"));
    db.Exec(QStringLiteral("DELETE FROM VERSION"));
    db.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (:VER)"), {{QStringLiteral("VER"), CurrentVersion}});
    tx.Commit();
}
} // namespace LibrarySchema

} // namespace qm
