// The endpoint's sockets on their own: a listener on a free port of both
// loopback addresses with a clock the test moves, serving a small echo.
#include "bridge/endpoint/EndpointListener.h"
#include "bridge/endpoint/LoopbackAddress.h"
#include "bridge/endpoint/LoopbackPeer.h"
#include "TempHome.h"

#include <QDir>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qm;

namespace {

constexpr int kHeadMs = 1000;
constexpr int kBodyMs = 3000;

int Connect(std::uint16_t port, bool ipv6 = false)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const TLoopbackAddress address = LoopbackAddress(ipv6, port);
    const int rc = ::connect(fd, address.Get(), address.Length);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Reads until the listener closes; "<open>" when it has not closed within
// the limit (a generous wait for an event, not a measure of time).
std::string ReadUntilClosed(int fd, int limitMs = 20000)
{
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0)
            return out + "<open>";
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return out;
        out.append(buffer, std::size_t(n));
    }
}

// True while nothing has come and the connection is not closed.
bool StillOpen(int fd)
{
    char b;
    const ssize_t n = ::recv(fd, &b, 1, MSG_DONTWAIT | MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// A socket that asks to share the port as much as the kernel allows.
int Squat(bool ipv6, std::uint16_t port)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one));
    if (ipv6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    const TLoopbackAddress address = LoopbackAddress(ipv6, port);
    const int rc = ::bind(fd, address.Get(), address.Length);
    if (rc != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const std::string kRequest = "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}";

class ListenerTest : public qm::test::TTempHomeTest {
protected:
    void Start(TListenerLimits limits = {})
    {
        Bind(limits);
        Run();
    }
    // Listens without accepting yet: connections wait in the backlog.
    void Bind(TListenerLimits limits = {})
    {
        limits.HeadMs = kHeadMs;
        limits.BodyMs = kBodyMs;
        Listener = std::make_unique<TEndpointListener>(limits, [this] { return Now.load(); });
        QString error;
        ASSERT_TRUE(Listener->Bind(0, error)) << error.toStdString();
        Port = Listener->Port();
    }
    // Accepts and serves; the peer check is PeerCheck when set.
    void Run()
    {
        Listener->Run([this](const TPeer& p) {
                          if (PeerCheck)
                              return PeerCheck(p);
                          return AllowPeer.load() && (p.Address == "127.0.0.1" || p.Address == "::1");
                      },
                      [this](TEndpointConnection& c) {
                          ++Served;
                          if (Hold.load()) {
                              std::unique_lock<std::mutex> lock(HoldLock);
                              ++Holding;
                              HoldChanged.notify_all();
                              HoldChanged.wait(lock, [&] { return !Hold.load(); });
                          }
                          const std::string line = c.Request().substr(0, c.Request().find('\r'));
                          const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                                    std::to_string(line.size()) + "\r\nConnection: close\r\n\r\n" + line;
                          c.Write(reply.data(), reply.size());
                      });
    }
    void TearDown() override
    {
        Release();
        Listener.reset();
        for (int fd : Open)
            ::close(fd);
    }
    int Client(bool ipv6 = false)
    {
        const int fd = Connect(Port, ipv6);
        if (fd >= 0)
            Open.push_back(fd);
        return fd;
    }
    // A whole request on a new connection, and its answer; the listener has
    // looked at every connection once more when it returns.
    std::string RoundTrip(bool ipv6 = false)
    {
        const int fd = Client(ipv6);
        Send(fd, kRequest);
        return ReadUntilClosed(fd);
    }
    void Advance(qint64 ms)
    {
        Now += ms;
        Listener->Wake();
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(HoldLock);
        Hold = false;
        HoldChanged.notify_all();
    }

    std::atomic<qint64> Now{1000000};
    std::atomic<bool> AllowPeer{true};
    std::function<bool(const TPeer&)> PeerCheck; // set before Run
    std::atomic<int> Served{0};
    std::atomic<bool> Hold{false};
    int Holding = 0;
    std::mutex HoldLock;
    std::condition_variable HoldChanged;
    std::unique_ptr<TEndpointListener> Listener;
    std::uint16_t Port = 0;
    std::vector<int> Open;
};

const std::string kServed = "HTTP/1.1 200 OK\r\nContent-Length: 16\r\nConnection: close\r\n\r\nPOST /x HTTP/1.1";

} // namespace

TEST_F(ListenerTest, BothLoopbackAddressesServeOnePort)
{
    Start();
    EXPECT_EQ(RoundTrip(), kServed);
    if (!Listener->ListensOnIPv6())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    EXPECT_EQ(RoundTrip(true), kServed);
}

TEST_F(ListenerTest, TheHeadAndTheBodyMustComeWithinTheirLimits)
{
    Start();
    const int head = Client();
    Send(head, "POST /x HT"); // a head that does not end
    const int body = Client();
    Send(body, "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}"); // a body that does not end
    const int idle = Client(); // nothing at all
    EXPECT_EQ(RoundTrip(), kServed);
    EXPECT_TRUE(StillOpen(head) && StillOpen(body) && StillOpen(idle));

    Advance(kHeadMs - 1);
    EXPECT_EQ(RoundTrip(), kServed);
    EXPECT_TRUE(StillOpen(head) && StillOpen(body) && StillOpen(idle));

    Advance(1); // the head limit: the body's own limit runs from the end of its head
    EXPECT_EQ(ReadUntilClosed(head), "");
    EXPECT_EQ(ReadUntilClosed(idle), "");
    EXPECT_EQ(RoundTrip(), kServed);
    EXPECT_TRUE(StillOpen(body));

    Advance(kBodyMs);
    EXPECT_EQ(ReadUntilClosed(body), "");
    EXPECT_EQ(Served.load(), 3); // the round trips alone
}

TEST_F(ListenerTest, AForeignPeerIsClosedBeforeAnythingIsRead)
{
    Start();
    AllowPeer = false;
    const int fd = Client();
    // Nothing is sent: the listener closes it on its own.
    EXPECT_EQ(ReadUntilClosed(fd), "");
    EXPECT_EQ(Listener->ConnectionsRefused(), 1);
    EXPECT_EQ(Listener->ConnectionsBeingRead(), 0);
    EXPECT_EQ(Served.load(), 0);
    AllowPeer = true;
    EXPECT_EQ(RoundTrip(), kServed);
}

TEST_F(ListenerTest, TheOldestConnectionGivesWayWhenAllAreTaken)
{
    TListenerLimits limits;
    limits.MaxConnections = 3;
    Start(limits);
    const int a = Client();
    Send(a, "P");
    const int b = Client();
    Send(b, "P");
    const int c = Client();
    Send(c, "P");
    EXPECT_EQ(RoundTrip(), kServed); // the fourth connection sends the first away
    EXPECT_EQ(ReadUntilClosed(a), "");
    EXPECT_TRUE(StillOpen(c));
}

TEST_F(ListenerTest, ARefusedRequestIsAnsweredWhileItsBodyIsStillComing)
{
    TListenerLimits limits;
    limits.MaxBodyBytes = 64 * 1024;
    Start(limits);
    const int fd = Client();
    const std::string body(200 * 1024, 'x');
    Send(fd, "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    std::thread sender([&] { Send(fd, body); });
    const std::string answer = ReadUntilClosed(fd);
    sender.join();
    EXPECT_EQ(answer.rfind("HTTP/1.1 413 Payload Too Large\r\n", 0), 0u) << answer;
    EXPECT_EQ(Served.load(), 0);
}

TEST_F(ListenerTest, NoOtherSocketCanListenOnThePortBesideUs)
{
    Start();
    // Even asking to share the port, of the same account: refused.
    EXPECT_EQ(Squat(false, Port), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    if (Listener->ListensOnIPv6()) {
        EXPECT_EQ(Squat(true, Port), -1);
        EXPECT_EQ(errno, EADDRINUSE);
    }
    EXPECT_EQ(RoundTrip(), kServed);

    // A port held on [::1] by another socket is a taken port. (The port is
    // one that 127.0.0.1 has free, which the bind tries first: on a busy
    // loopback the port the system hands out for [::1] may be a client's
    // port of 127.0.0.1.)
    int squatter = -1;
    std::uint16_t port = 0;
    for (int attempt = 0; attempt < 50 && squatter < 0; ++attempt) {
        squatter = Squat(true, 0);
        if (squatter < 0)
            GTEST_SKIP() << "this machine has no IPv6 loopback";
        sockaddr_in6 a{};
        socklen_t len = sizeof(a);
        ::getsockname(squatter, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin6_port);
        if (const int probe = Squat(false, port); probe >= 0) {
            ::close(probe);
        } else {
            ::close(squatter);
            squatter = -1;
        }
    }
    ASSERT_GE(squatter, 0);
    TEndpointListener other({});
    QString error;
    EXPECT_FALSE(other.Bind(port, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("[::1]:"))) << error.toStdString();
    ::close(squatter);
}

TEST_F(ListenerTest, StoppingClosesSlowClientsAtOnceAndWaitsForRequestsBeingServed)
{
    Start();
    std::vector<int> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(Client());
        Send(slow.back(), "P");
    }
    Hold = true;
    const int served = Client();
    Send(served, kRequest);
    {
        std::unique_lock<std::mutex> lock(HoldLock);
        ASSERT_TRUE(HoldChanged.wait_for(lock, std::chrono::seconds(20), [&] { return Holding == 1; }));
    }
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        Listener->Stop();
        stopped = true;
    });
    // The slow clients are closed while the request being served goes on.
    for (int fd : slow)
        EXPECT_EQ(ReadUntilClosed(fd), "");
    EXPECT_FALSE(stopped.load());
    Release();
    stopper.join();
    EXPECT_EQ(ReadUntilClosed(served), kServed);
    EXPECT_EQ(Connect(Port), -1); // nothing listens any more
}

