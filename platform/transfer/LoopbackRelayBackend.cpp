#include "platform/transfer/LoopbackRelayBackend.h"
#include "platform/DurableFiles.h"
#include "platform/transfer/ReceivedName.h"
#include "platform/transfer/RelayProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

namespace P = RelayProtocol;

// Forced reports aside, teTransferring fires at most once per 256 KiB: after a report at 0, a
// stream at 300000 bytes reports again (300000 >= 262144).
constexpr quint64 kReportEvery = 256 * 1024; // bytes between two teTransferring
// Bound for single-step calls: creating and claiming an offer, and asking its state after a break.
constexpr long kShortCallMs = 5000;
// The longest hold asked of the relay in one state poll; longer waits are split into several
// polls.
constexpr qint64 kPollHoldMs = 20000;
// Replies are small JSON; a longer one makes CollectReply refuse it.
constexpr size_t kMaxReplyBytes = 64 * 1024;

// Deadlines use the steady clock, so a change of wall time neither shortens nor stretches a wait.
qint64 NowMs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// curl_global_init must run before any handle and only once; call_once gives that whichever thread
// makes the first request.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value without line breaks (the values come from settings files).
std::string HeaderLine(const char* name, const QString& value)
{
    // A value "a\r\nX: y" becomes "aX: y", so a settings value can never add a header line of its
    // own.
    QString v = value;
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    return std::string(name) + ": " + v.toStdString();
}

// A key is exactly P::KeyDigits ASCII digits. The same check covers a key the relay returns and
// one the user typed, and either is put into the offer path unescaped.
bool IsKey(const QString& key)
{
    if (key.size() != P::KeyDigits)
        return false;
    for (const QChar c : key)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Returning 0 instead of n makes libcurl end the request with a write error. This happens once the
// body would pass 64 KiB.
size_t CollectReply(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > kMaxReplyBytes)
        return 0;
    body->append(data, n);
    return n;
}

// Text that is not a JSON object gives an empty object, so later lookups yield empty strings and
// the callers' checks fail.
QJsonObject JsonOf(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// Code is libcurl's transfer result; Status is the HTTP status, 0 when no reply came.
struct TReply {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    std::string Body;
    // Both must hold: a reply of 201 fails Ok(200), and so does any transport error, whatever the
    // status.
    bool Ok(long status) const { return Code == CURLE_OK && Status == status; }
};

} // namespace

// Shared by the caller's thread, which calls the public methods, and the worker thread, which runs
// the transfer.
struct TLoopbackRelayBackend::TImpl {
    explicit TImpl(TRelayClientOptions options) : Options(std::move(options)) {}

    TRelayClientOptions Options;
    QString ApiKey;
    QString ClientId;

    // SetCallback and Clean write Callbacks on the caller's thread while Fire reads them on the
    // worker, hence the lock.
    std::mutex CallbackMutex;
    std::array<TCallback, TransferEventCount> Callbacks;

    // What the next Start does (UI thread only).
    bool SendMode = true;
    QString SendPath;
    QString ReceiveKey;
    QString ReceiveFolder;

    // At most one worker exists: Start joins the previous one before making the next.
    std::thread Worker;
    // True from Start until the worker's run ends, just before its final event fires.
    std::atomic<bool> Running{false};
    // Set by Cancel and cleared by Start. Every wait loop and libcurl callback of the worker
    // checks it.
    std::atomic<bool> Cancelled{false};

    // What the transfer knows; written by the worker, read by the getters.
    mutable std::mutex StateMutex;
    QString FileName;
    QString FilePath;
    QString Key;
    std::string Token;
    quint64 FileSize = 0;
    quint64 FileSent = 0;
    // FileSent at the last teTransferring, from which SetSent measures the next 256 KiB.
    quint64 LastReported = 0;

    // The socket of the worker's current request, so a cancel can cut it.
    std::mutex SocketMutex;
    // The socket of the worker's tracked request, or CURL_SOCKET_BAD between requests.
    curl_socket_t Socket = CURL_SOCKET_BAD;

    // The callback is copied under the lock and called outside it, so a callback may call
    // SetCallback or the getters without deadlock.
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

