/*
 * Tests how TRecordsManager loads RECORDS rows into TPathRecord items and finds them again, what
 * TPathRecord::Assign copies, and how stored scripts are encrypted and read back. Each test starts
 * from TUserDBTest's fresh database and adds rows with AddRecord or raw SQL. It then loads with or
 * without decryption, or from a second read-only connection, and checks the list's order and
 * fields. Damaged() supplies a first script copy that cannot be read back as text, so the
 * fallbacks to the second copy are reached.
 */
#include "ModelTestSupport.h"
#include "QtText.h"
#include "core/DayNumber.h"
#include "core/cipher/TextCipher.h"
#include "core/model/RecordsManager.h"

#include <QFile>
#include <sqlite3.h>

using namespace qm;

namespace {
class RecordsManagerTest : public test::TUserDBTest {};
// Two hundred 'x' characters encrypted under a different pass phrase from the one-argument
// EncryptText calls; decrypting it yields bytes that are no UTF-8.
QString Damaged()
{
    return EncryptText(QString(QLatin1Char('x')).repeated(200), QStringLiteral("another pass phrase"));
}
} // namespace

TEST_F(RecordsManagerTest, LoadsEveryRowInPositionAndNameOrderWithScriptsInClear)
{
    AddRecord(S("Zeta"), 0, 5, S("COMMAND=USERNAME\r\nVALUE=z\r\n"));
    AddRecord(S("Bank"), 1, 2, S("script of bank"));
    const int alpha = AddRecord(S("Alpha"), 2, 5, QString(), true);
    Db.Exec(S("UPDATE RECORDS SET COMMENT = 'note', ISMANUAL = 1, LASTUPDATED = 45000.25 WHERE ID = :ID"),
            {{S("ID"), alpha}});

    // Order is by POS, then NAME, with GROUPID ignored: Bank (group 1, POS 2) comes first, then
    // Alpha and Zeta, both at POS 5, by name.
    TRecordsManager manager;
    manager.LoadFromDB(true, Db);
    const auto& list = manager.RecordsList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->Name, S("Bank"));
    EXPECT_EQ(list[0]->Command, S("script of bank"));
    EXPECT_EQ(list[1]->Name, S("Alpha"));
    EXPECT_EQ(list[2]->Name, S("Zeta"));
    EXPECT_EQ(list[2]->Command, S("COMMAND=USERNAME\r\nVALUE=z\r\n"));
    const TPathRecord* a = list[1].get();
    EXPECT_EQ(a->Id, alpha);
    EXPECT_EQ(a->Comment, S("note"));
    EXPECT_TRUE(a->IsDefault);
    EXPECT_TRUE(a->IsManual);
    EXPECT_EQ(a->GroupID, 2);
    EXPECT_EQ(a->Pos, 5);
    EXPECT_DOUBLE_EQ(a->LastUpdated, 45000.25);
    EXPECT_EQ(a->UnickID, S("U-Alpha"));
    EXPECT_DOUBLE_EQ(list[0]->LastUpdated, 0); // NULL reads 0

    // Without decryption the script stays as stored; a new load replaces the list.
    manager.LoadFromDB(false, Db);
    ASSERT_EQ(manager.RecordsList().size(), 3u);
    // With decryption off, Command holds exactly the stored ciphertext, and the list has 3 items,
    // not 6, because this load replaced the earlier one.
    const QString stored = Db.QueryValue(S("SELECT COMMANDTEXT FROM RECORDS WHERE NAME = 'Bank'")).toString();
    EXPECT_NE(stored, S("script of bank"));
    EXPECT_EQ(manager.RecordsList()[0]->Command, stored);
}

TEST_F(RecordsManagerTest, FindsByIdentityNamePositionAndRowIdentity)
{
    TRecordsManager manager;
    EXPECT_EQ(manager.FindForID(S("not a number")), nullptr); // empty list: nothing converted

    const int later = AddRecord(S("Mail"), 0, 7);
    const int first = AddRecord(S("Mail"), 0, 3);
    AddRecord(S("MAIL2"), 4, 3);
    manager.LoadFromDB(true, Db);

    // Both rows are named Mail; the one added second has POS 3, sorts first and is returned. The
    // next check shows the name match is case-sensitive, as is the UNICKID one below.
    EXPECT_EQ(manager.FindForName(S("Mail"))->Id, first);
    EXPECT_EQ(manager.FindForName(S("mail")), nullptr);
    EXPECT_EQ(manager.FindForID(QString::number(later))->Id, later);
    EXPECT_EQ(manager.FindForID(S("999")), nullptr);
    // With rows present the text is converted to a number, and "12x" raises std::invalid_argument;
    // on an empty list no conversion happens.
    EXPECT_THROW(manager.FindForID(S("12x")), std::invalid_argument);
    // Arguments are position, then group: (3, 4) finds MAIL2, while (7, 4) finds nothing because
    // POS 7 exists only in group 0.
    EXPECT_EQ(manager.FindForPosAndGroup(3, 4)->Name, S("MAIL2"));
    EXPECT_EQ(manager.FindForPosAndGroup(7, 4), nullptr);
    EXPECT_EQ(manager.FindForUnickID(S("U-MAIL2"))->GroupID, 4);
    EXPECT_EQ(manager.FindForUnickID(S("u-mail2")), nullptr);
}

