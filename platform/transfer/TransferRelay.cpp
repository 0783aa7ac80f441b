#include "platform/transfer/TransferRelay.h"
#include "platform/transfer/RelayOffers.h"
#include "platform/transfer/RelayRequest.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <set>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace qm {
namespace {

// Ids of what the event loop waits on; connections count up from the last.
constexpr quint64 kListenId = 1;
constexpr quint64 kWakeId = 2;
constexpr quint64 kFirstConnectionId = 16;
// Connections taken from the listening socket between two rounds of
// serving the others, so a flood of them never holds up requests.
constexpr int kAcceptsPerRound = 64;
constexpr int kEventsPerWait = 256;
// Reads of a request are this large at most; the head and a small body
// never exceed MaxHeadBytes + MaxSmallBody.
constexpr std::size_t kReadBytes = 64 * 1024;
// A closing connection's bytes are read and dropped up to this many.
constexpr std::size_t kMaxDiscardBytes = 64 * 1024 * 1024;
// How often connections' times are looked at, and offers housekept.
constexpr qint64 kSweepMs = 250;
constexpr qint64 kHousekeepMs = 1000;
// Descriptors kept free beyond the connections (the relay's own, and a
// spare that takes a connection that cannot be served, to close it).
constexpr int kReservedDescriptors = 64;
// A peer that vanished without a word (a laptop closed, a cable pulled) is
// found out by TCP after about a minute: first probe after 30 s idle, then
// three more 10 s apart.
constexpr int kKeepIdleSeconds = 30;
constexpr int kKeepIntervalSeconds = 10;
constexpr int kKeepProbes = 3;

qint64 SteadyMs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

std::string ReplyHead(int status, const char* type, quint64 length)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

// Where a connection stands.
enum TStep {
    stHead,     // its request is being read
    stBody,     // the small body of its request is being read
    stHeld,     // a state request held until the state changes or its time is up
    stUpload,   // the sender's bytes come in
    stDownload, // the receiver's bytes go out
    stReply,    // its reply is being written
    stLinger,   // replied; what it still sends is read and dropped until it closes
};

// Steps whose connection gives way to a new one when the relay is full.
bool MayGiveWay(TStep step) { return step == stHead || step == stBody || step == stReply || step == stLinger; }

struct TConnection {
    quint64 Id = 0;
    int Fd = -1;
    std::string Peer; // the client's address as text
    quint16 PeerPort = 0;
    TStep Step = stHead;
    qint64 Deadline = 0; // by the relay's clock
    std::uint32_t Events = 0;
    std::string In;           // the request's head and small body
    std::size_t Searched = 0; // bytes of In looked through for the head's end
    std::size_t HeadEnd = 0;
    TRelayRequest Request;
    std::string Out; // what is being written: a reply, or the head of the download
    std::size_t Sent = 0;
    std::size_t Discarded = 0;
    TOfferPtr Offer; // held, uploading or downloading
};

} // namespace

std::string TTransferRelay::ClientOfAddress(const std::string& address, std::optional<std::uint32_t> account)
{
    std::string counted = address;
    in6_addr v6{};
    in_addr v4{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            std::memcpy(&v4, v6.s6_addr + 12, 4);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &v4, text, sizeof(text));
            counted = (ntohl(v4.s_addr) >> 24) == 127 ? std::string("loopback") : std::string(text);
        } else if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            counted = "loopback";
        } else {
            // One user usually holds a whole /64.
            std::memset(v6.s6_addr + 8, 0, 8);
            char text[INET6_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET6, &v6, text, sizeof(text));
            counted = std::string(text) + "/64";
        }
    } else if (::inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) {
        counted = "loopback";
    }
    if (account)
        counted += " account " + std::to_string(*account);
    return counted;
}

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

struct TTransferRelay::TImpl {
    explicit TImpl(const TRelayOptions& options) : Offers(options) {}

    TRelayOffers Offers; // its options, with the clock filled in, are the relay's
    const TRelayOptions& Options() const { return Offers.Options(); }
    qint64 Now() const { return Offers.Now(); }

    mutable std::mutex Mutex;
    std::condition_variable StopCv;
    pthread_t Thread{};
    bool ThreadStarted = false;
    bool Running = false;
    bool Stopping = false;
    int ListenFd = -1;
    int EpollFd = -1;
    int WakeFd = -1;
    int SpareFd = -1;
    int BoundPort = 0;
    int MaxConnections = 0;
    quint64 NextId = kFirstConnectionId;
    std::unordered_map<quint64, std::unique_ptr<TConnection>> Connections;
    std::set<quint64> GiveWay; // connections that give way, oldest first (ids grow)
    std::set<quint64> Held;    // held state requests, oldest first
    std::vector<char> Scratch = std::vector<char>(kReadBytes);
    qint64 LastSweep = 0;
    qint64 LastHousekeep = 0;

