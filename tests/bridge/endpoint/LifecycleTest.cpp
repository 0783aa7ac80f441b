/*
 * Tests switching the HTTP endpoint on and off: a port already taken, a module file that cannot be
 * loaded, a stop and restart, the data module's factory and BeforeExit, and a stop while saves run
 * on many threads. Then it tests looking up the owner and state of a loopback client socket over
 * IPv4, over IPv6 and on a busy table. Log() reads today's log file anew on each call, so counts
 * taken before and after a step show what that step added.
 */
#include "EndpointFixture.h"

#include "bridge/endpoint/HttpModule.h"
#include "bridge/endpoint/LoopbackPeer.h"
#include "core/LogFile.h"

#include <QDate>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

class LifecycleTest : public TEndpointTest {
protected:
    // Returns the whole of today's log file, or an empty array when it cannot be opened, so a
    // missing log makes the contains and count checks fail.
    QByteArray Log()
    {
        QFile log(LogFilePath(QDate::currentDate()));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(LifecycleTest, ATakenPortIsLoggedAndTheEndpointStaysOff)
{
    // Port 0 lets the system pick a free port, which this server then holds, so the endpoint's
    // listen on that same port must fail.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    THttpEndpoint second(DM, other.serverPort(), &Index);
    second.SetActive(true);
    EXPECT_FALSE(second.IsActive());
    // After the failed switch-on the endpoint reports port 0, not the port it asked for.
    EXPECT_EQ(second.Port(), 0);
    EXPECT_TRUE(Log().contains(QByteArray("127.0.0.1:") + QByteArray::number(other.serverPort()) +
                               " cannot be listened on"));
    second.SetActive(false); // switching an inactive endpoint off does nothing
    EXPECT_FALSE(second.IsActive());
}

// The program's endpoint comes from the HTTP module beside it. Without a
// loadable module the endpoint stays off, says why in the log (once), and
// switching it on or off again does nothing more.
TEST_F(LifecycleTest, WithoutItsModuleTheProgramsEndpointIsLoggedAndStaysOff)
{
    // A file that exists under the module's name but holds text, so loading fails for a present
    // file as well as for a path in a missing directory.
    QFile notALibrary(Home.Root() + QStringLiteral("/quillmere-http.so"));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a library\n");
    notALibrary.close();
    for (const QString& path : {Home.Root() + QStringLiteral("/missing/quillmere-http.so"), notALibrary.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        // The log file outlives each pass of the loop and earlier tests of the day, so the count
        // is taken first and each path must add exactly one line.
        const qsizetype before = Log().count("the HTTP module cannot be loaded");
        TModuleHttpEndpoint endpoint(DM, path);
        EXPECT_FALSE(endpoint.IsActive());
        endpoint.SetActive(true);
        EXPECT_FALSE(endpoint.IsActive());
        EXPECT_FALSE(endpoint.IsLoaded());
        const QByteArray log = Log();
        EXPECT_EQ(log.count("the HTTP module cannot be loaded"), before + 1);
        EXPECT_TRUE(log.contains(("THttpEndpoint: the HTTP module cannot be loaded (" + path).toUtf8()));
        // A second switch-on and a switch-off after the failure must log nothing more; the count
        // below is still before + 1.
        endpoint.SetActive(true);
        endpoint.SetActive(false);
        EXPECT_FALSE(endpoint.IsActive());
        EXPECT_EQ(Log().count("the HTTP module cannot be loaded"), before + 1);
    }
}

TEST_F(LifecycleTest, SwitchingOffClosesThePortAndOnOpensItAgain)
{
    // The fixture's endpoint starts switched on; once it is off, Post reports the request as not
    // answered.
    EXPECT_EQ(Post(R"({"RequestType":"get-user-reg-fields"})").Status, 200);
    Endpoint->SetActive(false);
    EXPECT_FALSE(Endpoint->IsActive());
    EXPECT_FALSE(Post(R"({"RequestType":"get-user-reg-fields"})").Answered);
    Endpoint->SetActive(false);
    Endpoint->SetActive(true);
    ASSERT_TRUE(Endpoint->IsActive());
    // The restarted endpoint may listen on a different port, so the fixture's Port is set anew
    // before the next Post.
    Port = Endpoint->Port();
    EXPECT_EQ(Post(R"({"RequestType":"get-user-reg-fields"})").Status, 200);
}

TEST_F(LifecycleTest, TheDataModuleMakesTheInstalledEndpointAndItsExitSwitchesItOff)
{
    // The static factory is used by each data module built while it is set; the endpoint it makes
    // starts switched off. Resetting it to nullptr leaves later modules with no endpoint.
    TMainDM::HTTPServerFactory = [this](TMainDM& dm) { return std::make_unique<THttpEndpoint>(dm, 0, &Index); };
    {
        TMainDM other;
        ASSERT_NE(other.HTTPServer(), nullptr);
        EXPECT_FALSE(other.HTTPServer()->IsActive());
    }
    TMainDM::HTTPServerFactory = nullptr;
    EXPECT_EQ(TMainDM().HTTPServer(), nullptr);

    // The raw pointer stays usable after DM takes ownership, because DM keeps the endpoint alive
    // for the rest of the test.
    auto* endpoint = new THttpEndpoint(DM, 0, &Index);
    DM.SetHTTPServer(std::unique_ptr<IHttpEndpoint>(endpoint));
    endpoint->SetActive(true);
    ASSERT_TRUE(endpoint->IsActive());
    // BeforeExit switches off the endpoint installed with SetHTTPServer.
    DM.BeforeExit();
    EXPECT_FALSE(endpoint->IsActive());
}

// Switching off while saves are under way: every request the server took
// is answered and stored before SetActive(false) returns; none is stored
// afterwards.
TEST_F(LifecycleTest, SwitchingOffAnswersTheRequestsUnderWay)
{
    // Forty client threads, each posting up to fifty saves with distinct URLs and descriptions.
    constexpr int kClients = 40;
    std::atomic<int> done{0};
    std::atomic<int> started{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            ++started;
            for (int k = 0; k < 50; ++k) {
                const THttpReply r = Post(QStringLiteral(
                    R"({"RequestType":"create-new-script","Url":"https://a%1.org/","desc":"C%1 %2"})").arg(c).arg(k));
                // A client ends at its first unanswered post, which happens once the endpoint is
                // off.
                if (!r.Answered)
                    return;
                if (r.Text == QLatin1String("done"))
                    ++done;
            }
        });
    // Waits until every client has started and forty saves in all have answered "done", so the
    // stop falls while saves are still arriving.
    while (started.load() < kClients || done.load() < kClients)
        std::this_thread::yield();
    Endpoint->SetActive(false);
    // Counted right after SetActive(false) returns: equal to done, it shows each answered save was
    // stored; the second count, after the joins, shows nothing was stored later.
    const int rowsAtStop = Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
    for (std::thread& t : clients)
        t.join();
    // Every stored row was answered "done", and nothing came after the stop.
    EXPECT_EQ(done.load(), rowsAtStop);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), rowsAtStop);
}

// Looks up the client's end of a live loopback connection by its ports. Both lookups must report
// this process's effective uid and the established state.
TEST(LoopbackPeerTest, TheOwnerOfTheClientSocket)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(10000));
    const auto clientPort = std::uint16_t(client.localPort());
    const auto serverPort = std::uint16_t(server.serverPort());
    const TPeerSocket live{std::uint32_t(::geteuid()), PeerStateEstablished};
    EXPECT_EQ(LoopbackPeerSocket(clientPort, serverPort), std::optional<TPeerSocket>(live));
    EXPECT_EQ(LoopbackPeerSocketFromProc(clientPort, serverPort), std::optional<TPeerSocket>(live));
    // The ends the other way round, and ports nobody uses, name no client.
    EXPECT_EQ(LoopbackPeerSocketFromProc(serverPort, std::uint16_t(clientPort + 1)), std::nullopt);
    EXPECT_EQ(LoopbackPeerSocket(std::uint16_t(clientPort + 1), serverPort), std::nullopt);
}

