#include "RealXFixture.h"

#include "platform/net/PortHolders.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTcpServer>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

// The browser extension's side of the real program on a plain X server:
// the notice of a held port on the main window, and the question about a
// new Firefox extension.
class EndpointOnXTest : public RealXFixture {
protected:
    static constexpr std::uint16_t kPort = 19460;
    static bool WithNotice(const TShownWindow& w)
    {
        return IsMainWindow(w) && w.HasText(QStringLiteral("The browser extension cannot reach Quillmere"));
    }
    static bool WithoutNotice(const TShownWindow& w)
    {
        return IsMainWindow(w) && !w.HasText(QStringLiteral("The browser extension cannot reach Quillmere"));
    }
    static bool IsFirefoxQuestion(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TDialogForm") &&
               w.HasText(QStringLiteral("A Firefox extension asks to read your sign-ins."));
    }
    // A request of a Firefox extension, as the browser sends it: its status
    // (0: no answer).
    static int FirefoxRequest(const QString& id)
    {
        httplib::Client client("127.0.0.1", kPort);
        client.set_connection_timeout(60);
        client.set_read_timeout(60);
        const auto r = client.Post("/", {{"Origin", "moz-extension://" + id.toStdString()}},
                                   R"({"RequestType":"check-connection"})", "application/json");
        return r ? r->status : 0;
    }
};

} // namespace

TEST_F(EndpointOnXTest, AHeldPortIsShownUntilFreeAndANewFirefoxExtensionIsAskedAbout)
{
    // The program's port held by this test while it is free; held by
    // another program already, the notice is due all the same.
    QTcpServer holder;
    const bool held = holder.listen(QHostAddress::LocalHost, kPort);
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ScreenShowsWindow(WithNotice, QStringLiteral("endpoint-1-port-held"), &main));
    if (!held)
        GTEST_SKIP() << "port " << kPort << " is held by another program; the rest needs it";
    EXPECT_TRUE(main.HasText(QStringLiteral("(process %1) of your own account").arg(QCoreApplication::applicationPid())));

    // freed, the port is taken at the next try and the notice goes
    holder.close();
    if (!WaitForLog(*Program, "THttpEndpoint: listening on 127.0.0.1:19460", 1)) {
        if (!PortHolders(kPort).isEmpty())
            GTEST_SKIP() << "another program took port " << kPort << " meanwhile";
        FAIL() << "the program did not take the free port";
    }
    ASSERT_TRUE(ScreenShowsWindow(WithoutNotice, QStringLiteral("endpoint-2-port-free"), &main));

    // an unknown Firefox extension is refused, and the user is asked
    const QString id = QStringLiteral("4c7e2b1a-9d3f-4e5a-8b6c-0123456789ab");
    EXPECT_EQ(FirefoxRequest(id), 302);
    TShownWindow question;
    ASSERT_TRUE(ScreenShowsWindow(IsFirefoxQuestion, QStringLiteral("endpoint-3-firefox-question"), &question));
    EXPECT_TRUE(question.HasText(QStringLiteral("moz-extension://") + id));
    const auto yes = question.Control(QStringLiteral("YesBtn"));
    const auto confirm = question.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(yes && confirm);
    const QImage yesBefore = X.Screen(*yes);
    ASSERT_TRUE(ClickUntil(yes->center(), [&] { return X.Screen(*yes) != yesBefore; }, QStringLiteral("Yes chosen")));
    const auto answered = [this] {
        for (const TShownWindow& w : Report())
            if (IsFirefoxQuestion(w))
                return false;
        return true;
    };
    ASSERT_TRUE(ClickUntil(confirm->center(), answered, QStringLiteral("the question answered")));
    EXPECT_EQ(FirefoxRequest(id), 200);
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Firefox/ExtensionIds")).toString(), id);

    ASSERT_EQ(::kill(pid_t(Program->processId()), SIGTERM), 0);
    ASSERT_TRUE(Program->waitForFinished(30000));
    EXPECT_EQ(LogEntries("THttpEndpoint: switched off"), 1);
}

namespace {

// The first line of the program's reply to raw request bytes (empty: none).
QByteArray RawStatusLine(const QByteArray& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(19460);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            reply.append(buffer, n);
        }
    }
    ::close(fd);
    return reply.left(reply.indexOf("\r\n"));
}

} // namespace

