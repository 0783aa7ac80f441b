/*
 * Tests TUserLadder, which brings a user vault from any older version, or from an empty file, to
 * UserSchema::CurrentVersion. The fixture builds an in-memory reference from the current table
 * definitions, and ExpectCurrentLayout compares every table of a file against it column by column.
 * OldVaults::Build creates a file as an older program left it; the tests then run the ladder and
 * check the layout, the change indexes, the default content, the carried-over data with its
 * encryption and identities, the steps that must not repeat, the refusal of a newer file, the step
 * numbering and the conversion of local change stamps to UTC.
 */
#include "LadderTestSupport.h"
#include "OldVaults.h"
#include "TimeZone.h"
#include "core/DayNumber.h"
#include "core/cipher/TextCipher.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/DefaultContent.h"
#include "core/db/ladder/LadderError.h"
#include "core/db/ladder/UserLadder.h"
#include "core/db/ladder/VaultLayout.h"
#include "core/script/ScriptParser.h"

#include <QFile>

using namespace qm;
using namespace qm::test;

namespace {

class UserLadderTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        // Rebuilt for each test so layouts are compared against exactly what the current
        // definitions create.
        Reference.Open(QStringLiteral(":memory:"));
        for (const QString& ddl : UserSchema::CurrentTableDefinitions())
            Reference.Exec(ddl);
    }

    // The file is laid out exactly as the current layout, table by table.
    void ExpectCurrentLayout(TSqliteConnection& db, int version)
    {
        const auto expected = Layout(Reference);
        const auto actual = Layout(db);
        // Table names are compared first, so an extra or missing table shows as one failure; the
        // loop then walks only the expected tables.
        EXPECT_EQ(actual.keys(), expected.keys()) << "version " << version;
        for (const QString& table : expected.keys())
            EXPECT_EQ(actual.value(table), expected.value(table)) << table.toStdString() << " from version " << version;
    }

    // Every test file lives under the temporary home so nothing outlives the test.
    QString Path(const QString& name) const { return Home.Root() + QLatin1Char('/') + name; }

    // The file's indexes with their tables.
    static QStringList Indexes(TSqliteConnection& db)
    {
        // ESCAPE makes the underscore literal, so only SQLite's own sqlite_ indexes are left out;
        // unescaped, _ would match any character.
        return Rows(db, QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                                       "'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    }

    TSqliteConnection Reference;
};

// The indexes of the sync look, which every opened vault gets.
const QStringList kChangeIndexes = {"IDX_CARDS_LASTUPDATED|CARDS", "IDX_RECORDS_LASTUPDATED|RECORDS",
                                    "IDX_SPLASHIMAGES_LASTUPDATED|SPLASHIMAGES", "IDX_USERIMAGE_DATECREATED|USERIMAGE"};

const QStringList kFinalGroups = {
    "0|Popular Destinations|1", "1|Apps|2",          "2|News/Sports|3", "3|Social|4",    "4|Financial|5",
    "5|Medical|6",              "6|Entertainment|7", "7|Shopping|8",    "8|Education|9", "9|Travel|10"};

} // namespace

