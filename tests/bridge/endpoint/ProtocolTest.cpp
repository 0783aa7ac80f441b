/*
 * Tests what the HTTP endpoint answers on the wire: the reply to each request body, the replies
 * given before the main window exists, how methods other than POST are treated, and that nothing
 * from a request or reply reaches the log. Post and Send come from the fixture and return a parsed
 * THttpReply. RawExchange sends exact bytes instead, so a lower-case method name reaches the
 * server as written and the raw headers can be read. The fixture's Port is the endpoint's port.
 */
#include "EndpointFixture.h"

#include "core/LogFile.h"
#include "core/launch/ChromeBrowser.h"

#include <QDate>
#include <QFile>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

// Sends the bytes as they stand and reads the whole answer.
QByteArray RawExchange(std::uint16_t port, const QByteArray& request)
{
    // IPv4 loopback only. If connect or send fails, or send writes fewer bytes than the request,
    // the answer stays empty. MSG_NOSIGNAL keeps a peer that has already closed from raising
    // SIGPIPE.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A 10-second receive limit ends the read loop if the server never closes the connection.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[4096];
        ssize_t n;
        // recv returns 0 when the server closes and -1 on timeout or error, and both end the loop.
        // So the whole answer is only read once the server closes the connection.
        while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0)
            answer.append(buffer, n);
    }
    ::close(fd);
    return answer;
}

class ProtocolTest : public TEndpointTest {};

} // namespace