    std::string Url(const std::string& path) const
    {
        // Only ever the IPv4 loopback address, so requests cannot leave this machine whatever the
        // path holds.
        return "http://127.0.0.1:" + std::to_string(Options.Port) + path;
    }

    // Takes the key under StateMutex, since Cancel also builds paths from the caller's thread.
    std::string OfferPath(const char* what) const
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        return "/offers/" + Key.toStdString() + "/" + what;
    }

    // A copy of a field of the transfer record, taken under its lock.
    template <class T>
    T Locked(const T& field) const
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        return field;
    }
    std::string CurrentToken() const { return Locked(Token); }

    // Records each socket libcurl opens so Cancel can shut it. A cancel that came before the
    // socket existed is applied at once. SOCK_CLOEXEC keeps the socket out of the detached relay
    // program.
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

    // Clears the record only when it is still this socket, so a newer socket is never forgotten.
    static int CloseSocket(void* user, curl_socket_t s)
    {
        auto* d = static_cast<TImpl*>(user);
        std::lock_guard<std::mutex> lock(d->SocketMutex);
        if (d->Socket == s)
            d->Socket = CURL_SOCKET_BAD;
        return ::close(s);
    }

    // A nonzero return makes libcurl stop the request with CURLE_ABORTED_BY_CALLBACK.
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
        // An empty proxy and a no-proxy list of "*" keep any proxy named in the environment out of
        // a loopback request.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        // Keeps libcurl from using signals for its timeouts; these requests run on a worker
        // thread.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
        // A timeoutMs of 0 leaves the whole request unbounded, as the data streams need; they rely
        // on the low-speed limit instead.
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
        // The list is handed back to the caller because libcurl uses it during perform without
        // copying; Finish frees it afterwards.
        headers = curl_slist_append(nullptr, HeaderLine(P::ApiKeyHeader, ApiKey).c_str());
        headers = curl_slist_append(headers, HeaderLine(P::ClientHeader, ClientId).c_str());
        if (!token.empty())
            headers = curl_slist_append(headers, HeaderLine(P::TokenHeader, QString::fromStdString(token)).c_str());
        // An empty "Expect:" drops libcurl's 100-continue header, so a body is sent at once
        // without waiting for an interim reply from the relay.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        return h;
    }

    // The status is read before cleanup, while the handle still exists. Frees the headers and the
    // handle, so each handle from NewHandle must end here.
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
            // libcurl borrows the body without copying it; body is a parameter, so it lives until
            // perform returns.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
            // The size is given explicitly, so an empty body still sends a zero Content-Length.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
        }
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectReply);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
        const CURLcode code = curl_easy_perform(h);
        return Finish(h, headers, code, std::move(reply));
    }

    // 0: the relay answers; 1: nothing answers; 2: something answers that
    // is not our relay or refuses this client.
    int Ping()
    {
        const TReply r = Call("GET", "/ping", {}, {}, 2000);
        if (r.Code != CURLE_OK)
            return 1;
        // A server that answers 200 with another banner gives 2, so Connect does not start a relay
        // program over a port another server already holds.
        return r.Ok(200) && r.Body == P::RelayBanner ? 0 : 2;
    }

    bool Connect()
    {
        int state = Ping();
        // Only "nothing answers" leads on to starting the relay; a cancel before that also ends
        // here with false.
        if (state != 1 || Cancelled)
            return state == 0;
        // Detached, so the relay outlives this client. No configured program means there is no way
        // to start one.
        if (Options.RelayProgram.isEmpty() || !QProcess::startDetached(Options.RelayProgram, Options.RelayArguments))
            return false;
        // Pings every 100 ms until StartRetryMs passes: 3000 ms allows about 30 pings if each
        // fails at once.
        const qint64 deadline = NowMs() + Options.StartRetryMs;
        while (!Cancelled && NowMs() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state = Ping();
            if (state != 1)
                return state == 0;
        }
        return false;
    }

    // Tells the relay that this side gives the offer up (best effort).
    void Abandon(const char* reason, bool tracked = true)
    {
        // No token means this side holds no offer yet, so there is nothing to give up.
        const std::string token = CurrentToken();
        if (token.empty())
            return;
        // Cancel passes tracked false, so this request neither replaces the worker's recorded
        // socket nor is aborted by the flag.
        Call("POST", OfferPath("cancel") + "?reason=" + reason, {}, token, 3000, tracked);
    }

    void SetSent(quint64 sent, bool force)
    {
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(StateMutex);
            FileSent = sent;
            // After a forced reset to 0, LastReported never exceeds sent, so the unsigned
            // difference cannot wrap. With LastReported 262144 and sent 400000 the gap is 137856,
            // so there is no report yet.
            if (force || sent - LastReported >= kReportEvery) {
                LastReported = sent;
                report = true;
            }
        }
        // Fired outside the lock, because the callback may call getters that take StateMutex.
        if (report)
            Fire(teTransferring);
    }

    // How a transfer ended whose stream broke off, as the relay saw it.
    TTransferEvent AfterBreak(bool sender)
    {
        // Cancelled is checked before and after the state call, since a cancel can arrive while it
        // runs.
        if (Cancelled)
            return teFinishedCancel;
        const TReply r = Call("GET", OfferPath("state"), {}, CurrentToken(), kShortCallMs);
        if (Cancelled)
            return teFinishedCancel;
        if (!r.Ok(200)) {
            Fire(teErrorServer);
            return teFinishedError;
        }
        const std::string state = JsonOf(r.Body).value(QStringLiteral("state")).toString().toStdString();
        if (state == P::StateCancelled)
            return teFinishedCancel;
        // For a sender, "done" means the relay has every byte even though the upload's reply was
        // lost. A receiver that saw a break has no complete file, so "done" counts as an error
        // there.
        if (state == P::StateDone && sender)
            return teFinishedSuccess;
        if (state == P::StateFailed || state == P::StateExpired || state == P::StateDone)
            return teFinishedError;
        // The relay still thinks it is going: this side lost it.
        Abandon(P::ReasonError);
        Fire(teErrorServer);
        return teFinishedError;
    }

    TTransferEvent ServerTrouble()
    {
        // A cancel wins over a server error: the cut request is not reported as trouble.
        if (Cancelled)
            return teFinishedCancel;
        Fire(teErrorServer);
        return teFinishedError;
    }

    TTransferEvent RunSend(const QString& path);
    TTransferEvent Stream(int fd, quint64 size);
    TTransferEvent RunReceive(const QString& key, const QString& folder);
    TTransferEvent Fetch(int fd, const QString& path, quint64 size);
};