TEST_F(ListenerTest, AWorkerStillBusyAfterTheWaitIsLeftToFinishOnItsOwn)
{
    TListenerLimits limits;
    limits.StopWaitMs = 0;
    Start(limits);
    Hold = true;
    const int served = Client();
    Send(served, kRequest);
    {
        std::unique_lock<std::mutex> lock(HoldLock);
        ASSERT_TRUE(HoldChanged.wait_for(lock, std::chrono::seconds(20), [&] { return Holding == 1; }));
    }
    Listener->Stop(); // returns although the request is still being served
    Listener.reset();
    Release();
    // The worker finishes with the state it holds; its reply is sent.
    EXPECT_EQ(ReadUntilClosed(served), kServed);
}

// ---- the account check of each accepted connection --------------------------------------

namespace {

std::uint16_t LocalPortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A client socket of 127.0.0.1 whose port is known before it connects.
int BoundSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const TLoopbackAddress any = LoopbackAddress(false, 0);
    ::bind(fd, any.Get(), any.Length);
    return fd;
}

bool ConnectTo(int fd, std::uint16_t port)
{
    const TLoopbackAddress address = LoopbackAddress(false, port);
    return ::connect(fd, address.Get(), address.Length) == 0;
}

// The process's descriptors held at the current count: the limit is lowered
// to the highest one open and every free number below it is filled, so the
// next descriptor the process asks for fails with EMFILE. Undone when it
// goes.
class TNoMoreDescriptors {
public:
    TNoMoreDescriptors()
    {
        int highest = 0;
        for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, name.toInt());
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        rlimit lowered = FSaved;
        lowered.rlim_cur = rlim_t(highest) + 1;
        Lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            FFillers.push_back(fd);
        }
    }
    ~TNoMoreDescriptors()
    {
        ::setrlimit(RLIMIT_NOFILE, &FSaved);
        for (int fd : FFillers)
            ::close(fd);
    }
    bool Lowered = false;

