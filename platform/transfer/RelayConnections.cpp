#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

// The relay's connections: taking them, reading their requests, answering
// them, holding state requests, and closing them.
namespace qm {
using namespace RelayServer;

namespace {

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

} // namespace

std::string RelayServer::ReplyHead(int status, const char* type, quint64 length)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

void RelayServer::SendContinue(int fd)
{
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    (void)!::send(fd, kContinue, sizeof(kContinue) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void TRequestBytes::Append(const char* bytes, std::size_t count)
{
    if (FSize + count > FCapacity) {
        const std::size_t capacity = (FSize + count + Step - 1) / Step * Step;
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (FSize > 0)
            std::memcpy(grown.get(), FData.get(), FSize);
        FData = std::move(grown);
        FCapacity = capacity;
    }
    std::memcpy(FData.get() + FSize, bytes, count);
    FSize += count;
}

std::uint32_t TRelayConnection::Reading() const { return ReadShut ? 0u : std::uint32_t(EPOLLIN); }

std::size_t TRelayConnection::HeldBytes() const
{
    return sizeof(TRelayConnection) + In.Capacity() + Out.capacity() + Peer.capacity() + Request.ApiKey.capacity()
        + Request.Client.capacity() + Request.Token.capacity();
}

void TTransferRelay::TImpl::SetStep(TRelayConnection& c, TRelayStep step)
{
    c.Step = step;
    if (MayGiveWay(step))
        GiveWay.insert(c.Id);
    else
        GiveWay.erase(c.Id);
    if (step == rsHeld)
        Held.insert(c.Id);
    else
        Held.erase(c.Id);
}

void TTransferRelay::TImpl::SetEvents(TRelayConnection& c, std::uint32_t events)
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
        auto c = std::make_unique<TRelayConnection>();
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
            c->PeerScope = a->sin6_scope_id;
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
        TRelayConnection& added = *c;
        Connections.emplace(added.Id, std::move(c));
        SetStep(added, rsHead);
    }
}

// Makes room for one more connection: the oldest that has not brought a
// whole request, or is closing, goes; else the oldest held state request is
// answered now (it goes once its client has read the answer). False when
// every connection moves a transfer.
bool TTransferRelay::TImpl::MakeRoom()
{
    if (!GiveWay.empty()) {
        if (TRelayConnection* c = Connection(*GiveWay.begin()))
            Close(*c);
        else
            GiveWay.erase(GiveWay.begin());
        return true;
    }
    if (!Held.empty()) {
        if (TRelayConnection* c = Connection(*Held.begin()))
            AnswerHeld(*c);
        else
            Held.erase(Held.begin());
        return true;
    }
    return false;
}

void TTransferRelay::TImpl::Serve(TRelayConnection& c, std::uint32_t events)
{
    switch (c.Step) {
    case rsHead:
    case rsBody:
        ReadRequest(c);
        return;
    case rsHeld:
    case rsLinger:
        // (a reset: the client is gone, and an answer could not reach it)
        if (events & (EPOLLERR | EPOLLHUP))
            Close(c);
        else
            Drop(c);
        return;
    case rsReply:
        if (events & EPOLLERR)
            Close(c);
        else
            Flush(c);
        return;
    case rsUpload:
        ReadUpload(c, events);
        return;
    case rsDownload: {
        // A receiver sends nothing after its request: bytes are dropped,
        // and the end of its side (a receiver may close it once it has
        // asked) only ends the reading. A reset or an error means it went
        // away.
        bool gone = (events & (EPOLLERR | EPOLLHUP)) != 0;
        if (!gone && (events & EPOLLIN)) {
            const ssize_t n = ::recv(c.Fd, Scratch.data(), Scratch.size(), 0);
            if (n == 0)
                c.ReadShut = true;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                gone = true;
        }
        if (gone) {
            if (IsOpenOffer(c.Offer->State))
                Offers.End(*c.Offer, TOfferState::Failed, RelayProtocol::ReasonGone, RelayProtocol::SideReceiver);
            Close(c);
            return;
        }
        Pump(*c.Offer);
        return;
    }
    }
}

void TTransferRelay::TImpl::ReadRequest(TRelayConnection& c)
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
    c.In.Append(Scratch.data(), std::size_t(n));
    if (c.Step == rsHead) {
        c.HeadEnd = RelayHead::End(c.In.View(), c.Searched);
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

void TTransferRelay::TImpl::HeadRead(TRelayConnection& c)
{
    c.Request = RelayHead::Parse(c.In.View().substr(0, c.HeadEnd));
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
    SetStep(c, rsBody);
    if (c.In.size() - c.HeadEnd >= r.Length) {
        ServeSmall(c);
        return;
    }
    if (r.WantsContinue)
        SendContinue(c.Fd);
}

void TTransferRelay::TImpl::ServeSmall(TRelayConnection& c)
{
    const TRelayRequest& r = c.Request;
    const std::string_view body = c.In.View().substr(c.HeadEnd, std::size_t(r.Length));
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
    TClientGroups from;
    if (r.Route == rrMakeOffer) {
        // Where its offers count: this computer's clients by their
        // account, the hosts of the relay's own networks by their link.
        std::optional<std::uint32_t> account;
        std::string link;
        const bool v4 = c.Peer == "127.0.0.1" || c.Peer == "::ffff:127.0.0.1";
        if (Options().LoopbackAccount && (v4 || c.Peer == "::1"))
            account = Options().LoopbackAccount(c.PeerPort, quint16(BoundPort), !v4);
        else
            link = Options().LinkOfAddress(c.Peer, c.PeerScope);
        from = GroupsOfAddress(c.Peer, account, link);
    }
    Reply(c, Offers.Answer(r, body, from));
}

void TTransferRelay::TImpl::Hold(TRelayConnection& c, const TOfferPtr& offer, bool sender, qint64 holdMs)
{
    c.Deadline = Now() + holdMs;
    c.Offer = offer;
    LetGoOfRequestBytes(c);
    SetStep(c, rsHeld);
    Forget(c);
    // (a client that closed its side with its request is answered all the same)
    SetEvents(c, c.Reading());
    // One held request per side: an earlier one is answered now.
    quint64& slot = sender ? offer->SenderPoll : offer->ReceiverPoll;
    TRelayConnection* earlier = Connection(slot);
    slot = c.Id;
    if (earlier)
        AnswerHeld(*earlier);
}

void TTransferRelay::TImpl::AnswerHeld(TRelayConnection& c)
{
    const TOfferPtr o = std::move(c.Offer);
    c.Offer.reset();
    if (o->SenderPoll == c.Id)
        o->SenderPoll = 0;
    if (o->ReceiverPoll == c.Id)
        o->ReceiverPoll = 0;
    Reply(c, Offers.StateReply(*o));
}

void TTransferRelay::TImpl::Reply(TRelayConnection& c, int status, const std::string& body, const char* type)
{
    const std::string head = ReplyHead(status, type, body.size());
    c.Out.clear();
    c.Out.reserve(head.size() + body.size()); // (no more room than the reply)
    c.Out.append(head).append(body);
    c.Sent = 0;
    LetGoOfRequestBytes(c);
    c.Deadline = Now() + Options().HeadMs;
    SetStep(c, rsReply);
    Forget(c);
    Flush(c);
}

void TTransferRelay::TImpl::Flush(TRelayConnection& c)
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
    SetStep(c, rsLinger);
    SetEvents(c, EPOLLIN);
}

// Reads and drops what a held or closing connection sends. A closing one
// is closed at its client's end; a held one is answered all the same, its
// client's side no longer read.
void TTransferRelay::TImpl::Drop(TRelayConnection& c)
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
    if (n == 0 && c.Step == rsHeld) {
        c.ReadShut = true;
        SetEvents(c, c.Reading());
        return;
    }
    Close(c);
}