// The real program on a plain X server: a Host written with a percent
// escape is refused like any other; new Firefox extensions are asked about
// one at a time, and after the user refused two a notice says that no more
// questions come in this run.
TEST_F(EndpointOnXTest, EscapedHostsAreRefusedAndTwoRefusalsEndTheFirefoxQuestions)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, kPort))
        GTEST_SKIP() << "port " << kPort << " is held by another program";
    probe.close();
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForLog(*Program, "THttpEndpoint: listening on 127.0.0.1:19460", 1));

    const QByteArray body = R"({"RequestType":"check-connection"})";
    const auto request = [&](const QByteArray& host) {
        return "POST / HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    EXPECT_EQ(RawStatusLine(request("127.0.0.1:19460")), QByteArray("HTTP/1.1 200 OK"));
    EXPECT_EQ(RawStatusLine(request("127.0.0.1%3A19460")), QByteArray("HTTP/1.1 302 Found"));
    EXPECT_EQ(RawStatusLine(request("localhost%3a19460")), QByteArray("HTTP/1.1 302 Found"));

    const auto refuse = [&](const QString& id, const QString& shot) {
        TShownWindow question;
        if (!ScreenShowsWindow(IsFirefoxQuestion, shot, &question))
            return false;
        EXPECT_TRUE(question.HasText(QStringLiteral("moz-extension://") + id));
        const auto confirm = question.Control(QStringLiteral("SaveBtn")); // it starts on No
        const auto answered = [this] {
            for (const TShownWindow& w : Report())
                if (IsFirefoxQuestion(w))
                    return false;
            return true;
        };
        return confirm && ClickUntil(confirm->center(), answered, QStringLiteral("the question answered"));
    };
    const QString first = QStringLiteral("5d8f3c2b-0e4a-4f6b-9c7d-1234567890ab");
    EXPECT_EQ(FirefoxRequest(first), 302);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FirefoxRequest(QStringLiteral("6e9a4d3c-1f5b-4a7c-8d9e-00000000000%1").arg(i)), 302);
    ASSERT_TRUE(refuse(first, QStringLiteral("endpoint-4-first-refused")));
    EXPECT_EQ(LogEntries("an unknown Firefox extension asks to be served; the user is asked"), 1);
    EXPECT_EQ(LogEntries("put off while the question about another one is under way"), 5);

    const QString second = QStringLiteral("6e9a4d3c-1f5b-4a7c-8d9e-000000000002");
    EXPECT_EQ(FirefoxRequest(second), 302);
    ASSERT_TRUE(refuse(second, QStringLiteral("endpoint-5-second-refused")));
    const auto isNotice = [](const TShownWindow& w) {
        return w.HasText(QStringLiteral("Quillmere asks about no other one until it is started again."));
    };
    TShownWindow notice;
    ASSERT_TRUE(ScreenShowsWindow(isNotice, QStringLiteral("endpoint-6-no-more-questions"), &notice));
    const auto ok = notice.ButtonWithText(QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    const auto closed = [&] {
        for (const TShownWindow& w : Report())
            if (isNotice(w))
                return false;
        return true;
    };
    ASSERT_TRUE(ClickUntil(ok->center(), closed, QStringLiteral("the notice closed")));
    EXPECT_EQ(LogEntries("no more questions about Firefox extensions until Quillmere is started again"), 1);
    EXPECT_EQ(FirefoxRequest(QStringLiteral("6e9a4d3c-1f5b-4a7c-8d9e-000000000003")), 302);

    ASSERT_EQ(::kill(pid_t(Program->processId()), SIGTERM), 0);
    ASSERT_TRUE(Program->waitForFinished(30000));
    EXPECT_EQ(LogEntries("the user is asked"), 2);
}

// A question that comes while another waits, under openbox: the exit
// question is up when a Firefox extension asks to be served. The newer
// question stands in front, and the exit question, which can take no
// answer meanwhile, is out of sight; once the newer one is answered, the
// exit question comes back in front and its No keeps the program running.
TEST_F(EndpointOnXTest, TheNewerQuestionStandsInFrontOfTheExitQuestion)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, kPort))
        GTEST_SKIP() << "port " << kPort << " is held by another program";
    probe.close();
    TShownWindow main;
    StartUnlockedOnX(&main, true);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForLog(*Program, "THttpEndpoint: listening on 127.0.0.1:19460", 1));

    TShownWindow exitQuestion, question;
    ASSERT_TRUE(ClickThrough(main, QStringLiteral("NavLeftLayout"), IsExitQuestion,
                             QStringLiteral("questions-1-exit-question"), &exitQuestion));
    const QString id = QStringLiteral("7f0b5e4d-2a6c-4b8d-9e0f-1234567890ab");
    EXPECT_EQ(FirefoxRequest(id), 302);
    ASSERT_TRUE(ScreenShowsWindow(IsFirefoxQuestion, QStringLiteral("questions-2-firefox-question-in-front"), &question));
    for (const TShownWindow& w : Report())
        EXPECT_FALSE(IsExitQuestion(w)) << "the exit question stands in sight while the newer question blocks it: "
                                        << WindowLine(w).toStdString();

    // No (the question starts on it), confirmed: the exit question is back in front
    const auto confirm = question.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(ClickUntil(confirm->center(), [this] { return !AnyWindow(IsFirefoxQuestion) && AnyWindow(IsExitQuestion); },
                           QStringLiteral("the exit question back after the newer one")));
    ASSERT_TRUE(ScreenShowsWindow([](const TShownWindow& w) { return IsExitQuestion(w) && w.Modal; },
                                  QStringLiteral("questions-3-exit-question-back"), &exitQuestion));
    const auto no = exitQuestion.ButtonWithText(QStringLiteral("No"));
    ASSERT_TRUE(no);
    ASSERT_TRUE(ClickUntil(no->center(), [this] { return !AnyWindow(IsExitQuestion) && AnyWindow(IsMainWindow); },
                           QStringLiteral("the main window after No")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("questions-4-main-window"), &main));
    EXPECT_TRUE(ProgramAnswers()) << ProgramEnd().toStdString();
}
