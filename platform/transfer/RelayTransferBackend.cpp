#include "platform/transfer/RelayTransferBackend.h"

#include "platform/DurableFiles.h"
#include "platform/net/NetAddress.h"
#include "platform/transfer/ReceivedName.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayReplies.h"
#include "platform/transfer/SealedStream.h"
#include "platform/transfer/TransferCipher.h"
#include "platform/transfer/TransferKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm {
namespace {

namespace P = RelayProtocol;

constexpr quint64 kReportEvery = 256 * 1024; // bytes between two teTransferring
constexpr long kShortCallMs = 5000;
constexpr qint64 kPollHoldMs = 20000;
constexpr size_t kMaxReplyBytes = 64 * 1024;

qint64 NowMs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value without line breaks (the values come from settings files).
std::string HeaderLine(const char* name, const QString& value)
{
    QString v = value;
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    return std::string(name) + ": " + v.toStdString();
}

size_t CollectReply(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > kMaxReplyBytes)
        return 0;
    body->append(data, n);
    return n;
}

struct TReply {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    std::string Body;
    bool Ok(long status) const { return Code == CURLE_OK && Status == status; }
};

// The relay's host as the network client reads it (the one reading of an
// address of the program): every form of an address libcurl takes is what
// it names, "127.1" this computer as "127.0.0.1" is.
TNetAddress RelayAddress(const QString& host, quint16 port)
{
    QString h = host.trimmed();
    if (h.size() > 2 && h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h.isEmpty() || port == 0)
        return {};
    return TNetAddress::FromHostPort(QStringLiteral("http"), h, port);
}

// "http://host:port" as libcurl writes the address; empty when it is none.
std::string BaseOf(const TNetAddress& relay)
{
    return relay.IsValid() ? relay.Text().chopped(1).toStdString() : std::string();
}

} // namespace

struct TRelayTransferBackend::TImpl {
    explicit TImpl(TRelayClientOptions options)
        : Options(std::move(options))
        , Relay(RelayAddress(Options.Host, Options.Port))
        , Base(BaseOf(Relay))
    {
    }

    TRelayClientOptions Options;
    TNetAddress Relay;
    std::string Base; // "http://host:port" as libcurl writes it; empty when the host is not usable
    QString ApiKey;
    QString ClientId;

    std::mutex CallbackMutex;
    std::array<TCallback, TransferEventCount> Callbacks;

    // What the next Start does (UI thread only).
    bool SendMode = true;
    QString SendPath;
    QString ReceiveKey;
    QString ReceiveFolder;
    QStringList ReceiveKinds; // lower-case; empty: any

    std::thread Worker;
    std::atomic<bool> Running{false};
    std::atomic<bool> Cancelled{false};

    // What the transfer knows; written by the worker, read by the getters.
    mutable std::mutex StateMutex;
    QString FileName;
    QString FilePath;
    QString Key;         // in groups of five digits
    std::string Id;      // the offer's name at the relay
    std::string Token;
    quint64 FileSize = 0;
    quint64 FileSent = 0;
    quint64 LastReported = 0;
    QString EndReason; // why it ended, in words, when its events do not say it all

    // The socket of the worker's current request, so a cancel can cut it.
    std::mutex SocketMutex;
    curl_socket_t Socket = CURL_SOCKET_BAD;

    void Fire(TTransferEvent event)
    {
        TCallback callback;
        {
            std::lock_guard<std::mutex> lock(CallbackMutex);
            callback = Callbacks[size_t(event)];
        }
        if (callback)
            callback();
    }

    // Empty (a request that cannot start) when the host is not usable.
    std::string Url(const std::string& path) const { return Base.empty() ? std::string() : Base + path; }