void TTransferRelay::TImpl::LetGoOfRequestBytes(TRelayConnection& c)
{
    FreedSinceTrim += c.In.Capacity();
    c.In.Release();
}

void TTransferRelay::TImpl::Forget(TRelayConnection& c)
{
    TRelayRequest kept;
    if (c.Step == rsHeld)
        kept.Since = c.Request.Since; // (the name of a state: short)
    // (swapped, not assigned: an assignment would keep the old texts' room)
    std::swap(c.Request, kept);
    FreedSinceTrim += kept.ApiKey.capacity() + kept.Client.capacity() + kept.Token.capacity();
}

void TTransferRelay::TImpl::Trim()
{
    FreedSinceTrim += Offers.TakeLetGo();
    // Once nothing is left (no connection, no offer remembered), whatever
    // was let go since the last time goes back to the system: the offers
    // forgotten last lay among the pages of everything before them.
    const bool quiet = Connections.empty() && Offers.KeptOffers() == 0;
    if (FreedSinceTrim == 0 || (FreedSinceTrim < kTrimAfterBytes && !quiet))
        return;
    // Once a load has gone: while the relay still holds more than it let
    // go, the heap's free pages are the next connections' and transfers'
    // (pages given back cost their next user the system's work of mapping
    // them again).
    std::size_t held = std::size_t(Offers.BufferedBytes());
    for (const auto& entry : Connections)
        held += entry.second->HeldBytes();
    if (FreedSinceTrim < held)
        return;
    FreedSinceTrim = 0;
    ::malloc_trim(0);
}

void TTransferRelay::TImpl::Close(TRelayConnection& c)
{
    if (c.Offer) {
        TRelayOffer& o = *c.Offer;
        // A transfer whose side is cut off cannot end well.
        if (IsOpenOffer(o.State) && ((c.Step == rsUpload && o.Received < o.Size) || c.Step == rsDownload))
            Offers.End(o, TOfferState::Failed, RelayProtocol::ReasonGone,
                       c.Step == rsUpload ? RelayProtocol::SideSender : RelayProtocol::SideReceiver);
        for (quint64* slot : {&o.SenderPoll, &o.ReceiverPoll, &o.Upload, &o.Download})
            if (*slot == c.Id)
                *slot = 0;
    }
    GiveWay.erase(c.Id);
    Held.erase(c.Id);
    ::close(c.Fd);
    FreedSinceTrim += c.HeldBytes();
    Connections.erase(c.Id); // c is gone
}

} // namespace qm