TTransferEvent TLoopbackRelayBackend::TImpl::RunSend(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        Fire(teErrorNoExistFile);
        return teFinishedError;
    }
    // The size is taken once here; the upload promises exactly this many bytes.
    const quint64 size = quint64(info.size());
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        FileName = info.fileName();
        FilePath = info.absoluteFilePath();
        FileSize = size;
    }
    if (!Connect())
        return ServerTrouble();

    // The relay learns the name and the size, the size as a decimal string that the receiving side
    // reads back with toULongLong.
    const QJsonObject offer{{QStringLiteral("name"), info.fileName()}, {QStringLiteral("size"), QString::number(size)}};
    TReply r = Call("POST", "/offers", QJsonDocument(offer).toJson(QJsonDocument::Compact).toStdString(), {},
                    kShortCallMs);
    // Checked before the reply, so a request cut by Cancel reports a cancel, not a server fault.
    if (Cancelled)
        return teFinishedCancel;
    const QJsonObject made = JsonOf(r.Body);
    const QString key = made.value(QStringLiteral("key")).toString();
    // Needs both 201 and a well-formed key.
    if (!r.Ok(201) || !IsKey(key))
        return ServerTrouble();
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        Key = key;
        // The token goes with every later request about this offer.
        Token = made.value(QStringLiteral("token")).toString().toStdString();
    }
    // The key is now readable through GetKey for showing to the user.
    Fire(tePreparingUpdatedKey);

    // Wait for the receiver.
    const qint64 deadline = NowMs() + qint64(Options.WaitSeconds) * 1000;
    std::string state = P::StateWaiting;
    while (state == P::StateWaiting) {
        if (Cancelled)
            return teFinishedCancel;
        const qint64 remaining = deadline - NowMs();
        if (remaining <= 0) {
            Abandon(P::ReasonExpired);
            Fire(teErrorNoRequest);
            return teFinishedError;
        }
        // With 7000 ms left, hold is 7000 and the request may take 17000 ms: the extra 10 s lets
        // the relay's held answer arrive.
        const qint64 hold = std::min(remaining, kPollHoldMs);
        // since=waiting asks the relay to answer as soon as the state leaves waiting, or when the
        // hold ends.
        r = Call("GET", OfferPath("state") + "?since=" + P::StateWaiting + "&hold=" + std::to_string(hold), {},
                 CurrentToken(), long(hold + 10000));
        if (Cancelled)
            return teFinishedCancel;
        if (!r.Ok(200))
            return ServerTrouble();
        state = JsonOf(r.Body).value(QStringLiteral("state")).toString().toStdString();
    }
    if (state == P::StateExpired) {
        Fire(teErrorNoRequest);
        return teFinishedError;
    }
    // Any state other than claimed ends the send: cancelled as a cancel, every other one as an
    // error.
    if (state != P::StateClaimed)
        return state == P::StateCancelled ? teFinishedCancel : teFinishedError;

    // The file is opened only once the offer is claimed, so nothing is read while waiting. It is
    // opened by the absolute path recorded above.
    const int fd = ::open(QFile::encodeName(info.absoluteFilePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Abandon(P::ReasonError);
        Fire(teErrorNoExistFile);
        return teFinishedError;
    }
    // The descriptor is closed here whatever Stream returns.
    const TTransferEvent result = Stream(fd, size);
    ::close(fd);
    return result;
}

