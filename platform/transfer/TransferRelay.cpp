#include "platform/transfer/TransferRelay.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/TransferCipher.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace qm {
namespace {

namespace P = RelayProtocol;
using httplib::Request;
using httplib::Response;

enum class TOfferState { Waiting, Claimed, Streaming, Done, Cancelled, Failed, Expired };

const char* StateName(TOfferState s)
{
    switch (s) {
    case TOfferState::Waiting: return P::StateWaiting;
    case TOfferState::Claimed: return P::StateClaimed;
    case TOfferState::Streaming: return P::StateStreaming;
    case TOfferState::Done: return P::StateDone;
    case TOfferState::Cancelled: return P::StateCancelled;
    case TOfferState::Failed: return P::StateFailed;
    case TOfferState::Expired: return P::StateExpired;
    }
    return P::StateFailed;
}

bool IsOpen(TOfferState s)
{
    return s == TOfferState::Waiting || s == TOfferState::Claimed || s == TOfferState::Streaming;
}

constexpr size_t kMaxSmallBody = 16 * 1024;
constexpr size_t kHandOver = 256 * 1024; // bytes the receiver's side takes at once
constexpr quint64 kBatch = 64 * 1024;     // bytes it waits for before it sends
constexpr int kThreads = 64;
// Connections the kernel queues before the relay accepts them (the
// library's own listen() asks for 5).
constexpr int kListenBacklog = 128;
// A peer that vanished without a word (a laptop closed, a cable pulled) is
// found out by TCP after about a minute: first probe after 30 s idle, then
// three more 10 s apart.
constexpr int kKeepIdleSeconds = 30;
constexpr int kKeepIntervalSeconds = 10;
constexpr int kKeepProbes = 3;
// Addresses whose wrong keys are counted at once; beyond it new addresses
// are refused until old ones are forgiven.
constexpr size_t kMaxCountedAddresses = 65536;

// One offer: who may speak for it, where it stands, and the bytes on their
// way from the sender's upload to the receiver's download.
struct TOffer {
    std::string Id;
    std::string ProofCheck;  // SHA-256 of the receiver's proof, hex
    std::string Description; // sealed, Base64; the relay cannot open it
    quint64 Size = 0;        // sealed bytes
    std::string Client;
    std::string Address;
    std::string SenderToken;
    std::string ReceiverToken;
    TOfferState State = TOfferState::Waiting;
    qint64 CreatedMs = 0;
    qint64 TouchedMs = 0; // last sign of life of the transfer
    qint64 EndedMs = 0;
    bool SenderAttached = false;
    bool SenderFinished = false; // the whole upload arrived
    bool ReceiverAttached = false;
    quint64 Received = 0;  // bytes taken from the sender
    quint64 Taken = 0;     // bytes taken out of Ring for the receiver
    quint64 Delivered = 0; // bytes handed to the receiver
    bool SenderWaiting = false;   // for room in Ring
    bool ReceiverWaiting = false; // for bytes in Ring
    std::vector<char> Ring;
    size_t Head = 0;  // first unread byte of Ring
    size_t Count = 0; // unread bytes in Ring
    std::condition_variable Changed;

    // Bytes the receiver's side waits for before it sends: a batch, or what
    // is left of the file.
    size_t Wanted() const { return size_t(std::min<quint64>(kBatch, Size - Taken)); }
};
using TOfferPtr = std::shared_ptr<TOffer>;

// The wrong keys left to an address: a bucket that a wrong key empties by
// one and time fills again.
struct TGuesses {
    int Left = 0;
    qint64 StampMs = 0; // when Left was last filled up to
};

std::string RandomHex(int bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(size_t(bytes) * 2);
    for (int i = 0; i < bytes; ++i) {
        const quint32 b = QRandomGenerator::system()->bounded(256u);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

bool SameSecret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool IsLowerHex(const std::string& s, size_t length)
{
    if (s.size() != length)
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Sha256Hex(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

void ReplyJson(Response& res, int status, const QJsonObject& body)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void ReplyStatus(Response& res, int status)
{
    res.status = status;
    res.set_content(std::string(), "text/plain");
}

QJsonObject JsonOf(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

std::string Text(const QJsonObject& o, const char* name)
{
    return o.value(QLatin1String(name)).toString().toStdString();
}

} // namespace

std::string TTransferRelay::ClientOfAddress(const std::string& address)
{
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof(text));
            return text;
        }
        // One user usually holds a whole /64.
        std::memset(v6.s6_addr + 8, 0, 8);
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &v6, text, sizeof(text));
        return std::string(text) + "/64";
    }
    return address;
}

struct TTransferRelay::TImpl {
    explicit TImpl(TRelayOptions options) : Options(std::move(options))
    {
        if (!Options.Clock) {
            Options.Clock = [] {
                return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
            };
        }
        if (Options.PipeBytes < 4096)
            Options.PipeBytes = 4096;
        Options.WrongKeyBurst = std::max(1, Options.WrongKeyBurst);
        Options.WrongKeyRefillMs = std::max<qint64>(1, Options.WrongKeyRefillMs);
    }