TEST_F(UserLadderTest, NewFileIsBuiltStepByStepWithItsDefaultContent)
{
    TSqliteConnection db;
    db.Open(Path(QStringLiteral("new.s3db")));
    // An empty file counts as new: FromVersion 0 and the result at the current version.
    const TLadderResult result = TUserLadder(db).Run();
    EXPECT_TRUE(result.IsNewDatabase);
    EXPECT_EQ(result.FromVersion, 0);
    EXPECT_EQ(result.Version, UserSchema::CurrentVersion);
    ExpectCurrentLayout(db, 0);
    EXPECT_EQ(Indexes(db), kChangeIndexes);

    EXPECT_EQ(Rows(db, QStringLiteral("SELECT ID, NAME, POS FROM GROUPS ORDER BY ID")), kFinalGroups);
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND, LAST_LOADED_PATH FROM PARTNERS")),
              QStringList({"season||0|0|0|1|NULL", "user||0|0|0|2|NULL", "def||0|0|0|3|NULL"}));
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT MODE, CNT, SUM FROM IQUEACT ORDER BY ID")),
              QStringList({"33|0|0", "44|0|0", "46|0|0", "335|0|0"}));

    // The options row is the one the blank layout of UserSchema has.
    TSqliteConnection blank;
    blank.Open(Path(QStringLiteral("blank.s3db")));
    // A blank current layout on a second file supplies the reference options row, so the new
    // vault's options must match it column for column.
    UserSchema::CreateCurrent(blank);
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT * FROM OPTIONS")), Rows(blank, QStringLiteral("SELECT * FROM OPTIONS")));
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT PARTNER_CODE FROM OPTIONS")).toString(), QString(""));

    for (const char* empty : {"CARDS", "USERIMAGE", "USERIMAGELINKS", "DEVICES", "CUSTOMSPLASH", "CUSTOMSMS", "AUTOVALUE",
                              "TMPUSEDIMG"})
        EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(empty))).toInt(), 0) << empty;

    // The default picture, read from beside the program.
    QFile png(DefaultContent::DefaultPicturePath());
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    auto splash = db.Prepare(QStringLiteral("SELECT TYPE_USER, CODE, NAMEDATE, MESSAGE, IMG, UNICKID, LASTUPDATED FROM SPLASHIMAGES"));
    ASSERT_TRUE(splash.Next());
    // TYPE_USER 3 and CODE def match the def partner of kind 3 listed above.
    EXPECT_EQ(splash.Int(0), 3);
    EXPECT_EQ(splash.Text(1), QStringLiteral("def"));
    EXPECT_EQ(splash.Text(2), QStringLiteral("def1"));
    EXPECT_EQ(splash.Text(3), QString(""));
    EXPECT_EQ(splash.Blob(4), png.readAll());
    // Identities are 32 characters long; the stamp is only checked to exceed 40000, not for an
    // exact moment.
    EXPECT_EQ(splash.Text(5).size(), 32);
    EXPECT_GT(splash.Double(6), 40000);
    EXPECT_FALSE(splash.Next());

    // The one destination: the default one, its script stored encrypted twice.
    auto rec = db.Prepare(QStringLiteral("SELECT NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, GROUPID, POS, "
                                         "ISDEFAULT, ISDELETED, ISMANUAL, EXPIREDATA, UNICKID, DATECREATED, LASTUPDATED "
                                         "FROM RECORDS"));
    ASSERT_TRUE(rec.Next());
    EXPECT_EQ(rec.Text(0), QStringLiteral("Quillmere"));
    EXPECT_EQ(rec.Text(1), QString(""));
    // Both script columns decrypt to DefaultScript, and the second holds no plain COMMAND= text,
    // so it is not the clear script.
    EXPECT_EQ(DecryptText(rec.Text(2)), DefaultContent::DefaultScript());
    EXPECT_EQ(DecryptText(rec.Text(3)), DefaultContent::DefaultScript());
    EXPECT_FALSE(rec.Text(3).contains(QStringLiteral("COMMAND=")));
    EXPECT_EQ(rec.Int(4), 1);
    // Columns 5 and 7 to 10 are GROUPID, ISDEFAULT, ISDELETED, ISMANUAL and EXPIREDATA, all 0;
    // POS, column 6, is 1.
    for (int column : {5, 7, 8, 9, 10})
        EXPECT_EQ(rec.Int(column), 0) << column;
    EXPECT_EQ(rec.Int(6), 1);
    // The same identity the default script's service line carries as UnickID.
    EXPECT_EQ(rec.Text(11), QStringLiteral("3HKT8FYOFNY42OB2SK6DLJ581L6EJF7T"));
    // Created and last updated at the same moment.
    EXPECT_EQ(rec.Double(12), rec.Double(13));
    EXPECT_FALSE(rec.Next());
}

