/*
 * Tests the endpoint's two sign-in requests: get_login_count lists the destinations whose address
 * belongs to the page's site, and get_login_from_id hands out one destination's credentials. The
 * fixture posts hand-built JSON bodies and reads the replies as raw text or parsed arrays. Each
 * test adds destinations as ordered steps, then checks several things: which rows are listed and
 * in what order, the exact JSON text, the preference held in DM.CurrentChromeScript.ID for the
 * launched destination, and that scripts are decrypted again only when their rows change.
 */
#include "EndpointFixture.h"

using namespace qm;
using namespace qm::test;

namespace {

class SignInTest : public TEndpointTest {
protected:
    // The base set-up runs first, so the main window is made on top of the endpoint fixture for
    // every test of this class.
    void SetUp() override
    {
        TEndpointTest::SetUp();
        MakeMainWindow();
    }
    // Adds SubmitUrl only when it is non-empty, so an empty argument leaves the member out
    // entirely. It checks for status 200 and returns the raw text so that tests can compare exact
    // bytes. JsonString supplies the already quoted URL.
    QString Count(const QString& url, const QString& submit = {})
    {
        QString body = QStringLiteral("{\"RequestType\":\"get_login_count\",\"Url\":%1").arg(JsonString(url));
        if (!submit.isEmpty())
            body += QStringLiteral(",\"SubmitUrl\":") + JsonString(submit);
        const THttpReply r = Post(body + QLatin1Char('}'));
        EXPECT_EQ(r.Status, 200) << r.Text.toStdString();
        return r.Text;
    }
    // "name/login/id" of each listed destination.
    QStringList Listed(const QString& url, const QString& submit = {})
    {
        // Each entry joins only name and login, so {"name":"Bank","login":"kim",...} becomes
        // "Bank/kim" and the id is dropped. A reply that is not an array fails the expectation and
        // yields an empty list, because QJsonDocument::array() is then empty.
        const QString text = Count(url, submit);
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        EXPECT_TRUE(doc.isArray()) << text.toStdString();
        QStringList out;
        for (const QJsonValue& v : doc.array()) {
            const QJsonObject o = v.toObject();
            out << QStringLiteral("%1/%2").arg(o.value("name").toString(), o.value("login").toString());
        }
        return out;
    }
    // A null string leaves its member out, so a caller passes QString() to drop TabID or LoginID.
    // Both values are pasted unquoted: "9999" becomes a JSON number, and "abc" goes in as bare
    // text.
    THttpReply FromId(const QString& loginId, const QString& url, const QString& tab = QStringLiteral("1"))
    {
        QString body = QStringLiteral("{\"RequestType\":\"get_login_from_id\",\"Url\":%1").arg(JsonString(url));
        if (!tab.isNull())
            body += QStringLiteral(",\"TabID\":") + tab;
        if (!loginId.isNull())
            body += QStringLiteral(",\"LoginID\":") + loginId;
        return Post(body + QLatin1Char('}'));
    }
};

} // namespace

