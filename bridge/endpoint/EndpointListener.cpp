#include "bridge/endpoint/EndpointListener.h"

#include "bridge/endpoint/LoopbackAddress.h"
#include "core/LogFile.h"

#include <QElapsedTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
// Connections taken off one listening socket before those being read get
// their turn again: a flood of connections never starves a request.
constexpr int kAcceptsPerRound = 64;
// How long accepting rests when the process is out of descriptors and has
// none to spare for vetting a connection.
constexpr int kOutOfDescriptorsRestMs = 100;
const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

qint64 SteadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void CloseFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void SetInt(int fd, int level, int name, int value) { ::setsockopt(fd, level, name, &value, sizeof(value)); }

// A descriptor held in reserve, so that a connection can still be accepted
// and vetted when the process has no other one left.
int SpareDescriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// A listening socket of our own: SO_REUSEADDR, no SO_REUSEPORT, close on
// exec, not blocking. -1 with errno set on failure.
int ListenOn(bool ipv6, std::uint16_t port)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    SetInt(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    if (ipv6)
        SetInt(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1);
    const TLoopbackAddress address = LoopbackAddress(ipv6, port);
    const int rc = ::bind(fd, address.Get(), address.Length);
    if (rc != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

std::uint16_t LocalPort(int fd)
{
    sockaddr_storage a{};
    socklen_t len = sizeof(a);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

TPeer PeerOf(const sockaddr_storage& a)
{
    TPeer p;
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
        p.IPv6 = true;
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
        p.Port = ntohs(in6->sin6_port);
    } else {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &in4->sin_addr, text, sizeof(text));
        p.Port = ntohs(in4->sin_port);
    }
    p.Address = text;
    return p;
}

// Sends what the socket takes now; the rest is dropped (short replies to
// clients that are being sent away).
void SendNow(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

std::string ShortReply(int status, const std::string& text)
{
    return "HTTP/1.1 " + std::to_string(status) + ' ' + text +
           "\r\nContent-Type: text/plain; charset=UTF-8\r\nConnection: close\r\nContent-Length: " +
           std::to_string(text.size()) + "\r\n\r\n" + text;
}

// A connection being read on the listener's thread.
struct TReading {
    TReading(int fd, qint64 now, const TPeer& peer, const TPeer& local, const TListenerLimits& limits)
        : Fd(fd), Accepted(now), Deadline(now + limits.HeadMs), Peer(peer), Local(local),
          Framer(limits.MaxHeadBytes, limits.MaxBodyBytes, limits.MaxHeadLineBytes)
    {
    }
    int Fd;
    qint64 Accepted;
    qint64 Deadline;
    TPeer Peer;
    TPeer Local;
    TRequestFramer Framer;
    bool HeadSeen = false;
    bool ContinueSent = false;
    bool Draining = false;   // refused: its reply sent, what still comes is read and dropped
    std::size_t DrainLeft = 0;
};

} // namespace

struct TEndpointListener::TShared {
    TListenerLimits Limits;
    TClock Clock;
    TPeerCheck PeerCheck;
    TServe Serve;
    int WakeFd = -1; // the listener's thread looks again
    int StopFd = -1; // written once, by Stop; never read
    std::atomic<bool> Stopping{false};
    std::atomic<int> BeingRead{0};
    std::atomic<int> Refused{0};

    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::unique_ptr<TEndpointConnection>> Queue;
    bool QueueClosed = false;
    int WorkersAlive = 0;

    std::thread Reader;
    std::vector<std::thread> Workers;

    ~TShared()
    {
        CloseFd(WakeFd);
        CloseFd(StopFd);
    }

    // Sends the reply within the write limit. Waits for the socket only
    // while the listener is not stopping.
    void Flush(TEndpointConnection& c)
    {
        const qint64 deadline = Clock() + Limits.WriteMs;
        std::size_t done = 0;
        const std::string& bytes = c.FReply;
        while (done < bytes.size()) {
            const ssize_t n = ::send(c.FFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const qint64 left = deadline - Clock();
                if (left <= 0 || Stopping.load())
                    return;
                pollfd fds[2] = {{c.FFd, POLLOUT, 0}, {StopFd, POLLIN, 0}};
                if (::poll(fds, 2, int(std::min<qint64>(left, 1000000))) < 0 && errno != EINTR)
                    return;
                continue;
            }
            return;
        }
        ::shutdown(c.FFd, SHUT_WR);
    }

    void Work()
    {
        for (;;) {
            std::unique_ptr<TEndpointConnection> c;
            {
                std::unique_lock<std::mutex> lock(Lock);
                Changed.wait(lock, [&] { return QueueClosed || !Queue.empty(); });
                if (QueueClosed)
                    break;
                c = std::move(Queue.front());
                Queue.pop_front();
            }
            try {
                Serve(*c);
            } catch (const std::exception& e) {
                LogFileAdd(QStringLiteral("TEndpointListener: a request failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                LogFileAdd(QStringLiteral("TEndpointListener: a request failed"));
            }
            Flush(*c);
            CloseFd(c->FFd);
        }
        std::lock_guard<std::mutex> lock(Lock);
        --WorkersAlive;
        Changed.notify_all();
    }
};

TEndpointListener::TEndpointListener(TListenerLimits limits, TClock clock)
    : FLimits(limits), FClock(clock ? std::move(clock) : TClock(&SteadyMs))
{
}

TEndpointListener::~TEndpointListener()
{
    Stop();
    CloseFd(FListen4);
    CloseFd(FListen6);
}

bool TEndpointListener::Bind(std::uint16_t port, QString& error)
{
    CloseFd(FListen4);
    CloseFd(FListen6);
    FPort = 0;
    // With port 0 the system picks the IPv4 port; the same port on [::1]
    // may be taken by chance, so a few tries.
    for (int attempt = 0; attempt < (port == 0 ? 20 : 1); ++attempt) {
        FListen4 = ListenOn(false, port);
        if (FListen4 < 0) {
            error = QStringLiteral("127.0.0.1:%1: %2").arg(port).arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        const std::uint16_t chosen = LocalPort(FListen4);
        FListen6 = ListenOn(true, chosen);
        if (FListen6 >= 0) {
            FPort = chosen;
            return true;
        }
        const int e = errno;
        if (e == EAFNOSUPPORT || e == EADDRNOTAVAIL || e == EPROTONOSUPPORT) {
            // No IPv6 loopback here: nobody can listen on [::1] either.
            FPort = chosen;
            return true;
        }
        CloseFd(FListen4);
        error = QStringLiteral("[::1]:%1: %2").arg(chosen).arg(QString::fromLocal8Bit(std::strerror(e)));
        if (e != EADDRINUSE)
            return false;
    }
    return false;
}

void TEndpointListener::Run(TPeerCheck peerCheck, TServe serve)
{
    if (FShared || FListen4 < 0)
        return;
    auto shared = std::make_shared<TShared>();
    shared->Limits = FLimits;
    shared->Clock = FClock;
    shared->PeerCheck = std::move(peerCheck);
    shared->Serve = std::move(serve);
    shared->WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    shared->StopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    FShared = shared;
    shared->WorkersAlive = std::max(1, FLimits.Workers);
    for (int i = 0; i < shared->WorkersAlive; ++i)
        shared->Workers.emplace_back([shared] { shared->Work(); });
    shared->Reader = std::thread([this, shared] { Loop(*shared); });
}

void TEndpointListener::Wake()
{
    if (FShared) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FShared->WakeFd, &one, sizeof(one));
    }
}

int TEndpointListener::ConnectionsBeingRead() const { return FShared ? FShared->BeingRead.load() : 0; }

int TEndpointListener::ConnectionsRefused() const { return FShared ? FShared->Refused.load() : 0; }

void TEndpointListener::Stop()
{
    if (!FShared)
        return;
    std::shared_ptr<TShared> shared = std::move(FShared);
    shared->Stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(shared->StopFd, &one, sizeof(one));
    n = ::write(shared->WakeFd, &one, sizeof(one));
    // The reader closes what it reads, and the listening sockets, at once.
    shared->Reader.join();
    CloseFd(FListen4);
    CloseFd(FListen6);

    std::unique_lock<std::mutex> lock(shared->Lock);
    shared->QueueClosed = true;
    for (auto& c : shared->Queue)
        CloseFd(c->FFd);
    shared->Queue.clear();
    shared->Changed.notify_all();
    const bool done = shared->Changed.wait_for(lock, std::chrono::milliseconds(std::max(0, FLimits.StopWaitMs)),
                                               [&] { return shared->WorkersAlive == 0; });
    const int busy = shared->WorkersAlive;
    lock.unlock();
    for (std::thread& t : shared->Workers) {
        if (done)
            t.join();
        else
            t.detach(); // each holds the shared state until it ends
    }
    if (!done)
        LogFileAdd(QStringLiteral("TEndpointListener: switched off without waiting for %1 request(s) still being "
                                  "served")
                       .arg(busy));
}

void TEndpointListener::Loop(TShared& s)
{
    const TListenerLimits& limits = s.Limits;
    std::list<TReading> reading;
    bool refusalLogged = false;
    int spare = SpareDescriptor();
    bool resting = false; // out of descriptors with none to spare: the listening sockets wait

    const auto closeReading = [&](std::list<TReading>::iterator it) {
        ::close(it->Fd);
        --s.BeingRead;
        return reading.erase(it);
    };
    // Takes the connections waiting on a listening socket, a few at a time.
    // Each is vetted before anything else: one the peer check refuses is
    // closed at once and never takes the place of a connection being read,
    // not even when the table is full or the process is out of descriptors
    // (the spare descriptor takes it for the check). Only a connection that
    // passes makes the oldest one being read give way.
    const auto acceptSome = [&](int listenFd, qint64 now) {
        for (int taken = 0; taken < kAcceptsPerRound; ++taken) {
            sockaddr_storage peer{};
            socklen_t len = sizeof(peer);
            bool usedSpare = false;
            int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
                if (spare < 0) {
                    resting = true;
                    return;
                }
                CloseFd(spare);
                usedSpare = true;
                len = sizeof(peer);
                fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            }
            if (fd < 0) {
                const int e = errno;
                if (usedSpare)
                    spare = SpareDescriptor();
                if (e == EINTR || e == ECONNABORTED)
                    continue;
                return; // EAGAIN
            }
            const TPeer p = PeerOf(peer);
            if (!s.PeerCheck || !s.PeerCheck(p)) {
                ++s.Refused; // counted first: whoever sees the close sees the count
                ::close(fd);
                if (usedSpare)
                    spare = SpareDescriptor();
                if (!refusalLogged) {
                    refusalLogged = true;
                    LogFileAdd(QStringLiteral("TEndpointListener: closed a connection that is not an open one of "
                                              "this account"));
                }
                continue;
            }
            if (usedSpare) {
                // The spare is had again at the cost of the oldest connection being read.
                if (!reading.empty())
                    closeReading(reading.begin());
                spare = SpareDescriptor();
            }
            sockaddr_storage local{};
            len = sizeof(local);
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
            SetInt(fd, IPPROTO_TCP, TCP_NODELAY, 1);
            if (int(reading.size()) >= std::max(1, limits.MaxConnections))
                closeReading(reading.begin()); // the oldest gives way
            reading.emplace_back(fd, now, p, PeerOf(local), limits);
            ++s.BeingRead;
        }
    };
    // Reads what the connection has; false when it is done with (closed or handed on).
    const auto readFrom = [&](TReading& r, qint64 now) {
        char buffer[kReadChunk];
        for (;;) {
            const ssize_t n = ::recv(r.Fd, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (n <= 0)
                return false; // gone, or reset
            if (r.Draining) {
                if (std::size_t(n) >= r.DrainLeft)
                    return false;
                r.DrainLeft -= std::size_t(n);
                continue;
            }
            const TRequestFramer::TState state = r.Framer.Feed(buffer, std::size_t(n));
            if (r.Framer.HeadDone() && !r.HeadSeen) {
                r.HeadSeen = true;
                r.Deadline = now + limits.BodyMs;
                if (state == TRequestFramer::fsNeedMore && r.Framer.WantsContinue() && !r.ContinueSent) {
                    r.ContinueSent = true;
                    SendNow(r.Fd, kContinue);
                }
            }
            if (state == TRequestFramer::fsRefused) {
                SendNow(r.Fd, ShortReply(r.Framer.RefusalStatus(), r.Framer.RefusalText()));
                ::shutdown(r.Fd, SHUT_WR);
                // What the client still sends is read and dropped for a
                // while, so that closing does not reset the reply away.
                r.Draining = true;
                r.DrainLeft = limits.MaxBodyBytes + limits.MaxHeadBytes;
                r.Deadline = now + limits.BodyMs;
                continue;
            }
            if (state == TRequestFramer::fsComplete) {
                auto c = std::make_unique<TEndpointConnection>();
                c->FFd = r.Fd;
                c->FRequest = r.Framer.Request();
                c->FHosts = r.Framer.HeaderValues("Host");
                c->FOrigins = r.Framer.HeaderValues("Origin");
                c->FPeer = r.Peer;
                c->FLocal = r.Local;
                r.Fd = -1;
                std::lock_guard<std::mutex> lock(s.Lock);
                s.Queue.push_back(std::move(c));
                s.Changed.notify_one();
                return false;
            }
        }
    };

    std::vector<pollfd> fds;
    for (;;) {
        const qint64 now = s.Clock();
        for (auto it = reading.begin(); it != reading.end();)
            it = now >= it->Deadline ? closeReading(it) : std::next(it);
        if (s.Stopping.load())
            break;

        if (spare < 0)
            spare = SpareDescriptor();
        const bool listen = !resting || spare >= 0;
        resting = false;

        fds.clear();
        fds.push_back({s.WakeFd, POLLIN, 0});
        fds.push_back({FListen4, short(listen ? POLLIN : 0), 0});
        fds.push_back({FListen6, short(FListen6 >= 0 && listen ? POLLIN : 0), 0});
        qint64 timeout = listen ? -1 : kOutOfDescriptorsRestMs;
        for (const TReading& r : reading) {
            fds.push_back({r.Fd, POLLIN, 0});
            const qint64 left = std::max<qint64>(0, r.Deadline - now);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), int(std::min<qint64>(timeout, 1000000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (s.Stopping.load())
            break;
        if (ready <= 0)
            continue;
        const qint64 at = s.Clock();
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(s.WakeFd, &count, sizeof(count));
        }
        // The connections first: those accepted now are polled next time.
        std::size_t k = 3;
        for (auto it = reading.begin(); it != reading.end(); ++k) {
            const short revents = fds[k].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!readFrom(*it, at)) {
                    if (it->Fd < 0) {
                        --s.BeingRead;
                        it = reading.erase(it);
                    } else {
                        it = closeReading(it);
                    }
                    continue;
                }
            }
            ++it;
        }
        if (fds[1].revents & POLLIN)
            acceptSome(FListen4, at);
        if (FListen6 >= 0 && (fds[2].revents & POLLIN))
            acceptSome(FListen6, at);
    }
    for (auto it = reading.begin(); it != reading.end();)
        it = closeReading(it);
    CloseFd(spare);
}

} // namespace qm