TEST_F(UserLadderTest, DefaultScriptReadsAsSixStepsWithLineFeeds)
{
    const QString script = DefaultContent::DefaultScript();
    EXPECT_FALSE(script.contains(QLatin1Char('\r')));
    // Twelve line feeds for six operations, two lines each, as the SERVICEINFO command line and
    // its parameter line show.
    EXPECT_EQ(script.count(QLatin1Char('\n')), 12);
    EXPECT_TRUE(script.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(script.contains(QStringLiteral("\"DISPLAYNAME=User Name\"")));
    EXPECT_TRUE(script.startsWith(
        QStringLiteral("COMMAND=SERVICEINFO\nISVISIBLE=0,ENABLED=0,ISBLACKBOX=0,UseDefaultIque=1,IqueMode=10,PanelCount=1,"
                       "IquePicsToSelect=1,UseMozRepl=0,UseAltIE=0,UseChrome=0,DISPLAYNAME=SERVICEINFO,ISDEFAULT=0,"
                       "paramGroupID=0,paramPos=1,UnickID=3HKT8FYOFNY42OB2SK6DLJ581L6EJF7T,AutoLogin=0,"
                       "LoginType=default\n")));

    TScriptParser parser;
    parser.ParseOperationsText(script);
    QStringList words, values;
    // Each operation contributes its DISPLAYNAME and VALUE; values.mid(3) drops the first three
    // operations, whose VALUE is not checked.
    for (const auto& op : parser.OperationList()) {
        words << op->GetParamValue(QStringLiteral("DISPLAYNAME"));
        values << op->GetParamValue(QStringLiteral("VALUE"));
    }
    EXPECT_EQ(words, QStringList({"SERVICEINFO", DefaultContent::ProductWebSite, DefaultContent::ProductWebSite,
                                  "User Name", "Password", "Email"}));
    EXPECT_EQ(values.mid(3), QStringList({"Tryouts9087", "Tryouts9087", "Tryouts9087"}));
    EXPECT_EQ(parser.OperationList()[4]->GetParamValue(QStringLiteral("DTCREATED")), QStringLiteral("09.21.17"));
    // The service line carries ISDEFAULT=0, so the default script does not itself declare a
    // default destination.
    EXPECT_FALSE(parser.GetServiceInfo()->GetIsDefault());
}

// Every older version: the file ends with the current layout, table by
// table, and its data is carried over, encrypted and given identities.
class EveryOlderVersion : public UserLadderTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryOlderVersion, IsBroughtToTheCurrentLayoutWithItsData)
{
    const int v = GetParam();
    TSqliteConnection db;
    db.Open(Path(QStringLiteral("old.s3db")));
    OldVaults::Build(db, v);

    const TLadderResult result = TUserLadder(db).Run();
    EXPECT_FALSE(result.IsNewDatabase);
    EXPECT_EQ(result.FromVersion, v);
    EXPECT_EQ(result.Version, UserSchema::CurrentVersion);
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT * FROM VERSION")), QStringList({QString::number(UserSchema::CurrentVersion)}));
    ExpectCurrentLayout(db, v);
    EXPECT_EQ(Indexes(db), kChangeIndexes);

    EXPECT_EQ(Rows(db, QStringLiteral("SELECT ID, NAME, POS FROM GROUPS ORDER BY ID")), kFinalGroups);
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT MODE FROM IQUEACT ORDER BY ID")), QStringList({"33", "44", "46", "335"}));
    // The expected rows depend on the build version: a partner abc of kind 0 from 37 on; in
    // OPTIONS, PANELCOUNT 44 and SPLASHTIMER 2 from 4 on, partner code zz9 from 32 on and
    // FIRSTNAME Ada from 43 on, with LASTEXPORT and LASTUPDATED ending at 0.
    QStringList partners = {"season|1", "user|2", "def|3"};
    if (v >= 37)
        partners.prepend(QStringLiteral("abc|0"));
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT CODE, KIND FROM PARTNERS")), partners);