// The expected lists follow the position argument, so order is part of each check: positions 1, 5,
// 6, 7, 8, 9, 10, 13, 14 for the example.org page.
TEST_F(SignInTest, WhichDestinationsBelongToAPage)
{
    using S = std::vector<TStep>;
    // Each destination stands alone on its own site unless the row says otherwise.
    AddDestination("Full address", 1, S{{"WEBURL", "https://accounts.example.org/signin?x=1"}, {"USERNAME", "ann"}});
    // notexample.org only ends in the same letters, so it is a different host.
    AddDestination("Longer host", 2, S{{"WEBURL", "https://notexample.org/"}, {"USERNAME", "bob"}});
    // A switched-off address step does not count, so this row is never listed.
    AddDestination("Disabled address", 3, S{{"WEBURL", "https://example.org/", false}, {"USERNAME", "cy"}});
    // Without a user name or e-mail step the row has no login and is left out.
    AddDestination("No user name", 4, S{{"WEBURL", "https://example.org/"}, {"PASSWORD", "pw"}});
    AddDestination("E-mail only", 5, S{{"WEBURL", "https://www.example.org/"}, {"EMAILNAME", "dee@example.org"}});
    // A switched-off USERNAME step still supplies the login ("Disabled user/eve").
    AddDestination("Disabled user", 6, S{{"WEBURL", "https://m.example.org/"}, {"USERNAME", "eve", false}});
    AddDestination("Mobile address", 7, S{{"WEBURLMOBI", "https://mobile.example.org/"}, {"USERNAME", "fay"}});
    // The login is the user name after the matching address, so the page gets "gus2", not "gus".
    AddDestination("Second address", 8,
                   S{{"WEBURL", "https://other.net/"}, {"USERNAME", "gus"}, {"WEBURL", "https://id.example.org/"},
                     {"USERNAME", "gus2"}});
    // Nothing follows the matching address, so the login is "Empty Value" even though "hal" comes
    // earlier.
    AddDestination("Second, nothing after", 9,
                   S{{"USERNAME", "hal"}, {"WEBURL", "https://other.net/"}, {"WEBURL", "https://example.org/"}});
    AddDestination("Second, e-mail anywhere", 10,
                   S{{"EMAILNAME", "ivy@x.org"}, {"WEBURL", "https://other.net/"}, {"WEBURL", "https://example.org/"}});
    AddDestination("No address", 11, S{{"USERNAME", "joe"}, {"PASSWORD", "pw"}});
    AddDestination("Bank", 12, S{{"WEBURL", "https://bank.com/"}, {"USERNAME", "kim"}});
    // A quote and a backslash in the name and login must come back exactly as written.
    AddDestination("Quote\"name", 13, S{{"WEBURL", "https://example.org/"}, {"USERNAME", "l\"u\\x"}});
    // Both addresses match, yet the row appears once, with the login after the first one ("mo").
    AddDestination("Both addresses", 14,
                   S{{"WEBURL", "https://a.example.org/"}, {"USERNAME", "mo"}, {"WEBURL", "https://b.example.org/"}});

    const struct {
        const char* Page;
        const char* Submit;
        QStringList Listed;
    } cases[] = {
        {"https://www.example.org/login", "",
         {"Full address/ann", "E-mail only/dee@example.org", "Disabled user/eve", "Mobile address/fay",
          "Second address/gus2", "Second, nothing after/Empty Value", "Second, e-mail anywhere/ivy@x.org",
          "Quote\"name/l\"u\\x", "Both addresses/mo"}}, // listed once
        {"https://k.co/", "", {}},                          // a part of bank.com is not bank.com
        {"https://bank.com.evil.org/login", "", {}},        // nor is a host that merely contains it
        {"https://evil.org/", "https://bank.com/submit", {}}, // the page's own submit address is not believed
        {"https://login.bank.com/", "", {"Bank/kim"}},
        {"", "https://bank.com/", {}},                      // no page address: nothing matches
        {"https://nowhere.test/", "", {}},
    };
    // Whole lists are compared, so an extra, missing or reordered entry fails the case.
    for (const auto& c : cases)
        EXPECT_EQ(Listed(QLatin1String(c.Page), QLatin1String(c.Submit)), c.Listed) << c.Page;
}

// Pins the member order name, login, id and the escaping. For example, Mail "box" becomes "Mail
// \"box\"" and a\b becomes "a\\b".
TEST_F(SignInTest, MembersStandInTheirOrderAndEveryTextIsValidJson)
{
    const int id = AddDestination("Mail \"box\"", 1, {{"WEBURL", "https://mail.example.org/"}, {"USERNAME", "a\\b"}});
    const QString text = Count(QStringLiteral("https://example.org/"));
    EXPECT_EQ(MemberNames(text), QStringList({"name", "login", "id"}));
    EXPECT_EQ(text, QStringLiteral("[{\"name\":\"Mail \\\"box\\\"\",\"login\":\"a\\\\b\",\"id\":%1}]").arg(id));
    AddDestination("Second", 2, {{"WEBURL", "https://example.org/"}, {"USERNAME", "z"}});
    // Two entries are separated literally by "}, {", with a space, so compact JSON output would
    // fail this check.
    EXPECT_TRUE(Count(QStringLiteral("https://example.org/")).contains(QStringLiteral("}, {")));
}

