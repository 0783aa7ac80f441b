// Which page gets which saved sign-in: the same table of page addresses and
// saved sites through the endpoint's three requests that hand out a
// password and through the in-app browser's fill decision.
#include "EndpointFixture.h"

#include "bridge/browser/PageSignIn.h"

#include <cstring>

using namespace qm;
using namespace qm::test;

namespace {

struct TSaved {
    const char* Name;
    QString Address;
    QString Second = {}; // a second address, or none
};

template <std::size_t N>
const TSaved& SavedNamed(const TSaved (&saved)[N], const char* name)
{
    const TSaved* s = std::find_if(std::begin(saved), std::end(saved),
                                   [&](const TSaved& x) { return std::strcmp(x.Name, name) == 0; });
    EXPECT_NE(s, std::end(saved)) << name;
    return s != std::end(saved) ? *s : saved[0];
}

// One saved sign-in per site; the password is "pw-" and the name.
const TSaved kSaved[] = {
    {"UaBank", "https://bank.org.ua/login"},
    {"KievBank", "https://www.bank.kiev.ua/"},
    {"HerokuVictim", "https://victim-app.herokuapp.com/"},
    {"UkBank", "https://online.bank.co.uk/"},
    {"GithubA", "https://a.github.io/app"},
    {"Example", "https://example.org/"},
    {"Books", QStringLiteral("https://b\u00fccher.de/")},
    {"LocalPort", "http://127.0.0.1:8080/"},
};

const struct {
    QString Page;
    const char* Saved; // the saved sign-in the page tries for
    bool Matches;
} kCases[] = {
    // a registrable domain under a public suffix of two labels
    {"https://bank.org.ua/account", "UaBank", true},
    {"https://www.bank.org.ua/", "UaBank", true},
    {"https://evil.org.ua/", "UaBank", false},
    {"https://org.ua/", "UaBank", false},
    {"https://bank.kiev.ua/", "KievBank", true},
    {"https://evil.kiev.ua/", "KievBank", false},
    {"https://kiev.ua/", "KievBank", false},
    // hosting suffixes of the list's private section
    {"https://victim-app.herokuapp.com/x", "HerokuVictim", true},
    {"https://attacker-app.herokuapp.com/", "HerokuVictim", false},
    {"https://herokuapp.com/", "HerokuVictim", false},
    {"https://bank.co.uk/", "UkBank", true},
    {"https://evil.co.uk/", "UkBank", false},
    {"https://co.uk/", "UkBank", false},
    {"https://a.github.io/other", "GithubA", true},
    {"https://b.github.io/", "GithubA", false},
    {"https://github.io/", "GithubA", false},
    // prefixes and letter case of one site
    {"https://www.example.org/login", "Example", true},
    {"https://m.example.org/", "Example", true},
    {"https://my.example.org/", "Example", true},
    {"HTTPS://EXAMPLE.ORG/", "Example", true},
    {"http://example.org:443/", "Example", false}, // another port is another service
    // other sites that carry the name
    {"https://example.org.evil.com/", "Example", false},
    {"https://evilexample.org/", "Example", false},
    {"https://example.org@evil.com/", "Example", false},
    {"https://evil.com?q=.example.org", "Example", false},
    {"https://evil.com#.example.org", "Example", false},
    {"https://evil.com\\.example.org/", "Example", false},
    {"https://evil.com%2f.example.org/", "Example", false},
    {"https://evil.com/.example.org", "Example", false},
    {QStringLiteral("https://\u0435xample.org/"), "Example", false}, // Cyrillic e
    {"https://xn--xample-2of.org/", "Example", false},              // the same in punycode
    {"example.org", "Example", false}, // a page address without a scheme is taken as http
    // international names: the Unicode and the punycode form are one site
    {"https://xn--bcher-kva.de/shop", "Books", true},
    {QStringLiteral("https://www.B\u00dcCHER.de/"), "Books", true},
    {"https://bucher.de/", "Books", false},
    // an address is a site with its port
    {"http://127.0.0.1:8080/login", "LocalPort", true},
    {"http://127.0.0.1:8081/login", "LocalPort", false},
    {"http://localhost:8080/login", "LocalPort", false},
};

class SiteMatchTest : public TEndpointTest {
protected:
    void SetUp() override
    {
        TEndpointTest::SetUp();
        MakeMainWindow();
        int pos = 1;
        for (const TSaved& s : kSaved)
            AddSaved(s, pos++);
    }
    // A destination of the saved sign-in: its addresses, the user name
    // "user-" and the password "pw-" followed by its name.
    void AddSaved(const TSaved& s, int pos)
    {
        std::vector<TStep> steps{{"WEBURL", s.Address}};
        if (!s.Second.isEmpty())
            steps.emplace_back("WEBURL", s.Second);
        steps.emplace_back("USERNAME", QStringLiteral("user-") + QLatin1String(s.Name));
        steps.emplace_back("PASSWORD", QStringLiteral("pw-") + QLatin1String(s.Name));
        Ids[QLatin1String(s.Name)] = AddDestination(QLatin1String(s.Name), pos, steps);
    }
    // The page gets the saved sign-in, or nothing of it, through the
    // endpoint's three requests that hand out a password and the in-app
    // browser's fill decision.
    void ExpectPageGets(const QString& page, const TSaved& saved, bool matches)
    {
        const QString name = QLatin1String(saved.Name);
        const QString password = QStringLiteral("pw-") + name;
        const std::string label = page.toStdString() + " for " + saved.Name;
        EXPECT_EQ(Listed(page), matches ? QStringList{name} : QStringList()) << label;
        EXPECT_EQ(PasswordFromId(page, Ids.value(name)), matches ? password : QString()) << label;
        EXPECT_EQ(PasswordOfUserInfo(page, Ids.value(name)), matches ? password : QString()) << label;
        EXPECT_EQ(PageSignIn::IsOwnPage(PageSignIn::Site(page), PageSignIn::Site(saved.Address),
                                        PageSignIn::Site(saved.Second)),
                  matches)
            << label;
    }
    QStringList Listed(const QString& page)
    {
        const THttpReply r =
            Post(QStringLiteral("{\"RequestType\":\"get_login_count\",\"Url\":%1}").arg(JsonString(page)));
        EXPECT_EQ(r.Status, 200);
        QStringList names;
        for (const QJsonValue& v : QJsonDocument::fromJson(r.Text.toUtf8()).array())
            names << v.toObject().value("name").toString();
        return names;
    }
    QString PasswordFromId(const QString& page, int id)
    {
        const THttpReply r = Post(QStringLiteral("{\"RequestType\":\"get_login_from_id\",\"Url\":%1,\"TabID\":1,"
                                                 "\"LoginID\":%2}")
                                      .arg(JsonString(page), QString::number(id)));
        EXPECT_EQ(r.Status, 200);
        return FirstObject(r.Text).value("pwd").toString();
    }
    QString PasswordOfUserInfo(const QString& page, int id)
    {
        const THttpReply r =
            Post(QStringLiteral("{\"RequestType\":\"get-user-info\",\"Url\":%1,\"LoginID\":%2}")
                     .arg(JsonString(page), QString::number(id)));
        EXPECT_EQ(r.Status, 200);
        return FirstObject(r.Text).value("pwd").toString();
    }

