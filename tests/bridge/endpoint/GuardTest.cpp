/*
 * Checks the endpoint's gate. A request is served only if its Host is the endpoint's own loopback
 * name and port, exactly as sent, and its Origin is absent or an allowed extension. Otherwise it
 * gets 302 with the reject text. Changes to the allowed Firefox ids take effect once the endpoint
 * is restarted. A locked program answers 301 and stores nothing, and bodies over MaxBodyBytes get
 * 413. A client run as another system user, through runuser and python3, has its connection closed
 * before any answer.
 */
#include "EndpointFixture.h"

#include "bridge/endpoint/EndpointGate.h"
#include "core/AppSettings.h"
#include "core/launch/ChromeBrowser.h"

#include <QProcess>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

class GuardTest : public TEndpointTest {
protected:
    void SetUp() override
    {
        TEndpointTest::SetUp();
        // The main window is made after the base SetUp, which the locked and destination tests
        // rely on.
        MakeMainWindow();
    }
    // Its answer text differs between served and refused requests, so one body tells the two
    // apart.
    static QString Check() { return QStringLiteral(R"({"RequestType":"check-connection"})"); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(Port); }
    // A request that would overwrite a destination, as a foreign page would send it.
    QString Overwrite(int id) const
    {
        // An edit of an existing id that carries a new Url and pwd. It is the kind of write the
        // gate must stop.
        return QStringLiteral(R"({"RequestType":"create-new-script","Url":"https://evil.test/","pwd":"taken",)"
                              R"("is_edit":"true","unique_id":"%1"})")
            .arg(id);
    }
};

// A small HTTP client run as another program: python3's http.client.
QString PythonPost(const QStringList& prefix, std::uint16_t port, const QString& body)
{
    // The port is written into the script, while the body travels as argv[1], so it is never
    // quoted into the code. The output is the status and the reply text on one line.
    const QString script = QStringLiteral(
        "import http.client,sys\n"
        "c=http.client.HTTPConnection('127.0.0.1',%1,timeout=20)\n"
        "c.request('POST','/',body=sys.argv[1].encode(),headers={'Content-Type':'application/json'})\n"
        "r=c.getresponse()\n"
        "print(r.status, r.read().decode())\n")
                               .arg(port);
    QProcess p;
    // With a prefix, its first entry is the program, and its other entries go before "python3".
    // For example: runuser -u nobody -- python3 -c script body.
    p.start(prefix.isEmpty() ? QStringLiteral("python3") : prefix.first(),
            (prefix.isEmpty() ? QStringList() : prefix.mid(1) + QStringList{QStringLiteral("python3")}) +
                QStringList{QStringLiteral("-c"), script, body});
    // The 60 s wait outlasts the script's 20 s timeout, so "no answer" means the process itself
    // did not end.
    if (!p.waitForFinished(60000))
        return QStringLiteral("no answer");
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // A connection closed or reset before any reply is no answer at all.
    if (err.contains(QLatin1String("RemoteDisconnected")) || err.contains(QLatin1String("ConnectionResetError")) ||
        err.contains(QLatin1String("BrokenPipeError")))
        return QStringLiteral("closed");
    // Otherwise the result is stdout with any stderr appended, so an unexpected error shows up in
    // the mismatch.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + err;
}

} // namespace

TEST_F(GuardTest, OnlyTheEndpointsOwnHostNameIsServed)
{
    const std::string port = std::to_string(Port);
    const struct {
        std::string Host;
        int Status;
    } cases[] = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LocalHost:" + port, 200},
        {"[::1]:" + port, 200},
        {"[::1]", 302},
        {"[::2]:" + port, 302},
        {"evil.example.com:" + port, 302}, // a page that rebinds its name to 127.0.0.1
        {"evil.example.com", 302},
        {"127.0.0.1", 302},
        {"127.0.0.1:" + std::to_string(Port + 1), 302},
        {"127.0.0.2:" + port, 302},
    };
    for (const auto& c : cases) {
        // The given Host replaces the one Post would send.
        const THttpReply r = Post(Check(), {{"Host", c.Host}});
        EXPECT_EQ(r.Status, c.Status) << c.Host;
        EXPECT_EQ(r.Text, c.Status == 302 ? QStringLiteral("Quillmere Reject Request") : QStringLiteral("Quillmere Ready"))
            << c.Host;
    }
}

