// Which hosts count as this machine: only they may be reached over plain
// http. An address form that the resolver would read as a name to look up
// is not this machine, and neither is a host behind a user part. The
// requests go to real servers on 127.0.0.1; the other hosts named are
// 0.0.0.0 and [::], which no request may reach and which lead nowhere off
// this machine.
#include "ContentServerStandIn.h"
#include "MisbehavingServer.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "exchange/content/ContentServer.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/HttpClient.h"
#include "platform/net/NetAddress.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>

using namespace qm;

TEST(LoopbackUrlTest, OnlyThisMachineMayBeReachedOverHttp)
{
    const struct {
        const char* Url;
        bool Loopback;
    } cases[] = {
        {"http://localhost/", true},
        {"http://LOCALHOST:8080/a", true},
        {"http://127.0.0.1/", true},
        {"http://127.255.255.254:81/", true},
        {"http://127.1/", true},
        {"http://0x7f.0.0.1/", true},
        {"http://0177.0.0.1/", true},
        {"http://2130706433/", true},
        {"http://[::1]:8443/x", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"http://[::1%lo]/", true},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://[::127.0.0.1]/", false}, // IPv4-compatible, not mapped: not this machine
        {"http://[::ffff:10.0.0.1]/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://+127.0.0.1/", false},
        {"http://127.+1/", false},
        {"http://127.0.0.1 /", false},
        {"http:// 127.0.0.1/", false},
        {"http://[127.0.0.1]/", true}, // the brackets are dropped, as libcurl is given the host
        {"http://example.com/", false},
        {"127.0.0.1", false}, // no "://"
    };
    for (const auto& c : cases) {
        const QString url = QString::fromLatin1(c.Url);
        EXPECT_EQ(IsLoopbackUrl(url), c.Loopback) << c.Url;
        if (!c.Loopback && url.startsWith(QLatin1String("http://"))) {
            THttpRequest request;
            request.Url = url;
            EXPECT_TRUE(HttpPerform(request).Error.startsWith(QLatin1String("refused"))) << c.Url;
        }
    }
}

namespace {

using test::TMisbehavingServer;

// A loopback server that answers GET /go/<n> with a redirect (whose body
// is "moved") to the n-th of its targets, GET /loop with a redirect to
// itself, and anything else with its name as the page.
class TRedirectingServer {
public:
    TRedirectingServer(QByteArray name, QList<QByteArray> targets = {})
        : FName(std::move(name)), FTargets(std::move(targets)),
          FServer([this](const QByteArray& head) { return Answer(head); })
    {
    }
    int Port() const { return FServer.Port(); }
    int Connections() const { return FServer.Connections(); }
    void SetTargets(QList<QByteArray> targets)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FTargets = std::move(targets);
    }

private:
    TMisbehavingServer::TReply Answer(const QByteArray& head)
    {
        const QByteArray path = head.split(' ').value(1);
        std::lock_guard<std::mutex> lock(FMutex);
        QByteArray location;
        if (path == "/loop")
            location = "/loop";
        else if (path.startsWith("/go/"))
            location = FTargets.value(path.mid(4).toInt());
        if (location.isEmpty())
            return {TMisbehavingServer::bAnswer, TMisbehavingServer::HttpAnswer(200, FName)};
        return {TMisbehavingServer::bAnswer, TMisbehavingServer::HttpAnswer(302, "moved", "Location: " + location + "\r\n")};
    }

    QByteArray FName;
    std::mutex FMutex;
    QList<QByteArray> FTargets;
    TMisbehavingServer FServer;
};

class LoopbackRequestTest : public test::TTempHomeTest {};

} // namespace

