/*
 * Runs the relay's event loop on one pthread over epoll. One mutex guards all of TImpl, so the
 * getters and control calls can come from other threads. Start raises the open-file limit, derives
 * how many connections to take, binds, registers the listening socket and an eventfd with epoll,
 * and starts the thread. Loop then accepts, serves ready connections, settles and sweeps on a
 * steady-clock schedule. Stop sets Stopping and wakes the loop, joins the thread, then closes
 * every connection and descriptor.
 */
#include "platform/transfer/TransferRelay.h"
#include "platform/transfer/RelayServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace qm {
using namespace RelayServer;

namespace {

// A monotonic clock in milliseconds, so sweep timing does not jump when the wall clock is changed.
qint64 SteadyMs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

// Returns the usable soft limit, or 1024 when it cannot be read. Example: soft 1024, hard 4096,
// wanted 5000 raises the soft limit to 4096 and returns 4096. A failed setrlimit returns the old
// soft limit, and an unlimited one returns wanted.
std::uint64_t TTransferRelay::RaiseOpenFileLimit(std::uint64_t wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? rlim_t(wanted) : std::min<rlim_t>(wanted, limit.rlim_max);
        if (raised > limit.rlim_cur) {
            rlimit want = limit;
            want.rlim_cur = raised;
            if (::setrlimit(RLIMIT_NOFILE, &want) == 0)
                limit.rlim_cur = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? wanted : std::uint64_t(limit.rlim_cur);
}

// Ends connections past their deadline, then settles. With housekeep it also lets Offers expire
// what it keeps and trims.
void TTransferRelay::TImpl::Sweep(bool housekeep)
{
    const qint64 now = Now();
    std::vector<quint64> late;
    // Ids are gathered first and acted on afterwards, since closing or answering changes
    // Connections. Connection(id) then skips one already gone.
    for (const auto& entry : Connections) {
        const TRelayConnection& c = *entry.second;
        if ((MayGiveWay(c.Step) || c.Step == rsHeld) && now >= c.Deadline)
            late.push_back(c.Id);
    }
    for (const quint64 id : late) {
        TRelayConnection* c = Connection(id);
        if (!c)
            continue;
        // A held request past its deadline is answered with the state as it is, not closed.
        if (c->Step == rsHeld)
            AnswerHeld(*c); // nothing changed in its time
        else
            Close(*c);
    }
    if (housekeep) {
        // A sender whose state request is held is still there.
        Offers.ForEach([this](TRelayOffer& o) {
            if (o.SenderPoll != 0 && o.State == TOfferState::Waiting)
                Offers.Touch(o);
        });
        Offers.Housekeep();
    }
    Settle();
    if (housekeep)
        Trim();
}

// Holds the mutex except while blocked in epoll_wait, and returns as soon as it sees Stopping.
void TTransferRelay::TImpl::Loop()
{
    std::vector<epoll_event> events(kEventsPerWait);
    for (;;) {
        // Without connections the wait ends once a second, only to look at Stopping; with
        // connections it ends every kSweepMs so deadlines are met.
        int timeout = 1000;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (Stopping)
                return;
            if (!Connections.empty())
                timeout = int(kSweepMs);
        }
        // The mutex is released while waiting, so control calls and getters can run; Stop cuts the
        // wait short through the eventfd.
        const int n = ::epoll_wait(EpollFd, events.data(), int(events.size()), timeout);
        std::lock_guard<std::mutex> lock(Mutex);
        if (Stopping)
            return;
        for (int i = 0; i < n; ++i) {
            const quint64 id = events[std::size_t(i)].data.u64;
            if (id == kListenId) {
                Accept();
            } else if (id == kWakeId) {
                // Reading resets the eventfd's counter; without EPOLLET it would otherwise be
                // reported readable on every wait.
                std::uint64_t count = 0;
                (void)!::read(WakeFd, &count, sizeof(count));
            } else if (TRelayConnection* c = Connection(id)) {
                Serve(*c, events[std::size_t(i)].events);
            }
        }
        Settle();
        const qint64 steady = SteadyMs();
        // Sweeps run at most every kSweepMs however often events arrive, and every kHousekeepMs a
        // sweep also housekeeps.
        if (steady - LastSweep >= kSweepMs) {
            const bool housekeep = steady - LastHousekeep >= kHousekeepMs;
            LastSweep = steady;
            if (housekeep)
                LastHousekeep = steady;
            Sweep(housekeep);
            if (housekeep)
                StopCv.notify_all(); // RunUntilIdle looks again
        }
    }
}

void TTransferRelay::TImpl::CloseOwnDescriptors()
{
    // Each descriptor is set to -1 after closing, so calling this again closes nothing twice.
    for (int* fd : {&ListenFd, &EpollFd, &WakeFd, &SpareFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// A write to the eventfd makes the loop's epoll_wait return.
void TTransferRelay::TImpl::Wake()
{
    const std::uint64_t one = 1;
    (void)!::write(WakeFd, &one, sizeof(one));
}

// Resolves Options().Address with the port as a number; AI_PASSIVE makes an empty address mean
// every local address.
bool TTransferRelay::TImpl::Bind(quint16 port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string address = Options().Address.toStdString();
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    // Tries the resolved addresses in turn; the loop ends at the first that binds and listens,
    // because ListenFd is then set.
    for (addrinfo* a = found; a && ListenFd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int yes = 1;
        int no = 0;
        // One relay per port: SO_REUSEADDR lets a restart bind while old
        // connections linger, and no SO_REUSEPORT, so a second relay on the
        // port fails to bind instead of sharing it. Accepted connections
        // take the keep-alive and no-delay settings of this socket.
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof(yes));
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleSeconds, sizeof(kKeepIdleSeconds));
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalSeconds, sizeof(kKeepIntervalSeconds));
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepProbes, sizeof(kKeepProbes));
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        // "::" serves IPv4 as well.
        if (a->ai_family == AF_INET6)
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            continue;
        }
        ListenFd = fd;
    }
    ::freeaddrinfo(found);
    if (ListenFd < 0)
        return false;
    // Reads the port back from the socket, so Start(0) leaves the kernel's choice in BoundPort.
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    ::getsockname(ListenFd, reinterpret_cast<sockaddr*>(&bound), &length);
    BoundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