    // Everything below runs under Mutex.
    TConnection* Connection(quint64 id)
    {
        const auto it = Connections.find(id);
        return it == Connections.end() ? nullptr : it->second.get();
    }
    void SetStep(TConnection& c, TStep step);
    void SetEvents(TConnection& c, std::uint32_t events);
    void Accept();
    bool MakeRoom();
    void Serve(TConnection& c, std::uint32_t events);
    void ReadRequest(TConnection& c);
    void HeadRead(TConnection& c);
    void ServeSmall(TConnection& c);
    void Hold(TConnection& c, const TOfferPtr& offer, bool sender, qint64 holdMs);
    void AnswerHeld(TConnection& c);
    void StartUpload(TConnection& c);
    void StartDownload(TConnection& c);
    void ReadUpload(TConnection& c, std::uint32_t events);
    void Pump(TRelayOffer& offer);
    void UploadEvents(TRelayOffer& offer);
    void Reply(TConnection& c, int status, const std::string& body, const char* type);
    void Reply(TConnection& c, const TRelayReply& reply) { Reply(c, reply.Status, reply.Body, reply.Type); }
    void Flush(TConnection& c);
    void Drop(TConnection& c);
    void Close(TConnection& c);
    void Settle();
    void Sweep(bool housekeep);
    void Loop();
    bool Bind(quint16 port);
    void Wake();
};

void TTransferRelay::TImpl::SetStep(TConnection& c, TStep step)
{
    c.Step = step;
    if (MayGiveWay(step))
        GiveWay.insert(c.Id);
    else
        GiveWay.erase(c.Id);
    if (step == stHeld)
        Held.insert(c.Id);
    else
        Held.erase(c.Id);
}

void TTransferRelay::TImpl::SetEvents(TConnection& c, std::uint32_t events)
{
    if (c.Events == events)
        return;
    epoll_event e{};
    e.events = events;
    e.data.u64 = c.Id;
    if (::epoll_ctl(EpollFd, EPOLL_CTL_MOD, c.Fd, &e) == 0)
        c.Events = events;
}

void TTransferRelay::TImpl::Accept()
{
    for (int i = 0; i < kAcceptsPerRound; ++i) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        const int fd = ::accept4(ListenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && MakeRoom())
                continue;
            if ((errno == EMFILE || errno == ENFILE) && SpareFd >= 0) {
                // Nothing can give way: the spare takes the connection to
                // close it, so it does not wait in the queue for nothing.
                ::close(SpareFd);
                const int refused = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (refused >= 0)
                    ::close(refused);
                SpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            return;
        }
        if (int(Connections.size()) >= MaxConnections && !MakeRoom()) {
            ::close(fd); // every connection moves a transfer
            continue;
        }
        auto c = std::make_unique<TConnection>();
        c->Id = NextId++;
        c->Fd = fd;
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
            c->PeerPort = ntohs(a->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
            c->PeerPort = ntohs(a->sin6_port);
        }
        c->Peer = text;
        c->Deadline = Now() + Options().HeadMs;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = c->Id;
        if (::epoll_ctl(EpollFd, EPOLL_CTL_ADD, fd, &e) != 0) {
            ::close(fd);
            continue;
        }
        c->Events = EPOLLIN;
        TConnection& added = *c;
        Connections.emplace(added.Id, std::move(c));
        SetStep(added, stHead);
    }
}

// Makes room for one more connection: the oldest that has not brought a
// whole request, or is closing, goes; else the oldest held state request is
// answered now (it goes once its client has read the answer). False when
// every connection moves a transfer.
bool TTransferRelay::TImpl::MakeRoom()
{
    if (!GiveWay.empty()) {
        if (TConnection* c = Connection(*GiveWay.begin()))
            Close(*c);
        else
            GiveWay.erase(GiveWay.begin());
        return true;
    }
    if (!Held.empty()) {
        if (TConnection* c = Connection(*Held.begin()))
            AnswerHeld(*c);
        else
            Held.erase(Held.begin());
        return true;
    }
    return false;
}

