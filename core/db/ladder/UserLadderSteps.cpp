/*
 * Lists the numbered steps of the user database ladder. Each step is a lambda that gets the
 * context (the connection, whether the file is being built new, and the run's time) and issues its
 * statements through the helpers above BuildSteps. The list is built once and kept. TUserLadder
 * runs a new file through every step, but an older file only through steps numbered above its
 * VERSION.VER, recording each number after its step. So a step's number decides which files run
 * it. Later steps depend on the tables, columns and rows of earlier ones.
 */
#include "core/db/ladder/UserLadderSteps.h"

#include "core/db/SqliteConnection.h"
#include "core/db/ladder/DefaultContent.h"
#include "core/db/ladder/LadderDataSteps.h"

#include <QStringList>
#include <QVariant>
#include <initializer_list>

namespace qm {
namespace {

using TCtx = TLadderStepContext;

// Every statement, table and column name passed here is a plain ASCII literal, read as Latin-1.
QString L(const char* text) { return QString::fromLatin1(text); }

void Sql(TCtx& c, const char* statement) { c.Db.Exec(L(statement)); }

// Adds the columns ("NAME TYPE") to the table, in the order given. Table and
// column names are the program's own.
void Add(TCtx& c, const char* table, std::initializer_list<const char*> columns)
{
    // One ALTER TABLE per column, since SQLite adds a single column per statement. Names are
    // placed into the text with arg because SQLite binds values, not names.
    for (const char* column : columns)
        c.Db.Exec(QStringLiteral("ALTER TABLE %1 ADD %2").arg(L(table), L(column)));
}

// Gives every existing row of the table the value in the column.
void Init(TCtx& c, const char* table, const char* column, const QVariant& value)
{
    // There is no WHERE clause, so every row gets the value, and a table with no rows is
    // unchanged. Only the value is bound.
    c.Db.Exec(QStringLiteral("UPDATE %1 SET %2 = :VALUE").arg(L(table), L(column)), {{QStringLiteral("VALUE"), value}});
}

bool HasColumn(TCtx& c, const char* table, const char* column)
{
    // Used where a column may already exist, so that adding it again does not fail the step.
    return c.Db.ColumnNames(L(table)).contains(L(column), Qt::CaseInsensitive);
}

void RenameGroup(TCtx& c, int id, const QString& name)
{
    c.Db.Exec(QStringLiteral("UPDATE GROUPS SET NAME = :NAME WHERE ID = :ID"),
              {{QStringLiteral("NAME"), name}, {QStringLiteral("ID"), id}});
}

void InsertGroup(TCtx& c, int id, const QString& name)
{
    // The ID is given explicitly, so group 0 can exist even though AUTOINCREMENT would start at 1.
    c.Db.Exec(QStringLiteral("INSERT INTO GROUPS (ID, NAME) VALUES (:ID, :NAME)"),
              {{QStringLiteral("ID"), id}, {QStringLiteral("NAME"), name}});
}

void InsertPartner(TCtx& c, const char* code, int kind)
{
    // TXT and the three index columns get fixed blanks and zeros. The statement needs columns from
    // steps 38, 63 and 64, so it can only run from step 64 on.
    c.Db.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                             "VALUES (:CODE, '', 0, 0, 0, :KIND)"),
              {{QStringLiteral("CODE"), L(code)}, {QStringLiteral("KIND"), kind}});
}

const QString Empty = QStringLiteral("");