    // Says why the transfer ends (the first reason found stands).
    void Tell(const QString& words)
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        if (EndReason.isEmpty())
            EndReason = words;
    }
    QString Where() const
    {
        return QStringLiteral("%1 port %2").arg(Relay.IsValid() ? Relay.Host() : Options.Host.trimmed()).arg(Options.Port);
    }

    std::string OfferPath(const char* what) const
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        return "/offers/" + Id + "/" + what;
    }

    // A copy of a field of the transfer record, taken under its lock.
    template <class T>
    T Locked(const T& field) const
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        return field;
    }
    std::string CurrentToken() const { return Locked(Token); }

    static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
    {
        auto* d = static_cast<TImpl*>(user);
        const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        std::lock_guard<std::mutex> lock(d->SocketMutex);
        d->Socket = s;
        if (s != CURL_SOCKET_BAD && d->Cancelled)
            ::shutdown(s, SHUT_RDWR);
        return s;
    }

    static int CloseSocket(void* user, curl_socket_t s)
    {
        auto* d = static_cast<TImpl*>(user);
        std::lock_guard<std::mutex> lock(d->SocketMutex);
        if (d->Socket == s)
            d->Socket = CURL_SOCKET_BAD;
        return ::close(s);
    }

    static int AbortOnCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<TImpl*>(user)->Cancelled ? 1 : 0;
    }

    // A request of this client. The worker's requests are tracked (a cancel
    // cuts their socket); the cancel sent from the caller's thread is not.
    CURL* NewHandle(const std::string& path, const std::string& token, long timeoutMs, bool tracked,
                    curl_slist*& headers)
    {
        GlobalInit();
        CURL* h = curl_easy_init();
        if (!h)
            return nullptr;
        curl_easy_setopt(h, CURLOPT_URL, Url(path).c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // A relay of this computer answers at once; one across the network
        // is given the time of a slow wireless link.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, Relay.IsLoopback() ? 2000L : 8000L);
        // A relay or a network that vanishes mid-transfer (no reset ever
        // comes) is found out by TCP within about a minute, beside the
        // low-speed limit of the streams.
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 30L);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 10L);
        if (timeoutMs > 0)
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
        if (tracked) {
            curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &TImpl::OpenSocket);
            curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
            curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &TImpl::CloseSocket);
            curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TImpl::AbortOnCancel);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        }
        headers = curl_slist_append(nullptr, HeaderLine(P::ApiKeyHeader, ApiKey).c_str());
        headers = curl_slist_append(headers, HeaderLine(P::ClientHeader, ClientId).c_str());
        if (!token.empty())
            headers = curl_slist_append(headers, HeaderLine(P::TokenHeader, QString::fromStdString(token)).c_str());
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        return h;
    }

    static TReply Finish(CURL* h, curl_slist* headers, CURLcode code, std::string body)
    {
        TReply r;
        r.Code = code;
        r.Body = std::move(body);
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.Status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
        return r;
    }

    // A request with a small body and a small reply.
    TReply Call(const char* method, const std::string& path, const std::string& body, const std::string& token,
                long timeoutMs, bool tracked = true)
    {
        curl_slist* headers = nullptr;
        CURL* h = NewHandle(path, token, timeoutMs, tracked, headers);
        if (!h)
            return {CURLE_FAILED_INIT, 0, {}};
        std::string reply;
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
        if (std::string(method) == "POST") {
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
        }
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectReply);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
        const CURLcode code = curl_easy_perform(h);
        return Finish(h, headers, code, std::move(reply));
    }

    // 0: the relay answers; 1: nothing answers; 2: something answers that
    // is not our relay or refuses this client (said with Tell).
    int Ping()
    {
        const TReply r = Call("GET", "/ping", {}, {}, 2000);
        if (r.Code != CURLE_OK)
            return 1;
        if (r.Ok(200) && r.Body == P::RelayBanner)
            return 0;
        Tell(r.Status == 401 ? QStringLiteral("The relay at %1 refused this program's API key (Transfer/ApiKey).").arg(Where())
                             : QStringLiteral("What answers at %1 is not a Quillmere relay.").arg(Where()));
        return 2;
    }

    // The relay answers; else Tell says why not.
    bool Connect()
    {
        if (!Relay.IsValid()) {
            Tell(QStringLiteral("The relay's host in the settings (Transfer/RelayHost, \"%1\") is not a host name or an "
                                "address.")
                     .arg(Options.Host.trimmed().left(80)));
            return false;
        }
        int state = Ping();
        if (state != 1 || Cancelled)
            return state == 0;
        // Only a relay of this computer is started from here.
        if (!Relay.IsLoopback()) {
            Tell(QStringLiteral("Nothing answers at %1: is the relay running there, and does its firewall let the "
                                "port through?")
                     .arg(Where()));
            return false;
        }
        if (Options.RelayProgram.isEmpty()) {
            Tell(QStringLiteral("Nothing answers at %1.").arg(Where()));
            return false;
        }
        if (!QProcess::startDetached(Options.RelayProgram, LocalRelayArguments())) {
            Tell(QStringLiteral("Nothing answers at %1, and the relay program %2 could not be started.")
                     .arg(Where(), Options.RelayProgram));
            return false;
        }
        const qint64 deadline = NowMs() + Options.StartRetryMs;
        while (!Cancelled && NowMs() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state = Ping();
            if (state != 1)
                return state == 0;
        }
        Tell(QStringLiteral("The relay program of this computer was started but does not answer at %1 (is the port "
                            "taken by another program?).")
                 .arg(Where()));
        return false;
    }

    // The relay of this computer serves the address the host names: the
    // relay's own default (127.0.0.1) unless the host is another of this
    // computer's addresses (::1, 127.0.0.2), which it is then told.
    QStringList LocalRelayArguments() const
    {
        QStringList args = Options.RelayArguments;
        const QString host = Relay.Host();
        const bool named = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
        if (!named && host != QLatin1String("127.0.0.1") && !host.startsWith(QLatin1String("::ffff:")))
            args << QStringLiteral("--listen") << host;
        return args;
    }

    // Tells the relay that this side gives the offer up (best effort).
    void Abandon(const char* reason, bool tracked = true)
    {
        const std::string token = CurrentToken();
        if (token.empty())
            return;
        Call("POST", OfferPath("cancel") + "?reason=" + reason, {}, token, 3000, tracked);
    }

    void SetSent(quint64 sent, bool force)
    {
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(StateMutex);
            FileSent = sent;
            if (force || sent - LastReported >= kReportEvery) {
                LastReported = sent;
                report = true;
            }
        }
        if (report)
            Fire(teTransferring);
    }

    // How an offer ended as the relay tells it, for this side: its
    // finishing event, and the words that say why.
    TTransferEvent EndOf(const RelayReplies::TEnd& end, bool sender)
    {
        Tell(RelayReplies::EndWords(end, sender));
        if (end.State == P::StateCancelled)
            return teFinishedCancel;
        return end.State == P::StateDone && sender ? teFinishedSuccess : teFinishedError;
    }

    // How a transfer ended whose stream broke off, as the relay saw it.
    TTransferEvent AfterBreak(bool sender)
    {
        if (Cancelled)
            return teFinishedCancel;
        const TReply r = Call("GET", OfferPath("state"), {}, CurrentToken(), kShortCallMs);
        if (Cancelled)
            return teFinishedCancel;
        if (!r.Ok(200))
            return ServerTrouble(QStringLiteral("The transfer broke off, and the relay at %1 no longer answers.").arg(Where()));
        const RelayReplies::TEnd end = RelayReplies::ReadEnd(r.Body);
        if (end.State == P::StateDone && !sender)
            Tell(QStringLiteral("This computer's connection to the relay broke off before the end of the file."));
        if (end.State == P::StateCancelled || end.State == P::StateDone || end.State == P::StateFailed
            || end.State == P::StateExpired)
            return EndOf(end, sender);
        // The relay still thinks it is going: this side lost it.
        Abandon(P::ReasonError);
        return ServerTrouble(QStringLiteral("This computer's connection to the relay broke off."));
    }

    // The relay cannot be reached or failed (teErrorServer), for the reason
    // said (unless one was said already).
    TTransferEvent ServerTrouble(const QString& words = {})
    {
        if (Cancelled)
            return teFinishedCancel;
        if (!words.isEmpty())
            Tell(words);
        Fire(teErrorServer);
        return teFinishedError;
    }

    // The relay handed on something that was not sealed with the key.
    TTransferEvent Forged()
    {
        if (Cancelled)
            return teFinishedCancel;
        Abandon(P::ReasonError);
        return ServerTrouble(QStringLiteral("What the relay handed on was not sealed with this key (changed, cut short "
                                            "or out of order); nothing of it was kept."));
    }

    TTransferEvent RunSend(const QString& path);
    TTransferEvent Stream(int fd, quint64 size, TTransferCipher& cipher);
    TTransferEvent RunReceive(const QString& typedKey, const QString& folder, const QStringList& kinds);
    TTransferEvent Fetch(int fd, const QString& path, quint64 size, TTransferCipher& cipher);
};