    // Options: the user's choices stay; the partner code of an old file.
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT PANELCOUNT, SPLASHTIMER, PARTNER_CODE, FIRSTNAME, LASTEXPORT, LASTUPDATED "
                                      "FROM OPTIONS")),
              QStringList(QStringLiteral("%1|%2|%3|%4|0|0")
                              .arg(v >= 4 ? "44" : "33", v >= 4 ? "2" : "3", v >= 32 ? "zz9" : "aaa001",
                                   v >= 43 ? "Ada" : "NULL")));

    // Pictures: one default picture; every picture has an identity.
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT TYPE_USER, NAMEDATE FROM SPLASHIMAGES WHERE CODE = 'def'")),
              QStringList({"3|def1"}));
    // A second picture exists from version 35 on, and from 38 on it belongs to partner abc.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM SPLASHIMAGES")).toInt(), v >= 35 ? 2 : 1);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM SPLASHIMAGES WHERE CODE = 'abc'")).toInt(), v >= 38 ? 1 : 0);
    for (const char* table : {"USERIMAGE", "SPLASHIMAGES"}) {
        // length(NULL) <> 32 gives NULL, not true, so the explicit IS NULL is needed to count rows
        // still lacking an identity.
        EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE length(UNICKID) <> 32 OR UNICKID IS NULL")
                                    .arg(QLatin1String(table)))
                      .toInt(),
                  0)
            << table;
    }
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM SPLASHIMAGES WHERE LASTUPDATED IS NULL")).toInt(), 0);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT REJECTED_COMPARE_ID_LIST FROM USERIMAGE")).toString(), QString(""));

    // Destinations: scripts encrypted in both columns, groups within 0..9.
    if (v >= 6) {
        // Records exist from version 6 on, read in ID order as Mail, Bank and Old group.
        auto st = db.Prepare(QStringLiteral("SELECT NAME, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, ISDEFAULT, GROUPID "
                                            "FROM RECORDS ORDER BY ID"));
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.Text(0), QStringLiteral("Mail"));
        EXPECT_EQ(DecryptText(st.Text(1)), OldVaults::MailScript());
        // COMMANDTEXT2 must differ from the clear script yet decrypt to it, so it is stored
        // encrypted.
        EXPECT_NE(st.Text(2), OldVaults::MailScript());
        EXPECT_EQ(DecryptText(st.Text(2)), OldVaults::MailScript());
        EXPECT_EQ(st.Int(3), 1);
        EXPECT_EQ(st.Int(4), 0);
        // Value keeps NULL apart from 0: GROUPID is 3 from version 11 on and NULL before.
        EXPECT_EQ(st.Value(5), v >= 11 ? QVariant(3) : QVariant());
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.Text(0), QStringLiteral("Bank"));
        EXPECT_EQ(st.Int(4), 1) << "the service block declares a default destination";
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.Text(0), QStringLiteral("Old group"));
        EXPECT_EQ(st.Text(1), QString(""));
        if (v >= 11) {
            // Old group ends in group 9 from version 95 on, and in 0 for versions 11 to 94.
            EXPECT_EQ(st.Int(5), v >= 95 ? 9 : 0);
        }
        EXPECT_FALSE(st.Next());
    } else {
        EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), 0);
    }

    // Cards: every field encrypted, the number without blanks.
    if (v >= 44) {
        auto card = db.Prepare(QStringLiteral("SELECT Issued, PROCBY, CARDNAME, Brand, Name, No, CVV, ExpDate, Note, UNICKID "
                                              "FROM CARDS"));
        ASSERT_TRUE(card.Next());
        QStringList clear;
        // Nine fields: any non-empty stored value must differ from its clear value, while empty
        // ones may stay empty and decrypt to empty.
        for (int i = 0; i < 9; ++i) {
            if (!card.Text(i).isEmpty()) {
                EXPECT_NE(card.Text(i), OldVaults::CardValues()[i]);
            }
            clear << DecryptText(card.Text(i));
        }
        // The expected clear values: the number without blanks, the note emptied, PROCBY empty
        // before 46 and CARDNAME empty before 47.
        QStringList expected = OldVaults::CardValues();
        expected[5].remove(QLatin1Char(' '));
        expected[8] = QString("");
        if (v < 46) // no such field yet
            expected[1] = QString("");
        if (v < 47)
            expected[2] = QString("");
        EXPECT_EQ(clear, expected);
        EXPECT_EQ(card.Text(9).size(), 32);
        EXPECT_FALSE(card.Next()) << "the unfinished card is removed";
    }
}