QList<TLadderStep> BuildSteps()
{
    QList<TLadderStep> s;
    s << TLadderStep{2, [](TCtx& c) { Sql(c, "CREATE TABLE USERIMAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, IMGTYPE INTEGER)"); }};
    s << TLadderStep{3, [](TCtx& c) { Sql(c, "CREATE TABLE OPTIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, PANELCOUNT INTEGER, SPLASHTIMER SMALLINT)"); }};
    s << TLadderStep{4, [](TCtx& c) { Sql(c, "INSERT INTO OPTIONS (PANELCOUNT, SPLASHTIMER) VALUES (33, 3)"); }};
    s << TLadderStep{5, [](TCtx& c) { Add(c, "USERIMAGE", {"IMAGETAG TEXT", "DATECREATED NUMERIC"}); }};
    s << TLadderStep{6, [](TCtx& c) {
        Sql(c, "CREATE TABLE RECORDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT NOT NULL, PARENTID INTEGER, "
               "COMMENT TEXT, COMMANDTEXT TEXT, DATECREATED NUMERIC, EXPIREDATA NUMERIC, ISDELETED INTEGER)");
    }};
    s << TLadderStep{7, [](TCtx& c) { Sql(c, "CREATE TABLE CUSTOMSPLASH (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, BGCOLOR INTEGER)"); }};
    s << TLadderStep{8, [](TCtx& c) {
        Add(c, "CUSTOMSPLASH", {"COLOR1 INTEGER", "COLOR2 INTEGER", "COLOR3 INTEGER", "SIZE1 NUMERIC", "SIZE2 NUMERIC", "SIZE3 NUMERIC"});
    }};
    s << TLadderStep{9, [](TCtx& c) { Add(c, "RECORDS", {"ISDEFAULT INTEGER", "POS INTEGER"}); }};
    s << TLadderStep{10, [](TCtx& c) { Sql(c, "DELETE FROM RECORDS WHERE ISDEFAULT = 1"); }};
    s << TLadderStep{11, [](TCtx& c) { Add(c, "RECORDS", {"GROUPID INTEGER"}); }};
    s << TLadderStep{12, [](TCtx& c) {
        Sql(c, "CREATE TABLE GROUPS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT)");
        // Creates group 0 and groups 1 to 10. Groups 1 to 10 are named by their numbers until step
        // 24 renames all eleven.
        InsertGroup(c, 0, QStringLiteral("Popular"));
        for (int id = 1; id <= 10; ++id)
            InsertGroup(c, id, QString::number(id));
    }};
    s << TLadderStep{13, [](TCtx& c) { Sql(c, "CREATE TABLE CUSTOMSMS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT)"); }};
    s << TLadderStep{14, [](TCtx& c) {
        InsertGroup(c, 11, QStringLiteral("Legal"));
        InsertGroup(c, 12, QStringLiteral("Professional Service"));
    }};
    s << TLadderStep{15, [](TCtx& c) { Add(c, "RECORDS", {"UNICKID TEXT"}); }};
    s << TLadderStep{16, [](TCtx& c) { Add(c, "RECORDS", {"LASTUPDATED NUMERIC"}); }};
    s << TLadderStep{17, [](TCtx& c) { Add(c, "GROUPS", {"LASTUPDATED NUMERIC"}); }};
    s << TLadderStep{18, [](TCtx& c) { Add(c, "CUSTOMSPLASH", {"IMG2 BLOB"}); }};
    s << TLadderStep{19, [](TCtx& c) { Add(c, "OPTIONS", {"LASTEXPORTEMAIL TEXT"}); }};
    s << TLadderStep{20, [](TCtx& c) { Sql(c, "CREATE TABLE AUTOVALUE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, TXT TEXT, TP TEXT)"); }};
    s << TLadderStep{21, [](TCtx& c) { Add(c, "RECORDS", {"DATEOPENED NUMERIC"}); }};
    s << TLadderStep{22, [](TCtx& c) { Add(c, "OPTIONS", {"REC_ENCRYPT INTEGER", "IMG_ENCRYPT INTEGER"}); }};
    s << TLadderStep{23, [](TCtx& c) { LadderDataSteps::EncryptScripts(c.Db); }};
    s << TLadderStep{24, [](TCtx& c) {
        static const char* const kNames[] = {"Popular", "Apps", "News/Sports", "Social", "Financial", "Medical",
                                             "Entertainment", "Apparel", "Education", "Travel", "Food"};
        // kNames has eleven entries, one for each ID from 0 to 10.
        for (int id = 0; id <= 10; ++id)
            RenameGroup(c, id, L(kNames[id]));
    }};
    s << TLadderStep{25, [](TCtx& c) {
        Add(c, "OPTIONS", {"DEF_PATH_LOADED INTEGER"});
        // Rows still marked as default become ordinary rows at POS 15.
        Sql(c, "UPDATE RECORDS SET ISDEFAULT = 0, POS = 15 WHERE ISDEFAULT = 1");
    }};
    s << TLadderStep{26, [](TCtx& c) { Init(c, "RECORDS", "UNICKID", Empty); }};
    s << TLadderStep{28, [](TCtx& c) { Init(c, "OPTIONS", "DEF_PATH_LOADED", 0); }};
    s << TLadderStep{29, [](TCtx& c) { Sql(c, "UPDATE RECORDS SET POS = 13 WHERE ISDEFAULT = 1"); }};
    s << TLadderStep{31, [](TCtx& c) {
        Add(c, "OPTIONS", {"LAST_LOADED_PATH TEXT"});
        Init(c, "OPTIONS", "LAST_LOADED_PATH", Empty);
    }};
    s << TLadderStep{32, [](TCtx& c) {
        Add(c, "OPTIONS", {"PARTNER_CODE TEXT"});
        // A new file gets an empty code and an older file a fixed code.
        Init(c, "OPTIONS", "PARTNER_CODE", c.IsNewDatabase ? Empty : QStringLiteral("aaa001"));
    }};
    // This empty step only moves VERSION.VER on to 33; step 55 does the same.
    s << TLadderStep{33, [](TCtx&) {}};
    s << TLadderStep{34, [](TCtx& c) { Add(c, "RECORDS", {"ISMANUAL INTEGER"}); }};
    s << TLadderStep{35, [](TCtx& c) {
        Sql(c, "CREATE TABLE SPLASHIMAGES (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB)");
        Add(c, "OPTIONS", {"LAST_DATE_SPLASHIMAGES_DOWNLOAD TEXT", "COUNT_SPLASHIMAGES INTEGER", "CURRENT_SPLASHIMAGE INTEGER"});
        Init(c, "OPTIONS", "LAST_DATE_SPLASHIMAGES_DOWNLOAD", Empty);
        Init(c, "OPTIONS", "COUNT_SPLASHIMAGES", 0);
        Init(c, "OPTIONS", "CURRENT_SPLASHIMAGE", 1);
    }};
    s << TLadderStep{36, [](TCtx& c) {
        Add(c, "SPLASHIMAGES", {"TYPE_USER INTEGER"});
        Init(c, "SPLASHIMAGES", "TYPE_USER", 0);
    }};
    s << TLadderStep{37, [](TCtx& c) { Sql(c, "CREATE TABLE PARTNERS (CODE TEXT)"); }};
    s << TLadderStep{38, [](TCtx& c) {
        Add(c, "SPLASHIMAGES", {"CODE TEXT"});
        Init(c, "SPLASHIMAGES", "CODE", Empty);
        Add(c, "PARTNERS", {"TXT TEXT"});
        Init(c, "PARTNERS", "TXT", Empty);
    }};
    s << TLadderStep{39, [](TCtx& c) {
        Add(c, "OPTIONS", {"PRIVACY_NOTICE INTEGER"});
        Init(c, "OPTIONS", "PRIVACY_NOTICE", 0);
    }};
    s << TLadderStep{40, [](TCtx& c) {
        Add(c, "OPTIONS", {"SPLASH_OPTIONS TEXT"});
        Init(c, "OPTIONS", "SPLASH_OPTIONS", Empty);
    }};
    s << TLadderStep{41, [](TCtx& c) {
        Add(c, "OPTIONS", {"LAST_LOG_SEND_DATE TEXT"});
        Init(c, "OPTIONS", "LAST_LOG_SEND_DATE", Empty);
    }};
    s << TLadderStep{42, [](TCtx& c) { RenameGroup(c, 7, QStringLiteral("Shopping")); }};
    s << TLadderStep{43, [](TCtx& c) {
        Add(c, "OPTIONS", {"FIRSTNAME TEXT", "MINAME TEXT", "LASTNAME TEXT", "STREET TEXT", "CITY TEXT", "STATE TEXT",
                           "ZIP TEXT", "MOBILE TEXT", "WORK TEXT", "HOME TEXT", "SSN TEXT", "DRIVERS TEXT",
                           "GENDER TEXT", "EMAIL1 TEXT", "EMAIL2 TEXT", "EMAIL3 TEXT", "EMAIL4 TEXT"});
    }};
    s << TLadderStep{44, [](TCtx& c) {
        Sql(c, "CREATE TABLE CARDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, POS INTEGER, Issued TEXT, Brand TEXT, "
               "Name TEXT, No TEXT, CVV TEXT, ExpDate TEXT, Note TEXT)");
    }};
    // Removes cards whose Issued is an empty string. A file being built new has no cards yet.
    s << TLadderStep{45, [](TCtx& c) { Sql(c, "DELETE FROM CARDS WHERE Issued = ''"); }};
    s << TLadderStep{46, [](TCtx& c) { Add(c, "CARDS", {"PROCBY TEXT"}); }};
    s << TLadderStep{47, [](TCtx& c) { Add(c, "CARDS", {"CARDNAME TEXT"}); }};
    s << TLadderStep{48, [](TCtx& c) { Add(c, "RECORDS", {"COMMANDTEXT2 TEXT"}); }};
    // Depends on COMMANDTEXT2 from step 48.
    s << TLadderStep{50, [](TCtx& c) { LadderDataSteps::CopyScripts(c.Db); }};
    s << TLadderStep{51, [](TCtx& c) {
        Add(c, "USERIMAGE", {"USED INTEGER"});
        Init(c, "USERIMAGE", "USED", 0);
    }};
    s << TLadderStep{52, [](TCtx& c) {
        // The column is added before the marking data step runs in the same step.
        Add(c, "RECORDS", {"CT2ENCRYPTED INTEGER"});
        LadderDataSteps::MarkScriptCopiesEncrypted(c.Db);
    }};
    s << TLadderStep{53, [](TCtx& c) { Add(c, "USERIMAGE", {"ANAME TEXT"}); }};
    s << TLadderStep{54, [](TCtx& c) { Sql(c, "CREATE TABLE TMPUSEDIMG (ID INTEGER, IMGTYPE INTEGER)"); }};
    s << TLadderStep{55, [](TCtx&) {}};
    s << TLadderStep{56, [](TCtx& c) {
        Add(c, "OPTIONS", {"JAVARESETCOMMUNITY INTEGER", "JAVARESETPERSONAL INTEGER"});
        Init(c, "OPTIONS", "JAVARESETCOMMUNITY", 0);
        Init(c, "OPTIONS", "JAVARESETPERSONAL", 0);
    }};
    // By this step CARDS has nine text columns: Issued, Brand, Name, No, CVV, ExpDate, Note,
    // PROCBY and CARDNAME. So steps 46 and 47 must come before it.
    s << TLadderStep{57, [](TCtx& c) { LadderDataSteps::EncryptCards(c.Db); }};
    s << TLadderStep{58, [](TCtx& c) {
        Add(c, "OPTIONS", {"LASTPASSPATTERN TEXT", "LASTCHOOSENEMAIL TEXT"});
        Init(c, "OPTIONS", "LASTPASSPATTERN", Empty);
        Init(c, "OPTIONS", "LASTCHOOSENEMAIL", Empty);
    }};
    s << TLadderStep{60, [](TCtx& c) { Add(c, "OPTIONS", {"LASTCHOOSENTEL TEXT"}); }};
    s << TLadderStep{61, [](TCtx& c) {
        Add(c, "SPLASHIMAGES", {"NAMEDATE TEXT"});
        Init(c, "SPLASHIMAGES", "NAMEDATE", Empty);
    }};
    s << TLadderStep{62, [](TCtx& c) {
        Add(c, "SPLASHIMAGES", {"MESSAGE TEXT"});
        Init(c, "SPLASHIMAGES", "MESSAGE", Empty);
    }};
    s << TLadderStep{63, [](TCtx& c) {
        Add(c, "OPTIONS", {"CODE_IMG1_INDEX INTEGER", "CODE_IMG2_INDEX INTEGER"});
        Add(c, "PARTNERS", {"IMG1_INDEX INTEGER", "IMG2_INDEX INTEGER", "MSG_INDEX INTEGER"});
        for (const char* column : {"CODE_IMG1_INDEX", "CODE_IMG2_INDEX"})
            Init(c, "OPTIONS", column, 0);
        for (const char* column : {"IMG1_INDEX", "IMG2_INDEX", "MSG_INDEX"})
            Init(c, "PARTNERS", column, 0);
    }};
    s << TLadderStep{64, [](TCtx& c) {
        // KIND may already exist, so it is added only when missing. Every existing partner is then
        // set to kind 0 before two new rows with kinds 1 and 2 are inserted.
        if (!HasColumn(c, "PARTNERS", "KIND"))
            Add(c, "PARTNERS", {"KIND INTEGER"});
        Init(c, "PARTNERS", "KIND", 0);
        InsertPartner(c, "season", 1);
        InsertPartner(c, "user", 2);
    }};
    s << TLadderStep{65, [](TCtx& c) {
        // Adds each index column only where missing, and leaves the new columns' values NULL. A
        // file that passed step 63 is left unchanged.
        for (const char* column : {"CODE_IMG1_INDEX", "CODE_IMG2_INDEX"})
            if (!HasColumn(c, "OPTIONS", column))
                c.Db.Exec(QStringLiteral("ALTER TABLE OPTIONS ADD %1 INTEGER").arg(L(column)));
    }};
    s << TLadderStep{66, [](TCtx& c) { Add(c, "PARTNERS", {"LAST_LOADED_PATH TEXT"}); }};
    s << TLadderStep{67, [](TCtx& c) { Sql(c, "UPDATE RECORDS SET ISDEFAULT = 0"); }};
    s << TLadderStep{68, [](TCtx& c) { Add(c, "OPTIONS", {"EMAIL5 TEXT", "EMAIL6 TEXT"}); }};
    s << TLadderStep{69, [](TCtx& c) { Sql(c, "CREATE TABLE DEVICES (ID INTEGER, MAC TEXT, NAME TEXT)"); }};
    // The column has a DEFAULT, which SQLite also applies to the rows that already exist when it
    // is added.
    s << TLadderStep{70, [](TCtx& c) { Add(c, "USERIMAGE", {"REJECTED_COMPARE_ID_LIST TEXT DEFAULT ''"}); }};
    s << TLadderStep{71, [](TCtx& c) { Sql(c, "CREATE TABLE USERIMAGELINKS (IMAGE_ID INTEGER, REJECTED_IMAGE_ID INTEGER)"); }};
    s << TLadderStep{72, [](TCtx& c) {
        // A file being built new has no RECORDS rows at this point, so it skips this data step.
        if (!c.IsNewDatabase)
            LadderDataSteps::CorrectDefaultScripts(c.Db);
    }};
    s << TLadderStep{73, [](TCtx& c) {
        Sql(c, "CREATE TABLE IQUEACT (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, MODE INTEGER, CNT INTEGER, SUM INTEGER)");
    }};
    s << TLadderStep{74, [](TCtx& c) {
        // One row per mode, with both counters at zero.
        for (int mode : {33, 44, 46, 335})
            c.Db.Exec(QStringLiteral("INSERT INTO IQUEACT (MODE, CNT, SUM) VALUES (:MODE, 0, 0)"), {{QStringLiteral("MODE"), mode}});
    }};
    s << TLadderStep{75, [](TCtx& c) { Add(c, "IQUEACT", {"APF TEXT"}); }};
    s << TLadderStep{76, [](TCtx& c) { Add(c, "IQUEACT", {"SESSCNT INTEGER"}); }};
    s << TLadderStep{77, [](TCtx& c) { Add(c, "IQUEACT", {"APFSUMM INTEGER"}); }};
    s << TLadderStep{78, [](TCtx& c) { Add(c, "IQUEACT", {"FPC INTEGER"}); }};
    s << TLadderStep{79, [](TCtx& c) {
        Add(c, "OPTIONS", {"ANDROID_ENABLE_LOCKSCREEN INTEGER"});
        Init(c, "OPTIONS", "ANDROID_ENABLE_LOCKSCREEN", 1);
    }};
    s << TLadderStep{86, [](TCtx& c) { InsertPartner(c, "def", 3); }};
    s << TLadderStep{88, [](TCtx& c) {
        Add(c, "SPLASHIMAGES", {"UNICKID TEXT", "LASTUPDATED NUMERIC"});
        // Rows with CODE 'def' are removed first; then DefaultContent inserts its picture.
        Sql(c, "DELETE FROM SPLASHIMAGES WHERE CODE = 'def'");
        DefaultContent::InsertDefaultPicture(c.Db);
    }};
    s << TLadderStep{90, [](TCtx& c) { Add(c, "OPTIONS", {"DOB FLOAT"}); }};
    s << TLadderStep{91, [](TCtx& c) {
        Add(c, "GROUPS", {"POS INTEGER"});
        // Group positions follow their IDs. Step 92 moves each one up, so group 0 ends at POS 1.
        Sql(c, "UPDATE GROUPS SET POS = ID");
    }};
    s << TLadderStep{92, [](TCtx& c) { Sql(c, "UPDATE GROUPS SET POS = ID + 1"); }};
    // Steps 93 and 94 leave groups 0 to 9. Step 95 then moves every RECORDS row with a GROUPID
    // above 9 to group 0.
    s << TLadderStep{93, [](TCtx& c) { Sql(c, "DELETE FROM GROUPS WHERE ID > 10"); }};
    s << TLadderStep{94, [](TCtx& c) { Sql(c, "DELETE FROM GROUPS WHERE ID > 9"); }};
    s << TLadderStep{95, [](TCtx& c) { Sql(c, "UPDATE RECORDS SET GROUPID = 0 WHERE GROUPID > 9"); }};
    s << TLadderStep{96, [](TCtx& c) {
        // The default destination goes only into a new file, stamped with the run's time.
        if (c.IsNewDatabase)
            DefaultContent::InsertDefaultDestination(c.Db, c.Now);
    }};
    s << TLadderStep{97, [](TCtx& c) { Add(c, "OPTIONS", {"FULLNAME TEXT"}); }};
    s << TLadderStep{98, [](TCtx& c) { RenameGroup(c, 0, QStringLiteral("Popular Destinations")); }};
    s << TLadderStep{99, [](TCtx& c) { Add(c, "CARDS", {"LASTUPDATED NUMERIC"}); }};
    s << TLadderStep{100, [](TCtx& c) { Add(c, "CUSTOMSPLASH", {"LASTUPDATED NUMERIC"}); }};
    s << TLadderStep{101, [](TCtx& c) { Add(c, "OPTIONS", {"LASTEXPORT NUMERIC"}); }};
    // 0 means no export yet; step 111 leaves it as 0.
    s << TLadderStep{102, [](TCtx& c) { Init(c, "OPTIONS", "LASTEXPORT", 0); }};
    s << TLadderStep{103, [](TCtx& c) { Add(c, "USERIMAGE", {"UNICKID TEXT"}); }};
    // Each identity step needs its table's UNICKID column: USERIMAGE from 103, SPLASHIMAGES from
    // 88 and CARDS from 107.
    s << TLadderStep{104, [](TCtx& c) { LadderDataSteps::GiveIdentities(c.Db, "USERIMAGE"); }};
    s << TLadderStep{106, [](TCtx& c) { LadderDataSteps::GiveIdentities(c.Db, "SPLASHIMAGES"); }};
    s << TLadderStep{107, [](TCtx& c) { Add(c, "CARDS", {"UNICKID TEXT"}); }};
    s << TLadderStep{108, [](TCtx& c) { LadderDataSteps::GiveIdentities(c.Db, "CARDS"); }};
    // Every row of SPLASHIMAGES gets the run's time as LASTUPDATED.
    s << TLadderStep{109, [](TCtx& c) { Init(c, "SPLASHIMAGES", "LASTUPDATED", c.Now); }};
    s << TLadderStep{110, [](TCtx& c) {
        Add(c, "OPTIONS", {"LASTUPDATED NUMERIC"});
        // OPTIONS starts with no change stamp (0), which step 111 keeps as it is.
        Init(c, "OPTIONS", "LASTUPDATED", 0);
    }};
    // The steps before write local times (c.Now among them); this one
    // turns every change stamp into UTC.
    s << TLadderStep{111, [](TCtx& c) { LadderDataSteps::StampsToUtc(c.Db); }};
    return s;
}

} // namespace

const QList<TLadderStep>& UserLadderSteps()
{
    // Built on the first call and kept from then on. C++ runs this static initialisation only
    // once, even when callers arrive at the same time.
    static const QList<TLadderStep> steps = BuildSteps();
    return steps;
}

} // namespace qm