TTransferEvent TRelayTransferBackend::TImpl::RunSend(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        Fire(teErrorNoExistFile);
        return teFinishedError;
    }
    const quint64 size = quint64(info.size());
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        FileName = info.fileName();
        FilePath = info.absoluteFilePath();
        FileSize = size;
    }
    if (!Connect())
        return ServerTrouble();

    // A fresh key for each offer; the relay refuses an id it has seen, which
    // a fresh key does not give again but for a chance of one in 2^129.
    std::unique_ptr<TTransferCipher> cipher;
    QString key;
    TReply r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        key = TransferKey::New();
        cipher = std::make_unique<TTransferCipher>(key);
        const QByteArray description = cipher->SealDescription(info.fileName(), size);
        if (!cipher->Ready() || description.isEmpty())
            return ServerTrouble(QStringLiteral("The file's key could not be made (the system's cryptography failed)."));
        const QJsonObject offer{
            {QStringLiteral("id"), QString::fromStdString(cipher->RelayId())},
            {QStringLiteral("check"), QString::fromStdString(cipher->ClaimCheck())},
            {QStringLiteral("size"), QString::number(TTransferCipher::SealedSize(size))},
            {QStringLiteral("description"), QString::fromLatin1(description.toBase64())},
        };
        r = Call("POST", "/offers", QJsonDocument(offer).toJson(QJsonDocument::Compact).toStdString(), {},
                 kShortCallMs);
        if (Cancelled)
            return teFinishedCancel;
        if (!(r.Code == CURLE_OK && r.Status == 409))
            break;
    }
    if (r.Code == CURLE_OK && r.Status == 429) {
        // Not the relay's trouble: its places, or this side's share of them,
        // are taken.
        Tell(RelayReplies::RefusalWords(RelayReplies::ReadRefusal(r.Body)));
        return teFinishedError;
    }
    const std::string token = RelayReplies::ReadToken(r.Body);
    if (!r.Ok(201) || token.empty())
        return ServerTrouble(r.Code == CURLE_OK
                                 ? QStringLiteral("The relay at %1 refused the offer (%2).").arg(Where()).arg(r.Status)
                                 : QStringLiteral("The relay at %1 did not answer the offer.").arg(Where()));
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        Key = TransferKey::Grouped(key);
        Id = cipher->RelayId();
        Token = token;
    }
    Fire(tePreparingUpdatedKey);

    // Wait for the receiver.
    const qint64 deadline = NowMs() + qint64(Options.WaitSeconds) * 1000;
    RelayReplies::TEnd end{P::StateWaiting, {}, {}};
    while (end.State == P::StateWaiting) {
        if (Cancelled)
            return teFinishedCancel;
        const qint64 remaining = deadline - NowMs();
        if (remaining <= 0) {
            Abandon(P::ReasonExpired);
            Fire(teErrorNoRequest);
            return teFinishedError;
        }
        const qint64 hold = std::min(remaining, kPollHoldMs);
        r = Call("GET", OfferPath("state") + "?since=" + P::StateWaiting + "&hold=" + std::to_string(hold), {},
                 CurrentToken(), long(hold + 10000));
        if (Cancelled)
            return teFinishedCancel;
        if (!r.Ok(200))
            return ServerTrouble(
                QStringLiteral("The relay at %1 stopped answering while the file waited for its receiver.").arg(Where()));
        end = RelayReplies::ReadEnd(r.Body);
    }
    // (a key that no receiver claimed in its time: teErrorNoRequest says it)
    if (end.State == P::StateExpired && end.Reason.empty()) {
        Fire(teErrorNoRequest);
        return teFinishedError;
    }
    if (end.State != P::StateClaimed)
        return EndOf(end, true);

    const int fd = ::open(QFile::encodeName(info.absoluteFilePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Abandon(P::ReasonError);
        Fire(teErrorNoExistFile);
        return teFinishedError;
    }
    const TTransferEvent result = Stream(fd, size, *cipher);
    ::close(fd);
    return result;
}