// One instance per version returned by OldVaults::OlderVersions.
INSTANTIATE_TEST_SUITE_P(Versions, EveryOlderVersion, ::testing::ValuesIn(OldVaults::OlderVersions()));

TEST_F(UserLadderTest, StepsThatRunOnlyOnceKeepWhatTheFileHas)
{
    struct TCase {
        int version;
        const char* prepare; // run on the old file before the ladder
        const char* query;   // read after the ladder
        QStringList expected;
    };
    const TCase cases[] = {
        // 10 deletes destinations flagged default.
        {9, "UPDATE RECORDS SET ISDEFAULT = 1 WHERE NAME = 'Mail'", "SELECT NAME FROM RECORDS ORDER BY ID",
         {"Bank", "Old group"}},
        // 86: exactly one default picture, whatever "def" rows there were.
        {86, "", "SELECT COUNT(*), MIN(IMG) <> CAST('old default' AS BLOB) FROM SPLASHIMAGES WHERE CODE = 'def'", {"1|1"}},
        // 88: the default picture step does not run again.
        {88, "", "SELECT CAST(IMG AS TEXT) FROM SPLASHIMAGES WHERE CODE = 'def'", {"old default"}},
        // identities already given are kept.
        {108, "", "SELECT UNICKID FROM CARDS", {"CARDXXXXXXXXXXXXXXXXXXXXXXXXXXXX"}},
        // the current version runs no step.
        {UserSchema::CurrentVersion, "UPDATE SPLASHIMAGES SET LASTUPDATED = 1.5",
         "SELECT DISTINCT LASTUPDATED FROM SPLASHIMAGES", {"1.5"}},
    };
    for (const TCase& c : cases) {
        const QString file = Path(QStringLiteral("case%1.s3db").arg(c.version));
        TSqliteConnection db;
        db.Open(file);
        OldVaults::Build(db, c.version);
        // An empty prepare string means the old file is used as built.
        if (*c.prepare)
            db.Exec(QLatin1String(c.prepare));
        const TLadderResult result = TUserLadder(db).Run();
        EXPECT_EQ(result.Version, UserSchema::CurrentVersion);
        EXPECT_EQ(Rows(db, QLatin1String(c.query)), c.expected) << "version " << c.version;
    }
}

// A version-63 file given a KIND column before its step, with every partner at 7, must still end
// with the current layout and kinds 0 to 3.
TEST_F(UserLadderTest, PartnerKindThatExistsIsNotAddedAgain)
{
    TSqliteConnection db;
    db.Open(Path(QStringLiteral("kind.s3db")));
    OldVaults::Build(db, 63);
    db.Exec(QStringLiteral("ALTER TABLE PARTNERS ADD KIND INTEGER"));
    db.Exec(QStringLiteral("UPDATE PARTNERS SET KIND = 7"));
    EXPECT_EQ(TUserLadder(db).Run().Version, UserSchema::CurrentVersion);
    ExpectCurrentLayout(db, 63);
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT CODE, KIND FROM PARTNERS")),
              QStringList({"abc|0", "season|1", "user|2", "def|3"}));
}

// A version-110 file whose COMMANDTEXT2 is still clear; the run must encrypt it and leave
// CT2ENCRYPTED at 1 on every row.
TEST_F(UserLadderTest, ClearScriptCopiesOfACurrentFileAreEncrypted)
{
    TSqliteConnection db;
    db.Open(Path(QStringLiteral("clear.s3db")));
    OldVaults::Build(db, 110);
    ASSERT_EQ(db.QueryValue(QStringLiteral("SELECT COMMANDTEXT2 FROM RECORDS WHERE NAME = 'Mail'")).toString(),
              OldVaults::MailScript());
    TUserLadder(db).Run();
    EXPECT_EQ(DecryptText(db.QueryValue(QStringLiteral("SELECT COMMANDTEXT2 FROM RECORDS WHERE NAME = 'Mail'")).toString()),
              OldVaults::MailScript());
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE CT2ENCRYPTED <> 1")).toInt(), 0);
}