    QHash<QString, int> Ids;
};

} // namespace

TEST_F(SiteMatchTest, APageGetsOnlyThePasswordSavedForItsOwnSite)
{
    for (const auto& c : kCases)
        ExpectPageGets(c.Page, SavedNamed(kSaved, c.Saved), c.Matches);
}

TEST_F(SiteMatchTest, ABarePublicSuffixIsNeverASite)
{
    // A destination saved on a public suffix itself matches no page, not even its own address.
    const int id = AddDestination("Suffix", 20, {{"WEBURL", "https://org.ua/"}, {"USERNAME", "u"}, {"PASSWORD", "s"}});
    for (const QString page : {"https://org.ua/", "https://evil.org.ua/", "https://bank.org.ua/"}) {
        EXPECT_FALSE(Listed(page).contains(QStringLiteral("Suffix"))) << page.toStdString();
        EXPECT_EQ(PasswordFromId(page, id), QString()) << page.toStdString();
    }
    // get-user-info gives the page's site as "url": none for a suffix
    const THttpReply r = Post(R"({"RequestType":"get-user-info","Url":"https://co.uk/","LoginID":999})");
    EXPECT_EQ(FirstObject(r.Text).value("url").toString(), QString());
    const THttpReply own = Post(R"({"RequestType":"get-user-info","Url":"https://www.bank.co.uk/x","LoginID":999})");
    EXPECT_EQ(FirstObject(own.Text).value("url").toString(), QStringLiteral("bank.co.uk"));
}

TEST_F(SiteMatchTest, ASignInSavedForHttpsNeverGoesToAPlainHttpPage)
{
    const TSaved saved[] = {
        {"SecureBank", "https://securebank.org.ua/login"},
        {"PlainShop", "http://plainshop.org.ua/"},
        {"NoScheme", "noscheme.org.ua/login"},
        {"SecurePort", "https://portbank.org.ua:8443/"},
        {"PlainPort", "http://portshop.org.ua:8080/"},
        {"Backslash", "https://slashbank.org.ua\\login"},
        {"Mixed", "https://mixed.org.ua/", "http://mixed.org.ua/legacy"}, // the user saved the http address too
    };
    int pos = 100;
    for (const TSaved& s : saved)
        AddSaved(s, pos++);
    const struct {
        QString Page;
        const char* Saved;
        bool Matches;
    } cases[] = {
        {"https://securebank.org.ua/", "SecureBank", true},
        {"https://www.securebank.org.ua:443/account", "SecureBank", true},
        {"HTTPS://SECUREBANK.ORG.UA/", "SecureBank", true},
        {"http://securebank.org.ua/", "SecureBank", false},
        {"http://securebank.org.ua:80/", "SecureBank", false},
        {"http://www.securebank.org.ua/login", "SecureBank", false},
        {"HTTP://SECUREBANK.ORG.UA/", "SecureBank", false},
        {"http://securebank.org.ua:443/", "SecureBank", false},
        {"securebank.org.ua/login", "SecureBank", false}, // no scheme: taken as http
        {"http://plainshop.org.ua/", "PlainShop", true},
        {"http://plainshop.org.ua:80/", "PlainShop", true},
        {"https://plainshop.org.ua/", "PlainShop", true},
        {"https://plainshop.org.ua:443/", "PlainShop", true},
        {"https://plainshop.org.ua:8443/", "PlainShop", false},
        {"http://noscheme.org.ua/", "NoScheme", true},
        {"https://noscheme.org.ua/x", "NoScheme", true},
        {"noscheme.org.ua", "NoScheme", true},
        {"http://noscheme.org.ua:8080/", "NoScheme", false},
        {"https://portbank.org.ua:8443/", "SecurePort", true},
        {"http://portbank.org.ua:8443/", "SecurePort", false},
        {"https://portbank.org.ua/", "SecurePort", false},
        {"http://portshop.org.ua:8080/", "PlainPort", true},
        {"https://portshop.org.ua:8080/", "PlainPort", true},
        {"http://portshop.org.ua/", "PlainPort", false},
        {"https://slashbank.org.ua/login", "Backslash", true},
        {"http://slashbank.org.ua/login", "Backslash", false},
        {"https://mixed.org.ua/", "Mixed", true},
        {"http://mixed.org.ua/", "Mixed", true},
    };
    for (const auto& c : cases)
        ExpectPageGets(c.Page, SavedNamed(saved, c.Saved), c.Matches);
}

TEST_F(SiteMatchTest, AProviderSignInSavedForHttpsIsNotGivenToItsPlainHttpPage)
{
    const int secure = AddDestination("Google", 50, {{"WEBURL", "https://accounts.google.com/"}, {"PASSWORD", "g"}});
    const int plain = AddDestination("Yahoo", 51, {{"WEBURL", "http://login.yahoo.com/"}, {"PASSWORD", "y"}});
    const auto matches = Index.Current();
    EXPECT_EQ(PageSignIn::ProviderDestinationId(*matches, PageSignIn::Site("https://accounts.google.com/x")), secure);
    EXPECT_EQ(PageSignIn::ProviderDestinationId(*matches, PageSignIn::Site("http://accounts.google.com/x")), -1);
    EXPECT_EQ(PageSignIn::ProviderDestinationId(*matches, PageSignIn::Site("http://login.yahoo.com/")), plain);
    EXPECT_EQ(PageSignIn::ProviderDestinationId(*matches, PageSignIn::Site("https://login.yahoo.com/")), plain);
}