TEST_F(SignInTest, TheLaunchedDestinationIsTheOnlyAnswerUntilItsCredentialsAreTaken)
{
    AddDestination("One", 1, {{"WEBURL", "https://example.org/"}, {"USERNAME", "one"}});
    const int seven = AddDestination("Seven", 2, {{"WEBURL", "https://example.org/a"}, {"USERNAME", "seven"}});
    const int other = AddDestination("Other site", 3, {{"WEBURL", "https://other.org/"}, {"USERNAME", "x"}});
    const QString page = QStringLiteral("https://example.org/");

    // The launched destination belongs to another site, so both example.org rows are listed as
    // usual.
    DM.CurrentChromeScript.ID = other; // launched, but not on this page: no preference
    EXPECT_EQ(Listed(page), QStringList({"One/one", "Seven/seven"}));
    DM.CurrentChromeScript.ID = seven;
    EXPECT_EQ(Listed(page), QStringList({"Seven/seven"}));
    // Listing alone leaves the preference in place.
    EXPECT_EQ(Listed(page), QStringList({"Seven/seven"})); // asking again changes nothing
    // Fetching the launched destination's credentials resets the ID to -1, after which the full
    // list returns.
    const THttpReply taken = FromId(QString::number(seven), page);
    EXPECT_EQ(taken.Status, 200);
    EXPECT_EQ(DM.CurrentChromeScript.ID.load(), -1);
    EXPECT_EQ(Listed(page), QStringList({"One/one", "Seven/seven"}));
}