    TRelayOptions Options;
    httplib::Server Server;
    std::thread ListenThread;
    std::thread HousekeepThread;
    mutable std::mutex Mutex;
    std::condition_variable StopCv;
    std::map<std::string, TOfferPtr> Offers;
    std::map<std::string, TGuesses> Guesses;
    qint64 LastBusyMs = 0;
    bool Running = false;
    bool Stopping = false;
    int BoundPort = 0;
    int ListenSocket = -1;

    qint64 Now() const { return Options.Clock(); }

    // Under Mutex.
    void End(TOffer& o, TOfferState state)
    {
        if (!IsOpen(o.State))
            return;
        o.State = state;
        o.EndedMs = Now();
        LastBusyMs = o.EndedMs;
        o.Changed.notify_all();
    }

    // Under Mutex: whether a waiting offer's key has outlived its time (it
    // is then expired).
    bool Outlived(TOffer& o)
    {
        if (o.State == TOfferState::Waiting && Now() - o.CreatedMs >= Options.KeyLifetimeMs)
            End(o, TOfferState::Expired);
        return o.State == TOfferState::Expired;
    }

    // Under Mutex: the wrong keys left to the client, filled up by the time
    // gone by since.
    TGuesses& GuessesOf(const std::string& client)
    {
        const qint64 now = Now();
        auto [it, made] = Guesses.try_emplace(client);
        TGuesses& g = it->second;
        if (made) {
            g.Left = Options.WrongKeyBurst;
            g.StampMs = now;
            return g;
        }
        const qint64 refills = (now - g.StampMs) / Options.WrongKeyRefillMs;
        if (refills > 0) {
            g.Left = int(std::min<qint64>(Options.WrongKeyBurst, g.Left + refills));
            g.StampMs = g.Left == Options.WrongKeyBurst ? now : g.StampMs + refills * Options.WrongKeyRefillMs;
        }
        return g;
    }

    // Under Mutex: the offer of the request's id when the request carries
    // one of its tokens.
    TOfferPtr Find(const Request& req, bool* isSender = nullptr) const
    {
        if (req.matches.size() < 2)
            return {};
        const auto it = Offers.find(req.matches[1].str());
        if (it == Offers.end())
            return {};
        const std::string token = req.get_header_value(P::TokenHeader);
        const bool sender = SameSecret(token, it->second->SenderToken);
        const bool receiver = SameSecret(token, it->second->ReceiverToken);
        if (!sender && !receiver)
            return {};
        if (isSender)
            *isSender = sender;
        return it->second;
    }

    // The offer whose bytes the request moves, when the request comes from
    // the side it names (the sender uploads, the receiver downloads), that
    // side has not attached yet and the offer is claimed; else the reply
    // says why (404, 409) and the result is empty.
    TOfferPtr Attach(const Request& req, Response& res, bool asSender)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        bool sender = false;
        const TOfferPtr o = Find(req, &sender);
        if (!o || sender != asSender) {
            ReplyStatus(res, 404);
            return {};
        }
        bool& attached = asSender ? o->SenderAttached : o->ReceiverAttached;
        if (attached || (o->State != TOfferState::Claimed && o->State != TOfferState::Streaming)) {
            ReplyStatus(res, 409);
            return {};
        }
        attached = true;
        o->TouchedMs = Now();
        return o;
    }