private:
    rlimit FSaved{};
    std::vector<int> FFillers;
};

} // namespace

// What the kernel reports of the client's socket decides: only an
// established socket of the program's own account is served. Any other
// state means its owner closed it or let it go, and the kernel then names
// root as the owner, which is the program's own account when it runs as
// root.
TEST_F(ListenerTest, OnlyAnEstablishedSocketOfTheProgramsAccountIsServed)
{
    const struct {
        const char* Name;
        std::uint32_t ProgramUid;
        std::optional<TPeerSocket> Reported;
        bool Served;
    } cases[] = {
        {"established, this account", 1000, TPeerSocket{1000, PeerStateEstablished}, true},
        {"established, this account, as root", 0, TPeerSocket{0, PeerStateEstablished}, true},
        {"established, another account", 1000, TPeerSocket{1001, PeerStateEstablished}, false},
        {"established, root, the program not", 1000, TPeerSocket{0, PeerStateEstablished}, false},
        {"closed before it was accepted (FIN-wait-2, named root), as root", 0, TPeerSocket{0, 5}, false},
        {"time-wait, named root, as root", 0, TPeerSocket{0, 6}, false},
        {"FIN-wait-1, this account", 1000, TPeerSocket{1000, 4}, false},
        {"FIN-wait-2, this account", 1000, TPeerSocket{1000, 5}, false},
        {"close-wait, this account", 1000, TPeerSocket{1000, 8}, false},
        {"not found", 1000, std::nullopt, false},
    };
    std::mutex lock;
    std::size_t row = 0;
    std::vector<std::uint16_t> asked;
    PeerCheck = [&](const TPeer& p) {
        std::lock_guard<std::mutex> guard(lock);
        return IsOwnersLoopbackPeer(p.Address, p.Port, Port, cases[row].ProgramUid,
                                    [&](std::uint16_t clientPort, std::uint16_t serverPort, bool) {
                                        EXPECT_EQ(serverPort, Port);
                                        asked.push_back(clientPort);
                                        return cases[row].Reported;
                                    });
    };
    Start();
    int refused = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        {
            std::lock_guard<std::mutex> guard(lock);
            row = i;
        }
        const int fd = Client();
        const std::uint16_t clientPort = LocalPortOf(fd);
        Send(fd, kRequest);
        EXPECT_EQ(ReadUntilClosed(fd), cases[i].Served ? kServed : std::string()) << cases[i].Name;
        refused += cases[i].Served ? 0 : 1;
        EXPECT_EQ(Listener->ConnectionsRefused(), refused) << cases[i].Name;
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(asked.back(), clientPort) << cases[i].Name; // the client's own socket was looked up
    }
    EXPECT_EQ(Served.load(), 2);
    // A peer on another address is never looked up.
    EXPECT_FALSE(IsOwnersLoopbackPeer("10.0.0.1", 1, Port, 0, [](std::uint16_t, std::uint16_t, bool) {
        return std::optional<TPeerSocket>(TPeerSocket{0, PeerStateEstablished});
    }));
}