TEST_F(GuardTest, OnlyTheExtensionsOriginIsServed)
{
    const QStringList ids = ChromeExtensionIds();
    // Exactly two Chrome extension ids are built in, and both are served.
    ASSERT_EQ(ids.size(), 2);
    // Only this Firefox id is allowed, so any other moz-extension origin is refused.
    AppSettings::SetValue(QLatin1String(FirefoxExtensionIdsKey), QStringLiteral("0f2b4a5e-8c1d-4e3a-9b7f-123456789abc"));
    const struct {
        std::string Origin; // empty: no header
        int Status;
    } cases[] = {
        {"", 200},
        {"chrome-extension://" + ids[0].toStdString(), 200},
        {"chrome-extension://" + ids[1].toStdString(), 200},
        {"moz-extension://0f2b4a5e-8c1d-4e3a-9b7f-123456789abc", 200},
        {"moz-extension://9a8b7c6d-1111-4222-8333-444455556666", 302}, // not allowed (yet)
        {"chrome-extension://" + std::string(32, 'a'), 302}, // another extension
        {"chrome-extension://", 302},
        {"moz-extension://", 302},
        {"https://evil.example.com", 302},
        {"http://127.0.0.1:" + std::to_string(Port), 302},
        {"null", 302},
    };
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (!c.Origin.empty())
            headers.emplace("Origin", c.Origin);
        const THttpReply r = Post(Check(), headers);
        EXPECT_EQ(r.Status, c.Status) << c.Origin;
    }
}

TEST_F(GuardTest, APinnedFirefoxExtensionIsTheOnlyOneServed)
{
    const std::string mine = "0f2b4a5e-8c1d-4e3a-9b7f-123456789abc";
    const std::string other = "9a8b7c6d-1111-4222-8333-444455556666";
    const struct {
        QString Setting; // empty: none
        std::string Origin;
        int Status;
    } cases[] = {
        {"", "moz-extension://" + other, 302}, // none listed: refused until the user allows it
        {QString::fromStdString(mine), "moz-extension://" + mine, 200},
        {QString::fromStdString(mine), "moz-extension://" + other, 302},
        {QString::fromStdString(mine), "moz-extension://", 302},
        {QStringLiteral("moz-extension://") + QString::fromStdString(mine).toUpper() + QStringLiteral(", ") +
             QString::fromStdString(other),
         "moz-extension://" + other, 200},
        {"not-an-identity", "moz-extension://" + other, 302}, // pinned to nothing valid: none
    };
    for (const auto& c : cases) {
        // Removing the setting, rather than storing an empty value, gives the "none listed" case.
        if (c.Setting.isEmpty())
            AppSettings::Remove(QLatin1String(FirefoxExtensionIdsKey));
        else
            AppSettings::SetValue(QLatin1String(FirefoxExtensionIdsKey), c.Setting);
        // The endpoint is restarted after each change so the setting is read again. The port is
        // reread afterwards.
        Endpoint->SetActive(false);
        Endpoint->SetActive(true);
        Port = Endpoint->Port();
        const THttpReply r = Post(Check(), {{"Origin", c.Origin}});
        // The setting accepts a bare id, or a full origin in any case within a comma-separated
        // list. A value that is neither allows no Firefox extension.
        EXPECT_EQ(r.Status, c.Status) << c.Setting.toStdString() << " " << c.Origin;
        // Chrome's extension is served whatever Firefox's setting says.
        EXPECT_EQ(Post(Check(), {{"Origin", "chrome-extension://" + ChromeExtensionIds().first().toStdString()}}).Status,
                  200);
    }
}

