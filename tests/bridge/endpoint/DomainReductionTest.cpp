/*
 * Table-driven checks of how addresses become hosts, sites and scheme-aware sites, and of which
 * saved sign-in may serve which page. HostOfAddress is expected to trim, lower-case and
 * IDNA-encode the host, drop a scheme's default port, read backslashes as slashes, and return an
 * empty host with port -1 for anything that fails to parse or is not http(s). TrimDomenUrl cuts a
 * host down to the name one label below its public suffix, and a bare suffix becomes empty.
 * SiteOfAddress combines the two and keeps a non-default port. SignInServesPage compares saved and
 * page sites along with their schemes.
 */
#include "bridge/match/DomainReduction.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qm;

TEST(DomainReductionTest, TrimDomenUrlTable)
{
    // second is a name one label under the SecondLevelComEnding suffix, and it must be kept whole,
    // like any registrable name.
    const QString second = QStringLiteral("acme") + QLatin1String(SecondLevelComEnding);
    const struct {
        QString Host;
        QString Site;
    } cases[] = {
        {"mail.example.com", "example.com"},
        {"example.com", "example.com"},
        {"shop.example.com.ua", "example.com.ua"},
        {"example.ua", "example.ua"},
        {"news.example.co.uk", "example.co.uk"},
        {"bank.org.ua", "bank.org.ua"}, // every name under org.ua is an owner's own
        {"evil.org.ua", "evil.org.ua"},
        {"www.bank.kiev.ua", "bank.kiev.ua"},
        {"victim-app.herokuapp.com", "victim-app.herokuapp.com"}, // the list's private section counts
        {"a.github.io", "a.github.io"},
        {"x.y.a.github.io", "a.github.io"},
        {"a.b.example.org", "example.org"},
        {"MAIL.EXAMPLE.COM", "example.com"},
        {"localhost", "localhost"}, // one label the list does not name
        {"intranet", "intranet"},
        {"192.168.0.1", "192.168.0.1"},
        {"[::1]", "[::1]"},
        {"a.b.local", "b.local"},
        {"example.xn--p1ai", "example.xn--p1ai"},
        // a bare public suffix is nobody's site
        {"org.ua", ""},
        {"co.uk", ""},
        {"com", ""},
        {"herokuapp.com", ""},
        {"github.io", ""},
        {"xn--p1ai", ""},
        // one label more under that operator
        {QStringLiteral("x.acme") + QLatin1String(SecondLevelComEnding), second},
        {second, second},
        {QLatin1String(SecondLevelComEnding).mid(1), QLatin1String(SecondLevelComEnding).mid(1)},
        {"portal.university.edu", "university.edu"},
        {"shop.example.travel", "example.travel"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimDomenUrl(c.Host), c.Site) << c.Host.toStdString();
}

TEST(DomainReductionTest, HostOfAddressTable)
{
    const struct {
        QString Address;
        QString Host;
        int Port;
    } cases[] = {
        {"https://www.example.org/login?next=/", "www.example.org", -1},
        {"  HTTPS://Accounts.EXAMPLE.org:443/  ", "accounts.example.org", -1},
        {"http://example.org:80/", "example.org", -1},
        {"https://example.org:8443/a", "example.org", 8443},
        {"http://example.org:443/", "example.org", 443},
        {"bank.com", "bank.com", -1},
        {"www.bank.com/login", "www.bank.com", -1},
        {"localhost:8080/x", "localhost", 8080},
        {"https://example.org./", "example.org", -1},
        {"https://user:pw@bank.com/", "bank.com", -1},
        {"https://example.org@evil.com/", "evil.com", -1}, // the user part is not the host
        {"https://evil.com?q=.example.org", "evil.com", -1},
        {"https://evil.com#.example.org", "evil.com", -1},
        {"https://evil.com/.example.org", "evil.com", -1},
        {"https://bank.com/a b?x=a|b\\c", "bank.com", -1}, // the rest of the address is not parsed
        {QStringLiteral("https://b\u00fccher.de/"), "xn--bcher-kva.de", -1},
        {QStringLiteral("https://B\u00dcCHER.de/"), "xn--bcher-kva.de", -1},
        {"http://127.0.0.1:19460/", "127.0.0.1", 19460},
        {"http://[::1]:8080/", "[::1]", 8080},
        {"http://0x7f.1/", "127.0.0.1", -1},
        // a backslash is a slash, as browsers read it
        {"https://evil.com\\.example.org/", "evil.com", -1},
        {"https://bank.org.ua\\login", "bank.org.ua", -1},
        {"https:\\\\bank.org.ua\\login", "bank.org.ua", -1},
        {"bank.org.ua\\login", "bank.org.ua", -1},
        {"https://evil.com\\@bank.org.ua/", "evil.com", -1},
        {"https://bank.org.ua:8443\\login", "bank.org.ua", 8443},
        // what does not parse names no host
        {"https://evil.com%2f.example.org/", "", -1},
        {"https://evil.com%2F.example.org/", "", -1},
        {"https://ex%41mple.org/", "", -1},
        {"https://exa mple.org/", "", -1},
        {"https://a..example.org/", "", -1},
        {"http://example.org:99999/", "", -1},
        {"ftp://example.org/", "", -1},
        {"javascript:alert('example.org')", "", -1},
        {"mailto:someone@example.org", "", -1},
        {"about:blank", "", -1},
        {"https://", "", -1},
        {"https:///example.org", "", -1},
        {"", "", -1},
    };
    for (const auto& c : cases) {
        const TAddressHost h = HostOfAddress(c.Address);
        EXPECT_EQ(h.Host, c.Host) << c.Address.toStdString();
        EXPECT_EQ(h.Port, c.Port) << c.Address.toStdString();
    }
}

TEST(DomainReductionTest, SiteOfAddressTable)
{
    const struct {
        QString Address;
        QString Site;
    } cases[] = {
        {"https://www.example.org/login?next=/", "example.org"},
        {"HTTP://Accounts.Example.org/", "example.org"},
        {"  https://m.bank.com/  ", "bank.com"},
        {"https://my.bank.com/", "bank.com"},
        {"https://bank.com.evil.org/", "evil.org"},
        {"https://example.org.evil.com/", "evil.com"},
        {"https://k.co/", "k.co"},
        {"https://notbank.com/", "notbank.com"},
        {"bank.com", "bank.com"},
        {"https://bank.org.ua/", "bank.org.ua"},
        {"https://org.ua/", ""},
        {"https://www.co.uk/", "www.co.uk"},
        {"https://co.uk/", ""},
        {"https://example.com:8443/", "example.com:8443"},
        {"https://example.com:443/", "example.com"},
        {"http://127.0.0.1:19460/", "127.0.0.1:19460"},
        {QStringLiteral("https://\u0435xample.org/"), "xn--xample-2of.org"}, // a Cyrillic look-alike
        {"https://evil.com?q=.example.org", "evil.com"},
        {"https://evil.com\\.example.org/", "evil.com"},
        {"https://bank.org.ua\\login", "bank.org.ua"},
        {"https://evil.com%2f.example.org/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SiteOfAddress(c.Address), c.Site) << c.Address.toStdString();
}

// An address host is written as QHostAddress wrote it, whichever form the
// address gave it in.
TEST(DomainReductionTest, AddressHostsAsQtWroteThem)
{
    // Each host is turned into its expected form through QUrl in strict mode and QHostAddress:
    // IPv6 goes in brackets, and anything that does not parse as an address stays the lower-cased
    // host. An invalid URL expects an empty host.
    const char* const hosts[] = {
        "127.0.0.1", "127.1", "0x7f.0.0.1", "017.0.0.1", "2130706433", "[::1]", "[0:0:0:0:0:0:0:1]",
        "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "[::127.0.0.1]", "[2001:DB8:0:0:1:0:0:1]", "[2001:db8::0:1]",
        "[fe80::1%25eth0]", "[1:0:0:2:0:0:0:3]", "[::0.0.1.0]", "255.255.255.255",
    };
    for (const char* host : hosts) {
        const QString address = QStringLiteral("https://") + QString::fromLatin1(host) + QStringLiteral("/x");
        const QUrl url(address, QUrl::StrictMode);
        QString expected;
        if (url.isValid()) {
            const QHostAddress ip(url.host(QUrl::EncodeUnicode).toLower());
            expected = ip.isNull() ? url.host(QUrl::EncodeUnicode).toLower()
                       : ip.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + ip.toString() + QLatin1Char(']')
                                                                        : ip.toString();
        }
        EXPECT_EQ(HostOfAddress(address).Host, expected) << host;
        if (!expected.isEmpty()) {
            // An address host must trim to itself, so no public-suffix rule shortens it.
            EXPECT_EQ(TrimDomenUrl(expected), expected) << host; // an address is a site of its own
        }
    }
}

// Which scheme an address names, and which page a sign-in saved for an
// address goes to by it.
TEST(DomainReductionTest, SchemesOfSavedAddressesAndPages)
{
    // Only an explicit https scheme, in any case or spelled with backslashes, counts as https.
    // With no scheme the address reads as http, even with port 443.
    const struct {
        QString Address;
        bool Https;
    } schemes[] = {
        {"https://bank.org.ua/", true},
        {"HTTPS://bank.org.ua/", true},
        {"  https://bank.org.ua:8443/", true},
        {"https:\\\\bank.org.ua\\login", true},
        {"http://bank.org.ua/", false},
        {"bank.org.ua/login", false}, // no scheme: read as http
        {"bank.org.ua:443", false},
    };
    for (const auto& c : schemes) {
        EXPECT_EQ(HostOfAddress(c.Address).Https, c.Https) << c.Address.toStdString();
        EXPECT_EQ(AddressSiteOf(c.Address).Https, c.Https) << c.Address.toStdString();
    }

    // An https sign-in is not served to a plain-http page, but an http one is served to https.
    // Sites must match exactly, port included, and an empty site serves nothing.
    const struct {
        TAddressSite Saved;
        TAddressSite Page;
        bool Served;
    } rules[] = {
        {{"bank.org.ua", true}, {"bank.org.ua", true}, true},
        {{"bank.org.ua", true}, {"bank.org.ua", false}, false}, // https sign-in, plain-http page
        {{"bank.org.ua", false}, {"bank.org.ua", true}, true},  // http (or no scheme) sign-in, https page
        {{"bank.org.ua", false}, {"bank.org.ua", false}, true},
        {{"bank.org.ua", false}, {"evil.org.ua", false}, false},
        {{"", false}, {"", false}, false}, // no site is nobody's
        {{"bank.org.ua:8443", true}, {"bank.org.ua", true}, false},
    };
    for (const auto& c : rules)
        EXPECT_EQ(SignInServesPage(c.Saved, c.Page), c.Served)
            << c.Saved.Site.toStdString() << (c.Saved.Https ? " https" : " http") << " -> "
            << c.Page.Site.toStdString() << (c.Page.Https ? " https" : " http");
}