// Requests sent and closed while the listener was not accepting yet, for
// real: the kernel names whoever it names as their owner (root), and the
// program is taken to run as that account, as it does when started as
// root. They are closed unread and take no place; the owner's connections
// waiting with them are all read and served.
TEST_F(ListenerTest, RequestsSentAndClosedBeforeTheyWereAcceptedAreNotServedAndTakeNoPlace)
{
    TListenerLimits limits;
    limits.MaxConnections = 4;
    Bind(limits);
    std::vector<int> owners;
    for (int i = 0; i < 3; ++i) {
        owners.push_back(Client());
        Send(owners.back(), "P"); // the owner's slow requests
    }
    constexpr int kClosed = 20;
    std::optional<std::uint32_t> named;
    for (int i = 0; i < kClosed; ++i) {
        const int fd = Connect(Port);
        ASSERT_GE(fd, 0);
        const std::uint16_t clientPort = LocalPortOf(fd);
        Send(fd, kRequest);
        ::close(fd);
        // What is left of the client's end is not established, on either path.
        const std::optional<TPeerSocket> left = LoopbackPeerSocket(clientPort, Port);
        ASSERT_TRUE(left.has_value());
        EXPECT_NE(left->State, PeerStateEstablished);
        const std::optional<TPeerSocket> inProc = LoopbackPeerSocketFromProc(clientPort, Port);
        ASSERT_TRUE(inProc.has_value());
        EXPECT_NE(inProc->State, PeerStateEstablished);
        EXPECT_EQ(inProc->Uid, left->Uid);
        EXPECT_FALSE(IsOwnersLoopbackPeer("127.0.0.1", clientPort, Port, left->Uid, LoopbackPeerSocketFromProc));
        named = left->Uid;
    }
    const std::uint32_t own = std::uint32_t(::geteuid());
    PeerCheck = [&](const TPeer& p) {
        return IsOwnersLoopbackPeer(p.Address, p.Port, Port, own) || IsOwnersLoopbackPeer(p.Address, p.Port, Port, *named);
    };
    Run();
    EXPECT_EQ(RoundTrip(), kServed); // accepted after all the others
    EXPECT_EQ(Listener->ConnectionsRefused(), kClosed);
    EXPECT_EQ(Served.load(), 1);
    for (int fd : owners)
        EXPECT_TRUE(StillOpen(fd));
    for (int fd : owners)
        Send(fd, kRequest.substr(1));
    for (int fd : owners)
        EXPECT_EQ(ReadUntilClosed(fd), kServed);
}