TEST_F(UserLadderTest, EveryOpeningAddsTheChangeIndexesAFileLacksWithoutANewVersion)
{
    TSqliteConnection db;
    db.Open(Path(QStringLiteral("current.s3db")));
    OldVaults::Build(db, UserSchema::CurrentVersion); // as a program without the indexes left it
    ASSERT_EQ(Indexes(db), QStringList());
    // Two runs on a current-version file without indexes: both keep FromVersion and Version
    // current, leave the four change indexes, a clean layout check and an ok integrity check.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        const TLadderResult result = TUserLadder(db).Run();
        EXPECT_EQ(std::make_pair(result.FromVersion, result.Version),
                  std::make_pair(UserSchema::CurrentVersion, UserSchema::CurrentVersion));
        EXPECT_EQ(Indexes(db), kChangeIndexes);
        EXPECT_EQ(VaultLayout::Check(db), QString());
        EXPECT_EQ(VaultLayout::IntegrityCheck(db), QStringLiteral("ok"));
    }
    // One index lost (a copy from elsewhere) comes back alone.
    db.Exec(QStringLiteral("DROP INDEX IDX_CARDS_LASTUPDATED"));
    // After one index is dropped, a later run must bring back the full set of four.
    TUserLadder(db).Run();
    EXPECT_EQ(Indexes(db), kChangeIndexes);
}

TEST_F(UserLadderTest, FileOfANewerProgramIsRefusedUntouched)
{
    TSqliteConnection db;
    db.Open(Path(QStringLiteral("newer.s3db")));
    db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
    db.Exec(QStringLiteral("INSERT INTO VERSION VALUES (112)"));
    try {
        // Version 112 lies beyond the last step number, 111.
        TUserLadder(db).Run();
        FAIL() << "no error";
    } catch (const TLadderError& e) {
        // Step 0 marks a refusal before any step; the file must keep only its VERSION table.
        EXPECT_EQ(e.Step(), 0);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("newer version (112)")));
    }
    EXPECT_EQ(Layout(db).keys(), QStringList({"VERSION"}));
}

TEST_F(UserLadderTest, StepNumbersLeaveOutTheVersionsNoStepWrites)
{
    const QList<int> steps = TUserLadder::StepNumbers();
    EXPECT_EQ(steps.first(), 2);
    EXPECT_EQ(steps.last(), 111);
    for (int skipped : {27, 30, 49, 59, 80, 81, 82, 83, 84, 85, 87, 89, 105})
        EXPECT_FALSE(steps.contains(skipped)) << skipped;
    // Worked count: 2 to 111 is 110 numbers, less the 13 skipped versions, gives 97.
    EXPECT_EQ(steps.size(), 110 - 13);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
}

