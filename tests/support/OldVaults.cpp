/*
 * Builds user database files as older versions of the program left them, using plain SQL rather
 * than the current schema code. BuildLayout creates the VERSION table and then runs, in array
 * order, each layout change whose version is at or below the target. Build wraps that in one
 * transaction, records the version, and fills options, pictures, records, groups, partners, cards
 * and IQUEACT rows, each from the version whose layout first holds its table. Sample rows go
 * through InsertRow, which drops values for columns the built layout lacks, so one set of values
 * serves every version.
 */
#include "OldVaults.h"

#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"

#include <QVariantMap>

namespace qm::test::OldVaults {
namespace {

// How the layout grew: the statements each version added.
struct TLayoutChange {
    // The first file version whose layout has this change; BuildLayout applies the entry when this
    // is at or below the target version.
    int Version;
    // May hold several statements separated by semicolons, which is why BuildLayout hands it to
    // ExecScript.
    const char* Sql;
};

// The array order matters: a table must exist before an ALTER adds to it, and entries are replayed
// top to bottom. Versions absent here, such as 1, 4 or 10, changed no layout, so a file at 4 has
// the layout of 3.
const TLayoutChange kLayout[] = {
    {2, "CREATE TABLE USERIMAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, IMGTYPE INTEGER)"},
    {3, "CREATE TABLE OPTIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, PANELCOUNT INTEGER, SPLASHTIMER SMALLINT)"},
    {5, "ALTER TABLE USERIMAGE ADD IMAGETAG TEXT; ALTER TABLE USERIMAGE ADD DATECREATED NUMERIC"},
    {6, "CREATE TABLE RECORDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT NOT NULL, PARENTID INTEGER, "
        "COMMENT TEXT, COMMANDTEXT TEXT, DATECREATED NUMERIC, EXPIREDATA NUMERIC, ISDELETED INTEGER)"},
    {7, "CREATE TABLE CUSTOMSPLASH (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB, BGCOLOR INTEGER)"},
    {8, "ALTER TABLE CUSTOMSPLASH ADD COLOR1 INTEGER; ALTER TABLE CUSTOMSPLASH ADD COLOR2 INTEGER; "
        "ALTER TABLE CUSTOMSPLASH ADD COLOR3 INTEGER; ALTER TABLE CUSTOMSPLASH ADD SIZE1 NUMERIC; "
        "ALTER TABLE CUSTOMSPLASH ADD SIZE2 NUMERIC; ALTER TABLE CUSTOMSPLASH ADD SIZE3 NUMERIC"},
    {9, "ALTER TABLE RECORDS ADD ISDEFAULT INTEGER; ALTER TABLE RECORDS ADD POS INTEGER"},
    {11, "ALTER TABLE RECORDS ADD GROUPID INTEGER"},
    {12, "CREATE TABLE GROUPS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT)"},
    {13, "CREATE TABLE CUSTOMSMS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT)"},
    {15, "ALTER TABLE RECORDS ADD UNICKID TEXT"},
    {16, "ALTER TABLE RECORDS ADD LASTUPDATED NUMERIC"},
    {17, "ALTER TABLE GROUPS ADD LASTUPDATED NUMERIC"},
    {18, "ALTER TABLE CUSTOMSPLASH ADD IMG2 BLOB"},
    {19, "ALTER TABLE OPTIONS ADD LASTEXPORTEMAIL TEXT"},
    {20, "CREATE TABLE AUTOVALUE (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, TXT TEXT, TP TEXT)"},
    {21, "ALTER TABLE RECORDS ADD DATEOPENED NUMERIC"},
    {22, "ALTER TABLE OPTIONS ADD REC_ENCRYPT INTEGER; ALTER TABLE OPTIONS ADD IMG_ENCRYPT INTEGER"},
    {25, "ALTER TABLE OPTIONS ADD DEF_PATH_LOADED INTEGER"},
    {31, "ALTER TABLE OPTIONS ADD LAST_LOADED_PATH TEXT"},
    {32, "ALTER TABLE OPTIONS ADD PARTNER_CODE TEXT"},
    {34, "ALTER TABLE RECORDS ADD ISMANUAL INTEGER"},
    {35, "CREATE TABLE SPLASHIMAGES (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, IMG BLOB); "
         "ALTER TABLE OPTIONS ADD LAST_DATE_SPLASHIMAGES_DOWNLOAD TEXT; ALTER TABLE OPTIONS ADD COUNT_SPLASHIMAGES INTEGER; "
         "ALTER TABLE OPTIONS ADD CURRENT_SPLASHIMAGE INTEGER"},
    {36, "ALTER TABLE SPLASHIMAGES ADD TYPE_USER INTEGER"},
    {37, "CREATE TABLE PARTNERS (CODE TEXT)"},
    {38, "ALTER TABLE SPLASHIMAGES ADD CODE TEXT; ALTER TABLE PARTNERS ADD TXT TEXT"},
    {39, "ALTER TABLE OPTIONS ADD PRIVACY_NOTICE INTEGER"},
    {40, "ALTER TABLE OPTIONS ADD SPLASH_OPTIONS TEXT"},
    {41, "ALTER TABLE OPTIONS ADD LAST_LOG_SEND_DATE TEXT"},
    {43, "ALTER TABLE OPTIONS ADD FIRSTNAME TEXT; ALTER TABLE OPTIONS ADD MINAME TEXT; ALTER TABLE OPTIONS ADD LASTNAME TEXT; "
         "ALTER TABLE OPTIONS ADD STREET TEXT; ALTER TABLE OPTIONS ADD CITY TEXT; ALTER TABLE OPTIONS ADD STATE TEXT; "
         "ALTER TABLE OPTIONS ADD ZIP TEXT; ALTER TABLE OPTIONS ADD MOBILE TEXT; ALTER TABLE OPTIONS ADD WORK TEXT; "
         "ALTER TABLE OPTIONS ADD HOME TEXT; ALTER TABLE OPTIONS ADD SSN TEXT; ALTER TABLE OPTIONS ADD DRIVERS TEXT; "
         "ALTER TABLE OPTIONS ADD GENDER TEXT; ALTER TABLE OPTIONS ADD EMAIL1 TEXT; ALTER TABLE OPTIONS ADD EMAIL2 TEXT; "
         "ALTER TABLE OPTIONS ADD EMAIL3 TEXT; ALTER TABLE OPTIONS ADD EMAIL4 TEXT"},
    {44, "CREATE TABLE CARDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, POS INTEGER, Issued TEXT, Brand TEXT, "
         "Name TEXT, No TEXT, CVV TEXT, ExpDate TEXT, Note TEXT)"},
    {46, "ALTER TABLE CARDS ADD PROCBY TEXT"},
    {47, "ALTER TABLE CARDS ADD CARDNAME TEXT"},
    {48, "ALTER TABLE RECORDS ADD COMMANDTEXT2 TEXT"},
    {51, "ALTER TABLE USERIMAGE ADD USED INTEGER"},
    {52, "ALTER TABLE RECORDS ADD CT2ENCRYPTED INTEGER"},
    {53, "ALTER TABLE USERIMAGE ADD ANAME TEXT"},
    {54, "CREATE TABLE TMPUSEDIMG (ID INTEGER, IMGTYPE INTEGER)"},
    {56, "ALTER TABLE OPTIONS ADD JAVARESETCOMMUNITY INTEGER; ALTER TABLE OPTIONS ADD JAVARESETPERSONAL INTEGER"},
    {58, "ALTER TABLE OPTIONS ADD LASTPASSPATTERN TEXT; ALTER TABLE OPTIONS ADD LASTCHOOSENEMAIL TEXT"},
    {60, "ALTER TABLE OPTIONS ADD LASTCHOOSENTEL TEXT"},
    {61, "ALTER TABLE SPLASHIMAGES ADD NAMEDATE TEXT"},
    {62, "ALTER TABLE SPLASHIMAGES ADD MESSAGE TEXT"},
    {63, "ALTER TABLE OPTIONS ADD CODE_IMG1_INDEX INTEGER; ALTER TABLE OPTIONS ADD CODE_IMG2_INDEX INTEGER; "
         "ALTER TABLE PARTNERS ADD IMG1_INDEX INTEGER; ALTER TABLE PARTNERS ADD IMG2_INDEX INTEGER; "
         "ALTER TABLE PARTNERS ADD MSG_INDEX INTEGER"},
    {64, "ALTER TABLE PARTNERS ADD KIND INTEGER"},
    {66, "ALTER TABLE PARTNERS ADD LAST_LOADED_PATH TEXT"},
    {68, "ALTER TABLE OPTIONS ADD EMAIL5 TEXT; ALTER TABLE OPTIONS ADD EMAIL6 TEXT"},
    {69, "CREATE TABLE DEVICES (ID INTEGER, MAC TEXT, NAME TEXT)"},
    {70, "ALTER TABLE USERIMAGE ADD REJECTED_COMPARE_ID_LIST TEXT DEFAULT ''"},
    {71, "CREATE TABLE USERIMAGELINKS (IMAGE_ID INTEGER, REJECTED_IMAGE_ID INTEGER)"},
    {73, "CREATE TABLE IQUEACT (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, MODE INTEGER, CNT INTEGER, SUM INTEGER)"},
    {75, "ALTER TABLE IQUEACT ADD APF TEXT"},
    {76, "ALTER TABLE IQUEACT ADD SESSCNT INTEGER"},
    {77, "ALTER TABLE IQUEACT ADD APFSUMM INTEGER"},
    {78, "ALTER TABLE IQUEACT ADD FPC INTEGER"},
    {79, "ALTER TABLE OPTIONS ADD ANDROID_ENABLE_LOCKSCREEN INTEGER"},
    {88, "ALTER TABLE SPLASHIMAGES ADD UNICKID TEXT; ALTER TABLE SPLASHIMAGES ADD LASTUPDATED NUMERIC"},
    {90, "ALTER TABLE OPTIONS ADD DOB FLOAT"},
    {91, "ALTER TABLE GROUPS ADD POS INTEGER"},
    {97, "ALTER TABLE OPTIONS ADD FULLNAME TEXT"},
    {99, "ALTER TABLE CARDS ADD LASTUPDATED NUMERIC"},
    {100, "ALTER TABLE CUSTOMSPLASH ADD LASTUPDATED NUMERIC"},
    {101, "ALTER TABLE OPTIONS ADD LASTEXPORT NUMERIC"},
    {103, "ALTER TABLE USERIMAGE ADD UNICKID TEXT"},
    {107, "ALTER TABLE CARDS ADD UNICKID TEXT"},
    {110, "ALTER TABLE OPTIONS ADD LASTUPDATED NUMERIC"},
};

// Inserts a row with those of the values whose columns the table has.
void InsertRow(TSqliteConnection& db, const QString& table, const QVariantMap& values)
{
    // Column names of the table as built at this version. They are compared without case because
    // the layout mixes cases (CARDS has Issued beside PROCBY).
    const QStringList present = db.ColumnNames(table);
    QStringList columns, params;
    QVariantMap bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A value for a column this version has not yet added is skipped without error, so callers
        // can pass the newest row and get the right subset. At version 8, for example, RECORDS
        // lacks ISDEFAULT and POS (added at 9) and GROUPID (added at 11), so those keys are
        // dropped.
        if (!present.contains(it.key(), Qt::CaseInsensitive))
            continue;
        columns << it.key();
        // Each placeholder takes the key as its name, pairing :NAME with the NAME entry of bound.
        params << QLatin1Char(':') + it.key();
        bound.insert(it.key(), it.value());
    }
    // Table and column names come from this file's literals and are spliced into the text; only
    // the values go in as bound parameters.
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(QLatin1Char(',')), params.join(QLatin1Char(','))),
            bound);
}

