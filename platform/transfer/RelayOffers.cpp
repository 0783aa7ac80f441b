/*
 * Keeps the relay's offers in a map by id and answers the requests that need no socket: ping,
 * making, claiming, cancelling and querying an offer, each only after the API key matches. An
 * offer moves from waiting to claimed (a receiver proved it knows the key) to streaming (the
 * sender's upload attached), and then to one ended state through End, which frees its pipe and
 * description, takes it out of the shares and queues its id for Forget. Attach must come before
 * Filled and Drained, which move the counts of the ring that OpenPipe made. Every state change is
 * queued for TakeChanged, and Housekeep expires, fails and forgets offers on a timer.
 */
#include "platform/transfer/RelayOffers.h"
#include "platform/net/LinkNeighbour.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/TransferCipher.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <new>

namespace qm {
namespace {

namespace P = RelayProtocol;

// Two lowercase hex digits per random byte, high nibble first: byte 0xA7 gives "a7", so 16 bytes
// make a 32-character token.
std::string RandomHex(int bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(std::size_t(bytes) * 2);
    for (int i = 0; i < bytes; ++i) {
        const quint32 b = QRandomGenerator::system()->bounded(256u);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// ORs the XOR of every pair of characters instead of stopping at the first difference, so for
// equal lengths the time does not depend on where they differ. Empty strings never match, so the
// empty ReceiverToken of an unclaimed offer cannot be spoken for with an empty token.
bool SameSecret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Exact length and only 0-9 and a-f; an uppercase digit fails, so ids and checks have a single
// spelling as map keys.
bool IsLowerHex(const std::string& s, std::size_t length)
{
    if (s.size() != length)
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Lowercase hex of 64 characters, the same form MakeOffer requires of the stored check, so Claim
// can compare them as strings.
std::string Sha256Hex(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

TRelayReply Json(int status, const QJsonObject& body)
{
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json"};
}

TRelayReply Status(int status) { return {status, std::string(), "text/plain"}; }

// The members of a request's body: a flat object of texts. Anything nested
// is refused unread (its parse would recurse on the client's brackets), so
// is anything that is not an object.
QJsonObject FlatObject(std::string_view body)
{
    // A single '{' passes; a second one, or any '[', even inside a text value, gives an empty
    // object, and so does a body that is not an object. Missing members then read as empty texts
    // and fail the callers' checks.
    if (std::count(body.begin(), body.end(), '{') > 1 || body.find('[') != std::string_view::npos)
        return {};
    return QJsonDocument::fromJson(QByteArray(body.data(), qsizetype(body.size()))).object();
}

std::string Text(const QJsonObject& o, const char* name)
{
    // A member that is missing or not a string reads as an empty string.
    return o.value(QLatin1String(name)).toString().toStdString();
}

} // namespace

const char* OfferStateName(TOfferState state)
{
    switch (state) {
    case TOfferState::Waiting: return P::StateWaiting;
    case TOfferState::Claimed: return P::StateClaimed;
    case TOfferState::Streaming: return P::StateStreaming;
    case TOfferState::Done: return P::StateDone;
    case TOfferState::Cancelled: return P::StateCancelled;
    case TOfferState::Failed: return P::StateFailed;
    case TOfferState::Expired: return P::StateExpired;
    }
    // Reached only for a value outside the enum.
    return P::StateFailed;
}

bool IsOpenOffer(TOfferState state)
{
    return state == TOfferState::Waiting || state == TOfferState::Claimed || state == TOfferState::Streaming;
}

// FShares is built from the options as passed, before the limits below are raised to at least 1.
TRelayOffers::TRelayOffers(const TRelayOptions& options)
    : FOptions(options)
    , FShares(options.MaxOffers, options.MaxOffersPerAddress, options.MaxOffersPerClient)
{
    if (!FOptions.Clock) {
        // The steady clock never goes back, so the differences of ages and rates stay valid when
        // the wall clock is changed.
        FOptions.Clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
    if (!FOptions.LinkOfAddress)
        FOptions.LinkOfAddress = &LinkAddressOfNeighbour;
    // A pipe takes at least what may come with the upload's head.
    FOptions.PipeBytes = std::max(int(RelayHead::MaxHeadBytes + MaxSmallBody), FOptions.PipeBytes);
    FOptions.MaxOffersPerClient = std::max(1, FOptions.MaxOffersPerClient);
    FOptions.MaxOffersPerAddress = std::max(1, FOptions.MaxOffersPerAddress);
    FOptions.MaxOffers = std::max(1, FOptions.MaxOffers);
    // Idle time is counted from construction until the first offer.
    FLastBusyMs = Now();
}

bool TRelayOffers::Admitted(const TRelayRequest& request) const
{
    return SameSecret(request.ApiKey, FOptions.ApiKey.toStdString());
}

TRelayReply TRelayOffers::Answer(const TRelayRequest& request, std::string_view body, const TClientGroups& from)
{
    // The key is checked before the route, so an unknown route without it gets 401, not 404.
    if (!Admitted(request))
        return Status(401);
    switch (request.Route) {
    case rrPing: return {200, P::RelayBanner, "text/plain"};
    case rrMakeOffer: return MakeOffer(request, body, from);
    case rrClaim: return Claim(request, body);
    case rrCancel: return Cancel(request);
    case rrState: {
        bool sender = false;
        const TOfferPtr o = Find(request, &sender);
        if (!o)
            return Status(404);
        // A waiting sender that keeps asking is still there.
        if (sender && o->State == TOfferState::Waiting)
            Touch(*o);
        return StateReply(*o);
    }
    case rrUpload:
    case rrDownload:
    // Uploads and downloads go through Attach; here they are not found.
    case rrUnknown: break;
    }
    return Status(404);
}

TOfferPtr TRelayOffers::Find(const TRelayRequest& request, bool* sender) const
{
    const auto it = FOffers.find(request.OfferId);
    if (it == FOffers.end())
        return {};
    // An unknown id and a wrong token both yield an empty result, so a caller cannot tell which
    // one it was; sender is written only when an offer is found.
    const bool isSender = SameSecret(request.Token, it->second->SenderToken);
    const bool isReceiver = SameSecret(request.Token, it->second->ReceiverToken);
    if (!isSender && !isReceiver)
        return {};
    if (sender)
        *sender = isSender;
    return it->second;
}

TRelayReply TRelayOffers::StateReply(TRelayOffer& offer)
{
    // Outlived first, so a waiting offer past its key's lifetime reports expired rather than
    // waiting.
    Outlived(offer);
    QJsonObject reply{{QStringLiteral("state"), QLatin1String(OfferStateName(offer.State))}};
    if (offer.EndReason)
        reply.insert(QStringLiteral("reason"), QLatin1String(offer.EndReason));
    if (offer.EndSide)
        reply.insert(QStringLiteral("side"), QLatin1String(offer.EndSide));
    return Json(200, reply);
}

TRelayReply TRelayOffers::MakeOffer(const TRelayRequest& request, std::string_view text, const TClientGroups& from)
{
    const QJsonObject body = FlatObject(text);
    const std::string id = Text(body, "id");
    const std::string check = Text(body, "check");
    const std::string description = Text(body, "description");
    bool sizeOk = false;
    // The size must be decimal text: a JSON number reads as an empty string, sizeOk stays false
    // and the offer gets 400.
    const quint64 size = body.value(QStringLiteral("size")).toString().toULongLong(&sizeOk);
    const QByteArray sealed = QByteArray::fromBase64(QByteArray::fromStdString(description),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!IsLowerHex(id, TTransferCipher::RelayIdHexDigits) || !IsLowerHex(check, 64)
        || std::size_t(sealed.size()) != TTransferCipher::DescriptionBytes || !sizeOk
        || size < TTransferCipher::TagBytes || size > FOptions.MaxOfferBytes)
        return Status(400);
    // Only the first 128 characters of the client name are counted.
    const std::string client = request.Client.substr(0, 128);
    // Ended offers beyond their number are forgotten first, oldest first.
    Forget(KeptEnded());
    // An id is offered once; the same key is never offered again.
    if (FOffers.count(id))
        return Status(409);
    // The verdict decides before anything changes: a full share gives 429 with its name and limit,
    // and no offer is made.
    const TRelayShares::TVerdict verdict = FShares.Judge(from, client);
    if (!verdict.Placed) {
        const char* share = verdict.Limit == slInstallation ? P::ShareInstallation
            : verdict.Limit == slAddress                    ? P::ShareAddress
                                                            : P::ShareAll;
        return Json(429, {{QStringLiteral("share"), QLatin1String(share)},
                          {QStringLiteral("limit"), QString::number(verdict.LimitCount)}});
    }
    // The displaced offer ends, and leaves its share, before the new one is added to the shares.
    if (verdict.GivesWay)
        End(*verdict.GivesWay, TOfferState::Failed, P::ReasonDisplaced);
    auto offer = std::make_shared<TRelayOffer>();
    offer->Id = id;
    offer->ProofCheck = check;
    offer->Description = description;
    offer->Size = size;
    offer->SenderToken = RandomHex(16);
    // Creation counts as the first sign of life and as relay activity for IdleExpired.
    offer->CreatedMs = offer->TouchedMs = Now();
    FLastBusyMs = offer->CreatedMs;
    FOffers.emplace(id, offer);
    FShares.Add(*offer, from, client);
    return Json(201, {{QStringLiteral("token"), QString::fromStdString(offer->SenderToken)}});
}

TRelayReply TRelayOffers::Claim(const TRelayRequest& request, std::string_view body)
{
    // Every refusal takes the same 404; Outlived may expire the offer as it is checked.
    const std::string proof = Text(FlatObject(body), "proof");
    const auto it = FOffers.find(request.OfferId);
    const TOfferPtr o = it == FOffers.end() ? nullptr : it->second;
    // One receive per key: a key already taken, used or expired is as
    // unknown as a wrong one, and so is a wrong proof.
    if (!o || Outlived(*o) || o->State != TOfferState::Waiting || !IsLowerHex(proof, 64)
        || !SameSecret(Sha256Hex(proof), o->ProofCheck))
        return Status(404);
    // The rate window starts at the claim with nothing delivered, so TooSlow measures from here.
    FShares.Claimed(*o);
    o->State = TOfferState::Claimed;
    o->ReceiverToken = RandomHex(16);
    Touch(*o);
    o->RateFromMs = o->TouchedMs;
    o->RateFromDelivered = 0;
    Changed(*o);
    // Only the claimed side ever receives the description and the receiver token, and only once,
    // since the offer is no longer waiting.
    return Json(200, {{QStringLiteral("description"), QString::fromStdString(o->Description)},
                      {QStringLiteral("size"), QString::number(o->Size)},
                      {QStringLiteral("token"), QString::fromStdString(o->ReceiverToken)}});
}

TRelayReply TRelayOffers::Cancel(const TRelayRequest& request)
{
    bool sender = false;
    const TOfferPtr o = Find(request, &sender);
    if (!o)
        return Status(404);
    // error fails the offer, expired expires it, refused cancels it with its own reason; any other
    // or missing reason is a plain cancel.
    TOfferState state = TOfferState::Cancelled;
    const char* reason = P::ReasonCancel;
    if (request.Reason == P::ReasonError) {
        state = TOfferState::Failed;
        reason = P::ReasonError;
    } else if (request.Reason == P::ReasonExpired) {
        state = TOfferState::Expired;
        reason = P::ReasonExpired;
    } else if (request.Reason == P::ReasonRefused) {
        reason = P::ReasonRefused;
    }
    // End does nothing for an offer already ended, so the reply then names the state it ended in,
    // e.g. "done" for a cancel after the last byte.
    End(*o, state, reason, sender ? P::SideSender : P::SideReceiver);
    return Json(200, {{QStringLiteral("state"), QLatin1String(OfferStateName(o->State))}});
}

TOfferPtr TRelayOffers::Attach(const TRelayRequest& request, bool asSender, int& status)
{
    bool sender = false;
    const TOfferPtr o = Find(request, &sender);
    // A valid token of the wrong side is refused as unknown.
    if (!o || sender != asSender) {
        status = 404;
        return {};
    }
    bool& attached = asSender ? o->SenderAttached : o->ReceiverAttached;
    // Each side attaches once, and only while the offer is claimed or streaming; the receiver may
    // come first.
    if (attached || (o->State != TOfferState::Claimed && o->State != TOfferState::Streaming)) {
        status = 409;
        return {};
    }
    // A missing or wrong Content length ends the offer for both sides; a second upload then fails
    // the state check above.
    if (asSender && (!request.HasLength || request.Length != o->Size)) {
        End(*o, TOfferState::Failed, P::ReasonSize, P::SideSender); // more or fewer bytes than offered
        status = 409;
        return {};
    }
    if (asSender && !OpenPipe(*o)) {
        End(*o, TOfferState::Failed, P::ReasonMemory);
        status = 503;
        return {};
    }
    attached = true;
    Touch(*o);
    // Only the sender's attach moves the offer to streaming; the receiver's leaves the state as it
    // is.
    if (asSender) {
        o->State = TOfferState::Streaming;
        Changed(*o);
    }
    status = 200;
    return o;
}

bool TRelayOffers::OpenPipe(TRelayOffer& offer)
{
    // A pipe is never larger than the file: with PipeBytes at 1 MiB a 300-byte file gets 300
    // bytes. Past MaxBufferedBytes it falls to at most SmallPipeBytes, and that small pipe is made
    // even when it takes the total over the limit.
    std::size_t capacity = std::size_t(std::min<quint64>(offer.Size, quint64(FOptions.PipeBytes)));
    if (FBuffered + capacity > FOptions.MaxBufferedBytes)
        capacity = std::size_t(std::min<quint64>(offer.Size, SmallPipeBytes));
    // Not zero-filled: only the bytes written are ever read. (From the
    // heap, whose pages the next transfer finds ready; pages of its own,
    // mapped and unmapped each time, cost a small transfer more than its
    // bytes' way through the relay. The relay gives the free ones back.)
    offer.Ring.reset(new (std::nothrow) char[std::max<std::size_t>(capacity, 1)]);
    if (!offer.Ring)
        return false;
    offer.Capacity = capacity;
    offer.Head = offer.Count = 0;
    // End subtracts this capacity again, so FBuffered is the sum over open pipes.
    FBuffered += capacity;
    return true;
}

// The caller has already written count bytes after the ring's bytes; this only moves the counts.
void TRelayOffers::Filled(TRelayOffer& offer, std::size_t count)
{
    offer.Count += count;
    offer.Received += count;
    Touch(offer);
    // With the upload complete, the offer is done here only if the receiver already took
    // everything; else Drained finishes it.
    if (offer.Received == offer.Size) {
        offer.SenderFinished = true;
        if (offer.ReceiverAttached && offer.Delivered == offer.Size)
            End(offer, TOfferState::Done);
    }
}

void TRelayOffers::Drained(TRelayOffer& offer, std::size_t count)
{
    // With Capacity 16384, Head 16000 and count 1000, Head wraps to 616.
    offer.Head = (offer.Head + count) % offer.Capacity;
    offer.Count -= count;
    offer.Delivered += count;
    Touch(offer);
    if (offer.Delivered == offer.Size && offer.SenderFinished)
        End(offer, TOfferState::Done);
}

void TRelayOffers::End(TRelayOffer& offer, TOfferState state, const char* reason, const char* side)
{
    // Repeated or late calls are harmless; the shares are left while the offer still counts as
    // open.
    if (!IsOpenOffer(offer.State))
        return;
    FShares.Remove(offer); // (as it was counted)
    offer.State = state;
    offer.EndReason = reason;
    offer.EndSide = side;
    offer.EndedMs = Now();
    FLastBusyMs = offer.EndedMs;
    FBuffered -= offer.Capacity;
    FLetGo += offer.Capacity + offer.Description.capacity();
    offer.Ring.reset();
    offer.Capacity = offer.Head = offer.Count = 0;
    // Swapping with an empty string gives its memory back, which clear would keep.
    std::string().swap(offer.Description);
    // Ids are queued in the order offers end, so Forget finds the oldest first.
    FEnded.push_back(offer.Id);
    Changed(offer);
}

const char* TRelayOffers::SideHoldingUp(const TRelayOffer& offer)
{
    // Bytes waiting in the pipe, a finished upload or a sender attached alone all wait on the
    // receiver; otherwise, e.g. with neither side attached, the sender is blamed.
    if (offer.Count > 0 || offer.SenderFinished || (offer.SenderAttached && !offer.ReceiverAttached))
        return P::SideReceiver;
    return P::SideSender;
}

bool TRelayOffers::Outlived(TRelayOffer& offer)
{
    // Only waiting offers expire by age, counted from creation, so a sender's state requests do
    // not lengthen the key's life.
    if (offer.State == TOfferState::Waiting && Now() - offer.CreatedMs >= FOptions.KeyLifetimeMs)
        End(offer, TOfferState::Expired);
    // True also for offers that expired earlier by any path, such as a stale sender or a cancel
    // with reason expired.
    return offer.State == TOfferState::Expired;
}

void TRelayOffers::Changed(TRelayOffer& offer)
{
    const auto it = FOffers.find(offer.Id);
    // Only the object the map still holds under that id is queued, with the map's shared pointer.
    if (it != FOffers.end() && it->second.get() == &offer)
        FChanged.push_back(it->second);
}

std::vector<TOfferPtr> TRelayOffers::TakeChanged()
{
    std::vector<TOfferPtr> out;
    // The swap leaves FChanged empty for the next round.
    out.swap(FChanged);
    // (an offer that changed twice is named once)
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void TRelayOffers::Forget(std::size_t keep)
{
    const qint64 now = Now();
    while (!FEnded.empty()) {
        const auto it = FOffers.find(FEnded.front());
        const bool old = it == FOffers.end() || now - it->second->EndedMs > FOptions.StaleMs;
        // Stops at the first id that is neither past StaleMs nor beyond keep: with keep 4 and six
        // recent ended offers, the two oldest go.
        if (!old && FEnded.size() <= keep)
            break;
        // An id no longer in the map is only dropped from the queue.
        if (it != FOffers.end()) {
            // (what the offer held to the end, counted for the heap's trim)
            const TRelayOffer& o = *it->second;
            FLetGo += sizeof(TRelayOffer) + o.Id.capacity() + o.ProofCheck.capacity() + o.SenderToken.capacity()
                + o.ReceiverToken.capacity();
            FOffers.erase(it);
        }
        FEnded.pop_front();
    }
}

bool TRelayOffers::TooSlow(TRelayOffer& offer, qint64 now)
{
    // A least rate of 0 turns the check off; waiting and ended offers are never too slow.
    if (FOptions.MinBytesPerSecond == 0 || (offer.State != TOfferState::Claimed && offer.State != TOfferState::Streaming))
        return false;
    const qint64 elapsed = now - offer.RateFromMs;
    if (elapsed < FOptions.RateWindowMs)
        return false;
    // (a transfer that delivered its whole file is done, never here)
    const quint64 wanted = FOptions.MinBytesPerSecond * quint64(elapsed) / 1000;
    if (offer.Delivered - offer.RateFromDelivered < wanted)
        return true;
    // Enough bytes moved: the next window starts now from the bytes delivered so far.
    offer.RateFromMs = now;
    offer.RateFromDelivered = offer.Delivered;
    return false;
}

void TRelayOffers::Housekeep()
{
    const qint64 now = Now();
    bool anyOpen = false;
    for (auto& entry : FOffers) {
        TRelayOffer& o = *entry.second;
        // End only changes states and never erases, so the loop over the map stays valid; Forget
        // erases after it.
        Outlived(o);
        if (!IsOpenOffer(o.State))
            continue;
        if (o.State == TOfferState::Waiting && now - o.TouchedMs > FOptions.StaleMs)
            End(o, TOfferState::Expired, P::ReasonStale, P::SideSender); // its sender stopped asking
        else if (o.State != TOfferState::Waiting && now - o.TouchedMs > FOptions.StaleMs)
            End(o, TOfferState::Failed, P::ReasonStale, SideHoldingUp(o));
        else if (TooSlow(o, now))
            End(o, TOfferState::Failed, P::ReasonSlow, SideHoldingUp(o));
        anyOpen = anyOpen || IsOpenOffer(o.State);
    }
    // Both sides had time to learn how it ended.
    Forget(KeptEnded());
    // Open offers keep the relay busy even when nothing moved.
    if (anyOpen)
        FLastBusyMs = now;
}

bool TRelayOffers::IdleExpired() const
{
    // Any open offer, or an IdleEndMs of 0 or less, keeps the relay from ever counting as idle.
    if (FOptions.IdleEndMs <= 0 || FShares.Open() > 0)
        return false;
    return Now() - FLastBusyMs >= FOptions.IdleEndMs;
}

void TRelayOffers::Clear()
{
    for (auto& entry : FOffers) {
        TRelayOffer& o = *entry.second;
        // Open offers are marked failed directly, without End: nothing is queued for TakeChanged
        // or Forget, and the shares are cleared as a whole below.
        if (IsOpenOffer(o.State)) {
            o.State = TOfferState::Failed;
            o.EndedMs = Now();
        }
        o.Ring.reset();
        o.Capacity = o.Head = o.Count = 0;
        // The share nodes go with FShares.Clear, so no offer may keep pointing at them, since
        // other holders of its pointer may outlive the map.
        o.Share = nullptr;
    }
    FOffers.clear();
    FEnded.clear();
    FChanged.clear();
    FShares.Clear();
    FBuffered = 0;
}

} // namespace qm
