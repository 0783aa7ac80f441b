#pragma once
#include "platform/transfer/RelayRequest.h"
#include "platform/transfer/RelayShares.h"
#include "platform/transfer/TransferRelay.h"

#include <QtGlobal>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

enum class TOfferState { Waiting, Claimed, Streaming, Done, Cancelled, Failed, Expired };

// The name of a state as the state request gives it (RelayProtocol.h).
const char* OfferStateName(TOfferState state);
// Waiting, claimed or streaming: neither finished nor given up.
bool IsOpenOffer(TOfferState state);

// One offer: who may speak for it, where it stands, and the bytes on their
// way from the sender's upload to the receiver's download.
struct TRelayOffer {
    std::string Id;
    std::string ProofCheck;  // SHA-256 of the receiver's proof, hex
    std::string Description; // sealed, Base64; the relay cannot open it (dropped once the offer ends)
    quint64 Size = 0;        // sealed bytes
    TRelayShareNode* Share = nullptr; // where it is counted while open (its installation in TRelayShares)
    std::string SenderToken;
    std::string ReceiverToken;
    TOfferState State = TOfferState::Waiting;
    qint64 CreatedMs = 0;
    qint64 TouchedMs = 0; // last sign of life of the transfer
    qint64 EndedMs = 0;
    // Why it ended and whose doing or failing it was (RelayProtocol's
    // reasons and sides; null when the state says it all).
    const char* EndReason = nullptr;
    const char* EndSide = nullptr;
    bool SenderAttached = false;
    bool ReceiverAttached = false;
    bool SenderFinished = false; // the whole upload arrived
    quint64 Received = 0;        // bytes taken from the sender
    quint64 Delivered = 0;       // bytes handed to the receiver
    // Since the claim: the start of the current reckoning of the transfer's
    // rate (TRelayOptions::MinBytesPerSecond), and the bytes delivered then.
    qint64 RateFromMs = 0;
    quint64 RateFromDelivered = 0;

    // The pipe: a ring of Capacity bytes (no more than the file, made when
    // the upload starts, freed when the offer ends) holding Count bytes
    // from Head on.
    std::unique_ptr<char[]> Ring;
    std::size_t Capacity = 0;
    std::size_t Head = 0;
    std::size_t Count = 0;

    // The relay's connections that wait on the offer or move its bytes
    // (their ids; 0: none): one held state request per side, the upload
    // and the download.
    quint64 SenderPoll = 0;
    quint64 ReceiverPoll = 0;
    quint64 Upload = 0;
    quint64 Download = 0;
};
using TOfferPtr = std::shared_ptr<TRelayOffer>;

// A reply to a request that the relay answers at once.
struct TRelayReply {
    int Status = 200;
    std::string Body;
    const char* Type = "application/json";
};

// The relay's offers and their rules, without a socket: what a request
// makes of them and what it is answered. The relay (TransferRelay.cpp)
// reads the requests and moves the bytes, and calls these under its lock;
// a test or a fuzz target may call them directly.
//
// Places: the open offers of one installation (its client header as it
// comes from one address, so a name learnt on the wire fills only the share
// of the address it is sent from), of one client address (GroupsOfAddress,
// with the account on this computer for a loopback client when the relay
// can learn it) and of all, shared by the groups of the clients' addresses
// (TRelayShares): when a share is full, a newcomer takes a place from
// whoever holds the most of the networks and hosts around it, so no one
// host keeps others out however many addresses it gives itself. A claim
// of a key that is wrong, taken, used or expired is answered 404 and
// counted nowhere: with 10^39 keys there is nothing to guess, and a count
// by address would lock out whoever shares the guesser's address, the
// key's holder too.
//
// Memory: an open offer holds its description (about 400 bytes) and, while
// its bytes move, a pipe no larger than its file, and all pipes together
// stay within MaxBufferedBytes (beyond it a transfer gets a small pipe and
// goes on more slowly; MaxOffers of them take 32 MiB at the defaults).
//
// Time: a waiting offer expires with its key (KeyLifetimeMs), however
// often its sender asks for its state; a claimed one must move its bytes
// at MinBytesPerSecond or better, and fails when they stop for StaleMs. An ended offer is kept, without pipe and
// description, so both sides can learn how it ended: for StaleMs, and the
// oldest go first when a new offer would find four times MaxOffers of them
// (so no more than five times MaxOffers offers are kept, open or ended).
class TRelayOffers {
public:
    static constexpr std::size_t MaxSmallBody = 4 * 1024;
    static constexpr std::size_t SmallPipeBytes = 16 * 1024;