TTransferRelay::TTransferRelay(TRelayOptions options) : FImpl(std::make_unique<TImpl>(options)) {}

// Stop joins the loop thread, which uses FImpl, before FImpl is destroyed.
TTransferRelay::~TTransferRelay() { Stop(); }

// Calling Start while running does nothing and returns true.
bool TTransferRelay::Start(quint16 port)
{
    TImpl& d = *FImpl;
    std::lock_guard<std::mutex> lock(d.Mutex);
    if (d.Running)
        return true;
    // A descriptor per connection, and the relay's own.
    const int wanted = std::max(16, d.Options().MaxConnections);
    const std::uint64_t files = RaiseOpenFileLimit(std::uint64_t(wanted) + 2 * kReservedDescriptors);
    // With R = kReservedDescriptors and 1000 connections asked for, a limit stuck at 1024 gives
    // 1024 - 2R, held between 16 and 1000.
    d.MaxConnections = int(std::clamp<std::uint64_t>(files > 2 * kReservedDescriptors ? files - 2 * kReservedDescriptors : 16,
                                                     16, std::uint64_t(wanted)));
    // A failed bind opens nothing else, and Running stays false.
    if (!d.Bind(port))
        return false;
    d.EpollFd = ::epoll_create1(EPOLL_CLOEXEC);
    d.WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d.SpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.u64 = kListenId;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeId;
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, std::max<std::size_t>(d.Options().StackBytes, 64 * 1024));
    // The captureless lambda converts to the plain function pointer pthread_create takes; the
    // thread is created last, so a failure leaves no thread to join.
    const bool ready = d.EpollFd >= 0 && d.WakeFd >= 0
        && ::epoll_ctl(d.EpollFd, EPOLL_CTL_ADD, d.ListenFd, &listen) == 0
        && ::epoll_ctl(d.EpollFd, EPOLL_CTL_ADD, d.WakeFd, &wake) == 0
        && ::pthread_create(
               &d.Thread, &attributes,
               [](void* impl) -> void* {
                   static_cast<TImpl*>(impl)->Loop();
                   return nullptr;
               },
               &d) == 0;
    ::pthread_attr_destroy(&attributes);
    // Closes whatever was opened; Running stays false.
    if (!ready) {
        d.CloseOwnDescriptors();
        return false;
    }
    // Set while the mutex is still held, so the new thread, which locks before its first look at
    // Stopping, sees them.
    d.ThreadStarted = true;
    d.Running = true;
    d.Stopping = false;
    d.LastSweep = d.LastHousekeep = SteadyMs();
    d.Offers.Busy();
    return true;
}

// Does nothing when not running.
void TTransferRelay::Stop()
{
    TImpl& d = *FImpl;
    {
        std::lock_guard<std::mutex> lock(d.Mutex);
        if (!d.Running)
            return;
        d.Stopping = true;
        d.StopCv.notify_all();
        d.Wake();
    }
    // Joined outside the lock, which the loop needs in order to notice Stopping and return.
    if (d.ThreadStarted)
        ::pthread_join(d.Thread, nullptr);
    std::lock_guard<std::mutex> lock(d.Mutex);
    d.ThreadStarted = false;
    // After the join, nothing else touches the connections.
    for (auto& entry : d.Connections)
        ::close(entry.second->Fd);
    d.Connections.clear();
    d.GiveWay.clear();
    d.Held.clear();
    d.Offers.Clear();
    d.CloseOwnDescriptors();
    d.Running = false;
}

// False as soon as Stop has begun.
bool TTransferRelay::IsRunning() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return FImpl->Running && !FImpl->Stopping;
}

quint16 TTransferRelay::Port() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return quint16(FImpl->BoundPort);
}

// Waits in one-second slices, and also wakes on each housekeeping sweep, until Stop runs elsewhere
// or Offers reports idle expiry. Then it stops the relay itself.
void TTransferRelay::RunUntilIdle()
{
    TImpl& d = *FImpl;
    {
        std::unique_lock<std::mutex> lock(d.Mutex);
        while (d.Running && !d.Stopping && !d.Offers.IdleExpired())
            d.StopCv.wait_for(lock, std::chrono::seconds(1));
    }
    Stop();
}

int TTransferRelay::OpenOffers() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return FImpl->Offers.OpenOffers();
}

int TTransferRelay::KeptOffers() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return int(FImpl->Offers.KeptOffers());
}

quint64 TTransferRelay::BufferedBytes() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return FImpl->Offers.BufferedBytes();
}

int TTransferRelay::Connections() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return int(FImpl->Connections.size());
}

int TTransferRelay::HeldRequests() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return int(FImpl->Held.size());
}

// The bytes of requests received but not yet handled, summed over all connections.
quint64 TTransferRelay::RequestBytes() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    quint64 bytes = 0;
    for (const auto& entry : FImpl->Connections)
        bytes += entry.second->In.size();
    return bytes;
}

// Runs a sweep with housekeeping at once, on the caller's thread under the mutex.
void TTransferRelay::Housekeep()
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    FImpl->Sweep(true);
}

bool TTransferRelay::IdleExpired() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return FImpl->Offers.IdleExpired();
}

} // namespace qm