// Pads the prefix with X to 32 characters, so "CARD" becomes CARD followed by 28 X. Each sample
// row gets a fixed-width UNICKID of its own. A prefix of 32 or more characters is left whole.
QString Id32(const char* prefix) { return QString::fromLatin1(prefix).leftJustified(32, QLatin1Char('X')); }

// Script of the Bank record. Its SERVICEINFO line says ISDEFAULT=1, where MailScript says 0.
QString DefaultFlagScript()
{
    return QStringLiteral("COMMAND=SERVICEINFO\r\nISVISIBLE=0,ENABLED=0,ISDEFAULT=1\r\n"
                          "COMMAND=WEBURL\r\nISVISIBLE=1,ENABLED=1,VALUE=https://bank.example\r\n");
}

// The groups as a file of the version holds them.
void FillGroups(TSqliteConnection& db, int v)
{
    // Early files have Popular and then the numbers 1 to 10: eleven names, IDs 0 to 10.
    QStringList names = {QStringLiteral("Popular")};
    for (int i = 1; i <= 10; ++i)
        names << QString::number(i);
    // From 14 on, two more groups follow, giving thirteen names with IDs 0 to 12.
    if (v >= 14)
        names << QStringLiteral("Legal") << QStringLiteral("Professional Service");
    // From 24 on, the first eleven names are replaced, and Legal and Professional Service keep IDs
    // 11 and 12.
    if (v >= 24) {
        const QStringList renamed = {"Popular", "Apps", "News/Sports", "Social", "Financial", "Medical",
                                     "Entertainment", "Apparel", "Education", "Travel", "Food"};
        for (int i = 0; i < renamed.size(); ++i)
            names[i] = renamed[i];
    }
    // Index 7, Apparel since 24, becomes Shopping from 42 on.
    if (v >= 42)
        names[7] = QStringLiteral("Shopping");
    if (v >= 98)
        names[0] = QStringLiteral("Popular Destinations");
    // Sets the highest ID written: 9 from 94 on, 10 at 93, and otherwise every name (10 below 14,
    // 12 from 14). For example, v = 93 writes eleven groups and v = 50 writes thirteen.
    const int last = v >= 94 ? 9 : v >= 93 ? 10 : int(names.size()) - 1;
    // POS counts from 0 before 92 and from 1 from 92 on, so ID 3 has POS 3 at 91 and POS 4 at 92.
    for (int id = 0; id <= last; ++id)
        InsertRow(db, QStringLiteral("GROUPS"),
                  {{QStringLiteral("ID"), id}, {QStringLiteral("NAME"), names[id]},
                   {QStringLiteral("POS"), v >= 92 ? id + 1 : id}});
}

