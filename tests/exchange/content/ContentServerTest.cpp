#include "ContentFixture.h"
#include "exchange/content/ContentServer.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/HttpClient.h"

using namespace qm;
using namespace qm::test;

namespace {

// The listing mixes tag case, a folder link, a name with a blank, an HTML entity, a mixed-case
// name, a parent-path link and a hidden name; some rows have no time cell.
const char* const Listing =
    "<html><body><table>"
    "<tr><td><a href=\"a.png\">a.png</a></td><td align=\"right\">01-Feb-2021 09:00  </td></tr>\n"
    "<TR><TD><A HREF=\"b.txt\">b.txt</A></TD><TD ALIGN=\"RIGHT\">12-Jan-2020 10:23  </TD></TR>\n"
    "<tr><td><a href=\"sub/\">sub/</a></td><td align=\"right\">12-Jan-2020 10:23  </td></tr>\n"
    "<tr><td><a href=\"c.jpeg\">c.jpeg</a></td><td align=\"right\">12-Jan-2020 10:23  </td></tr>\n"
    "<tr><td><a href=\"my pic.png\">my pic.png</a></td></tr>\n"
    "<tr><td><a href=\"x&amp;y.png\">x&amp;y.png</a></td></tr>\n"
    "<tr><td><a href=\"QmiFull1.PNG\">QmiFull1.PNG</a></td><td align=\"right\">12-Jan-2020 10:23  </td></tr>\n"
    "<tr><td><a href=\"../up.png\">../up.png</a></td></tr>\n"
    "<tr><td><a href=\".hidden.png\">.hidden.png</a></td></tr>\n"
    "</table></body></html>";

} // namespace

TEST(ContentParsers, ListingEntriesComeInPageOrderByTheirExtension)
{
    const QString page = QString::fromUtf8(Listing);
    const QStringList all = {QStringLiteral("txt"), QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("jpg"),
                             QStringLiteral("jpeg")};
    // Links come in page order. The extension match ignores case, as for QmiFull1.PNG. The blank
    // is dropped from "my pic.png" and the entity is decoded. Folder, parent-path and hidden links
    // are left out.
    EXPECT_EQ(ListOfFilesFromPage(page, all),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b.txt"), QStringLiteral("c.jpeg"),
                           QStringLiteral("mypic.png"), QStringLiteral("x&y.png"), QStringLiteral("QmiFull1.PNG")}));
    EXPECT_EQ(ListOfFilesFromPage(page, {QStringLiteral("jpg")}), QStringList()); // "jpg" never matches ".jpeg"
    EXPECT_EQ(ListOfFilesFromPage(page, {}), QStringList());
}

TEST(ContentParsers, TimesAndNamesOfEntries)
{
    const QString page = QString::fromUtf8(Listing);
    const struct {
        const char* name;
        const char* time;
        const char* serverName;
    } cases[] = {
        {"b.txt", "12-jan-2020 10:23", "b.txt"},
        {"B.TXT", "12-jan-2020 10:23", "b.txt"},
        {"qmifull1.png", "12-jan-2020 10:23", "QmiFull1.PNG"},
        {"a.png", "01-feb-2021 09:00", "a.png"},
        {"mypic.png", "", ""},          // the link text has a blank
        {"my pic.png", "", "my pic.png"}, // found, but its row has no time cell before the next entry's
        {"missing.png", "", ""},
    };
    // Names are matched ignoring case, and GetFileName returns the server's own spelling. Times
    // come back lower-cased with trailing blanks trimmed.
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        if (name != QLatin1String("my pic.png")) {
            EXPECT_EQ(GetDateTime(page, name), QString::fromLatin1(c.time)) << c.name;
        }
        EXPECT_EQ(GetFileName(page, name), QString::fromLatin1(c.serverName)) << c.name;
    }
    // Day, month abbreviation in any case, and year; the hour may have one digit after a double
    // blank. A day that does not exist gives an invalid result.
    EXPECT_EQ(StringToDateTime(QStringLiteral("12-jan-2020 10:23")), QDateTime(QDate(2020, 1, 12), QTime(10, 23)));
    EXPECT_EQ(StringToDateTime(QStringLiteral("03-DEC-2019  7:05")), QDateTime(QDate(2019, 12, 3), QTime(7, 5)));
    EXPECT_FALSE(StringToDateTime(QString()).isValid());
    EXPECT_FALSE(StringToDateTime(QStringLiteral("no date here")).isValid());
    EXPECT_FALSE(StringToDateTime(QStringLiteral("31-feb-2020 10:00")).isValid());
}