TEST_F(SignInTest, CredentialsOfOneDestination)
{
    const int id = AddDestination(
        "Mail", 1,
        {{"WEBURL", "https://mail.example.org/"}, {"USERNAME", "ann", false}, {"PASSWORD", QString::fromUtf8("p\"w\\x'é€")},
         {"EMAILNAME", "ann@example.org"}, {"TELPHONE", "555 01"}, {"PASSWORD", "second"}},
        TService{im33New, 3, 1, QStringLiteral("email"), true});
    const int other = AddDestination("Bank", 2, {{"WEBURL", "https://bank.com/"}, {"PASSWORD", "bankpw"}});
    // The OPTIONS row supplies the personal members such as first_name and state.
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET EMAIL1='e1', EMAIL2='e2', EMAIL3='e3', EMAIL4='e4', FIRSTNAME='Ann', "
                             "MINAME='Q', LASTNAME='Lee', STREET='1 Road', CITY='Town', ZIP='123', GENDER='F', "
                             "STATE='ST'"));
    const QString page = QStringLiteral("https://www.example.org/login");

    const THttpReply r = FromId(QString::number(id), page);
    ASSERT_EQ(r.Status, 200);
    EXPECT_EQ(MemberNames(r.Text),
              QStringList({"name", "login", "id", "pwd", "email", "mail", "user_name", "logintype", "tel", "email1",
                           "email2", "email3", "email4", "first_name", "mi_name", "last_name", "street", "city", "zip",
                           "gender", "cell_tell", "state", "autologin"}));
    const QJsonObject o = FirstObject(r.Text);
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("Mail"));
    EXPECT_EQ(o.value("login").toString(), QStringLiteral("ann@example.org")); // as the list offered it
    EXPECT_EQ(o.value("id").toInt(), id);
    EXPECT_EQ(o.value("pwd").toString(), QString::fromUtf8("p\"w\\x'é€"));
    EXPECT_EQ(o.value("email").toString(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(o.value("mail").toString(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(o.value("user_name").toString(), QStringLiteral("ann"));
    EXPECT_EQ(o.value("logintype").toString(), QStringLiteral("email"));
    EXPECT_EQ(o.value("tel").toString(), QStringLiteral("555 01"));
    EXPECT_EQ(o.value("cell_tell").toString(), QStringLiteral("555 01"));
    EXPECT_EQ(o.value("first_name").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(o.value("state").toString(), QStringLiteral("ST"));
    EXPECT_EQ(o.value("autologin").toString(), QStringLiteral("true"));
    EXPECT_NE(r.ContentType.find("charset=UTF-8"), std::string::npos);

    const struct {
        QString LoginId;
        QString Tab;
        QString Page;
        int Status;
        QString Text;
    } cases[] = {
        {QString::number(id), QString(), page, 200, "[]"},              // no TabID
        {QString(), "1", page, 200, "[]"},                              // no LoginID
        {"9999", "1", page, 200, "[[]]"},                               // nobody has it
        {QString::number(other), "1", page, 200, "[[]]"},               // a destination of another site
        {QString::number(id), "1", "https://example.org.evil.com/", 200, "[[]]"},
        {"abc", "1", page, 500, "The LoginID value is not a whole number"},
    };
    for (const auto& c : cases) {
        const THttpReply e = FromId(c.LoginId, c.Page, c.Tab);
        EXPECT_EQ(e.Status, c.Status) << c.LoginId.toStdString();
        EXPECT_EQ(e.Text, c.Text) << c.LoginId.toStdString();
    }

    // With no OPTIONS row, even a valid request on the right site gives "[[]]".
    Db().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    EXPECT_EQ(FromId(QString::number(id), page).Text, QStringLiteral("[[]]"));
}

TEST_F(SignInTest, NoScriptIsDecryptedToListAndChangedRowsAreReadAgain)
{
    for (int i = 0; i < 20; ++i)
        AddDestination(QStringLiteral("Site %1").arg(i), i + 1,
                       {{"WEBURL", QStringLiteral("https://s%1.example.org/").arg(i)}, {"USERNAME", "u"}});
    EXPECT_EQ(Listed(QStringLiteral("https://example.org/")).size(), 20);
    // The first listing decrypts each of the 20 scripts once, and later listings reuse them while
    // the rows are unchanged.
    EXPECT_EQ(Index.ScriptsRead(), 20);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Listed(QStringLiteral("https://example.org/")).size(), 20);
    EXPECT_EQ(Index.ScriptsRead(), 20); // nothing decrypted while the vault stays as it is

    // The UI thread renames one, moves one and rewrites one script.
    Db().Exec(QStringLiteral("UPDATE RECORDS SET NAME = 'Renamed' WHERE NAME = 'Site 3'"));
    // POS 0 puts Site 7 ahead of all others, which is why it is listed first.
    Db().Exec(QStringLiteral("UPDATE RECORDS SET POS = 0 WHERE NAME = 'Site 7'"));
    const int id = Db().QueryValue(QStringLiteral("SELECT ID FROM RECORDS WHERE NAME = 'Site 5'")).toInt();
    WriteScriptToDB(Db(), id, ScriptOfSteps({{"WEBURL", "https://elsewhere.net/"}, {"USERNAME", "u"}}));
    const QStringList listed = Listed(QStringLiteral("https://example.org/"));
    // Site 5's new address is on elsewhere.net, so 19 of the 20 remain for example.org.
    EXPECT_EQ(listed.size(), 19);
    EXPECT_EQ(listed.first(), QStringLiteral("Site 7/u"));
    EXPECT_TRUE(listed.contains(QStringLiteral("Renamed/u")));
    EXPECT_EQ(Index.ScriptsRead(), 21); // only the rewritten script
    EXPECT_EQ(Listed(QStringLiteral("https://elsewhere.net/")), QStringList({"Site 5/u"}));
}