namespace {
// Read counts the bytes handed to libcurl; Size caps them at the size offered.
struct TUpload {
    TLoopbackRelayBackend::TImpl* D;
    int Fd;
    quint64 Size;
    quint64 Read = 0;
};
} // namespace

TTransferEvent TLoopbackRelayBackend::TImpl::Stream(int fd, quint64 size)
{
    // Progress is reset and reported as 0 before the first byte.
    SetSent(0, true);
    curl_slist* headers = nullptr;
    // Timeout 0: the stream has no overall time limit, only the low-speed bound set below.
    CURL* h = NewHandle(OfferPath("data"), CurrentToken(), 0, true, headers);
    if (!h)
        return ServerTrouble();
    TUpload upload{this, fd, size};
    std::string reply;
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // The request declares exactly the size offered, so the relay can tell a short upload from a
    // full one.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    // Together with the next line, a stream that moves less than 1 byte/s for 120 s is given up.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, +[](char* buffer, size_t size, size_t count, void* user) -> size_t {
        auto* u = static_cast<TUpload*>(user);
        if (u->D->Cancelled)
            return CURL_READFUNC_ABORT;
        // Never reads past the size offered: with Size 1000 and Read 900, a request for 65536
        // bytes reads at most 100, even if the file has grown.
        const quint64 wanted = std::min<quint64>(quint64(size) * count, u->Size - u->Read);
        ssize_t n;
        do
            n = ::read(u->Fd, buffer, size_t(wanted));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return CURL_READFUNC_ABORT;
        u->Read += quint64(n);
        return size_t(n); // 0 before the end: the file shrank, the relay sees a short upload
    });
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &upload);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION,
                     +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) -> int {
                         auto* u = static_cast<TUpload*>(user);
                         if (u->D->Cancelled)
                             return 1;
                         u->D->SetSent(std::min<quint64>(quint64(ulnow), u->Size), false);
                         return 0;
                     });
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(h);
    const TReply r = Finish(h, headers, code, std::move(reply));
    // A cancel is reported as such even if the upload happened to finish.
    if (Cancelled)
        return teFinishedCancel;
    // 200 after the full upload means the relay took every byte; the final report is forced to the
    // full size.
    if (r.Ok(200)) {
        SetSent(size, true);
        return teFinishedSuccess;
    }
    return AfterBreak(true);
}