TEST(ContentParsers, NewerTest)
{
    const QString page = QString::fromUtf8(Listing);
    const struct {
        const char* name;
        const char* oldDate;
        bool newer;
    } cases[] = {
        {"missing.qmb", "", true},                  // nothing known on either side
        {"missing.qmb", "12-jan-2020 10:23", false}, // unlisted is never newer than a known date
        {"b.txt", "12-jan-2020 10:23", false},       // equal
        {"b.txt", "11-jan-2020 10:23", true},
        {"b.txt", "", true},
        {"b.txt", "13-jan-2020 00:00", false},
    };
    // An empty old date makes the file count as newer; an entry missing from the page counts as
    // newer only when the old date is empty as well.
    for (const auto& c : cases)
        EXPECT_EQ(IsFileNewer(page, QString::fromLatin1(c.name), QString::fromLatin1(c.oldDate)), c.newer)
            << c.name << " / " << c.oldDate;
}

// Bracketed means the host already sits in square brackets. The conversion brackets the host
// alone, leaving the port outside; a URL with no scheme stays as it is, and an empty host becomes
// "[]".
TEST(ContentParsers, BracketedHostForm)
{
    const struct {
        const char* url;
        bool bracketed;
        const char* converted;
    } cases[] = {
        {"https://[::1]/x", true, "https://[::1]/x"},
        {"https://host/x", false, "https://[host]/x"},
        {"host/x", false, "host/x"},
        {"https://", false, "https://[]"},
        {"https://host", false, "https://[host]"},
        {"https://[host]/a", true, "https://[host]/a"},
        {"http://localhost:8080/QMPartners/", false, "http://[localhost]:8080/QMPartners/"},
        {"http://[localhost]:8080/QMPartners/", true, "http://[localhost]:8080/QMPartners/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHostBelongToIPv6(QString::fromLatin1(c.url)), c.bracketed) << c.url;
        EXPECT_EQ(ConvertHostFromIPv4ToIpv6(QString::fromLatin1(c.url)), QString::fromLatin1(c.converted)) << c.url;
    }
}

// Refused: empty names, either path separator, a leading dot, any "..", and control characters.
// The ampersand and the blank are allowed.
TEST(ContentParsers, SafeNames)
{
    for (const char* bad : {"", "../x.png", "a/b.png", "a\\b.png", "..", ".hidden.png", "x..png", "a\x01.png"})
        EXPECT_FALSE(IsSafeContentName(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"qmifull1.png", "x&y.png", "ABC123.qma", "my pic.png"})
        EXPECT_TRUE(IsSafeContentName(QString::fromLatin1(good))) << good;
}

class ContentServerTest : public TContentTest {};

TEST_F(ContentServerTest, PageClientReadsUtf8AndOnlyA2xxAnswerIsAPage)
{
    Server.PutPage(QStringLiteral("page"), QByteArray("caf\xC3\xA9"));
    QString content;
    ASSERT_TRUE(getURLContent(Server.Root() + QStringLiteral("page"), content));
    // The body is decoded as UTF-8, so the two bytes C3 A9 become one accented letter.
    EXPECT_EQ(content, QStringLiteral("café"));
    // A 404 page is no page, on either road; the fallback asked once over IPv6.
    Server.ClearLog();
    EXPECT_FALSE(getURLContent(Server.Root() + QStringLiteral("nothing/"), content));
    EXPECT_TRUE(content.isEmpty());
    const auto log = Server.Log();
    // Exactly two requests: the plain one, then one over IPv6 with the fallback user agent.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].Ipv6);
    EXPECT_TRUE(log[1].Ipv6);
    EXPECT_EQ(log[1].UserAgent, QString::fromLatin1(FallbackUserAgent));
    EXPECT_NE(log[0].UserAgent, QString::fromLatin1(FallbackUserAgent));
}

TEST_F(ContentServerTest, AFailedPlainFetchMakesExactlyOneMoreRequestOverIpv6)
{
    Server.PutFile(QStringLiteral("QMPartners/seasons/qmifull1.png"), "png");
    Server.SetRefuseIpv4(true);
    QString content;
    Server.ClearLog();
    ASSERT_TRUE(getURLContent(Server.Root() + QStringLiteral("QMPartners/seasons/"), content));
    EXPECT_TRUE(content.contains(QLatin1String("qmifull1.png")));
    auto log = Server.Log();
    // With IPv4 refused, only the fallback request is logged.
    ASSERT_EQ(log.size(), 1u); // the IPv4 attempt never reached the server
    EXPECT_TRUE(log[0].Ipv6);

    // A bracketed address is fetched once, with the fallback client.
    Server.SetRefuseIpv4(false);
    Server.ClearLog();
    // An already-bracketed address goes straight to the fallback client and is not retried, even
    // when it fails.
    EXPECT_FALSE(getURLContent(ConvertHostFromIPv4ToIpv6(Server.Root() + QStringLiteral("none")), content));
    log = Server.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].Ipv6);
}