    explicit TRelayOffers(const TRelayOptions& options);

    qint64 Now() const { return FOptions.Clock(); }
    const TRelayOptions& Options() const { return FOptions; }

    // The request carries the relay's API key.
    bool Admitted(const TRelayRequest& request) const;
    // The reply to a request that is answered at once: ping, offer, claim,
    // cancel, and a state request that is not held; 401 without the API
    // key, 404 for anything else. from: the groups of the client's address
    // (GroupsOfAddress), where its offers are counted.
    TRelayReply Answer(const TRelayRequest& request, std::string_view body, const TClientGroups& from);
    // The offer of the request's id when the request carries one of its
    // tokens; sender tells which.
    TOfferPtr Find(const TRelayRequest& request, bool* sender = nullptr) const;
    // The state reply of an offer (its key expired first if its time is up).
    TRelayReply StateReply(TRelayOffer& offer);

    // The offer whose bytes the request moves, when the request comes from
    // the side it names (the sender uploads, the receiver downloads), that
    // side has not attached yet and the offer is claimed; else status says
    // why (404, 409) and the result is empty. An upload must announce the
    // offer's size; one that announces another fails the offer (409).
    // The upload's attach makes the pipe (503, the offer failed, when the
    // system has no memory for it).
    TOfferPtr Attach(const TRelayRequest& request, bool asSender, int& status);

    // Bytes moved through the pipe: count of them written into the free
    // room after the ring's bytes (by the sender's side), or taken from
    // its head (by the receiver's side). The offer is done once every byte
    // reached the receiver after the whole upload.
    void Filled(TRelayOffer& offer, std::size_t count);
    void Drained(TRelayOffer& offer, std::size_t count);

    // Ends an open offer in the state (nothing for one already ended):
    // its pipe and description are let go. reason and side, when given,
    // say why and whose doing or failing it was (RelayProtocol.h).
    void End(TRelayOffer& offer, TOfferState state, const char* reason = nullptr, const char* side = nullptr);
    // The side that keeps a claimed transfer from moving: the receiver
    // while bytes wait for it in the pipe (or it has not come for them),
    // else the sender.
    static const char* SideHoldingUp(const TRelayOffer& offer);
    // A waiting offer whose key has outlived its time expires; whether it
    // is expired.
    bool Outlived(TRelayOffer& offer);
    void Touch(TRelayOffer& offer) { offer.TouchedMs = Now(); }

    // Expires old keys, gives up stale offers and transfers that moved
    // too little since the last reckoning of their rate, and forgets ended
    // offers past their time.
    void Housekeep();
    // Offers whose state changed since the last call (each once).
    std::vector<TOfferPtr> TakeChanged();

    // The bytes of pipes, descriptions and forgotten offers let go since the
    // last call (the relay gives the heap's free pages back to the system
    // after a while of them).
    std::size_t TakeLetGo() { return std::exchange(FLetGo, 0); }

    int OpenOffers() const { return FShares.Open(); }
    std::size_t KeptOffers() const { return FOffers.size(); }
    const TRelayShares& Shares() const { return FShares; }
    quint64 BufferedBytes() const { return FBuffered; }
    bool IdleExpired() const;
    void Busy() { FLastBusyMs = Now(); }
    // Ends and forgets every offer (the relay stops).
    void Clear();

    template <class F>
    void ForEach(F f) const
    {
        for (const auto& entry : FOffers)
            f(*entry.second);
    }

private:
    TRelayReply MakeOffer(const TRelayRequest& request, std::string_view body, const TClientGroups& from);
    TRelayReply Claim(const TRelayRequest& request, std::string_view body);
    TRelayReply Cancel(const TRelayRequest& request);
    void Changed(TRelayOffer& offer);
    bool OpenPipe(TRelayOffer& offer);
    // Whether a claimed transfer has moved too little since its rate was
    // last reckoned; a new reckoning starts when it has moved enough.
    bool TooSlow(TRelayOffer& offer, qint64 now);
    // Forgets ended offers past their time, and the oldest beyond keep.
    void Forget(std::size_t keep);
    std::size_t KeptEnded() const { return std::size_t(FOptions.MaxOffers) * 4; }

    TRelayOptions FOptions;
    std::map<std::string, TOfferPtr> FOffers;
    std::deque<std::string> FEnded; // ids of ended offers, oldest first
    TRelayShares FShares;
    quint64 FBuffered = 0;
    std::size_t FLetGo = 0;
    qint64 FLastBusyMs = 0;
    std::vector<TOfferPtr> FChanged;
};

} // namespace qm