// The change stamps of a vault of an older version are local times; the
// step to the current version turns each into UTC, as the moment it stood
// for in this computer's time zone. What is no stamp stays: 0, NULL, the
// dates that are local by nature (opening time, password expiry), and the
// order of the rows against the export point, so what was to be sent still
// is.
TEST_F(UserLadderTest, TheLocalStampsOfAnOlderVaultBecomeUtc)
{
    for (const char* zone : {"Pacific/Chatham", "Pacific/Pago_Pago", "Europe/Berlin", "UTC"}) {
        SCOPED_TRACE(zone);
        // Each zone is set in turn through TTimeZone, and the file name carries the zone without
        // slashes so every zone gets its own file.
        TTimeZone here(zone);
        TSqliteConnection db;
        db.Open(Path(QStringLiteral("stamps-%1.s3db").arg(QString::fromLatin1(zone).remove(QLatin1Char('/')))));
        OldVaults::Build(db, 110);
        db.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45000.5, LASTUPDATED = 0"));
        // Each record's LASTUPDATED is raised by ID millionths, so rows stay distinct and each
        // lies just after the export point 45000.5.
        db.Exec(QStringLiteral("UPDATE RECORDS SET LASTUPDATED = 45000.5 + ID / 1000000.0, DATECREATED = 44000.25, "
                               "DATEOPENED = 45000.75, EXPIREDATA = 45100.5"));
        db.Exec(QStringLiteral("UPDATE CARDS SET LASTUPDATED = 45000.4"));
        // A NULL stamp on the def picture and 0 in OPTIONS must come through unchanged.
        db.Exec(QStringLiteral("UPDATE SPLASHIMAGES SET LASTUPDATED = NULL WHERE CODE = 'def'"));
        db.Exec(QStringLiteral("UPDATE GROUPS SET LASTUPDATED = 45000.3 WHERE ID = 1"));
        const auto read = [&db](const char* sql) { return Rows(db, QLatin1String(sql)); };
        // Taken before the run so each record's converted stamp can be checked against its own
        // local value.
        const QStringList recordsBefore = read("SELECT ID, LASTUPDATED FROM RECORDS ORDER BY ID");
        ASSERT_FALSE(recordsBefore.isEmpty());

        EXPECT_EQ(TUserLadder(db).Run().Version, UserSchema::CurrentVersion);

        const struct {
            const char* sql; // one value
            QVariant expected;
        } cases[] = {
            {"SELECT LASTEXPORT FROM OPTIONS", StampOfLocalDayNumber(45000.5)},
            {"SELECT LASTUPDATED FROM OPTIONS", 0},
            {"SELECT MAX(DATECREATED) FROM RECORDS", StampOfLocalDayNumber(44000.25)},
            {"SELECT COUNT(DISTINCT DATECREATED) FROM RECORDS", 1},
            {"SELECT DISTINCT DATEOPENED || '|' || EXPIREDATA FROM RECORDS", QStringLiteral("45000.75|45100.5")},
            {"SELECT MAX(LASTUPDATED) FROM CARDS", StampOfLocalDayNumber(45000.4)},
            {"SELECT DATECREATED FROM USERIMAGE", StampOfLocalDayNumber(45000.1)},
            {"SELECT LASTUPDATED FROM SPLASHIMAGES WHERE CODE <> 'def'", StampOfLocalDayNumber(45000.2)},
            {"SELECT LASTUPDATED IS NULL FROM SPLASHIMAGES WHERE CODE = 'def'", 1},
            {"SELECT LASTUPDATED FROM GROUPS WHERE ID = 1", StampOfLocalDayNumber(45000.3)},
        };
        for (const auto& c : cases) {
            const QVariant v = db.QueryValue(QLatin1String(c.sql));
            // Doubles are compared with EXPECT_DOUBLE_EQ to allow rounding in the conversion;
            // other values are compared as text.
            if (c.expected.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble()) << c.sql;
            else
                EXPECT_EQ(v.toString(), c.expected.toString()) << c.sql;
        }
        // Each record's stamp must equal its own converted local value, and afterwards no record
        // may sit at or before the converted export point.
        for (const QString& row : recordsBefore)
            EXPECT_DOUBLE_EQ(db.QueryValue(QStringLiteral("SELECT LASTUPDATED FROM RECORDS WHERE ID = :ID"),
                                           {{QStringLiteral("ID"), row.section(QLatin1Char('|'), 0, 0).toInt()}})
                                 .toDouble(),
                             StampOfLocalDayNumber(row.section(QLatin1Char('|'), 1).toDouble()))
                << row.toStdString();
        // every destination changed after the export point still is
        EXPECT_EQ(read("SELECT COUNT(*) FROM RECORDS WHERE LASTUPDATED <= (SELECT LASTEXPORT FROM OPTIONS)"),
                  QStringList{QStringLiteral("0")});
    }
}
