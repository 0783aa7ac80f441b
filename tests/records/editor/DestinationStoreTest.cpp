// The editor's rows, name check and defaults against a real vault.
#include "../main/RecordsFixture.h"
#include "SqlRows.h"
#include "core/AppSettings.h"
#include "core/model/StoredScript.h"
#include "records/editor/DestinationDefaults.h"
#include "records/editor/DestinationStore.h"
#include "records/main/DestinationOpening.h"

namespace qm::test {
namespace {

class DestinationStoreTest : public TRecordsTest {
protected:
    // Returns whatever Add gives for a bare destination in group 0 at position 0. The name-check
    // tests use it as the row's id, for instance as the ownId that lets a row keep its own name.
    int Named(const QString& name) { return Add(TDest(name, 0, 0)); }
    // Passes the vault along with the typed name, the name the editor loaded (empty for a new
    // destination) and the row to leave out of the duplicate search, where -1 means none.
    TNameCheck Check(const QString& typed, const QString& start = {}, int ownId = -1)
    {
        return CheckDestinationName(Db(), typed, start, ownId);
    }
};

TEST_F(DestinationStoreTest, InsertStoresTheScriptEncryptedTwiceAndGivesItsOwnId)
{
    TDestinationRow row;
    row.Name = QStringLiteral("Bank");
    row.Comment = QStringLiteral("note");
    row.Script = ScriptOf(TDest(QStringLiteral("Bank"), 2, 4).WithPass(QStringLiteral("p4ss")));
    row.GroupId = 2;
    row.Pos = 4;
    row.UnickID = QStringLiteral("U-bank");
    // a row inserted meanwhile with a higher id (as the browser endpoint does)
    Db().Exec(QStringLiteral("INSERT INTO RECORDS (ID, NAME) VALUES (500, 'other')"));
    Db().Exec(QStringLiteral("DELETE FROM RECORDS WHERE ID = 500"));
    // The returned id has to be the one the row with UNICKID U-bank really got, which the next
    // check looks up, whatever numbering the vault used after the short-lived row 500.
    const int id = InsertDestination(Db(), row, 46000.5);
    EXPECT_EQ(id, int(Db().QueryValue(QStringLiteral("SELECT ID FROM RECORDS WHERE UNICKID = 'U-bank'")).toInt()));

    // Rows joins each row's columns with '|'. After the split, v[0] to v[6] are NAME through
    // LASTUPDATED, and v[7] and v[8] are the two script copies.
    const QStringList rows = Rows(Db(), QStringLiteral("SELECT NAME, COMMENT, CT2ENCRYPTED, GROUPID, POS, ISMANUAL, "
                                                       "LASTUPDATED, COMMANDTEXT, COMMANDTEXT2 FROM RECORDS WHERE ID = ")
                                            + QString::number(id));
    ASSERT_EQ(rows.size(), 1);
    const QStringList v = rows.first().split(QLatin1Char('|'));
    // CT2ENCRYPTED and ISMANUAL both read back as 1, and the time passed to InsertDestination is
    // stored unchanged.
    EXPECT_EQ(v.mid(0, 7), (QStringList{"Bank", "note", "1", "2", "4", "1", "46000.5"}));
    EXPECT_FALSE(v[7].contains(QLatin1String("p4ss")));
    EXPECT_FALSE(v[8].contains(QLatin1String("p4ss")));
    EXPECT_NE(v[8], row.Script);
    // DecryptStoredScript takes both copies and the flag; with flag 1 it must give back exactly
    // the script that was inserted.
    EXPECT_EQ(DecryptStoredScript(v[7], v[8], 1), row.Script);
    EXPECT_EQ(DecryptText(v[8]), row.Script); // the second copy is encrypted as well
}

TEST_F(DestinationStoreTest, UpdateRewritesTheRowAndTellsWhenItIsGone)
{
    const int id = Named(QStringLiteral("Old"));
    // Every row is reset to an unencrypted second copy. The expected flag 1 below then shows that
    // the update rewrites CT2ENCRYPTED and re-encrypts COMMANDTEXT2 rather than leaving them as
    // they were.
    Db().Exec(QStringLiteral("UPDATE RECORDS SET CT2ENCRYPTED = 0, COMMANDTEXT2 = 'clear text'"));
    TDestinationRow row;
    row.Name = QStringLiteral("New");
    row.Script = ScriptOf(TDest(QStringLiteral("New"), 1, 2).WithPass(QStringLiteral("x-secret")));
    row.GroupId = 1;
    row.Pos = 2;
    EXPECT_TRUE(UpdateDestination(Db(), id, row, 46001));
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME, GROUPID, POS, CT2ENCRYPTED FROM RECORDS")),
              QStringList{"New|1|2|1"});
    EXPECT_FALSE(Rows(Db(), QStringLiteral("SELECT COMMANDTEXT2 FROM RECORDS")).first().contains("x-secret"));
    // Once the row is gone, UpdateDestination reports false instead of inserting it again.
    DeleteDestination(Db(), id);
    EXPECT_FALSE(UpdateDestination(Db(), id, row, 46002));
}

TEST_F(DestinationStoreTest, NameCheckTable)
{
    const int gmail = Named(QStringLiteral("Gmail"));
    Named(QStringLiteral("Bank"));
    Named(QStringLiteral("Shop9"));
    Named(QStringLiteral("Club19"));
    Named(QStringLiteral("Club110"));
    Named(QStringLiteral("Bank One"));
    Named(QStringLiteral("Joe's \"Diner\""));
    Named(QStringLiteral("50%_off"));
    const struct {
        const char* Typed;
        const char* Start;
        int OwnId; // -2: the Gmail row
        TNameVerdict Verdict;
        const char* Suggestion;
    } cases[] = {
        {"Fresh", "", -1, nvFree, ""},
        {"  \t ", "", -1, nvEmpty, ""},
        {"Bank", "", -1, nvTaken, "Bank1"},
        {"  bank ", "", -1, nvTaken, "bank1"},  // trimmed, letter case aside
        {"Shop9", "", -1, nvTaken, "Shop10"},
        {"Club19", "", -1, nvTaken, "Club111"}, // 110 is taken as well
        {"gmail", "", -2, nvFree, ""},          // its own row, renamed
        {"Gmail", "Gmail", -1, nvFree, ""},     // unchanged since loading
        {"Joe's \"Diner\"", "", -1, nvTaken, "Joe's \"Diner\"1"},
        {"Joe's", "", -1, nvFree, ""},
        {"Bank%", "", -1, nvFree, ""},          // no wildcards: "Bank One" is another name
        {"50%_off", "", -1, nvTaken, "50%_off1"},
        {"50x_off", "", -1, nvFree, ""},
    };
    // The comparison trims the typed text, ignores letter case, treats % and _ literally, and
    // leaves out both the row named by ownId and a name equal to the loaded one. Suggestions count
    // on from a trailing digit: Bank gives Bank1, Shop9 gives Shop10, and Club19 gives Club111
    // because Club110 exists. The suggestion keeps the case as typed.
    for (const auto& c : cases) {
        const TNameCheck check =
            Check(QString::fromUtf8(c.Typed), QString::fromUtf8(c.Start), c.OwnId == -2 ? gmail : c.OwnId);
        EXPECT_EQ(check.Verdict, c.Verdict) << c.Typed;
        EXPECT_EQ(check.Suggestion, QString::fromUtf8(c.Suggestion)) << c.Typed;
    }
    // with Bank1 taken as well the suffix is 2
    Named(QStringLiteral("Bank1"));
    // Bank1 now exists as well, so the counter moves one further.
    EXPECT_EQ(Check(QStringLiteral("Bank")).Suggestion, QStringLiteral("Bank2"));
}

TEST_F(DestinationStoreTest, AddressFromNameTable)
{
    const struct {
        const char* Name;
        const char* Address;
    } cases[] = {
        {"My Bank", "www.MyBank.com"},
        {"www.shop.com", "www.shop.com"},
        {"www. shop .com", "www.shop.com"},
        {"Shop.COM", "www.Shop.COM.com"},
        {"WWW.x", "www.WWW.x.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressFromName(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Address)) << c.Name;
}

TEST_F(DestinationStoreTest, RememberedContactsTable)
{
    const struct {
        QStringList List;
        const char* Last;
        const char* Value;
        bool Forget;
    } cases[] = {
        {{}, "", "", false},
        {{}, "gone@example.org", "", false},
        {{"A@Example.org", "b@example.org"}, "", "a@example.org", false},
        {{"a@example.org", "B@Example.org"}, "b@EXAMPLE.org", "b@example.org", false},
        {{"a@example.org"}, "gone@example.org", "a@example.org", true},
    };
    for (const auto& c : cases) {
        // An empty list gives nothing. Otherwise Last is looked up ignoring letter case and the
        // match is returned in lower case; failing a match, the first entry is returned in lower
        // case, with ForgetLast set only when a Last was given.
        const TRememberedPick pick = PickRemembered(c.List, QString::fromUtf8(c.Last));
        EXPECT_EQ(pick.Value, QString::fromUtf8(c.Value)) << c.Last;
        EXPECT_EQ(pick.ForgetLast, c.Forget) << c.Last;
    }
}

TEST_F(DestinationStoreTest, OwnContactsComeFromTheSettingsRowInOrder)
{
    EXPECT_TRUE(ReadOwnContacts(Db()).Emails.isEmpty());
    // EMAIL1 is empty and MOBILE is NULL, so both are skipped. The lists keep the column order,
    // and the last chosen email is returned as stored, not lower-cased.
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET EMAIL1 = '', EMAIL2 = 'two@x.org', EMAIL5 = 'five@x.org', "
                             "MOBILE = NULL, WORK = '555-2', HOME = '555-3', LASTCHOOSENEMAIL = 'Two@X.org'"));
    const TOwnContacts own = ReadOwnContacts(Db());
    EXPECT_EQ(own.Emails, (QStringList{"two@x.org", "five@x.org"}));
    EXPECT_EQ(own.Phones, (QStringList{"555-2", "555-3"}));
    EXPECT_EQ(own.LastEmail, QStringLiteral("Two@X.org"));
    // a quote in a remembered value is stored as typed
    EXPECT_TRUE(RememberTel(Db(), QStringLiteral("555\" OR 1=1 --")));
    EXPECT_EQ(ReadOwnContacts(Db()).LastTel, QStringLiteral("555\" OR 1=1 --"));
    // Remembering an empty email succeeds and clears the remembered value.
    EXPECT_TRUE(RememberEmail(Db(), QString()));
    EXPECT_TRUE(ReadOwnContacts(Db()).LastEmail.isEmpty());
}

TEST_F(DestinationStoreTest, SearchPageIsASettingWithADefault)
{
    // Without a stored setting the default search page is returned; once SearchHomePageKey is set,
    // its value wins.
    EXPECT_EQ(SearchHomePage(), QStringLiteral("https://duckduckgo.com/"));
    AppSettings::SetValue(QString::fromLatin1(SearchHomePageKey), QStringLiteral("https://search.example.org/"));
    EXPECT_EQ(SearchHomePage(), QStringLiteral("https://search.example.org/"));
}

TEST_F(DestinationStoreTest, AddressesWithoutASchemeGetOne)
{
    EXPECT_EQ(AddressWithScheme(QStringLiteral("httpbin.org")), QStringLiteral("http://httpbin.org"));
    EXPECT_EQ(AddressWithScheme(QStringLiteral("HTTPS://a.org")), QStringLiteral("HTTPS://a.org"));
    EXPECT_EQ(AddressWithScheme(QStringLiteral("m.example.org")), QStringLiteral("http://m.example.org"));
}

} // namespace
} // namespace qm::test