    bool Bind(quint16 port);
    void Install();
    void MakeOffer(const Request& req, Response& res);
    void Claim(const Request& req, Response& res);
    void State(const Request& req, Response& res);
    void Upload(const Request& req, Response& res, const httplib::ContentReader& reader);
    void Download(const Request& req, Response& res);
    void CancelOffer(const Request& req, Response& res);
    void Housekeep();
    bool IdleExpired() const;
};

void TTransferRelay::TImpl::Install()
{
    Server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // A request's bytes may pause while the other side catches up; a peer
    // silent for longer than a stale transfer is given up.
    Server.set_read_timeout(std::max<qint64>(5, Options.StaleMs / 1000), 0);
    Server.set_write_timeout(std::max<qint64>(5, Options.StaleMs / 1000), 0);
    Server.set_keep_alive_timeout(5);
    Server.set_keep_alive_max_count(100);
    Server.set_tcp_nodelay(true);
    // Only the upload may be large; it is held to its offer's size as well.
    Server.set_payload_max_length(size_t(std::min<quint64>(Options.MaxOfferBytes, SIZE_MAX)));
    // One relay per port: no SO_REUSEPORT (the library's default), so a
    // second relay on the port fails to bind instead of sharing it.
    // Accepted connections take the keep-alive settings of this socket.
    Server.set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        ::setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof(yes));
        ::setsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleSeconds, sizeof(kKeepIdleSeconds));
        ::setsockopt(sock, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalSeconds, sizeof(kKeepIntervalSeconds));
        ::setsockopt(sock, IPPROTO_TCP, TCP_KEEPCNT, &kKeepProbes, sizeof(kKeepProbes));
        ListenSocket = sock;
    });

    static const std::regex dataPath(R"(/offers/[0-9a-f]+/data)");
    Server.set_pre_routing_handler([this](const Request& req, Response& res) {
        if (!SameSecret(req.get_header_value(P::ApiKeyHeader), Options.ApiKey.toStdString())) {
            res.set_header("Connection", "close");
            ReplyStatus(res, 401);
            return httplib::Server::HandlerResponse::Handled;
        }
        // Only the upload of an offer's bytes may be large.
        if (!std::regex_match(req.path, dataPath)
            && (req.has_header("Transfer-Encoding")
                || req.get_header_value<uint64_t>("Content-Length") > kMaxSmallBody)) {
            res.set_header("Connection", "close");
            ReplyStatus(res, 413);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    Server.Get("/ping", [](const Request&, Response& res) { res.set_content(P::RelayBanner, "text/plain"); });
    Server.Post("/offers", [this](const Request& req, Response& res) { MakeOffer(req, res); });
    Server.Post(R"(/offers/([0-9a-f]+)/claim)", [this](const Request& req, Response& res) { Claim(req, res); });
    Server.Get(R"(/offers/([0-9a-f]+)/state)", [this](const Request& req, Response& res) { State(req, res); });
    Server.Put(R"(/offers/([0-9a-f]+)/data)",
               [this](const Request& req, Response& res, const httplib::ContentReader& reader) {
                   Upload(req, res, reader);
               });
    Server.Get(R"(/offers/([0-9a-f]+)/data)", [this](const Request& req, Response& res) { Download(req, res); });
    Server.Post(R"(/offers/([0-9a-f]+)/cancel)", [this](const Request& req, Response& res) { CancelOffer(req, res); });
}

void TTransferRelay::TImpl::MakeOffer(const Request& req, Response& res)
{
    const QJsonObject body = JsonOf(req.body);
    const std::string id = Text(body, "id");
    const std::string check = Text(body, "check");
    const std::string description = Text(body, "description");
    bool sizeOk = false;
    const quint64 size = body.value(QStringLiteral("size")).toString().toULongLong(&sizeOk);
    const QByteArray sealed = QByteArray::fromBase64(QByteArray::fromStdString(description),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!IsLowerHex(id, TTransferCipher::RelayIdHexDigits) || !IsLowerHex(check, 64)
        || size_t(sealed.size()) != TTransferCipher::DescriptionBytes || !sizeOk || size < TTransferCipher::TagBytes
        || size > Options.MaxOfferBytes) {
        ReplyStatus(res, 400);
        return;
    }
    const std::string client = req.get_header_value(P::ClientHeader).substr(0, 128);
    const std::string address = TTransferRelay::ClientOfAddress(req.remote_addr);

    std::lock_guard<std::mutex> lock(Mutex);
    if (Stopping) {
        ReplyStatus(res, 503);
        return;
    }
    // An id is offered once; the same key is never offered again.
    if (Offers.count(id)) {
        ReplyStatus(res, 409);
        return;
    }
    int open = 0, ofClient = 0, ofAddress = 0;
    for (const auto& entry : Offers) {
        if (!IsOpen(entry.second->State))
            continue;
        ++open;
        ofClient += entry.second->Client == client;
        ofAddress += entry.second->Address == address;
    }
    if (ofClient >= Options.MaxOffersPerClient || ofAddress >= 4 * Options.MaxOffersPerClient
        || open >= Options.MaxOffers) {
        ReplyStatus(res, 429);
        return;
    }
    auto offer = std::make_shared<TOffer>();
    offer->Id = id;
    offer->ProofCheck = check;
    offer->Description = description;
    offer->Size = size;
    offer->Client = client;
    offer->Address = address;
    offer->SenderToken = RandomHex(16);
    offer->CreatedMs = offer->TouchedMs = Now();
    LastBusyMs = offer->TouchedMs;
    Offers.emplace(offer->Id, offer);
    ReplyJson(res, 201, {{QStringLiteral("token"), QString::fromStdString(offer->SenderToken)}});
}

void TTransferRelay::TImpl::Claim(const Request& req, Response& res)
{
    const std::string client = TTransferRelay::ClientOfAddress(req.remote_addr);
    const std::string proof = Text(JsonOf(req.body), "proof");
    std::lock_guard<std::mutex> lock(Mutex);
    const auto counted = Guesses.find(client);
    if (counted != Guesses.end() && GuessesOf(client).Left <= 0) {
        // Too many wrong keys from here: nothing is looked at.
        ReplyStatus(res, 429);
        return;
    }
    const auto it = req.matches.size() < 2 ? Offers.end() : Offers.find(req.matches[1].str());
    const TOfferPtr o = it == Offers.end() ? nullptr : it->second;
    // One receive per key: a key already taken, used or expired is as
    // unknown as a wrong one, and so is a wrong proof.
    if (!o || Outlived(*o) || o->State != TOfferState::Waiting || !IsLowerHex(proof, 64)
        || !SameSecret(Sha256Hex(proof), o->ProofCheck)) {
        if (counted == Guesses.end() && Guesses.size() >= kMaxCountedAddresses) {
            ReplyStatus(res, 429);
            return;
        }
        --GuessesOf(client).Left;
        ReplyStatus(res, 404);
        return;
    }
    o->State = TOfferState::Claimed;
    o->ReceiverToken = RandomHex(16);
    o->TouchedMs = Now();
    o->Changed.notify_all();
    ReplyJson(res, 200,
              {{QStringLiteral("description"), QString::fromStdString(o->Description)},
               {QStringLiteral("size"), QString::number(o->Size)},
               {QStringLiteral("token"), QString::fromStdString(o->ReceiverToken)}});
}

void TTransferRelay::TImpl::State(const Request& req, Response& res)
{
    std::unique_lock<std::mutex> lock(Mutex);
    bool sender = false;
    const TOfferPtr o = Find(req, &sender);
    if (!o) {
        ReplyStatus(res, 404);
        return;
    }
    Outlived(*o);
    // A waiting sender that keeps asking is still there.
    if (sender && o->State == TOfferState::Waiting)
        o->TouchedMs = Now();
    const std::string since = req.get_param_value("since");
    qint64 hold = Options.PollHoldMs;
    if (req.has_param("hold"))
        hold = std::clamp<qint64>(std::atoll(req.get_param_value("hold").c_str()), 0, Options.PollHoldMs);
    if (!since.empty())
        o->Changed.wait_for(lock, std::chrono::milliseconds(hold),
                            [&] { return Stopping || since != StateName(o->State); });
    if (sender && o->State == TOfferState::Waiting)
        o->TouchedMs = Now();
    ReplyJson(res, 200, {{QStringLiteral("state"), QLatin1String(StateName(o->State))}});
}

void TTransferRelay::TImpl::Upload(const Request& req, Response& res, const httplib::ContentReader& reader)
{
    const TOfferPtr o = Attach(req, res, true);
    if (!o)
        return;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (o->State == TOfferState::Claimed) // not when a cancel came in between
            o->State = TOfferState::Streaming;
        o->Ring.resize(size_t(Options.PipeBytes));
        o->Changed.notify_all();
    }
    const bool complete = reader([&](const char* data, size_t length) {
        std::unique_lock<std::mutex> lock(Mutex);
        while (length > 0) {
            o->SenderWaiting = true;
            o->Changed.wait(lock, [&] { return Stopping || !IsOpen(o->State) || o->Count < o->Ring.size(); });
            o->SenderWaiting = false;
            if (Stopping || !IsOpen(o->State))
                return false;
            if (o->Received + length > o->Size) {
                End(*o, TOfferState::Failed); // more bytes than offered
                return false;
            }
            const size_t cap = o->Ring.size();
            const size_t tail = (o->Head + o->Count) % cap;
            const size_t n = std::min({length, cap - o->Count, cap - tail});
            std::memcpy(o->Ring.data() + tail, data, n);
            o->Count += n;
            o->Received += n;
            o->TouchedMs = Now();
            data += n;
            length -= n;
            if (o->ReceiverWaiting && o->Count >= o->Wanted())
                o->Changed.notify_all();
        }
        return true;
    });

    std::unique_lock<std::mutex> lock(Mutex);
    if (complete && o->Received == o->Size && IsOpen(o->State)) {
        o->SenderFinished = true;
        if (o->ReceiverAttached && o->Delivered == o->Size)
            End(*o, TOfferState::Done);
        o->Changed.notify_all();
        o->Changed.wait(lock, [&] { return Stopping || !IsOpen(o->State); });
    } else if (IsOpen(o->State)) {
        End(*o, TOfferState::Failed); // the upload broke off or fell short
    }
    if (o->State == TOfferState::Done)
        ReplyStatus(res, 200);
    else
        ReplyStatus(res, o->State == TOfferState::Cancelled ? 410 : 409);
}

void TTransferRelay::TImpl::Download(const Request& req, Response& res)
{
    const TOfferPtr o = Attach(req, res, false);
    if (!o)
        return;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (o->Size == 0) {
            // Nothing to move: the offer is done once the sender has said so.
            if (o->SenderFinished)
                End(*o, TOfferState::Done);
            ReplyStatus(res, 200);
            res.set_header("Content-Type", "application/octet-stream");
            return;
        }
    }
    auto buffer = std::make_shared<std::vector<char>>(kHandOver);
    res.set_content_provider(
        size_t(o->Size), "application/octet-stream",
        [this, o, buffer](size_t, size_t length, httplib::DataSink& sink) {
            size_t n = 0;
            {
                std::unique_lock<std::mutex> lock(Mutex);
                // Bytes go on in batches, not in the sender's small pieces.
                o->ReceiverWaiting = true;
                o->Changed.wait(lock, [&] { return Stopping || !IsOpen(o->State) || o->Count >= o->Wanted(); });
                o->ReceiverWaiting = false;
                if (Stopping || !IsOpen(o->State) || o->Count == 0)
                    return false;
                const size_t cap = o->Ring.size();
                n = std::min({o->Count, cap - o->Head, buffer->size(), length});
                std::memcpy(buffer->data(), o->Ring.data() + o->Head, n);
                o->Head = (o->Head + n) % cap;
                o->Count -= n;
                o->Taken += n;
                if (o->SenderWaiting)
                    o->Changed.notify_all();
            }
            if (!sink.write(buffer->data(), n)) {
                std::lock_guard<std::mutex> lock(Mutex);
                End(*o, TOfferState::Failed); // the receiver went away
                return false;
            }
            std::lock_guard<std::mutex> lock(Mutex);
            o->Delivered += n;
            o->TouchedMs = Now();
            if (o->Delivered == o->Size && o->SenderFinished)
                End(*o, TOfferState::Done);
            return true;
        });
}