// Adds three records: a mail destination, a bank destination whose script marks it as default, and
// an empty one placed in a high group number.
void FillRecords(TSqliteConnection& db, int v)
{
    // Scripts go through EncryptText from 23 on and are stored in clear below it.
    const auto stored = [v](const QString& script) { return v >= 23 ? EncryptText(script) : script; };
    // Each record carries the columns of the newest layout, and InsertRow drops those the version
    // lacks.
    const auto add = [&](const QString& name, const QString& script, int group, int pos, int isDefault, const char* id) {
        QVariantMap row = {{QStringLiteral("NAME"), name},          {QStringLiteral("COMMANDTEXT"), stored(script)},
                           {QStringLiteral("GROUPID"), group},      {QStringLiteral("POS"), pos},
                           {QStringLiteral("ISDEFAULT"), isDefault}, {QStringLiteral("ISDELETED"), 0},
                           {QStringLiteral("UNICKID"), Id32(id)},   {QStringLiteral("DATECREATED"), 45000.0},
                           {QStringLiteral("LASTUPDATED"), 45000.25}, {QStringLiteral("COMMENT"), QStringLiteral("note")}};
        if (v >= 50) { // the older program kept a clear copy
            // At 50 and 51 InsertRow drops CT2ENCRYPTED, which arrives at 52. At 48 and 49 the
            // COMMANDTEXT2 column exists but is left null.
            row.insert(QStringLiteral("COMMANDTEXT2"), script);
            row.insert(QStringLiteral("CT2ENCRYPTED"), 0);
        }
        InsertRow(db, QStringLiteral("RECORDS"), row);
    };
    // Mail record: group 3, position 2, not default.
    add(QStringLiteral("Mail"), MailScript(), 3, 2, 0, "MAIL");
    // The ISDEFAULT column is 1 only from 72 on; below that it says 0 while the script still
    // carries ISDEFAULT=1.
    add(QStringLiteral("Bank"), DefaultFlagScript(), 4, 1, v >= 72 ? 1 : 0, "BANK");
    // Empty script, in group 11 below 95 and group 9 from 95 on. FillGroups writes ID 11 only from
    // 14 to 92, so at 11 to 13, 93 and 94 the GROUPID matches no group row. Below 11 the GROUPID
    // column does not exist yet.
    add(QStringLiteral("Old group"), QString(), v >= 95 ? 9 : 11, 3, 0, "OLDG");
}