void TTransferRelay::TImpl::Serve(TConnection& c, std::uint32_t events)
{
    switch (c.Step) {
    case stHead:
    case stBody:
        ReadRequest(c);
        return;
    case stHeld:
    case stLinger:
        Drop(c);
        return;
    case stReply:
        if (events & EPOLLERR)
            Close(c);
        else
            Flush(c);
        return;
    case stUpload:
        ReadUpload(c, events);
        return;
    case stDownload: {
        if (!(events & (EPOLLIN | EPOLLERR | EPOLLHUP))) {
            Pump(*c.Offer);
            return;
        }
        // A receiver sends nothing after its request: bytes are dropped,
        // and its end or an error means it went away.
        const ssize_t n = ::recv(c.Fd, Scratch.data(), Scratch.size(), 0);
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) {
            if (events & EPOLLOUT)
                Pump(*c.Offer);
            return;
        }
        if (IsOpenOffer(c.Offer->State))
            Offers.End(*c.Offer, TOfferState::Failed);
        Close(c);
        return;
    }
    }
}

void TTransferRelay::TImpl::ReadRequest(TConnection& c)
{
    const std::size_t limit = RelayHead::MaxHeadBytes + TRelayOffers::MaxSmallBody;
    const std::size_t room = limit - std::min(limit, c.In.size());
    if (room == 0)
        return; // (a whole request is in; never here)
    const ssize_t n = ::recv(c.Fd, Scratch.data(), std::min(room, Scratch.size()), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        Close(c); // gone before its request was whole
        return;
    }
    if (n < 0)
        return;
    c.In.append(Scratch.data(), std::size_t(n));
    if (c.Step == stHead) {
        c.HeadEnd = RelayHead::End(c.In, c.Searched);
        c.Searched = c.In.size();
        if (c.HeadEnd == 0 && c.In.size() < RelayHead::MaxHeadBytes)
            return;
        if (c.HeadEnd == 0 || c.HeadEnd > RelayHead::MaxHeadBytes) {
            Reply(c, 431, std::string(), "text/plain");
            return;
        }
        HeadRead(c);
        return;
    }
    if (c.In.size() - c.HeadEnd >= c.Request.Length)
        ServeSmall(c);
}

