// Reads arbitrary bytes as what clients send the transfer relay: one or more
// requests in a row, each head found as its bytes come in pieces, read,
// and served by the relay's offers as the relay serves them (its small
// requests answered, held state requests answered, uploads and downloads
// attached and their bytes moved through the pipe). Beside the offers the
// input makes, two are there from the start, one waiting and one claimed,
// whose tokens the input may name. Nothing may crash or hang, a head is
// found in pieces where it is found whole, every reply is one the relay
// gives, and the pipes' accounting holds. Offers come from a few addresses
// of neighbouring networks (chosen by the length of the client's name), so
// full shares and places given way are reached; the shares count every
// open offer.
#include "RelayFuzzValues.h"
#include "platform/transfer/RelayOffers.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayRequest.h"
#include "platform/transfer/TransferCipher.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qm;

// The offers there from the start: ids, the proof, tokens (shared with the
// tool that makes the seeds).
using namespace qm::fuzz::relay;

bool KnownStatus(int status)
{
    switch (status) {
    case 200: case 201: case 400: case 401: case 404: case 409: case 413: case 429:
        return true;
    default:
        return false;
    }
}

// Where the input's offers come from.
const TClientGroups& From(const TRelayRequest& r)
{
    static const std::vector<TClientGroups> from = {
        GroupsOfAddress("127.0.0.1"),       GroupsOfAddress("10.0.0.1"),
        GroupsOfAddress("10.0.0.2"),        GroupsOfAddress("10.0.1.1", std::nullopt, "02:00:00:00:00:01"),
        GroupsOfAddress("fd00:10::1"),      GroupsOfAddress("fd00:10::2"),
        GroupsOfAddress("2001:db8:1::1"),   GroupsOfAddress("2001:db8:2::1"),
    };
    return from[r.Client.size() % from.size()];
}

void Offer(TRelayOffers& offers, const std::string& id)
{
    const QJsonObject body{
        {QStringLiteral("id"), QString::fromStdString(id)},
        {QStringLiteral("check"),
         QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(kProof), QCryptographicHash::Sha256).toHex())},
        {QStringLiteral("size"), QString::number(kOfferedBytes)},
        {QStringLiteral("description"),
         QString::fromLatin1(QByteArray(int(TTransferCipher::DescriptionBytes), 'd').toBase64())}};
    TRelayRequest r;
    r.ApiKey = kApiKey;
    r.Route = rrMakeOffer;
    r.Client = "fuzz";
    if (offers.Answer(r, QJsonDocument(body).toJson().toStdString(), "loopback").Status != 201)
        std::abort();
}

// Moves bytes through an offer's pipe as the relay's sockets would: what
// the sender sends fills its free room, what the receiver takes drains it.
void MoveBytes(TRelayOffers& offers, TRelayOffer& o, std::string_view bytes)
{
    while (!bytes.empty() && IsOpenOffer(o.State) && o.Received < o.Size) {
        const std::size_t room = std::min<std::size_t>(o.Capacity - o.Count, std::size_t(o.Size - o.Received));
        const std::size_t n = std::min(room, bytes.size());
        if (n == 0)
            break;
        const std::size_t tail = (o.Head + o.Count) % o.Capacity;
        const std::size_t first = std::min(n, o.Capacity - tail);
        std::memcpy(o.Ring.get() + tail, bytes.data(), first);
        std::memcpy(o.Ring.get(), bytes.data() + first, n - first);
        offers.Filled(o, n);
        bytes.remove_prefix(n);
        if (IsOpenOffer(o.State) && o.Count > 0 && o.ReceiverAttached)
            offers.Drained(o, std::min(o.Count, o.Capacity - o.Head));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    qint64 now = 1000;
    TRelayOptions options;
    options.ApiKey = QString::fromStdString(kApiKey);
    options.Clock = [&now] { return now; };
    options.MaxOffers = 8;
    options.MaxOffersPerClient = 4;
    options.MaxOffersPerAddress = 6;
    options.PipeBytes = 32 * 1024;
    options.MaxBufferedBytes = 48 * 1024;
    TRelayOffers offers(options);
    Offer(offers, kWaitingId);
    Offer(offers, kClaimedId);
    offers.ForEach([now](TRelayOffer& o) {
        o.SenderToken = kSenderToken;
        if (o.Id == kClaimedId) {
            o.State = TOfferState::Claimed;
            o.ReceiverToken = kReceiverToken;
            o.RateFromMs = now; // (claimed now)
        }
    });

    for (int request = 0; request < 16 && !input.empty(); ++request) {
        // The head as it comes, in pieces whose sizes the bytes choose.
        const std::size_t whole = RelayHead::End(input.substr(0, RelayHead::MaxHeadBytes + 1));
        std::size_t found = 0;
        std::size_t searched = 0;
        for (std::size_t at = 0; at < std::min(input.size(), RelayHead::MaxHeadBytes + 1) && found == 0;) {
            at = std::min({input.size(), RelayHead::MaxHeadBytes + 1, at + 1 + std::size_t(data[at % size] % 13)});
            found = RelayHead::End(input.substr(0, at), searched);
            searched = at;
        }
        if (found != whole)
            std::abort();
        if (whole == 0 || whole > RelayHead::MaxHeadBytes)
            break; // the relay answers 431
        const TRelayRequest r = RelayHead::Parse(input.substr(0, whole));
        input.remove_prefix(whole);
        if (r.Refusal != 0) {
            if (r.Refusal != 400 && r.Refusal != 431 && r.Refusal != 501)
                std::abort();
            break;
        }
        if (r.OfferId.size() > 128 || (r.OfferId.empty() != (r.Route == rrUnknown || r.Route == rrPing || r.Route == rrMakeOffer)))
            std::abort();
        const std::size_t length = std::size_t(std::min<std::uint64_t>(r.Length, input.size()));
        const std::string_view body = input.substr(0, length);
        input.remove_prefix(length);
        now += std::int64_t(r.Length % 100000); // time passes as the input says

        if (r.Route == rrUpload || r.Route == rrDownload) {
            if (!offers.Admitted(r))
                continue;
            int status = 0;
            const TOfferPtr o = offers.Attach(r, r.Route == rrUpload, status);
            if (!o) {
                if (status != 404 && status != 409 && status != 503)
                    std::abort();
                continue;
            }
            if (o->Capacity > std::size_t(options.PipeBytes) || (o->Capacity > 0 && o->Capacity > o->Size))
                std::abort();
            if (r.Route == rrUpload)
                MoveBytes(offers, *o, body);
        } else if (r.Route == rrState && !r.Since.empty()) {
            bool sender = false;
            if (const TOfferPtr o = offers.Find(r, &sender)) {
                const TRelayReply reply = offers.StateReply(*o); // as a held request is answered
                if (reply.Status != 200)
                    std::abort();
            }
        } else {
            const TRelayReply reply = offers.Answer(r, body.substr(0, TRelayOffers::MaxSmallBody), From(r));
            if (!KnownStatus(reply.Status))
                std::abort();
        }
        offers.Housekeep();
        for (const TOfferPtr& o : offers.TakeChanged())
            if (!IsOpenOffer(o->State) && (o->Ring || o->Capacity != 0))
                std::abort();
        quint64 buffered = 0;
        offers.ForEach([&buffered](TRelayOffer& o) { buffered += o.Capacity; });
        if (buffered != offers.BufferedBytes() || offers.OpenOffers() < 0 || offers.OpenOffers() > options.MaxOffers
            || offers.Shares().Open() != offers.OpenOffers())
            std::abort();
    }
    return 0;
}