TEST_F(ContentServerTest, FallbackDecodesByTheDeclaredCharset)
{
    THttpResponse r;
    r.Body = QByteArray("caf\xE9");
    r.ContentType = "text/html; charset=ISO-8859-1";
    // The fallback decodes by the declared charset. Under windows-1252 the byte 80 becomes the
    // euro sign, and with no charset the body is read as UTF-8.
    EXPECT_EQ(DecodeBody(r, true), QStringLiteral("café"));
    r.ContentType = "text/html; charset=windows-1252";
    r.Body = QByteArray("\x80 5");
    EXPECT_EQ(DecodeBody(r, true), QStringLiteral("€ 5"));
    r.ContentType = "text/html";
    r.Body = QByteArray("caf\xC3\xA9");
    EXPECT_EQ(DecodeBody(r, true), QStringLiteral("café"));
}

TEST_F(ContentServerTest, AvailabilityKeepsItsRuleAndListingsSkipErrorPages)
{
    // The page client: any answer counts, a 404 too; the fallback client
    // fails on an error status.
    EXPECT_TRUE(IsURLAvailable(Server.Root() + QStringLiteral("QMPartners/")));
    EXPECT_TRUE(IsURLAvailable(Server.Root() + QStringLiteral("missing")));
    EXPECT_FALSE(IsURLAvailable(ConvertHostFromIPv4ToIpv6(Server.Root() + QStringLiteral("missing"))));
    // Port 1 on loopback has no listener, so no answer at all comes back.
    EXPECT_FALSE(IsURLAvailable(QStringLiteral("http://127.0.0.1:1/")));

    Server.PutFile(QStringLiteral("QMPartners/abc/123/qmifull1.png"), "x");
    EXPECT_EQ(getListOfFilesFromURL(Server.Root() + QStringLiteral("QMPartners/abc/123/"), {QStringLiteral("png")}),
              QStringList{QStringLiteral("qmifull1.png")});
    // An error page that happens to hold a link is not a listing.
    Server.PutPage(QStringLiteral("QMPartners/abc/123/"), "<a href=\"x.png\">x.png</a>");
    Server.SetStatusFor(QStringLiteral("QMPartners/abc/123"), 500);
    // With status 500 set for the folder, the listing is empty even though the page holds a png
    // link.
    EXPECT_TRUE(getListOfFilesFromURL(Server.Root() + QStringLiteral("QMPartners/abc/123/"), {QStringLiteral("png")}).isEmpty());
}

TEST_F(ContentServerTest, PlainHttpOnlyForLoopbackAndCertificatesAreChecked)
{
    THttpRequest r;
    r.Url = QStringLiteral("http://example.invalid/x");
    // Plain HTTP to a host other than loopback is refused before anything is sent: Completed is
    // false and Error says "refused".
    const THttpResponse refused = HttpPerform(r);
    EXPECT_FALSE(refused.Completed);
    EXPECT_TRUE(refused.Error.contains(QLatin1String("refused")));

    TContentServerStandIn https(TContentServerStandIn::TOptions{true});
    ASSERT_TRUE(https.IsRunning());
    https.PutPage(QStringLiteral("page"), "secure");
    // Not trusted yet: the certificate is refused.
    AppSettings::SetValue(QLatin1String(ContentSettings::CaFileKey), QString());
    QString content;
    EXPECT_FALSE(getURLContent(https.Root() + QStringLiteral("page"), content));
    // Trusted through the CA file of the settings, on both roads.
    https.UseForContent();
    ASSERT_TRUE(getURLContent(https.Root() + QStringLiteral("page"), content));
    EXPECT_EQ(content, QStringLiteral("secure"));
    ASSERT_TRUE(getURLContent(ConvertHostFromIPv4ToIpv6(https.Root() + QStringLiteral("page")), content));
    EXPECT_EQ(content, QStringLiteral("secure"));
    EXPECT_EQ(ContentSettings::Root(), https.Root());
}

TEST_F(ContentServerTest, ConnectivityCheckOpensATcpConnection)
{
    EXPECT_TRUE(CheckInternetConnection()); // the stand-in's port on 127.0.0.1
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityHostKey), QString());
    EXPECT_FALSE(CheckInternetConnection());
}