namespace {

// The sender's upload: the file read a chunk at a time, each chunk sealed
// just before its bytes go out.
struct TUpload {
    TRelayTransferBackend::TImpl* D;
    int Fd;
    quint64 Size; // of the file
    TTransferCipher* Cipher;
    quint64 Chunks = TTransferCipher::ChunkCount(Size);
    quint64 Index = 0; // of the next chunk to seal
    std::vector<char> Plain = std::vector<char>(TTransferCipher::ChunkBytes);
    std::vector<char> Sealed = std::vector<char>(TTransferCipher::SealedChunkBytes);
    size_t Filled = 0; // sealed bytes of the current chunk
    size_t Given = 0;  // of which handed to libcurl

    // Reads and seals the next chunk; false when the file cannot give its
    // bytes (it shrank or failed): the relay then sees a short upload.
    bool NextChunk()
    {
        const size_t wanted = TTransferCipher::PlainChunkBytes(Size, Index);
        size_t got = 0;
        while (got < wanted) {
            const ssize_t n = ::read(Fd, Plain.data() + got, wanted - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        if (!Cipher->SealChunk(Index, Index + 1 == Chunks, Plain.data(), wanted, Sealed.data()))
            return false;
        ++Index;
        Filled = wanted + TTransferCipher::TagBytes;
        Given = 0;
        return true;
    }

    // The file's bytes in the first sealed bytes sent.
    quint64 PlainOf(quint64 sealed) const
    {
        const quint64 whole = sealed / TTransferCipher::SealedChunkBytes;
        const quint64 rest = std::min<quint64>(sealed % TTransferCipher::SealedChunkBytes, TTransferCipher::ChunkBytes);
        return std::min(Size, whole * TTransferCipher::ChunkBytes + rest);
    }
};

} // namespace

TTransferEvent TRelayTransferBackend::TImpl::Stream(int fd, quint64 size, TTransferCipher& cipher)
{
    SetSent(0, true);
    curl_slist* headers = nullptr;
    CURL* h = NewHandle(OfferPath("data"), CurrentToken(), 0, true, headers);
    if (!h)
        return ServerTrouble();
    TUpload upload{this, fd, size, &cipher};
    std::string reply;
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(TTransferCipher::SealedSize(size)));
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, +[](char* buffer, size_t size, size_t count, void* user) -> size_t {
        auto* u = static_cast<TUpload*>(user);
        if (u->D->Cancelled)
            return CURL_READFUNC_ABORT;
        size_t out = 0;
        const size_t room = size * count;
        while (out < room) {
            if (u->Given == u->Filled) {
                if (u->Index == u->Chunks)
                    break; // all sent
                if (!u->NextChunk())
                    return CURL_READFUNC_ABORT;
            }
            const size_t n = std::min(room - out, u->Filled - u->Given);
            std::memcpy(buffer + out, u->Sealed.data() + u->Given, n);
            u->Given += n;
            out += n;
        }
        return out;
    });
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &upload);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION,
                     +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) -> int {
                         auto* u = static_cast<TUpload*>(user);
                         if (u->D->Cancelled)
                             return 1;
                         u->D->SetSent(u->PlainOf(quint64(ulnow)), false);
                         return 0;
                     });
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(h);
    const TReply r = Finish(h, headers, code, std::move(reply));
    if (Cancelled)
        return teFinishedCancel;
    if (r.Ok(200)) {
        SetSent(size, true);
        return teFinishedSuccess;
    }
    return AfterBreak(true);
}