void TTransferRelay::TImpl::CancelOffer(const Request& req, Response& res)
{
    std::lock_guard<std::mutex> lock(Mutex);
    const TOfferPtr o = Find(req);
    if (!o) {
        ReplyStatus(res, 404);
        return;
    }
    const std::string reason = req.get_param_value("reason");
    TOfferState state = TOfferState::Cancelled;
    if (reason == P::ReasonError)
        state = TOfferState::Failed;
    else if (reason == P::ReasonExpired)
        state = TOfferState::Expired;
    End(*o, state);
    ReplyJson(res, 200, {{QStringLiteral("state"), QLatin1String(StateName(o->State))}});
}

void TTransferRelay::TImpl::Housekeep()
{
    std::lock_guard<std::mutex> lock(Mutex);
    const qint64 now = Now();
    bool anyOpen = false;
    for (auto it = Offers.begin(); it != Offers.end();) {
        TOffer& o = *it->second;
        Outlived(o);
        if (IsOpen(o.State) && now - o.TouchedMs > Options.StaleMs)
            End(o, o.State == TOfferState::Waiting ? TOfferState::Expired : TOfferState::Failed);
        if (IsOpen(o.State)) {
            anyOpen = true;
        } else if (now - o.EndedMs > Options.StaleMs) {
            // Both sides had time to learn how it ended.
            it = Offers.erase(it);
            continue;
        }
        ++it;
    }
    // An address whose wrong keys are all forgiven is forgotten.
    for (auto it = Guesses.begin(); it != Guesses.end();) {
        if (GuessesOf(it->first).Left >= Options.WrongKeyBurst)
            it = Guesses.erase(it);
        else
            ++it;
    }
    if (anyOpen)
        LastBusyMs = now;
}