TTransferEvent TLoopbackRelayBackend::TImpl::RunReceive(const QString& key, const QString& folder)
{
    // The folder is checked first, before contacting the relay.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Fire(teErrorFileNoDownloadPath);
        return teFinishedError;
    }
    if (!Connect())
        return ServerTrouble();
    if (!IsKey(key)) {
        Fire(teErrorNoExistKey);
        return teFinishedError;
    }
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        // Stored before the claim because OfferPath builds the path from Key.
        Key = key;
    }
    // The claim carries no token; the relay answers with the offer's token, size and name.
    const TReply r = Call("POST", OfferPath("claim"), {}, {}, kShortCallMs);
    if (Cancelled)
        return teFinishedCancel;
    // 404 means no offer has this key.
    if (r.Code == CURLE_OK && r.Status == 404) {
        Fire(teErrorNoExistKey);
        return teFinishedError;
    }
    const QJsonObject claim = JsonOf(r.Body);
    bool sizeOk = false;
    // The size arrives as a decimal string; anything that does not parse is treated as server
    // trouble.
    const quint64 size = claim.value(QStringLiteral("size")).toString().toULongLong(&sizeOk);
    if (!r.Ok(200) || !sizeOk)
        return ServerTrouble();
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        Token = claim.value(QStringLiteral("token")).toString().toStdString();
    }

    const QStorageInfo storage(folder);
    // Checked only when the storage reports a size: with 1 GB free and 2 GB offered, the claim is
    // given up before anything is written.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && quint64(storage.bytesAvailable()) < size) {
        Abandon(P::ReasonError);
        Fire(teErrorFileNoDiskSpace);
        return teFinishedError;
    }

    // A name of our own choosing in the folder; never an existing file.
    const QString dir = QDir(folder).absolutePath() + QLatin1Char('/');
    // The offered name is used only after BareFileName has passed it.
    const QString bare = BareFileName(claim.value(QStringLiteral("name")).toString());
    QString name;
    int fd = -1;
    // Up to 8 tries. O_EXCL fails with EEXIST when the chosen name was taken since FreeFileName
    // looked, and another name is then tried. Any other error stops at once. O_NOFOLLOW refuses a
    // link at the name, and the file starts private to the user (0600).
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        name = FreeFileName(dir, bare, PartialSuffix());
        fd = ::open(QFile::encodeName(dir + name + PartialSuffix()).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    // No free name or no way to create the file: the relay is told, and the transfer ends with an
    // error.
    if (fd < 0) {
        Abandon(P::ReasonError);
        return teFinishedError;
    }
    // The final name, without the partial suffix, which the data only takes after a complete
    // transfer.
    const QString path = dir + name;
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        FileName = name;
        FilePath = path;
        FileSize = size;
    }
    // The receiver now knows the file's name, path and size.
    Fire(tePreparingUpdatedFileList);

    return Fetch(fd, path, size);
}

namespace {
// Written counts the bytes stored; Errno keeps the first write error, or 0.
struct TDownload {
    TLoopbackRelayBackend::TImpl* D;
    int Fd;
    quint64 Size;
    quint64 Written = 0;
    int Errno = 0;
};
} // namespace

