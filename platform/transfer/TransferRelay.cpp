#include "platform/transfer/TransferRelay.h"
#include "platform/transfer/RelayProtocol.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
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
constexpr size_t kMaxOfferNameBytes = 1024;
constexpr int kWrongKeyDelayMs = 250;
constexpr size_t kHandOver = 256 * 1024; // bytes the receiver's side takes at once
constexpr quint64 kBatch = 64 * 1024;     // bytes it waits for before it sends

// One offer: who may speak for it, where it stands, and the bytes on their
// way from the sender's upload to the receiver's download.
struct TOffer {
    std::string Key;
    std::string Name;
    quint64 Size = 0;
    std::string Client;
    std::string SenderToken;
    std::string ReceiverToken;
    TOfferState State = TOfferState::Waiting;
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

} // namespace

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
    }

    TRelayOptions Options;
    httplib::Server Server;
    std::thread ListenThread;
    std::thread HousekeepThread;
    mutable std::mutex Mutex;
    std::condition_variable StopCv;
    std::map<std::string, TOfferPtr> Offers;
    qint64 LastBusyMs = 0;
    bool Running = false;
    bool Stopping = false;
    int BoundPort = 0;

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

    // Under Mutex: the offer of the request's key when the request carries
    // one of its tokens (or, with needToken false, none is needed).
    TOfferPtr Find(const Request& req, bool needToken, bool* isSender = nullptr) const
    {
        if (req.matches.size() < 2)
            return {};
        const auto it = Offers.find(req.matches[1].str());
        if (it == Offers.end())
            return {};
        if (!needToken)
            return it->second;
        const std::string token = req.get_header_value(P::TokenHeader);
        const bool sender = SameSecret(token, it->second->SenderToken);
        const bool receiver = SameSecret(token, it->second->ReceiverToken);
        if (!sender && !receiver)
            return {};
        if (isSender)
            *isSender = sender;
        return it->second;
    }

    std::string NewKey() const
    {
        for (;;) {
            const quint32 n = QRandomGenerator::system()->bounded(1000000000u);
            const std::string key = QStringLiteral("%1").arg(n, P::KeyDigits, 10, QLatin1Char('0')).toStdString();
            if (!Offers.count(key))
                return key;
        }
    }

    // The offer whose bytes the request moves, when the request comes from
    // the side it names (the sender uploads, the receiver downloads), that
    // side has not attached yet and the offer is claimed; else the reply
    // says why (404, 409) and the result is empty.
    TOfferPtr Attach(const Request& req, Response& res, bool asSender)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        bool sender = false;
        const TOfferPtr o = Find(req, true, &sender);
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
    Server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    Server.set_read_timeout(std::max<qint64>(5, Options.StaleMs / 1000), 0);
    Server.set_write_timeout(std::max<qint64>(5, Options.StaleMs / 1000), 0);
    Server.set_tcp_nodelay(true);
    // One relay per port: no SO_REUSEPORT (the library's default), so a
    // second relay on the port fails to bind instead of sharing it.
    Server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
    });

    static const std::regex dataPath(R"(/offers/[^/]+/data)");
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
    Server.Post(R"(/offers/([^/]+)/claim)", [this](const Request& req, Response& res) { Claim(req, res); });
    Server.Get(R"(/offers/([^/]+)/state)", [this](const Request& req, Response& res) { State(req, res); });
    Server.Put(R"(/offers/([^/]+)/data)",
               [this](const Request& req, Response& res, const httplib::ContentReader& reader) {
                   Upload(req, res, reader);
               });
    Server.Get(R"(/offers/([^/]+)/data)", [this](const Request& req, Response& res) { Download(req, res); });
    Server.Post(R"(/offers/([^/]+)/cancel)", [this](const Request& req, Response& res) { CancelOffer(req, res); });
}

void TTransferRelay::TImpl::MakeOffer(const Request& req, Response& res)
{
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    const QByteArray name = body.value(QStringLiteral("name")).toString().toUtf8();
    bool sizeOk = false;
    const quint64 size = body.value(QStringLiteral("size")).toString().toULongLong(&sizeOk);
    if (name.isEmpty() || size_t(name.size()) > kMaxOfferNameBytes || !sizeOk) {
        ReplyStatus(res, 400);
        return;
    }
    const std::string client = req.get_header_value(P::ClientHeader).substr(0, 128);

    std::lock_guard<std::mutex> lock(Mutex);
    if (Stopping) {
        ReplyStatus(res, 503);
        return;
    }
    int open = 0;
    for (const auto& entry : Offers)
        if (IsOpen(entry.second->State) && entry.second->Client == client)
            ++open;
    if (open >= Options.MaxOffersPerClient) {
        ReplyStatus(res, 429);
        return;
    }
    auto offer = std::make_shared<TOffer>();
    offer->Key = NewKey();
    offer->Name = name.toStdString();
    offer->Size = size;
    offer->Client = client;
    offer->SenderToken = RandomHex(16);
    offer->TouchedMs = Now();
    LastBusyMs = offer->TouchedMs;
    Offers.emplace(offer->Key, offer);
    ReplyJson(res, 201,
              {{QStringLiteral("key"), QString::fromStdString(offer->Key)},
               {QStringLiteral("token"), QString::fromStdString(offer->SenderToken)}});
}

void TTransferRelay::TImpl::Claim(const Request& req, Response& res)
{
    std::unique_lock<std::mutex> lock(Mutex);
    const TOfferPtr o = Find(req, false);
    // One receive per key: a key already taken is as unknown as a wrong one.
    // A wrong key costs time, so that guessing keys does not pay.
    if (!o || o->State != TOfferState::Waiting) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWrongKeyDelayMs));
        ReplyStatus(res, 404);
        return;
    }
    o->State = TOfferState::Claimed;
    o->ReceiverToken = RandomHex(16);
    o->TouchedMs = Now();
    o->Changed.notify_all();
    ReplyJson(res, 200,
              {{QStringLiteral("name"), QString::fromUtf8(o->Name.data(), int(o->Name.size()))},
               {QStringLiteral("size"), QString::number(o->Size)},
               {QStringLiteral("token"), QString::fromStdString(o->ReceiverToken)}});
}

void TTransferRelay::TImpl::State(const Request& req, Response& res)
{
    std::unique_lock<std::mutex> lock(Mutex);
    bool sender = false;
    const TOfferPtr o = Find(req, true, &sender);
    if (!o) {
        ReplyStatus(res, 404);
        return;
    }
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
    const TOfferPtr o = Find(req, true);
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
    if (anyOpen)
        LastBusyMs = now;
}

bool TTransferRelay::TImpl::IdleExpired() const
{
    std::lock_guard<std::mutex> lock(Mutex);
    for (const auto& entry : Offers)
        if (IsOpen(entry.second->State))
            return false;
    return Now() - LastBusyMs >= Options.IdleEndMs;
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
    int bound = 0;
    if (port == 0)
        bound = d.Server.bind_to_any_port("127.0.0.1");
    else if (d.Server.bind_to_port("127.0.0.1", port))
        bound = port;
    if (bound <= 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(d.Mutex);
        d.BoundPort = bound;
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

} // namespace qm