TTransferEvent TRelayTransferBackend::TImpl::RunReceive(const QString& typedKey, const QString& folder,
                                                        const QStringList& kinds)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Fire(teErrorFileNoDownloadPath);
        return teFinishedError;
    }
    // A mistyped key is told here at once; the relay hears nothing of it.
    const QString key = TransferKey::Parse(typedKey);
    if (key.isEmpty()) {
        Fire(teErrorNoExistKey);
        return teFinishedError;
    }
    if (!Connect())
        return ServerTrouble();
    TTransferCipher cipher(key);
    if (!cipher.Ready())
        return ServerTrouble(QStringLiteral("The key could not be read (the system's cryptography failed)."));
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        Key = TransferKey::Grouped(key);
        Id = cipher.RelayId();
    }
    const QJsonObject proof{{QStringLiteral("proof"), QString::fromStdString(cipher.ClaimProof())}};
    const TReply r = Call("POST", OfferPath("claim"), QJsonDocument(proof).toJson(QJsonDocument::Compact).toStdString(),
                          {}, kShortCallMs);
    if (Cancelled)
        return teFinishedCancel;
    if (r.Code == CURLE_OK && r.Status == 404) {
        Tell(QStringLiteral("No file waits at the relay for this key: it was received already, has expired, was "
                            "cancelled, or is another relay's."));
        Fire(teErrorNoExistKey);
        return teFinishedError;
    }
    const std::optional<RelayReplies::TClaim> claim = r.Ok(200) ? RelayReplies::ReadClaim(r.Body) : std::nullopt;
    if (!claim)
        return ServerTrouble(r.Code == CURLE_OK
                                 ? QStringLiteral("The relay at %1 refused the key (%2).").arg(Where()).arg(r.Status)
                                 : QStringLiteral("The relay at %1 did not answer the key.").arg(Where()));
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        Token = claim->Token;
    }
    // The description opens only with the key; the relay's size must be
    // the sealed size of the file it describes.
    QString offeredName;
    quint64 size = 0;
    if (!RelayReplies::OpenClaimedFile(cipher, *claim, offeredName, size))
        return Forged();

    // The kind is judged on the name the file would take, before anything
    // of it is written: a file of another kind is never placed.
    const QString bare = BareFileName(offeredName);
    if (!kinds.isEmpty() && !kinds.contains(KindOfName(bare))) {
        {
            std::lock_guard<std::mutex> lock(StateMutex);
            FileName = bare;
            FilePath.clear();
            FileSize = size;
        }
        Fire(tePreparingUpdatedFileList);
        Abandon(P::ReasonRefused);
        return teFinishedCancel;
    }

    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && quint64(storage.bytesAvailable()) < size) {
        Abandon(P::ReasonError);
        Fire(teErrorFileNoDiskSpace);
        return teFinishedError;
    }

    // A name of our own choosing in the folder; never an existing file.
    const QString dir = QDir(folder).absolutePath() + QLatin1Char('/');
    QString name;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        name = FreeFileName(dir, bare, PartialSuffix());
        fd = ::open(QFile::encodeName(dir + name + PartialSuffix()).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        Abandon(P::ReasonError);
        Tell(QStringLiteral("The file could not be made in %1: %2.")
                 .arg(QDir::toNativeSeparators(dir), QString::fromLocal8Bit(std::strerror(error))));
        return teFinishedError;
    }
    const QString path = dir + name;
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        FileName = name;
        FilePath = path;
        FileSize = size;
    }
    Fire(tePreparingUpdatedFileList);

    return Fetch(fd, path, size, cipher);
}