TTransferEvent TLoopbackRelayBackend::TImpl::Fetch(int fd, const QString& path, quint64 size)
{
    const QByteArray partial = QFile::encodeName(path + PartialSuffix());
    const QByteArray target = QFile::encodeName(path);
    TDownload down{this, fd, size};
    SetSent(0, true);
    curl_slist* headers = nullptr;
    CURL* h = NewHandle(OfferPath("data"), CurrentToken(), 0, true, headers);
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    if (h) {
        // Asks libcurl for 512 KiB receive chunks, so the file is written in fewer, larger calls.
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L); // an error reply is never written into the file
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 120L);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &down);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* d = static_cast<TDownload*>(user);
            const size_t n = size * count;
            // More than the size claimed is refused: with Size 100 and Written 90, a 20-byte chunk
            // aborts the request.
            if (d->D->Cancelled || d->Written + n > d->Size)
                return 0;
            // A nonzero result from WriteAll is kept as the error number that decides the event
            // fired below.
            if (const int error = WriteAll(d->Fd, data, n)) {
                d->Errno = error;
                return 0;
            }
            d->Written += n;
            d->D->SetSent(d->Written, false);
            return n;
        });
        code = curl_easy_perform(h);
        // Only the status is needed, since the body went into the file.
        status = Finish(h, headers, code, {}).Status;
    }
    // Complete needs the exact byte count as well as a 200 reply, so a stream that ended early is
    // never taken for the file.
    const bool complete = !Cancelled && code == CURLE_OK && status == 200 && down.Written == size;
    // The data is flushed to disk before the rename, so the final name never shows a file whose
    // contents are not yet stored.
    const bool stored = complete && ::fsync(fd) == 0;
    ::close(fd);
    // The finished file takes its name only when nothing else has it.
    if (stored && ::renameat2(AT_FDCWD, partial.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        // Makes the new directory entry durable as well as the data.
        SyncFolder(QFileInfo(path).absolutePath());
        SetSent(size, true);
        return teFinishedSuccess;
    }
    ::unlink(partial.constData());
    if (Cancelled)
        return teFinishedCancel;
    // A local fault (a complete stream that could not be stored, or a write error) is told to the
    // relay here. Only a broken stream goes on to ask the relay how it ended.
    if (complete || down.Errno != 0) {
        Abandon(P::ReasonError);
        // A full disk or exhausted quota gets its own event before the final error.
        if (down.Errno == ENOSPC || down.Errno == EDQUOT)
            Fire(teErrorFileNoDiskSpace);
        return teFinishedError;
    }
    return AfterBreak(false);
}

TLoopbackRelayBackend::TLoopbackRelayBackend(TRelayClientOptions options)
    : FImpl(std::make_unique<TImpl>(std::move(options)))
{
}

// Cancels and joins, so the worker never outlives the TImpl it uses.
TLoopbackRelayBackend::~TLoopbackRelayBackend() { Cancel(); }

void TLoopbackRelayBackend::Init(const QString& apiKey, const QString& tokenPath)
{
    FImpl->ApiKey = apiKey;
    // The token names this installation to the relay, which limits the open
    // offers of one client. Made once, private to the user.
    QFile file(tokenPath);
    // Takes at most 128 bytes of an existing id, trimmed.
    if (!tokenPath.isEmpty() && file.open(QIODevice::ReadOnly))
        FImpl->ClientId = QString::fromLatin1(file.read(128)).trimmed();
    // A missing, unreadable or empty id is replaced by 16 random bytes written as 32 hex digits.
    if (FImpl->ClientId.isEmpty()) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        QByteArray raw(reinterpret_cast<const char*>(words), sizeof(words));
        FImpl->ClientId = QString::fromLatin1(raw.toHex());
        if (!tokenPath.isEmpty()) {
            // Missing folders are made private to the user.
            QString folder;
            // Walks the path from the root, creating each folder in turn. Existing ones make mkdir
            // fail and stay as they are; new ones are private to the user (0700).
            for (const QString& part : QFileInfo(tokenPath).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                folder += QLatin1Char('/') + part;
                ::mkdir(QFile::encodeName(folder).constData(), 0700);
            }
            // The id file is created or truncated, private to the user, and a link at its path is
            // not followed.
            const int fd = ::open(QFile::encodeName(tokenPath).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                const QByteArray text = FImpl->ClientId.toLatin1();
                // If saving fails, the id still serves this run, and a new one is made next time.
                const ssize_t w = ::write(fd, text.constData(), size_t(text.size()));
                (void)w;
                ::close(fd);
            }
        }
    }
}

void TLoopbackRelayBackend::SetCallback(TTransferEvent event, TCallback callback)
{
    // Events outside the table are ignored.
    if (event < 0 || event >= TransferEventCount)
        return;
    std::lock_guard<std::mutex> lock(FImpl->CallbackMutex);
    FImpl->Callbacks[size_t(event)] = std::move(callback);
}

