#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

// The relay's transfers: the sender's upload read into the offer's pipe,
// the receiver's download written from it, and what waits on an offer
// answered or ended when its state changes.
namespace qm {
using namespace RelayServer;

// The connection as the upload or the download of the offer its request
// names; none, the refusal replied, where the offer is not there for it.
TOfferPtr TTransferRelay::TImpl::AttachOffer(TRelayConnection& c, bool upload)
{
    int status = 0;
    const TOfferPtr o = Offers.Attach(c.Request, upload, status);
    if (!o) {
        Reply(c, status, std::string(), "text/plain");
        return nullptr;
    }
    c.Offer = o;
    (upload ? o->Upload : o->Download) = c.Id;
    SetStep(c, upload ? rsUpload : rsDownload);
    return o;
}

void TTransferRelay::TImpl::StartUpload(TRelayConnection& c)
{
    const TOfferPtr o = AttachOffer(c, true);
    if (!o)
        return;
    if (c.Request.WantsContinue)
        SendContinue(c.Fd);
    Forget(c);
    // Bytes that came with the head go first (the pipe, no smaller than
    // the file or a small pipe, takes them).
    const std::size_t extra = c.In.size() - c.HeadEnd;
    const std::size_t take = std::size_t(std::min<quint64>(extra, o->Size - o->Received));
    if (take > 0) {
        std::memcpy(o->Ring.get(), c.In.data() + c.HeadEnd, take);
        Offers.Filled(*o, take);
    }
    if (extra > take)
        Offers.End(*o, TOfferState::Failed, RelayProtocol::ReasonSize, RelayProtocol::SideSender); // more bytes than offered
    LetGoOfRequestBytes(c);
    UploadEvents(*o);
    Pump(*o);
}

void TTransferRelay::TImpl::StartDownload(TRelayConnection& c)
{
    const TOfferPtr o = AttachOffer(c, false);
    if (!o)
        return;
    Forget(c);
    LetGoOfRequestBytes(c);
    c.Out = ReplyHead(200, "application/octet-stream", o->Size);
    c.Sent = 0;
    Pump(*o);
}

void TTransferRelay::TImpl::ReadUpload(TRelayConnection& c, std::uint32_t events)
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
        Offers.End(o, TOfferState::Failed, RelayProtocol::ReasonGone, RelayProtocol::SideSender); // the upload broke off or fell short
        Close(c);
        return;
    }
    UploadEvents(o);
    Pump(o);
}

// The sender's upload is read while the pipe has room and bytes are owed.
void TTransferRelay::TImpl::UploadEvents(TRelayOffer& offer)
{
    TRelayConnection* u = Connection(offer.Upload);
    if (!u || u->Step != rsUpload)
        return;
    const bool read = IsOpenOffer(offer.State) && offer.Received < offer.Size && offer.Count < offer.Capacity;
    SetEvents(*u, read ? std::uint32_t(EPOLLIN) : 0u);
}

// Writes what the receiver is owed: the rest of its reply's head, then the
// pipe's bytes, in one gathered send as far as its socket takes them; and
// lets the sender's upload go on when the pipe has room again.
void TTransferRelay::TImpl::Pump(TRelayOffer& offer)
{
    TRelayConnection* d = Connection(offer.Download);
    if (d && d->Step == rsDownload && IsOpenOffer(offer.State)) {
        bool blocked = false;
        while (IsOpenOffer(offer.State) && (d->Sent < d->Out.size() || offer.Count > 0)) {
            iovec spans[3];
            int count = 0;
            const std::size_t head = d->Out.size() - d->Sent;
            if (head > 0)
                spans[count++] = {d->Out.data() + d->Sent, head};
            // the pipe's bytes up to its end, then those from its start
            const std::size_t first = std::min(offer.Count, offer.Capacity - offer.Head);
            if (first > 0)
                spans[count++] = {offer.Ring.get() + offer.Head, first};
            if (offer.Count > first)
                spans[count++] = {offer.Ring.get(), offer.Count - first};
            msghdr message{};
            message.msg_iov = spans;
            message.msg_iovlen = std::size_t(count);
            const ssize_t n = ::sendmsg(d->Fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                const std::size_t ofHead = std::min(head, std::size_t(n));
                d->Sent += ofHead;
                if (std::size_t(n) > ofHead)
                    Offers.Drained(offer, std::size_t(n) - ofHead);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                blocked = true;
                break;
            }
            Offers.End(offer, TOfferState::Failed, RelayProtocol::ReasonGone, RelayProtocol::SideReceiver); // the receiver went away
            Close(*d);
            return;
        }
        if (IsOpenOffer(offer.State))
            SetEvents(*d, d->Reading() | (blocked ? std::uint32_t(EPOLLOUT) : 0u));
    }
    UploadEvents(offer);
}

// Answers and ends what waits on offers whose state changed.
void TTransferRelay::TImpl::Settle()
{
    for (const TOfferPtr& o : Offers.TakeChanged()) {
        for (const quint64 id : {o->SenderPoll, o->ReceiverPoll}) {
            TRelayConnection* c = Connection(id);
            if (c && c->Step == rsHeld && c->Request.Since != OfferStateName(o->State))
                AnswerHeld(*c);
        }
        if (IsOpenOffer(o->State)) {
            Pump(*o);
            continue;
        }
        if (TRelayConnection* u = Connection(o->Upload); u && u->Step == rsUpload) {
            o->Upload = 0;
            u->Offer.reset();
            const int status = o->State == TOfferState::Done ? 200 : o->State == TOfferState::Cancelled ? 410 : 409;
            Reply(*u, status, std::string(), "text/plain");
        }
        if (TRelayConnection* d = Connection(o->Download); d && d->Step == rsDownload) {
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

} // namespace qm