TEST_F(GuardTest, AForeignPageCannotOverwriteADestination)
{
    const int id = AddDestination("Bank", 1, {{"WEBURL", "https://bank.com/"}, {"PASSWORD", "mine"}});
    // The stored text is kept so the refused writes can be shown to leave it unchanged.
    const auto before = Db().QueryValue(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS")).toString();
    for (const httplib::Headers& headers :
         {httplib::Headers{{"Origin", "https://evil.test"}}, httplib::Headers{{"Host", "evil.test:" + std::to_string(Port)}}}) {
        const THttpReply r = Post(Overwrite(id), headers);
        EXPECT_EQ(r.Status, 302);
    }
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS")).toString(), before);
    // The count stays 1, so the refused request neither changed the record nor added another.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), 1);
}

TEST_F(GuardTest, AnotherAccountOfTheMachineIsRefused)
{
    // The same client as this user is served; as another user its
    // connection is closed before anything of it is read.
    EXPECT_EQ(PythonPost({}, Port, Check()), QStringLiteral("200 Quillmere Ready"));
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    // Skips unless the test runs as root with runuser and a "nobody" account.
    if (::geteuid() != 0 || runuser.isEmpty() || !::getpwnam("nobody"))
        GTEST_SKIP() << "running a client as another user needs root, runuser and the user nobody";
    // "closed" means the connection ended with no status line at all.
    EXPECT_EQ(PythonPost({runuser, QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")}, Port, Check()),
              QStringLiteral("closed"));
    // A request naming a stored destination is closed in the same way, so nothing of it leaks.
    const int id = AddDestination("Bank", 1, {{"WEBURL", "https://bank.com/"}, {"PASSWORD", "mine"}});
    EXPECT_EQ(PythonPost({runuser, QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")}, Port,
                         QStringLiteral(R"({"RequestType":"get_login_from_id","Url":"https://bank.com/","TabID":1,)"
                                        R"("LoginID":%1})")
                             .arg(id)),
              QStringLiteral("closed"));
}

TEST_F(GuardTest, ALockedProgramAnswersNothingAndStoresNothing)
{
    const int id = AddDestination("Bank", 1, {{"WEBURL", "https://bank.com/"}, {"USERNAME", "u"}, {"PASSWORD", "pw"}});
    SetLocked(true);
    const QString bodies[] = {
        Check(),
        R"({"RequestType":"get_login_count","Url":"https://bank.com/"})",
        QStringLiteral(R"({"RequestType":"get_login_from_id","Url":"https://bank.com/","TabID":1,"LoginID":%1})").arg(id),
        R"({"RequestType":"get-user-reg-fields"})",
        R"({"RequestType":"get-user-info","Url":"https://bank.com/","LoginID":0})",
        R"({"RequestType":"create-new-script","Url":"https://new.org/","unique_id":"k"})",
        R"({"RequestType":"cancel-script","unique_id":"k"})",
    };
    for (const QString& body : bodies) {
        const THttpReply r = Post(body);
        // Every request type, check-connection included, gets 301 with the same text while locked.
        EXPECT_EQ(r.Status, 301) << body.toStdString();
        EXPECT_EQ(r.Text, QStringLiteral("Quillmere User no login")) << body.toStdString();
    }
    // The create-new-script request stored no record while locked.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), 1);
    SetLocked(false);
    EXPECT_EQ(Post(Check()).Text, QStringLiteral("Quillmere Ready"));
}

TEST_F(GuardTest, BodiesAreCappedAtOneMebibyte)
{
    const QString head = QStringLiteral(R"({"RequestType":"check-connection","notes":")");
    const QString tail = QStringLiteral("\"}");
    const int limit = int(THttpEndpoint::MaxBodyBytes);
    // The body is ASCII only, so its QString size equals its UTF-8 byte count. The 'x' fill is the
    // limit minus the head and tail, and the ASSERT confirms the exact size.
    const QString atLimit = head + QString(limit - head.size() - tail.size(), QLatin1Char('x')) + tail;
    ASSERT_EQ(atLimit.toUtf8().size(), limit);
    EXPECT_EQ(Post(atLimit).Text, QStringLiteral("Quillmere Ready"));
    const QString over = head + QString(limit + 1 - head.size() - tail.size(), QLatin1Char('x')) + tail;
    const THttpReply r = Post(over);
    // Answered means a reply arrived at all, not a dropped connection, before the 413 is checked.
    ASSERT_TRUE(r.Answered);
    EXPECT_EQ(r.Status, 413);
    // A rejected body of any allowed size is read and dropped: the reply arrives whole.
    const THttpReply rejected = Post(atLimit, {{"Origin", "https://evil.test"}});
    ASSERT_TRUE(rejected.Answered);
    EXPECT_EQ(rejected.Status, 302);
    EXPECT_EQ(rejected.Text, QStringLiteral("Quillmere Reject Request"));
}

// The gate compares the bytes the client sent, before the HTTP parser
// decodes percent escapes in them: an escaped Host or Origin, an empty
// Origin or Host and a Host or Origin sent twice get the refusal any wrong
// value gets.
TEST_F(GuardTest, HostAndOriginAreComparedAsTheBytesSent)
{
    const QByteArray port = QByteArray::number(Port);
    const QByteArray host = "Host: 127.0.0.1:" + port + "\r\n";
    // Latin-1 bytes of the first built-in Chrome id, sent raw in the Origin header.
    const QByteArray id = ChromeExtensionIds().first().toLatin1();
    const QByteArray chrome = "Origin: chrome-extension://" + id + "\r\n";
    const QByteArray firefoxId = "0f2b4a5e-8c1d-4e3a-9b7f-123456789abc";
    AppSettings::SetValue(QLatin1String(FirefoxExtensionIdsKey), QString::fromLatin1(firefoxId));
    // In "escaped letter of the id" the first character of the id is sent as "%" plus its hex
    // code; an 'a' becomes "%61". A header repeated, even with the right value, is refused like a
    // wrong one.
    const struct {
        const char* Name;
        QByteArray Headers;
        int Status;
    } cases[] = {
        {"own host", host, 200},
        {"own host and Chrome's extension", host + chrome, 200},
        {"own host and the allowed Firefox extension", host + "Origin: moz-extension://" + firefoxId + "\r\n", 200},
        {"escaped colon in Host", "Host: 127.0.0.1%3A" + port + "\r\n", 302},
        {"escaped dot in Host", "Host: 127%2E0.0.1:" + port + "\r\n", 302},
        {"escaped letter in Host", "Host: %6Cocalhost:" + port + "\r\n", 302},
        {"escaped digit of the port", "Host: 127.0.0.1:%3" + port.mid(1) + "\r\n", 302},
        {"escaped colon in Origin", host + "Origin: chrome-extension%3A//" + id + "\r\n", 302},
        {"escaped slashes in Origin", host + "Origin: chrome-extension:%2F%2F" + id + "\r\n", 302},
        {"escaped letter of the id", host + "Origin: chrome-extension://%" + QByteArray::number(id[0], 16) + id.mid(1) + "\r\n",
         302},
        {"escaped Firefox origin", host + "Origin: moz-extension%3A//" + firefoxId + "\r\n", 302},
        {"empty Origin", host + "Origin:\r\n", 302},
        {"blank Origin", host + "Origin:    \r\n", 302},
        {"empty Host", "Host:\r\n", 302},
        {"no Host", "", 302},
        {"Host twice", host + host, 302},
        {"Origin twice", host + chrome + chrome, 302},
    };
    const QByteArray body = R"({"RequestType":"check-connection"})";
    for (const auto& c : cases) {
        // Labels every failure inside the loop with the case name.
        SCOPED_TRACE(c.Name);
        TRawClient client(Port);
        ASSERT_TRUE(client.Connected);
        // Connection: close lets ReadUntilClosed end after the single reply. Content-Length counts
        // the 33-byte body.
        ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\n" + c.Headers + "Content-Type: application/json\r\nContent-Length: " +
                                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
        const QByteArray reply = client.ReadUntilClosed();
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 " + QByteArray::number(c.Status) + ' ')) << reply.toStdString();
        // The reply's text is the last thing on the connection, so endsWith checks it.
        EXPECT_TRUE(reply.endsWith(c.Status == 200 ? "Quillmere Ready" : "Quillmere Reject Request")) << reply.toStdString();
    }
    // GET answers alike: refused whatever the header says.
    TRawClient get(Port);
    // A GET with an escaped Host is refused with 302, just as a POST is.
    ASSERT_TRUE(get.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1%3A" + port + "\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(get.ReadUntilClosed().startsWith("HTTP/1.1 302 "));
}