// Writes one full card from CardValues. Files at 44 also get a second row holding only Issued and
// POS.
void FillCards(TSqliteConnection& db, int v)
{
    // The value order matches kFields below, so index i pairs a value with its column.
    const QStringList values = CardValues();
    static const char* const kFields[] = {"Issued", "PROCBY", "CARDNAME", "Brand", "Name", "No", "CVV", "ExpDate", "Note"};
    QVariantMap row = {{QStringLiteral("POS"), 1}, {QStringLiteral("UNICKID"), Id32("CARD")},
                       {QStringLiteral("LASTUPDATED"), 45000.5}};
    for (int i = 0; i < 9; ++i) {
        QString value = values[i];
        // From 57 on, every field is encrypted, and the number (index 5) loses its spaces first.
        // Below 57, values are stored as typed, spaces included.
        if (v >= 57) {
            if (i == 5)
                value.remove(QLatin1Char(' '));
            value = EncryptText(value);
        }
        // At 44 and 45 InsertRow drops PROCBY and CARDNAME, and at 46 it drops just CARDNAME.
        // LASTUPDATED (99) and UNICKID (107) likewise wait for their versions.
        row.insert(QLatin1String(kFields[i]), value);
    }
    InsertRow(db, QStringLiteral("CARDS"), row);
    // FillCards runs only from 44 on, so this second row exists only in files at 44.
    if (v < 45) // a card left unfinished, removed at 45
        InsertRow(db, QStringLiteral("CARDS"), {{QStringLiteral("Issued"), QString("")}, {QStringLiteral("POS"), 2}});
}