bool TTransferRelay::TImpl::IdleExpired() const
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (Options.IdleEndMs <= 0)
        return false;
    for (const auto& entry : Offers)
        if (IsOpen(entry.second->State))
            return false;
    return Now() - LastBusyMs >= Options.IdleEndMs;
}

bool TTransferRelay::TImpl::Bind(quint16 port)
{
    const std::string address = Options.Address.toStdString();
    ListenSocket = -1;
    int bound = 0;
    if (port == 0)
        bound = Server.bind_to_any_port(address);
    else if (Server.bind_to_port(address, port))
        bound = port;
    if (bound <= 0)
        return false;
    // Listening again on the bound socket only sets its queue's length.
    if (ListenSocket >= 0)
        ::listen(ListenSocket, kListenBacklog);
    BoundPort = bound;
    return true;
}

TTransferRelay::TTransferRelay(TRelayOptions options) : FImpl(std::make_unique<TImpl>(std::move(options)))
{
    FImpl->Install();
}

TTransferRelay::~TTransferRelay() { Stop(); }

bool TTransferRelay::Start(quint16 port)
{
    TImpl& d = *FImpl;
    if (d.Running)
        return true;
    if (!d.Bind(port))
        return false;
    {
        std::lock_guard<std::mutex> lock(d.Mutex);
        d.Running = true;
        d.Stopping = false;
        d.LastBusyMs = d.Now();
    }
    d.ListenThread = std::thread([&d] { d.Server.listen_after_bind(); });
    // Stop only reaches a server that is listening.
    for (int i = 0; i < 2000 && !d.Server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d.HousekeepThread = std::thread([&d] {
        std::unique_lock<std::mutex> lock(d.Mutex);
        while (!d.Stopping) {
            d.StopCv.wait_for(lock, std::chrono::seconds(1));
            if (d.Stopping)
                break;
            lock.unlock();
            d.Housekeep();
            lock.lock();
            d.StopCv.notify_all(); // RunUntilIdle looks again
        }
    });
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
        for (auto& entry : d.Offers)
            entry.second->Changed.notify_all();
        d.StopCv.notify_all();
    }
    d.Server.stop();
    if (d.ListenThread.joinable())
        d.ListenThread.join();
    if (d.HousekeepThread.joinable())
        d.HousekeepThread.join();
    std::lock_guard<std::mutex> lock(d.Mutex);
    d.Offers.clear();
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
        while (d.Running && !d.Stopping) {
            lock.unlock();
            const bool idle = d.IdleExpired();
            lock.lock();
            if (idle)
                break;
            d.StopCv.wait_for(lock, std::chrono::seconds(1));
        }
    }
    Stop();
}

int TTransferRelay::OpenOffers() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    int n = 0;
    for (const auto& entry : FImpl->Offers)
        if (IsOpen(entry.second->State))
            ++n;
    return n;
}

void TTransferRelay::Housekeep() { FImpl->Housekeep(); }

bool TTransferRelay::IdleExpired() const { return FImpl->IdleExpired(); }

int TTransferRelay::CountedAddresses() const
{
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    return int(FImpl->Guesses.size());
}

} // namespace qm