TEST_F(ProtocolTest, RequestsAndTheirReplies)
{
    // Without the main window, a check gets 301 (see the next test), so these cases need it.
    MakeMainWindow();
    // A type is matched only as exact text: another letter case or a blank after the colon gives
    // an empty 200. A check-connection alongside another type still answers only "Quillmere
    // Ready". With two other types, the later one's reply is sent. A create-new-script with no
    // usable http address gets 300, and a handler that throws gets 500 with its message.
    const struct {
        const char* What;
        QString Body;
        int Status;
        QString Text;
    } cases[] = {
        {"connection check", R"({"RequestType":"check-connection"})", 200, "Quillmere Ready"},
        {"a check answers alone", R"({"RequestType":"check-connection","RequestType":"get-user-reg-fields"})", 200,
         "Quillmere Ready"},
        {"the later type replaces the reply", R"({"RequestType":"get-user-reg-fields","RequestType":"cancel-script"})",
         200, ""},
        {"another letter case", R"({"RequestType":"Check-Connection"})", 200, ""},
        {"a blank after the colon", R"({"RequestType": "check-connection"})", 200, ""},
        {"an unknown type", R"({"RequestType":"delete-everything"})", 200, ""},
        {"no type", R"({"Url":"https://example.org/"})", 200, ""},
        {"no body", "", 200, ""},
        {"no address", R"({"RequestType":"get_login_count","RequestType":"create-new-script"})", 303,
         "Url not present"},
        {"an empty address to save", R"({"RequestType":"create-new-script","Url":""})", 300, "Is not valid Url"},
        {"no address to save", R"({"RequestType":"create-new-script"})", 300, "Is not valid Url"},
        {"a script address", R"x({"RequestType":"create-new-script","Url":"javascript:alert(1)"})x", 300,
         "Is not valid Url"},
        {"a file address", R"({"RequestType":"create-new-script","Url":"file:///etc/passwd"})", 300,
         "Is not valid Url"},
        {"a control character", R"({"RequestType":"create-new-script","Url":"https://a.org/\u0001x"})", 300,
         "Is not valid Url"},
        {"submit address only", R"({"RequestType":"get_login_count","SubmitUrl":"https://example.org/"})", 200, "[]"},
        {"a failing handler", R"({"RequestType":"get_login_from_id","Url":"https://a.org/","TabID":1,"LoginID":x})",
         500, "The LoginID value is not a whole number"},
    };
    for (const auto& c : cases) {
        const THttpReply r = Post(c.Body);
        ASSERT_TRUE(r.Answered) << c.What;
        EXPECT_EQ(r.Status, c.Status) << c.What;
        EXPECT_EQ(r.Text, c.Text) << c.What;
        // Every reply, errors included, is plain UTF-8 text.
        EXPECT_EQ(r.ContentType, "text/plain; charset=UTF-8") << c.What;
    }
    // No case, not even the create-new-script ones, saved a record.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), 0);
}

// No MakeMainWindow here. The check and login requests get 301 "Quillmere User no login", while
// the registration fields and user info still answer with a non-empty JSON object.
TEST_F(ProtocolTest, BeforeTheMainWindowExists)
{
    const struct {
        QString Body;
        int Status;
        bool Json;
    } cases[] = {
        {R"({"RequestType":"check-connection"})", 301, false},
        {R"({"RequestType":"get_login_count","Url":"https://example.org/"})", 301, false},
        {R"({"RequestType":"get_login_from_id","Url":"https://example.org/","TabID":1,"LoginID":1})", 301, false},
        {R"({"RequestType":"get-user-reg-fields"})", 200, true},
        {R"({"RequestType":"get-user-info","LoginID":0})", 200, true},
    };
    for (const auto& c : cases) {
        const THttpReply r = Post(c.Body);
        EXPECT_EQ(r.Status, c.Status) << c.Body.toStdString();
        if (c.Json)
            EXPECT_EQ(FirstObject(r.Text).isEmpty(), false) << c.Body.toStdString();
        else
            EXPECT_EQ(r.Text, QStringLiteral("Quillmere User no login"));
    }
}

TEST_F(ProtocolTest, MethodsOtherThanPost)
{
    const struct {
        std::string Method;
        int Status;
        QString Text;
    } cases[] = {
        {"GET", 302, "Quillmere Reject Request"},
        {"HEAD", 302, ""}, // a HEAD reply carries no text
        {"OPTIONS", 200, ""},
        {"PUT", 200, ""},
        {"DELETE", 200, ""},
    };
    // An Origin of a known Chrome extension plus Access-Control-Request-Method makes the OPTIONS
    // case a CORS preflight. The loop checks that no reply carries any Access-Control header.
    httplib::Headers cors{{"Origin", "chrome-extension://" + ChromeExtensionIds().first().toStdString()},
                          {"Access-Control-Request-Method", "POST"}};
    for (const auto& c : cases) {
        const THttpReply r = Send(c.Method, QStringLiteral(R"({"RequestType":"check-connection"})"), cors);
        ASSERT_TRUE(r.Answered) << c.Method;
        EXPECT_EQ(r.Status, c.Status) << c.Method;
        EXPECT_EQ(r.Text, c.Text) << c.Method;
        for (const auto& [name, value] : r.Headers)
            EXPECT_EQ(QString::fromStdString(name).startsWith(QStringLiteral("Access-Control"), Qt::CaseInsensitive),
                      false)
                << c.Method << " " << name;
    }
    // The method is compared without regard to case: "post" is a POST, "get" a GET.
    const QByteArray reg = R"({"RequestType":"get-user-reg-fields"})";
    // Content-Length tells the server where the body ends. The "first_name" field in the answer
    // shows the registration-fields handler ran, so the lower-case method was taken as POST.
    for (const QByteArray method : {"post", "Post", "pOsT"}) {
        const QByteArray answer = RawExchange(Port, method + " / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
                                                        "\r\nContent-Length: " + QByteArray::number(reg.size()) +
                                                        "\r\n\r\n" + reg);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("\"first_name\"")) << answer.toStdString();
    }
    const QByteArray get = RawExchange(Port, "get / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) + "\r\n\r\n");
    EXPECT_TRUE(get.startsWith("HTTP/1.1 302")) << get.toStdString();
    // Every reply closes its connection.
    const QByteArray check = R"({"RequestType":"check-connection"})";
    const QByteArray plain = RawExchange(Port, "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
                                                   "\r\nContent-Length: " + QByteArray::number(check.size()) +
                                                   "\r\n\r\n" + check);
    // The server closes each connection, which is also what lets RawExchange's read loop finish
    // before its timeout.
    EXPECT_TRUE(plain.contains("Connection: close")) << plain.toStdString();
}

TEST_F(ProtocolTest, NothingOfARequestOrReplyReachesTheLog)
{
    MakeMainWindow();
    // Each secret carries a distinctive token so it can be searched for in the log.
    const int id = AddDestination("Secret site", 1, {{"WEBURL", "https://secret.example.org/"},
                                                     {"USERNAME", "Xq7-user"}, {"PASSWORD", "Zw9-password"}});
    Post(R"({"RequestType":"create-new-script","Url":"https://k.org/","username":"Mv3-name","pwd":"Hp2-pass","unique_id":"Jk5"})");
    Post(QStringLiteral(R"({"RequestType":"get_login_from_id","Url":"https://example.org/","TabID":1,"LoginID":%1})")
             .arg(id));
    Post(R"({"RequestType":"get_login_from_id","Url":"https://example.org/","TabID":1,"LoginID":"Rt4-bad"})");
    Post(R"({"RequestType":"get_login_count","Url":"https://secret.example.org/"})");
    Post(R"({"RequestType":"cancel-script","unique_id":"Jk5"})");
    // The log file for today's date is read after all five requests.
    QFile log(LogFilePath(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // This line must be present, so an empty or missing log cannot pass the check below.
    EXPECT_TRUE(text.contains("stored for the browser extension"));
    // The tokens cover the saved name, password and id, the bad LoginID, the new script's domain
    // and the stored site's host.
    for (const char* secret : {"Xq7", "Zw9", "Mv3", "Hp2", "Jk5", "Rt4", "k.org", "secret."})
        EXPECT_FALSE(text.contains(secret)) << secret;
}