// An address whose user part names this machine while its host is another
// ("localhost:PORT@HOST") is refused before anything is asked, wherever it
// comes from: a request, the content server setting, the connectivity check.
TEST_F(LoopbackRequestTest, AUserPartNeverMakesAnotherHostThisMachine)
{
    TRedirectingServer local("local");
    ASSERT_GT(local.Port(), 0);
    const QString port = QString::number(local.Port());
    for (const QString& url : {QStringLiteral("http://localhost:%1@0.0.0.0/").arg(port),
                               QStringLiteral("http://localhost:%1@0.0.0.0:%1/x").arg(port),
                               QStringLiteral("http://127.0.0.1:%1@[::]/").arg(port),
                               QStringLiteral("http://127.0.0.1\\@0.0.0.0:%1/").arg(port),
                               QStringLiteral("https://user:secret@127.0.0.1:%1/").arg(port)}) {
        EXPECT_FALSE(IsLoopbackUrl(url)) << url.toStdString();
        THttpRequest request;
        request.Url = url;
        const THttpResponse response = HttpPerform(request);
        EXPECT_FALSE(response.Completed) << url.toStdString();
        EXPECT_TRUE(response.Error.startsWith(QLatin1String("refused: an address with a user part")))
            << url.toStdString() << ": " << response.Error.toStdString();
    }

    AppSettings::SetValue(QLatin1String(ContentSettings::SchemeKey), QStringLiteral("http"));
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), QStringLiteral("localhost:%1@0.0.0.0").arg(port));
    EXPECT_EQ(ContentSettings::Root(), QString());
    EXPECT_FALSE(IsURLAvailable(ContentSettings::Root() + QStringLiteral("QMPartners/")));
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), QStringLiteral("127.0.0.1:%1#@0.0.0.0").arg(port));
    EXPECT_EQ(ContentSettings::Root(), QString());
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityHostKey), QStringLiteral("127.0.0.1:%1@0.0.0.0").arg(port));
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityPortKey), local.Port());
    EXPECT_FALSE(CheckInternetConnection());
    EXPECT_EQ(local.Connections(), 0);

    // The setting as it is meant still serves.
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_EQ(ContentSettings::Root(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QString page;
    EXPECT_TRUE(getURLContent(ContentSettings::Root() + QStringLiteral("index"), page));
    EXPECT_EQ(page, QStringLiteral("local"));
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityHostKey), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(CheckInternetConnection());
}