namespace {

// The receiver's download: the sealed bytes read as they come, each chunk
// opened before its bytes are written to the partial file.
struct TDownload {
    TRelayTransferBackend::TImpl* D;
    TSealedStream Stream;
};

} // namespace

TTransferEvent TRelayTransferBackend::TImpl::Fetch(int fd, const QString& path, quint64 size, TTransferCipher& cipher)
{
    const QByteArray partial = QFile::encodeName(path + PartialSuffix());
    const QByteArray target = QFile::encodeName(path);
    TDownload down{this, TSealedStream(cipher, size, [fd](const char* data, size_t n) { return WriteAll(fd, data, n); })};
    SetSent(0, true);
    curl_slist* headers = nullptr;
    CURL* h = NewHandle(OfferPath("data"), CurrentToken(), 0, true, headers);
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    if (h) {
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L); // an error reply is never taken for bytes
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 120L);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &down);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* d = static_cast<TDownload*>(user);
            const size_t n = size * count;
            if (d->D->Cancelled || !d->Stream.Take(data, n))
                return 0;
            d->D->SetSent(d->Stream.Written(), false);
            return n;
        });
        code = curl_easy_perform(h);
        status = Finish(h, headers, code, {}).Status;
    }
    // Complete: every chunk opened, the last one as the last.
    const bool complete = !Cancelled && code == CURLE_OK && status == 200 && down.Stream.Complete();
    int storeError = 0; // why a complete file could not be stored
    const bool stored = complete && (::fsync(fd) == 0 || (storeError = errno, false));
    ::close(fd);
    // The finished file takes its name only when nothing else has it.
    if (stored) {
        if (::renameat2(AT_FDCWD, partial.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
            SyncFolder(QFileInfo(path).absolutePath());
            SetSent(size, true);
            return teFinishedSuccess;
        }
        storeError = errno;
    }
    ::unlink(partial.constData());
    if (Cancelled)
        return teFinishedCancel;
    if (down.Stream.Forged())
        return Forged();
    const int writeError = down.Stream.WriteError() != 0 ? down.Stream.WriteError() : storeError;
    if (complete || writeError != 0) {
        Abandon(P::ReasonError);
        if (writeError == ENOSPC || writeError == EDQUOT)
            Fire(teErrorFileNoDiskSpace);
        else
            Tell(QStringLiteral("The file could not be stored in %1: %2.")
                     .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
                          QString::fromLocal8Bit(std::strerror(writeError))));
        return teFinishedError;
    }
    // Bytes that stopped short of the last chunk: the relay says why.
    return AfterBreak(false);
}