void TTransferRelay::TImpl::HeadRead(TConnection& c)
{
    c.Request = RelayHead::Parse(std::string_view(c.In).substr(0, c.HeadEnd));
    const TRelayRequest& r = c.Request;
    if (r.Refusal != 0) {
        Reply(c, r.Refusal, std::string(), "text/plain");
        return;
    }
    if (!Offers.Admitted(r)) {
        Reply(c, 401, std::string(), "text/plain");
        return;
    }
    if (r.Route == rrUnknown) {
        Reply(c, 404, std::string(), "text/plain");
        return;
    }
    if (r.Route == rrUpload) {
        StartUpload(c);
        return;
    }
    if (r.Route == rrDownload) {
        StartDownload(c);
        return;
    }
    // Only the upload of an offer's bytes may be large.
    if (r.Length > TRelayOffers::MaxSmallBody) {
        Reply(c, 413, std::string(), "text/plain");
        return;
    }
    SetStep(c, stBody);
    if (c.In.size() - c.HeadEnd >= r.Length) {
        ServeSmall(c);
        return;
    }
    if (r.WantsContinue) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)!::send(c.Fd, kContinue, sizeof(kContinue) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void TTransferRelay::TImpl::ServeSmall(TConnection& c)
{
    const TRelayRequest& r = c.Request;
    const std::string_view body = std::string_view(c.In).substr(c.HeadEnd, std::size_t(r.Length));
    if (r.Route == rrState && !r.Since.empty()) {
        bool sender = false;
        const TOfferPtr o = Offers.Find(r, &sender);
        if (o) {
            Offers.Outlived(*o);
            if (sender && o->State == TOfferState::Waiting)
                Offers.Touch(*o); // a waiting sender that keeps asking is still there
            qint64 hold = Options().PollHoldMs;
            if (!r.Hold.empty())
                hold = std::clamp<qint64>(std::atoll(r.Hold.c_str()), 0, Options().PollHoldMs);
            if (hold > 0 && r.Since == OfferStateName(o->State)) {
                Hold(c, o, sender, hold);
                return;
            }
        }
    }
    std::string countedAs;
    if (r.Route == rrMakeOffer) {
        std::optional<std::uint32_t> account;
        const bool v4 = c.Peer == "127.0.0.1" || c.Peer == "::ffff:127.0.0.1";
        if (Options().LoopbackAccount && (v4 || c.Peer == "::1"))
            account = Options().LoopbackAccount(c.PeerPort, quint16(BoundPort), !v4);
        countedAs = TTransferRelay::ClientOfAddress(c.Peer, account);
    }
    Reply(c, Offers.Answer(r, body, countedAs));
}

void TTransferRelay::TImpl::Hold(TConnection& c, const TOfferPtr& offer, bool sender, qint64 holdMs)
{
    c.Deadline = Now() + holdMs;
    c.Offer = offer;
    c.In.clear();
    c.In.shrink_to_fit();
    SetStep(c, stHeld);
    SetEvents(c, EPOLLIN);
    // One held request per side: an earlier one is answered now.
    quint64& slot = sender ? offer->SenderPoll : offer->ReceiverPoll;
    TConnection* earlier = Connection(slot);
    slot = c.Id;
    if (earlier)
        AnswerHeld(*earlier);
}

void TTransferRelay::TImpl::AnswerHeld(TConnection& c)
{
    const TOfferPtr o = std::move(c.Offer);
    c.Offer.reset();
    if (o->SenderPoll == c.Id)
        o->SenderPoll = 0;
    if (o->ReceiverPoll == c.Id)
        o->ReceiverPoll = 0;
    Reply(c, Offers.StateReply(*o));
}

void TTransferRelay::TImpl::StartUpload(TConnection& c)
{
    int status = 0;
    const TOfferPtr o = Offers.Attach(c.Request, true, status);
    if (!o) {
        Reply(c, status, std::string(), "text/plain");
        return;
    }
    c.Offer = o;
    o->Upload = c.Id;
    SetStep(c, stUpload);
    if (c.Request.WantsContinue) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)!::send(c.Fd, kContinue, sizeof(kContinue) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // Bytes that came with the head go first (the pipe, no smaller than
    // the file or a small pipe, takes them).
    const std::size_t extra = c.In.size() - c.HeadEnd;
    const std::size_t take = std::size_t(std::min<quint64>(extra, o->Size - o->Received));
    if (take > 0) {
        std::memcpy(o->Ring.get(), c.In.data() + c.HeadEnd, take);
        Offers.Filled(*o, take);
    }
    if (extra > take)
        Offers.End(*o, TOfferState::Failed); // more bytes than offered
    c.In.clear();
    c.In.shrink_to_fit();
    UploadEvents(*o);
    Pump(*o);
}

void TTransferRelay::TImpl::StartDownload(TConnection& c)
{
    int status = 0;
    const TOfferPtr o = Offers.Attach(c.Request, false, status);
    if (!o) {
        Reply(c, status, std::string(), "text/plain");
        return;
    }
    c.Offer = o;
    o->Download = c.Id;
    SetStep(c, stDownload);
    c.In.clear();
    c.In.shrink_to_fit();
    c.Out = ReplyHead(200, "application/octet-stream", o->Size);
    c.Sent = 0;
    Pump(*o);
}

void TTransferRelay::TImpl::ReadUpload(TConnection& c, std::uint32_t events)
{
    TRelayOffer& o = *c.Offer;
    if (events & (EPOLLERR | EPOLLHUP)) {
        // Reset: what the sender sent and the relay has not read is lost.
        // (Everything may have come: the receiver then still gets it.)
        Close(c);
        return;
    }
    // A few reads at a time, then the other connections' turn.
    for (int round = 0; round < 4 && IsOpenOffer(o.State) && o.Received < o.Size && o.Count < o.Capacity; ++round) {
        const std::size_t free = o.Capacity - o.Count;
        const std::size_t tail = (o.Head + o.Count) % o.Capacity;
        const std::size_t wanted = std::size_t(std::min<quint64>(free, o.Size - o.Received));
        iovec spans[2];
        spans[0].iov_base = o.Ring.get() + tail;
        spans[0].iov_len = std::min(wanted, o.Capacity - tail);
        spans[1].iov_base = o.Ring.get();
        spans[1].iov_len = wanted - spans[0].iov_len;
        const ssize_t n = ::readv(c.Fd, spans, spans[1].iov_len > 0 ? 2 : 1);
        if (n > 0) {
            Offers.Filled(o, std::size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        Offers.End(o, TOfferState::Failed); // the upload broke off or fell short
        Close(c);
        return;
    }
    UploadEvents(o);
    Pump(o);
}

// The sender's upload is read while the pipe has room and bytes are owed.
void TTransferRelay::TImpl::UploadEvents(TRelayOffer& offer)
{
    TConnection* u = Connection(offer.Upload);
    if (!u || u->Step != stUpload)
        return;
    const bool read = IsOpenOffer(offer.State) && offer.Received < offer.Size && offer.Count < offer.Capacity;
    SetEvents(*u, read ? std::uint32_t(EPOLLIN) : 0u);
}

// Writes what the receiver is owed: the head of its reply, then the pipe's
// bytes, as far as its socket takes them; and lets the sender's upload go
// on when the pipe has room again.
void TTransferRelay::TImpl::Pump(TRelayOffer& offer)
{
    TConnection* d = Connection(offer.Download);
    if (d && d->Step == stDownload && IsOpenOffer(offer.State)) {
        bool blocked = false;
        while (d->Sent < d->Out.size()) {
            const ssize_t n = ::send(d->Fd, d->Out.data() + d->Sent, d->Out.size() - d->Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                d->Sent += std::size_t(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                blocked = true;
                break;
            }
            Offers.End(offer, TOfferState::Failed); // the receiver went away
            Close(*d);
            return;
        }
        while (!blocked && IsOpenOffer(offer.State) && offer.Count > 0) {
            iovec spans[2];
            spans[0].iov_base = offer.Ring.get() + offer.Head;
            spans[0].iov_len = std::min(offer.Count, offer.Capacity - offer.Head);
            spans[1].iov_base = offer.Ring.get();
            spans[1].iov_len = offer.Count - spans[0].iov_len;
            msghdr message{};
            message.msg_iov = spans;
            message.msg_iovlen = spans[1].iov_len > 0 ? 2 : 1;
            const ssize_t n = ::sendmsg(d->Fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                Offers.Drained(offer, std::size_t(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                blocked = true;
                break;
            }
            Offers.End(offer, TOfferState::Failed); // the receiver went away
            Close(*d);
            return;
        }
        if (IsOpenOffer(offer.State))
            SetEvents(*d, EPOLLIN | (blocked ? EPOLLOUT : 0u));
    }
    UploadEvents(offer);
}

void TTransferRelay::TImpl::Reply(TConnection& c, int status, const std::string& body, const char* type)
{
    c.Out = ReplyHead(status, type, body.size()) + body;
    c.Sent = 0;
    c.In.clear();
    c.In.shrink_to_fit();
    c.Deadline = Now() + Options().HeadMs;
    SetStep(c, stReply);
    Flush(c);
}

void TTransferRelay::TImpl::Flush(TConnection& c)
{
    while (c.Sent < c.Out.size()) {
        const ssize_t n = ::send(c.Fd, c.Out.data() + c.Sent, c.Out.size() - c.Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.Sent += std::size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            SetEvents(c, EPOLLOUT);
            return;
        }
        Close(c);
        return;
    }
    // Replied: the relay's side is closed, and what the client still sends
    // (the rest of a refused upload) is read and dropped until it closes
    // too, so the reply reaches it instead of a reset.
    std::string().swap(c.Out);
    ::shutdown(c.Fd, SHUT_WR);
    c.Deadline = Now() + Options().LingerMs;
    SetStep(c, stLinger);
    SetEvents(c, EPOLLIN);
}

// Reads and drops what a held or closing connection sends; closes it at
// its end.
void TTransferRelay::TImpl::Drop(TConnection& c)
{
    const ssize_t n = ::recv(c.Fd, Scratch.data(), Scratch.size(), 0);
    if (n > 0) {
        c.Discarded += std::size_t(n);
        if (c.Discarded > kMaxDiscardBytes)
            Close(c);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    Close(c);
}

void TTransferRelay::TImpl::Close(TConnection& c)
{
    if (c.Offer) {
        TRelayOffer& o = *c.Offer;
        // A transfer whose side is cut off cannot end well.
        if (IsOpenOffer(o.State) && ((c.Step == stUpload && o.Received < o.Size) || c.Step == stDownload))
            Offers.End(o, TOfferState::Failed);
        for (quint64* slot : {&o.SenderPoll, &o.ReceiverPoll, &o.Upload, &o.Download})
            if (*slot == c.Id)
                *slot = 0;
    }
    GiveWay.erase(c.Id);
    Held.erase(c.Id);
    ::close(c.Fd);
    Connections.erase(c.Id); // c is gone
}

// Answers and ends what waits on offers whose state changed.
void TTransferRelay::TImpl::Settle()
{
    for (const TOfferPtr& o : Offers.TakeChanged()) {
        for (const quint64 id : {o->SenderPoll, o->ReceiverPoll}) {
            TConnection* c = Connection(id);
            if (c && c->Step == stHeld && c->Request.Since != OfferStateName(o->State))
                AnswerHeld(*c);
        }
        if (IsOpenOffer(o->State)) {
            Pump(*o);
            continue;
        }
        if (TConnection* u = Connection(o->Upload); u && u->Step == stUpload) {
            o->Upload = 0;
            u->Offer.reset();
            const int status = o->State == TOfferState::Done ? 200 : o->State == TOfferState::Cancelled ? 410 : 409;
            Reply(*u, status, std::string(), "text/plain");
        }
        if (TConnection* d = Connection(o->Download); d && d->Step == stDownload) {
            o->Download = 0;
            d->Offer.reset();
            if (o->State == TOfferState::Done) {
                // Every byte is written: the reply ends here.
                d->Out.clear();
                d->Sent = 0;
                Flush(*d);
            } else {
                Close(*d); // cut short: the receiver sees the bytes fall short
            }
        }
    }
}

void TTransferRelay::TImpl::Sweep(bool housekeep)
{
    const qint64 now = Now();
    std::vector<quint64> late;
    for (const auto& entry : Connections) {
        const TConnection& c = *entry.second;
        if ((MayGiveWay(c.Step) || c.Step == stHeld) && now >= c.Deadline)
            late.push_back(c.Id);
    }
    for (const quint64 id : late) {
        TConnection* c = Connection(id);
        if (!c)
            continue;
        if (c->Step == stHeld)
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
}

void TTransferRelay::TImpl::Loop()
{
    std::vector<epoll_event> events(kEventsPerWait);
    for (;;) {
        int timeout = 1000;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (Stopping)
                return;
            if (!Connections.empty())
                timeout = int(kSweepMs);
        }
        const int n = ::epoll_wait(EpollFd, events.data(), int(events.size()), timeout);
        std::lock_guard<std::mutex> lock(Mutex);
        if (Stopping)
            return;
        for (int i = 0; i < n; ++i) {
            const quint64 id = events[std::size_t(i)].data.u64;
            if (id == kListenId) {
                Accept();
            } else if (id == kWakeId) {
                std::uint64_t count = 0;
                (void)!::read(WakeFd, &count, sizeof(count));
            } else if (TConnection* c = Connection(id)) {
                Serve(*c, events[std::size_t(i)].events);
            }
        }
        Settle();
        const qint64 steady = SteadyMs();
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

void TTransferRelay::TImpl::Wake()
{
    const std::uint64_t one = 1;
    (void)!::write(WakeFd, &one, sizeof(one));
}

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
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    ::getsockname(ListenFd, reinterpret_cast<sockaddr*>(&bound), &length);
    BoundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

TTransferRelay::TTransferRelay(TRelayOptions options) : FImpl(std::make_unique<TImpl>(options)) {}

TTransferRelay::~TTransferRelay() { Stop(); }

bool TTransferRelay::Start(quint16 port)
{
    TImpl& d = *FImpl;
    std::lock_guard<std::mutex> lock(d.Mutex);
    if (d.Running)
        return true;
    // A descriptor per connection, and the relay's own.
    const int wanted = std::max(16, d.Options().MaxConnections);
    const std::uint64_t files = RaiseOpenFileLimit(std::uint64_t(wanted) + 2 * kReservedDescriptors);
    d.MaxConnections = int(std::clamp<std::uint64_t>(files > 2 * kReservedDescriptors ? files - 2 * kReservedDescriptors : 16,
                                                     16, std::uint64_t(wanted)));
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
    if (!ready) {
        for (int* fd : {&d.ListenFd, &d.EpollFd, &d.WakeFd, &d.SpareFd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        return false;
    }
    d.ThreadStarted = true;
    d.Running = true;
    d.Stopping = false;
    d.LastSweep = d.LastHousekeep = SteadyMs();
    d.Offers.Busy();
    return true;
}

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
    if (d.ThreadStarted)
        ::pthread_join(d.Thread, nullptr);
    std::lock_guard<std::mutex> lock(d.Mutex);
    d.ThreadStarted = false;
    for (auto& entry : d.Connections)
        ::close(entry.second->Fd);
    d.Connections.clear();
    d.GiveWay.clear();
    d.Held.clear();
    d.Offers.Clear();
    for (int* fd : {&d.ListenFd, &d.EpollFd, &d.WakeFd, &d.SpareFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    d.Running = false;
}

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