// Connections of another account never make the owner's give way: not
// when the table of connections being read is full, nor when the process
// has no descriptor left. Only the owner's own new connection does.
TEST_F(ListenerTest, RefusedConnectionsNeverPushTheOwnersOut)
{
    TListenerLimits limits;
    limits.MaxConnections = 3;
    std::mutex lock;
    std::set<std::uint16_t> foreign;
    const auto foreignSocket = [&] {
        const int fd = BoundSocket();
        Open.push_back(fd);
        std::lock_guard<std::mutex> guard(lock);
        foreign.insert(LocalPortOf(fd));
        return fd;
    };
    PeerCheck = [&](const TPeer& p) {
        return IsOwnersLoopbackPeer(p.Address, p.Port, Port, 1000, [&](std::uint16_t clientPort, std::uint16_t, bool) {
            std::lock_guard<std::mutex> guard(lock);
            return std::optional<TPeerSocket>(
                TPeerSocket{foreign.count(clientPort) ? 1001u : 1000u, PeerStateEstablished});
        });
    };
    // The listener's own counts, once they reach what is awaited (a bounded
    // wait for the listener's thread, not a measure of time).
    const auto reaches = [&](const std::function<bool()>& condition) {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < 20000)
            std::this_thread::yield();
        return condition();
    };
    Start(limits);
    const int first = foreignSocket(); // the first refusal is logged: before descriptors run out
    ASSERT_TRUE(ConnectTo(first, Port));
    EXPECT_EQ(ReadUntilClosed(first), "");

    // The owner's slow requests fill the table.
    std::vector<int> owners;
    for (int i = 0; i < 3; ++i) {
        owners.push_back(Client());
        Send(owners.back(), "P");
    }
    ASSERT_TRUE(reaches([&] { return Listener->ConnectionsBeingRead() == 3; }));
    constexpr int kForeign = 30;
    for (int i = 0; i < kForeign; ++i) {
        const int fd = foreignSocket();
        ASSERT_TRUE(ConnectTo(fd, Port));
        Send(fd, kRequest);
    }
    ASSERT_TRUE(reaches([&] { return Listener->ConnectionsRefused() == 1 + kForeign; }));
    for (int fd : owners)
        EXPECT_TRUE(StillOpen(fd));

    // Out of descriptors: the foreign connections are still taken, checked
    // and closed; then the owner's new one is served, and the oldest gives
    // way for it alone.
    std::vector<int> late;
    for (int i = 0; i < kForeign; ++i)
        late.push_back(foreignSocket());
    const int ownersNew = BoundSocket();
    Open.push_back(ownersNew);
    {
        TNoMoreDescriptors full;
        ASSERT_TRUE(full.Lowered);
        ASSERT_LT(::open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
        for (int fd : late) {
            ASSERT_TRUE(ConnectTo(fd, Port));
            Send(fd, kRequest);
        }
        ASSERT_TRUE(reaches([&] { return Listener->ConnectionsRefused() == 1 + 2 * kForeign; }));
        for (int fd : late)
            EXPECT_EQ(ReadUntilClosed(fd), "");
        for (int fd : owners)
            EXPECT_TRUE(StillOpen(fd));

        ASSERT_TRUE(ConnectTo(ownersNew, Port));
        Send(ownersNew, kRequest);
        EXPECT_EQ(ReadUntilClosed(ownersNew), kServed);
        EXPECT_EQ(ReadUntilClosed(owners[0]), ""); // the oldest, for the owner's new connection
        EXPECT_TRUE(StillOpen(owners[1]));
        EXPECT_TRUE(StillOpen(owners[2]));
    }
    EXPECT_EQ(RoundTrip(), kServed);
}