TRelayTransferBackend::TRelayTransferBackend(TRelayClientOptions options)
    : FImpl(std::make_unique<TImpl>(std::move(options)))
{
}

TRelayTransferBackend::~TRelayTransferBackend() { Cancel(); }

void TRelayTransferBackend::Init(const QString& apiKey, const QString& tokenPath)
{
    FImpl->ApiKey = apiKey;
    // The token names this installation to the relay, which limits the open
    // offers of one client. Made once, private to the user.
    QFile file(tokenPath);
    if (!tokenPath.isEmpty() && file.open(QIODevice::ReadOnly))
        FImpl->ClientId = QString::fromLatin1(file.read(128)).trimmed();
    if (FImpl->ClientId.isEmpty()) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        QByteArray raw(reinterpret_cast<const char*>(words), sizeof(words));
        FImpl->ClientId = QString::fromLatin1(raw.toHex());
        if (!tokenPath.isEmpty()) {
            // Missing folders are made private to the user.
            QString folder;
            for (const QString& part : QFileInfo(tokenPath).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                folder += QLatin1Char('/') + part;
                ::mkdir(QFile::encodeName(folder).constData(), 0700);
            }
            const int fd = ::open(QFile::encodeName(tokenPath).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                const QByteArray text = FImpl->ClientId.toLatin1();
                const ssize_t w = ::write(fd, text.constData(), size_t(text.size()));
                (void)w;
                ::close(fd);
            }
        }
    }
}