// Records only; nothing runs until Start.
void TLoopbackRelayBackend::Send(const QString& filePath)
{
    FImpl->SendMode = true;
    FImpl->SendPath = filePath;
}

void TLoopbackRelayBackend::Receive(const QString& key, const QString& folder)
{
    FImpl->SendMode = false;
    FImpl->ReceiveKey = key;
    FImpl->ReceiveFolder = folder;
}

void TLoopbackRelayBackend::Start()
{
    TImpl& d = *FImpl;
    // A running transfer is cancelled and its worker joined first, so only one worker exists at a
    // time.
    if (d.Running)
        Cancel();
    if (d.Worker.joinable())
        d.Worker.join();
    {
        // The record is cleared so the getters do not show the previous transfer.
        std::lock_guard<std::mutex> lock(d.StateMutex);
        d.FileName.clear();
        d.FilePath.clear();
        d.Key.clear();
        d.Token.clear();
        d.FileSize = 0;
        d.FileSent = 0;
        d.LastReported = 0;
    }
    // Both flags are set before the thread starts, so the worker never sees a stale cancel.
    d.Cancelled = false;
    d.Running = true;
    // Copies are taken, so a Send or Receive after Start does not change the transfer that is
    // running.
    const bool send = d.SendMode;
    const QString path = d.SendPath;
    const QString key = d.ReceiveKey;
    const QString folder = d.ReceiveFolder;
    // The worker holds d by reference; the destructor's Cancel joins it, so d outlives it.
    d.Worker = std::thread([&d, send, path, key, folder] {
        const TTransferEvent finish = send ? d.RunSend(path) : d.RunReceive(key, folder);
        // Running goes false before the final event, so a callback on that event already sees the
        // transfer as over.
        d.Running = false;
        d.Fire(finish);
    });
}

void TLoopbackRelayBackend::Cancel()
{
    TImpl& d = *FImpl;
    // Only the first cancel of a running transfer acts; later calls only join.
    if (d.Running && !d.Cancelled) {
        // The relay hears of the cancel first: it ends the other side and
        // wakes whatever this side waits for. Only then does this side break
        // off its own stream, which the relay would otherwise take for a
        // failure before the cancel reached it.
        d.Abandon(P::ReasonCancel, false);
        // From here every libcurl callback of the worker aborts, and every wait loop returns a
        // cancel.
        d.Cancelled = true;
        std::lock_guard<std::mutex> lock(d.SocketMutex);
        // Shutting the socket wakes a libcurl call blocked on it. A socket opened after this point
        // is shut by OpenSocket.
        if (d.Socket != CURL_SOCKET_BAD)
            ::shutdown(d.Socket, SHUT_RDWR);
    }
    // Cancel returns only after the worker has ended and fired its final event.
    if (d.Worker.joinable())
        d.Worker.join();
}

// Joins without cancelling, so the transfer runs to its own end.
void TLoopbackRelayBackend::Wait()
{
    if (FImpl->Worker.joinable())
        FImpl->Worker.join();
}

void TLoopbackRelayBackend::Close() { Cancel(); }

// Cancels first, then drops every callback, so none from this transfer can fire into a later one.
void TLoopbackRelayBackend::Clean()
{
    Cancel();
    std::lock_guard<std::mutex> lock(FImpl->CallbackMutex);
    for (TCallback& c : FImpl->Callbacks)
        c = nullptr;
}

// Each getter returns a copy taken under StateMutex, since the worker may be writing the record.
QString TLoopbackRelayBackend::GetFileName() { return FImpl->Locked(FImpl->FileName); }

QString TLoopbackRelayBackend::GetFilePath() { return FImpl->Locked(FImpl->FilePath); }

QString TLoopbackRelayBackend::GetKey() { return FImpl->Locked(FImpl->Key); }

quint64 TLoopbackRelayBackend::GetFileSize() { return FImpl->Locked(FImpl->FileSize); }

quint64 TLoopbackRelayBackend::GetFileSent() { return FImpl->Locked(FImpl->FileSent); }

} // namespace qm