// Each address a server redirects to is read and judged like the first:
// plain http goes on only to this machine, https anywhere; the redirect's
// own body and headers are nobody's.
TEST_F(LoopbackRequestTest, RedirectsGoOverPlainHttpOnlyToThisMachine)
{
    TRedirectingServer other("other");
    TContentServerStandIn https(TContentServerStandIn::TOptions{true});
    ASSERT_TRUE(https.IsRunning());
    https.PutPage(QStringLiteral("page"), "secure");
    https.UseForContent(); // its certificate is trusted
    const QByteArray o = QByteArray::number(other.Port());
    const struct {
        QByteArray Location;
        const char* Body; // the page reached; null: refused
    } cases[] = {
        {"/index", "origin"},
        {"index", "origin"},
        {"http://localhost:" + o + "/page", "other"},
        {"http://127.0.0.1:" + o + "/page", "other"},
        {"http://0x7f.1:" + o + "/page", "other"},
        {"https://localhost:" + QByteArray::number(https.Port()) + "/page", "secure"},
        {"http://0.0.0.0:" + o + "/page", nullptr},
        {"http://[::]:" + o + "/page", nullptr},
        {"//0.0.0.0:" + o + "/page", nullptr},
        {"http://localhost:" + o + "@0.0.0.0:" + o + "/page", nullptr},
        {"ftp://127.0.0.1:" + o + "/page", nullptr},
    };
    QList<QByteArray> targets;
    for (const auto& c : cases)
        targets << c.Location;
    TRedirectingServer origin("origin", targets);
    ASSERT_GT(origin.Port(), 0);
    ASSERT_GT(other.Port(), 0);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        const int otherBefore = other.Connections();
        THttpRequest request;
        request.Url = QStringLiteral("http://127.0.0.1:%1/go/%2").arg(origin.Port()).arg(i);
        QByteArray streamed;
        QList<long> statuses;
        request.OnData = [&](const char* data, size_t size) {
            streamed.append(data, qsizetype(size));
            return true;
        };
        request.OnHeaders = [&](long status, qint64, const QByteArray&) {
            statuses << status;
            return true;
        };
        const THttpResponse response = HttpPerform(request);
        if (c.Body) {
            EXPECT_TRUE(response.Completed) << c.Location.constData() << ": " << response.Error.toStdString();
            EXPECT_EQ(response.Status, 200) << c.Location.constData();
            EXPECT_EQ(streamed, QByteArray(c.Body)) << c.Location.constData();
            EXPECT_EQ(statuses, QList<long>{200}) << c.Location.constData();
        } else {
            EXPECT_FALSE(response.Completed) << c.Location.constData();
            EXPECT_TRUE(response.Error.startsWith(QLatin1String("refused:"))) << response.Error.toStdString();
            EXPECT_TRUE(response.Error.contains(QLatin1String("redirect"))) << response.Error.toStdString();
            EXPECT_TRUE(streamed.isEmpty()) << c.Location.constData();
            EXPECT_TRUE(statuses.isEmpty()) << c.Location.constData();
            EXPECT_EQ(other.Connections(), otherBefore) << c.Location.constData();
        }
    }

    // A HEAD is followed as a HEAD; a collected body holds the last page only.
    THttpRequest head;
    head.Url = QStringLiteral("http://127.0.0.1:%1/go/2").arg(origin.Port());
    head.Method = THttpRequest::TMethod::mHead;
    const THttpResponse headAnswer = HttpPerform(head);
    EXPECT_TRUE(headAnswer.Completed) << headAnswer.Error.toStdString();
    EXPECT_EQ(headAnswer.ContentLength, 5);
    QString page;
    ASSERT_TRUE(getURLContent(QStringLiteral("http://127.0.0.1:%1/go/0").arg(origin.Port()), page));
    EXPECT_EQ(page, QStringLiteral("origin"));

    // Redirects end after ten.
    const int before = origin.Connections();
    THttpRequest loop;
    loop.Url = QStringLiteral("http://127.0.0.1:%1/loop").arg(origin.Port());
    const THttpResponse looped = HttpPerform(loop);
    EXPECT_FALSE(looped.Completed);
    EXPECT_TRUE(looped.Error.contains(QLatin1String("redirects"))) << looped.Error.toStdString();
    EXPECT_EQ(origin.Connections() - before, 11);
}

// Below the reading, the connection itself: what may only reach this
// machine connects to loopback addresses alone (whatever a name resolved
// to), and never through the proxy the environment names.
TEST_F(LoopbackRequestTest, ConnectionsKeptToThisMachineOpenOnlyThere)
{
    TRedirectingServer target("target");
    TRedirectingServer proxy("proxy");
    ASSERT_GT(target.Port(), 0);
    ASSERT_GT(proxy.Port(), 0);
    const QByteArray oldProxy = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.Port()));
    const struct {
        QByteArray Url;
        bool Reached;
    } cases[] = {
        {"http://127.0.0.1:" + QByteArray::number(target.Port()) + "/", true},
        {"http://localhost:" + QByteArray::number(target.Port()) + "/", true},
        {"http://0.0.0.0:" + QByteArray::number(target.Port()) + "/", false},
        {"http://[::]:" + QByteArray::number(target.Port()) + "/", false},
    };
    for (const auto& c : cases) {
        const int before = target.Connections();
        CURL* curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
        bool refused = false;
        curl_easy_setopt(curl, CURLOPT_URL, c.Url.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        KeepToThisMachine(curl, &refused);
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        EXPECT_EQ(rc == CURLE_OK, c.Reached) << c.Url.constData() << ": " << curl_easy_strerror(rc);
        EXPECT_EQ(refused, !c.Reached) << c.Url.constData();
        EXPECT_EQ(target.Connections() - before, c.Reached ? 1 : 0) << c.Url.constData();
    }
    EXPECT_EQ(proxy.Connections(), 0);
    if (oldProxy.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", oldProxy);
}