// The table in /proc is read whole and at once: on a busy loopback (a
// hundred sockets and more, others opening and closing all the while) a reading line
// by line lost its place in the table and passed over live sockets.
TEST(LoopbackPeerTest, EveryClientOfABusyLoopbackIsFoundInTheTable)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Fifty clients stay connected; each is accepted as soon as it connects.
    constexpr int kClients = 50;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(clients.back()->waitForConnected(10000));
        // (taken at once, so that the listening queue never fills)
        ASSERT_TRUE(server.waitForNewConnection(10000));
        ASSERT_NE(server.nextPendingConnection(), nullptr);
    }
    // Other connections open and close between the readings.
    const int churnServer = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(churnServer, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(churnServer, 64), 0);
    ASSERT_EQ(::getsockname(churnServer, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto serverPort = std::uint16_t(server.serverPort());
    const TPeerSocket live{std::uint32_t(::geteuid()), PeerStateEstablished};
    int found = 0;
    for (const auto& client : clients) {
        found += LoopbackPeerSocketFromProc(std::uint16_t(client->localPort()), serverPort)
            == std::optional<TPeerSocket>(live);
        // Between two lookups, four short connections open and close, so the table changes while
        // the clients are being looked up.
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
            const int accepted = ::accept(churnServer, nullptr, nullptr);
            ASSERT_GE(accepted, 0);
            ::close(fd);
            ::close(accepted);
        }
    }
    ::close(churnServer);
    // Every one of the fifty clients must be found as live.
    EXPECT_EQ(found, kClients);
}

TEST(LoopbackPeerTest, TheOwnerOfAnIPv6ClientSocket)
{
    QTcpServer server;
    // The test is skipped when [::1] cannot be listened on.
    if (!server.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHostIPv6, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(10000));
    const auto clientPort = std::uint16_t(client.localPort());
    const auto serverPort = std::uint16_t(server.serverPort());
    const TPeerSocket live{std::uint32_t(::geteuid()), PeerStateEstablished};
    // The third argument picks the IPv6 table; the same ports looked up over IPv4 below name no
    // socket.
    EXPECT_EQ(LoopbackPeerSocket(clientPort, serverPort, true), std::optional<TPeerSocket>(live));
    EXPECT_EQ(LoopbackPeerSocketFromProc(clientPort, serverPort, true), std::optional<TPeerSocket>(live));
    // The same ports over IPv4 name no socket.
    EXPECT_EQ(LoopbackPeerSocket(clientPort, serverPort, false), std::nullopt);
    EXPECT_EQ(LoopbackPeerSocketFromProc(clientPort, serverPort, false), std::nullopt);
}