// Writes a face picture into USERIMAGE, present from 2 on. From 35 on it also writes a user
// picture into SPLASHIMAGES, plus copies of that time's default picture.
void FillPictures(TSqliteConnection& db, int v)
{
    InsertRow(db, QStringLiteral("USERIMAGE"),
              {{QStringLiteral("IMG"), SamplePicture()}, {QStringLiteral("IMGTYPE"), 0},
               {QStringLiteral("IMAGETAG"), QStringLiteral("ABCD")}, {QStringLiteral("DATECREATED"), 45000.1},
               {QStringLiteral("USED"), 1}, {QStringLiteral("ANAME"), QStringLiteral("me")},
               {QStringLiteral("UNICKID"), Id32("FACE")}});
    // SPLASHIMAGES appears at 35, so earlier files stop after USERIMAGE.
    if (v < 35)
        return;
    // Columns added after 35 are dropped until their versions: TYPE_USER 36, CODE 38, NAMEDATE 61,
    // MESSAGE 62, UNICKID and LASTUPDATED 88. The loop below writes no default copy below 38, two
    // from 38 to 87, and one from 88 on.
    InsertRow(db, QStringLiteral("SPLASHIMAGES"),
              {{QStringLiteral("IMG"), SamplePicture()}, {QStringLiteral("TYPE_USER"), 0},
               {QStringLiteral("CODE"), QStringLiteral("abc")}, {QStringLiteral("NAMEDATE"), QStringLiteral("p1")},
               {QStringLiteral("MESSAGE"), QStringLiteral("hello")}, {QStringLiteral("UNICKID"), Id32("PART")},
               {QStringLiteral("LASTUPDATED"), 45000.2}});
    // The default picture of the time: older programs kept one or more
    // (known by its code, which files have from 38 on).
    for (int i = 0; i < (v >= 88 ? 1 : v >= 38 ? 2 : 0); ++i)
        InsertRow(db, QStringLiteral("SPLASHIMAGES"),
                  {{QStringLiteral("IMG"), QByteArray("old default")}, {QStringLiteral("TYPE_USER"), 3},
                   {QStringLiteral("CODE"), QStringLiteral("def")}, {QStringLiteral("NAMEDATE"), QStringLiteral("def1")},
                   {QStringLiteral("MESSAGE"), QString("")}, {QStringLiteral("UNICKID"), Id32("DEFP")},
                   {QStringLiteral("LASTUPDATED"), 45000.3}});
}

// Runs only from 37, when PARTNERS appears. TXT arrives at 38, the index columns at 63 and KIND at
// 64, and InsertRow drops each before its version.
void FillPartners(TSqliteConnection& db, int v)
{
    const auto add = [&](const char* code, int kind) {
        InsertRow(db, QStringLiteral("PARTNERS"),
                  {{QStringLiteral("CODE"), QLatin1String(code)}, {QStringLiteral("TXT"), QString("")},
                   {QStringLiteral("IMG1_INDEX"), 0}, {QStringLiteral("IMG2_INDEX"), 0},
                   {QStringLiteral("MSG_INDEX"), 0}, {QStringLiteral("KIND"), kind}});
    };
    // Code abc has KIND 0, which is stored only from 64 on.
    add("abc", 0);
    // From 64 on, the season and user codes follow with KIND 1 and 2.
    if (v >= 64) {
        add("season", 1);
        add("user", 2);
    }
    // From 86 on, the def code follows with KIND 3.
    if (v >= 86)
        add("def", 3);
}

} // namespace