void TRelayTransferBackend::SetCallback(TTransferEvent event, TCallback callback)
{
    if (event < 0 || event >= TransferEventCount)
        return;
    std::lock_guard<std::mutex> lock(FImpl->CallbackMutex);
    FImpl->Callbacks[size_t(event)] = std::move(callback);
}

void TRelayTransferBackend::Send(const QString& filePath)
{
    FImpl->SendMode = true;
    FImpl->SendPath = filePath;
}

void TRelayTransferBackend::Receive(const QString& key, const QString& folder, const QStringList& kinds)
{
    FImpl->SendMode = false;
    FImpl->ReceiveKey = key;
    FImpl->ReceiveFolder = folder;
    FImpl->ReceiveKinds.clear();
    for (const QString& kind : kinds)
        FImpl->ReceiveKinds << kind.toLower();
}

void TRelayTransferBackend::Start()
{
    TImpl& d = *FImpl;
    if (d.Running)
        Cancel();
    if (d.Worker.joinable())
        d.Worker.join();
    {
        std::lock_guard<std::mutex> lock(d.StateMutex);
        d.FileName.clear();
        d.FilePath.clear();
        d.Key.clear();
        d.Id.clear();
        d.Token.clear();
        d.FileSize = 0;
        d.FileSent = 0;
        d.LastReported = 0;
        d.EndReason.clear();
    }
    d.Cancelled = false;
    d.Running = true;
    const bool send = d.SendMode;
    const QString path = d.SendPath;
    const QString key = d.ReceiveKey;
    const QString folder = d.ReceiveFolder;
    const QStringList kinds = d.ReceiveKinds;
    d.Worker = std::thread([&d, send, path, key, folder, kinds] {
        const TTransferEvent finish = send ? d.RunSend(path) : d.RunReceive(key, folder, kinds);
        d.Running = false;
        d.Fire(finish);
    });
}

void TRelayTransferBackend::Cancel()
{
    TImpl& d = *FImpl;
    if (d.Running && !d.Cancelled) {
        // The relay hears of the cancel first: it ends the other side and
        // wakes whatever this side waits for. Only then does this side break
        // off its own stream, which the relay would otherwise take for a
        // failure before the cancel reached it.
        d.Abandon(P::ReasonCancel, false);
        d.Cancelled = true;
        std::lock_guard<std::mutex> lock(d.SocketMutex);
        if (d.Socket != CURL_SOCKET_BAD)
            ::shutdown(d.Socket, SHUT_RDWR);
    }
    if (d.Worker.joinable())
        d.Worker.join();
}

void TRelayTransferBackend::Wait()
{
    if (FImpl->Worker.joinable())
        FImpl->Worker.join();
}

void TRelayTransferBackend::Close() { Cancel(); }

void TRelayTransferBackend::Clean()
{
    Cancel();
    std::lock_guard<std::mutex> lock(FImpl->CallbackMutex);
    for (TCallback& c : FImpl->Callbacks)
        c = nullptr;
}

QString TRelayTransferBackend::GetFileName() { return FImpl->Locked(FImpl->FileName); }

QString TRelayTransferBackend::GetFilePath() { return FImpl->Locked(FImpl->FilePath); }

QString TRelayTransferBackend::GetKey() { return FImpl->Locked(FImpl->Key); }

quint64 TRelayTransferBackend::GetFileSize() { return FImpl->Locked(FImpl->FileSize); }

quint64 TRelayTransferBackend::GetFileSent() { return FImpl->Locked(FImpl->FileSent); }

QString TRelayTransferBackend::GetEndReason() { return FImpl->Locked(FImpl->EndReason); }

bool TRelayTransferBackend::IsLoopbackHost(const QString& host) { return RelayAddress(host, 1).IsLoopback(); }

std::string TRelayTransferBackend::BaseUrl(const QString& host, quint16 port)
{
    return BaseOf(RelayAddress(host, port));
}

} // namespace qm