TEST_F(RecordsManagerTest, ForeignLoadAppendsAndFillsDates)
{
    const int id = AddRecord(S("Shop"), 7, 12, S("shop script"));
    Db.Exec(S("UPDATE RECORDS SET EXPIREDATA = 45100.5, DATEOPENED = 45001.125 WHERE ID = :ID"), {{S("ID"), id}});
    AddRecord(S("Other"), 7, 13);

    TSqliteConnection foreign;
    foreign.Open(Db.Path(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
    TRecordsManager manager;
    // The stamps taken around the first load bound the LASTUPDATED it fills in; the own-connection
    // load in the first test reads the same NULL as 0 instead.
    const double before = NowAsStamp();
    // This one-argument load appends: two loads of two rows give Shop, Other, Shop, Other, so
    // index 2 is Shop again.
    manager.LoadFromDB(foreign);
    const double after = NowAsStamp();
    manager.LoadFromDB(foreign);
    ASSERT_EQ(manager.RecordsList().size(), 4u);
    const TPathRecord* shop = manager.RecordsList()[0].get();
    EXPECT_EQ(shop->Command, S("shop script"));
    EXPECT_DOUBLE_EQ(shop->ExpiredDate, 45100.5);
    EXPECT_DOUBLE_EQ(shop->DateOpened, 45001.125);
    EXPECT_DOUBLE_EQ(shop->DateCreated, 0);
    EXPECT_GE(shop->LastUpdated, before); // NULL: the loading time
    EXPECT_LE(shop->LastUpdated, after);
    EXPECT_DOUBLE_EQ(manager.RecordsList()[1]->ExpiredDate, 0);
    EXPECT_EQ(manager.RecordsList()[2]->Id, id);
}

TEST_F(RecordsManagerTest, AssignCopiesTheListedFieldsOnly)
{
    TPathRecord source;
    source.Name = S("n");
    source.Command = S("c");
    source.Comment = S("m");
    source.IsNew = true;
    source.Id = 4;
    source.IsDefault = true;
    source.IsManual = true;
    source.Pos = 9;
    source.GroupID = 3;
    source.UnickID = S("u");
    source.LastUpdated = 1.5;
    source.ExpiredDate = 2.5;
    source.DateOpened = 3.5;
    source.DateCreated = 4.5;
    source.ParentId = 8;
    source.IsDeleted = true;
    source.CommandText2 = S("x");
    source.CT2ENC = 1;

    TPathRecord target;
    // A null source leaves the target untouched.
    target.Assign(nullptr);
    EXPECT_TRUE(target.Name.isEmpty());
    target.Assign(&source);
    EXPECT_EQ(target.Name, S("n"));
    EXPECT_EQ(target.Command, S("c"));
    EXPECT_EQ(target.Comment, S("m"));
    EXPECT_TRUE(target.IsNew && target.IsDefault && target.IsManual);
    EXPECT_EQ(target.Id, 4);
    EXPECT_EQ(target.Pos, 9);
    EXPECT_EQ(target.GroupID, 3);
    EXPECT_EQ(target.UnickID, S("u"));
    EXPECT_DOUBLE_EQ(target.LastUpdated, 1.5);
    EXPECT_DOUBLE_EQ(target.ExpiredDate, 2.5);
    // DateOpened, DateCreated, ParentId, IsDeleted, CommandText2 and CT2ENC are not copied and
    // keep their defaults, although the source set each.
    EXPECT_DOUBLE_EQ(target.DateOpened, 0);
    EXPECT_DOUBLE_EQ(target.DateCreated, 0);
    EXPECT_EQ(target.ParentId, 0);
    EXPECT_FALSE(target.IsDeleted);
    EXPECT_TRUE(target.CommandText2.isEmpty());
    EXPECT_EQ(target.CT2ENC, 0);
}

TEST_F(RecordsManagerTest, ScriptsAreNeverStoredInClear)
{
    const QString secret = S("S3cret-Passw0rd-Zq");
    const QString script = S("COMMAND=PASSWORD\r\nENABLED=1,VALUE=") + secret + S("\r\n");
    const int id = AddRecord(S("Bank"), 0, 1);
    WriteScriptToDB(Db, id, script);

    auto st = Db.Prepare(S("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
    st.BindInt(S("ID"), id);
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(DecryptText(st.Text(0)), script);
    EXPECT_EQ(DecryptText(st.Text(1)), script);
    EXPECT_EQ(st.Int(2), 1);
    // The statement is dropped before the connection closes, so the files below are read with no
    // connection open on them.
    st = TSqliteStatement();
    Db.Close();

    // Nowhere in the file, nor in its journal, is the password in clear.
    for (const QString& suffix : {S(""), S("-wal"), S("-journal")}) {
        QFile file(Home.Root() + S("/user.s3db") + suffix);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << suffix.toStdString();
        // Also searched as UTF-16: the 18 characters of the password give 36 bytes.
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
    }
}

// The stored scripts of a list are read through one buffer: short and long
// ones in turn read back whole, and a first copy whose bytes are no UTF-8
// gives way to the second copy.
TEST_F(RecordsManagerTest, ListReadsScriptsOfEveryLengthAndBytesThatAreNoText)
{
    // 5000 'x' plus 'ü' and '€' make 5002 characters, 5005 UTF-8 bytes. COMMANDTEXT2 is NULL, so
    // only the first copy supplies each script.
    const QString longScript = QString(5000, QLatin1Char('x')) + S("ü€");
    const QStringList scripts = {S("a"), longScript, S("b"), longScript.left(777)};
    QList<int> ids;
    for (const QString& script : scripts) {
        const int id = AddRecord(S("R%1").arg(ids.size()), 0, ids.size() + 1);
        Db.Exec(S("UPDATE RECORDS SET COMMANDTEXT = :CT, COMMANDTEXT2 = NULL WHERE ID = :ID"),
                {{S("CT"), EncryptText(script)}, {S("ID"), id}});
        ids << id;
    }
    // a stored script with one byte in the middle that UTF-8 never has
    QByteArray bytes = EncryptText(longScript).toLatin1();
    // The middle byte of the ciphertext becomes 0xFF. The hex literal cast to TEXT keeps those
    // bytes, so the load falls back to the clear COMMANDTEXT2 marked CT2ENCRYPTED 0.
    bytes[bytes.size() / 2] = char(0xFF);
    const int broken = AddRecord(S("broken"), 0, 99);
    Db.Exec(S("UPDATE RECORDS SET COMMANDTEXT = CAST(X'%1' AS TEXT), COMMANDTEXT2 = 'clear copy', "
              "CT2ENCRYPTED = 0 WHERE ID = :ID")
                .arg(QString::fromLatin1(bytes.toHex())),
            {{S("ID"), broken}});
    TRecordsManager manager;
    manager.LoadFromDB(true, Db);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(manager.FindForID(ids[i])->Command, scripts[i]) << i;
    EXPECT_EQ(manager.FindForID(broken)->Command, S("clear copy"));
}

TEST_F(RecordsManagerTest, ReadsOlderClearCopiesAndEncryptsThem)
{
    const struct {
        const char* commandText; // "" = damaged
        const char* commandText2;
        int ct2;
        const char* expected;
    } cases[] = {
        {"good", "good", 1, "good"},            // the usual row
        {"", "clear copy", 0, "clear copy"},    // damaged COMMANDTEXT, older clear copy
        {"", "enc copy", 1, "enc copy"},        // damaged COMMANDTEXT, encrypted copy
        {"", "", 0, ""},                        // nothing readable: logged, empty
    };
    QList<int> ids;
    for (const auto& c : cases) {
        const int id = AddRecord(S("R%1").arg(ids.size()), 0, ids.size() + 1);
        // Made under another pass phrase: decrypting gives bytes that are no UTF-8.
        const QString ct = *c.commandText ? EncryptText(S(c.commandText)) : Damaged();
        // The second copy is encrypted only when the case flags it 1 and it is not empty;
        // otherwise it is stored in clear as given.
        const QString ct2 = c.ct2 == 1 && *c.commandText2 ? EncryptText(S(c.commandText2)) : S(c.commandText2);
        Db.Exec(S("UPDATE RECORDS SET COMMANDTEXT = :CT, COMMANDTEXT2 = :CT2, CT2ENCRYPTED = :E WHERE ID = :ID"),
                {{S("CT"), ct}, {S("CT2"), ct2}, {S("E"), c.ct2}, {S("ID"), id}});
        ids << id;
    }
    TRecordsManager manager;
    ASSERT_NO_THROW(manager.LoadFromDB(true, Db));
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(manager.FindForID(ids[i])->Command, S(cases[i].expected)) << i;

    // Only the second and fourth cases have CT2ENCRYPTED 0, so two copies get encrypted; AddRecord
    // rows already have 1. A second call finds nothing and returns 0.
    EXPECT_EQ(EncryptClearScriptCopies(Db), 2);
    EXPECT_EQ(Db.QueryValue(S("SELECT COUNT(*) FROM RECORDS WHERE CT2ENCRYPTED <> 1")).toInt(), 0);
    EXPECT_EQ(DecryptText(Db.QueryValue(S("SELECT COMMANDTEXT2 FROM RECORDS WHERE ID = :ID"), {{S("ID"), ids[1]}})
                              .toString()),
              S("clear copy"));
    EXPECT_EQ(EncryptClearScriptCopies(Db), 0);
    manager.LoadFromDB(true, Db);
    // The first copy is still damaged, so the same text now comes from the encrypted second copy.
    EXPECT_EQ(manager.FindForID(ids[1])->Command, S("clear copy"));
}

// The list's read is kept prepared on the connection for files of the
// current layout; a file of an older layout, without some of the columns,
// is read with those it has, also on a connection whose table lost columns
// since the kept read was made (as the schema ladder rebuilds a vault after
// an interrupted first build). No read stays open afterwards.
TEST_F(RecordsManagerTest, ListReadsEveryLayoutAndLeavesNoReadOpen)
{
    // Counts the connection's statements that sqlite3_stmt_busy reports as stepped but neither
    // reset nor run to the end.
    const auto running = [](TSqliteConnection& db) {
        int busy = 0;
        for (sqlite3_stmt* st = sqlite3_next_stmt(db.Handle(), nullptr); st; st = sqlite3_next_stmt(db.Handle(), st))
            busy += sqlite3_stmt_busy(st) ? 1 : 0;
        return busy;
    };
    AddRecord(S("B"), 0, 2, S("script b"));
    AddRecord(S("A"), 0, 1, S("script a"));
    TRecordsManager manager;
    for (int round = 0; round < 2; ++round) {
        manager.LoadFromDB(true, Db);
        ASSERT_EQ(manager.RecordsList().size(), 2u);
        EXPECT_EQ(manager.RecordsList()[0]->Command, S("script a"));
        EXPECT_EQ(running(Db), 0);
    }

    TSqliteConnection older;
    older.Open(Home.Root() + S("/older.s3db"));
    // This table lacks ISDEFAULT, UNICKID, the dates and COMMANDTEXT2, yet the load reads the
    // columns it has and leaves UnickID empty.
    older.Exec(S("CREATE TABLE RECORDS (ID INTEGER PRIMARY KEY, NAME TEXT, POS INTEGER, GROUPID INTEGER, "
                 "COMMANDTEXT TEXT)"));
    older.Exec(S("INSERT INTO RECORDS (NAME, POS, GROUPID, COMMANDTEXT) VALUES ('Old', 3, 4, :CT)"),
               {{S("CT"), EncryptText(S("old script"))}});
    for (int round = 0; round < 2; ++round) {
        manager.LoadFromDB(true, older);
        ASSERT_EQ(manager.RecordsList().size(), 1u);
        const TPathRecord* r = manager.RecordsList()[0].get();
        EXPECT_EQ(r->Command, S("old script"));
        EXPECT_EQ(r->Pos, 3);
        EXPECT_EQ(r->GroupID, 4);
        EXPECT_TRUE(r->UnickID.isEmpty());
        EXPECT_EQ(running(older), 0);
    }

    // The same connection's table made again with fewer columns.
    Db.Exec(S("DROP TABLE RECORDS"));
    // Rebuilt without GROUPID on the same connection the earlier loads used; both rounds are
    // expected not to throw.
    Db.Exec(S("CREATE TABLE RECORDS (ID INTEGER PRIMARY KEY, NAME TEXT, POS INTEGER, COMMANDTEXT TEXT)"));
    Db.Exec(S("INSERT INTO RECORDS (NAME, POS, COMMANDTEXT) VALUES ('Rebuilt', 1, :CT)"),
            {{S("CT"), EncryptText(S("rebuilt script"))}});
    for (int round = 0; round < 2; ++round) {
        ASSERT_NO_THROW(manager.LoadFromDB(true, Db));
        ASSERT_EQ(manager.RecordsList().size(), 1u);
        EXPECT_EQ(manager.RecordsList()[0]->Command, S("rebuilt script"));
        EXPECT_EQ(running(Db), 0);
    }
}