// Script of the Mail record. Its password is a quoted field holding a comma, a space and doubled
// quotes.
QString MailScript()
{
    return QStringLiteral("COMMAND=SERVICEINFO\r\nISVISIBLE=0,ENABLED=0,ISDEFAULT=0\r\n"
                          "COMMAND=USERNAME\r\nISVISIBLE=1,ENABLED=1,VALUE=ada@example.org\r\n"
                          "COMMAND=PASSWORD\r\nISVISIBLE=1,ENABLED=1,\"VALUE=p,w \"\"1\"\"\"\r\n");
}

// Values follow the order of kFields in FillCards. The number keeps its spaces as typed, and Note
// is empty.
QStringList CardValues()
{
    return {QStringLiteral("First Bank"), QStringLiteral("Visa Inc"), QStringLiteral("Daily card"),
            QStringLiteral("Visa"),       QStringLiteral("ADA LOVELACE"), QStringLiteral("4111 1111 1111 1111"),
            QStringLiteral("123"),        QStringLiteral("12/30"),      QString()};
}

// Callers store this picture in the IMG columns of USERIMAGE and SPLASHIMAGES.
QByteArray SamplePicture()
{
    // A 2 by 2 picture in BMP form: decodable, and not PNG.
    QByteArray bmp = QByteArray::fromHex("424d4600000000000000360000002800000002000000020000000100180000000000"
                                         "10000000130b0000130b00000000000000000000");
    bmp += QByteArray::fromHex("0000ffff00000000" "00ff00ffffff0000");
    return bmp;
}

// VERSION is created first and in every case, so even version 1 has a table. No rows are written,
// not even into VERSION.
void BuildLayout(TSqliteConnection& db, int version)
{
    db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
    for (const TLayoutChange& change : kLayout)
        if (change.Version <= version)
            db.ExecScript(QString::fromLatin1(change.Sql));
}

void Build(TSqliteConnection& db, int v)
{
    // Every fill runs inside this transaction, which is committed only after all of them have run.
    TSqliteTransaction tx(db);
    BuildLayout(db, v);
    db.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (:V)"), {{QStringLiteral("V"), v}});
    // OPTIONS exists from 3 on but gets its row only from 4, so a file at 3 has an empty OPTIONS
    // table. Most of these columns arrive later, and InsertRow drops them until then.
    if (v >= 4)
        InsertRow(db, QStringLiteral("OPTIONS"),
                  {{QStringLiteral("PANELCOUNT"), 44}, {QStringLiteral("SPLASHTIMER"), 2},
                   {QStringLiteral("PARTNER_CODE"), QStringLiteral("zz9")}, {QStringLiteral("FIRSTNAME"), QStringLiteral("Ada")},
                   {QStringLiteral("LASTEXPORT"), 0}, {QStringLiteral("LASTUPDATED"), 0}});
    if (v >= 2)
        FillPictures(db, v);
    if (v >= 6)
        FillRecords(db, v);
    if (v >= 12)
        FillGroups(db, v);
    if (v >= 37)
        FillPartners(db, v);
    if (v >= 44)
        FillCards(db, v);
    // IQUEACT exists from 73 on, but its rows come only from 74, so a file at 73 has the table
    // empty.
    if (v >= 74)
        for (int mode : {33, 44, 46, 335})
            InsertRow(db, QStringLiteral("IQUEACT"),
                      {{QStringLiteral("MODE"), mode}, {QStringLiteral("CNT"), 0}, {QStringLiteral("SUM"), 0}});
    tx.Commit();
}

// Returns 1 up to CurrentVersion minus one, including versions with no layout change of their own.
// The list is empty when CurrentVersion is 1 or less.
QList<int> OlderVersions()
{
    QList<int> versions;
    for (int v = 1; v < UserSchema::CurrentVersion; ++v)
        versions << v;
    return versions;
}

} // namespace qm::test::OldVaults
