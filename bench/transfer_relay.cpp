// A file through the transfer relay (sender sealing and upload, relay,
// receiver download, opening and writing into a file, flushed) beside two
// baselines: the same file fetched with one plain libcurl GET from a
// cpp-httplib server into a file, flushed; and the least work that gives
// the same result, the file sealed by hand with libcrypto (AES-256-GCM in
// 64 KiB chunks with their tags) as the server streams it and opened by
// hand chunk by chunk as libcurl receives it. Medians of several runs,
// interleaved; the relay's time over the baselines' is printed at the end
// (aim: 2 or less, half the speed or better, beside the sealed GET).
// Counter: the growth of the process's resident memory while the bytes
// move ("rss_growth_MiB": the relay and the receiver live in this process;
// it must stay flat in the size).
// A 1 MiB file is also sent through a relay that at the same time holds,
// from the pair's own address, 5,000 idle connections, 1,000 connections
// whose request heads stop halfway and 1,000 held state requests of other
// offers (7,000 connections, 1,000 offers). Its baseline is the least work
// that moves the same bytes under the same load: the file sealed by hand as
// the sender seals it, sent through one loopback connection to a minimal
// reader on one epoll thread that holds the same 7,000 connections open
// (it reads what they send and answers none), opens the chunks as they
// arrive and writes them into a file, flushed (aim: 2 or less, as for the
// large files). The same pair without the load is printed beside for
// reference: what the relay's steps (the offer, the claim, the polls of
// state, a connection of data on each side) cost a small file beside one
// stream, with the load and without it.
//
// The relay's memory under slow clients: 8,000 connections bring request
// heads of 8 KiB less a byte, a kibibyte at a time, round after round (the
// heads never end). Counters: what the process holds for each head while
// they wait ("held_per_head_KiB", beside the head's 8 KiB; aim: 10 KiB or
// less), and what it still holds beyond its rest once every connection has
// closed ("left_after_MiB"; aim: near 0, under 2% of what the load took).
// Its time is that of reading the heads, beside the minimal reader taking
// the same heads on one epoll thread.
//
// The relay's memory after a load of waiting offers: 2,048 offers, each
// from a client of its own name on a connection of its own, that wait,
// expire and are forgotten. Counters: what the process holds for each
// while they wait, and what it still holds once they are forgotten (aim:
// near 0). Its time, for reference: making the offers, beside the minimal
// reader taking the same requests.
//
//   bench_transfer_relay [benchmark flags]

#include "MemoryWatch.h"
#include "RatioReporter.h"
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/TransferCipher.h"
#include "platform/transfer/TransferRelay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

using namespace qm;

namespace {

const QString kKey = QStringLiteral("bench-key");

QTemporaryDir& Work()
{
    static QTemporaryDir dir;
    return dir;
}

// A file of random bytes of the size, made once per size.
QString SourceFile(qint64 mib)
{
    static std::map<qint64, QString> made;
    auto it = made.find(mib);
    if (it != made.end())
        return it->second;
    const QString path = Work().path() + QStringLiteral("/source-%1.bin").arg(mib);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    std::vector<quint32> words(256 * 1024);
    for (qint64 i = 0; i < mib; ++i) {
        QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
        f.write(reinterpret_cast<const char*>(words.data()), qint64(words.size() * 4));
    }
    f.close();
    made[mib] = path;
    return path;
}

using bench::TMemoryWatch;

struct TWaiter {
    std::mutex Mutex;
    std::condition_variable Cv;
    bool Key = false;
    bool Done = false;
    void Attach(ITransferBackend& b)
    {
        b.SetCallback(tePreparingUpdatedKey, [this] { Set(Key); });
        for (TTransferEvent e : {teFinishedSuccess, teFinishedCancel, teFinishedError})
            b.SetCallback(e, [this] { Set(Done); });
    }
    void Set(bool& flag)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        flag = true;
        Cv.notify_all();
    }
    void WaitFor(bool& flag)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        Cv.wait(lock, [&] { return flag; });
    }
};

// One transfer through the relay; gives seconds.
double RelayOnce(quint16 port, const QString& source, const QString& inbox)
{
    TRelayClientOptions options;
    options.Port = port;
    TRelayTransferBackend sender(options), receiver(options);
    sender.Init(kKey, Work().path() + QStringLiteral("/s.token"));
    receiver.Init(kKey, Work().path() + QStringLiteral("/r.token"));
    TWaiter s, r;
    s.Attach(sender);
    r.Attach(receiver);
    const auto start = std::chrono::steady_clock::now();
    sender.Send(source);
    sender.Start();
    s.WaitFor(s.Key);
    receiver.Receive(sender.GetKey(), inbox);
    receiver.Start();
    r.WaitFor(r.Done);
    s.WaitFor(s.Done);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile::remove(receiver.GetFilePath());
    return seconds;
}

// The baseline: a cpp-httplib server streams the file, libcurl writes it
// into a file.
double PlainGetOnce(const QString& source, const QString& target)
{
    httplib::Server server;
    const std::string path = QFile::encodeName(source).toStdString();
    const size_t size = size_t(QFileInfo(source).size());
    server.Get("/file", [&](const httplib::Request&, httplib::Response& res) {
        auto fd = std::make_shared<int>(::open(path.c_str(), O_RDONLY));
        res.set_content_provider(
            size, "application/octet-stream",
            [fd](size_t offset, size_t length, httplib::DataSink& sink) {
                std::vector<char> buffer(std::min<size_t>(length, 256 * 1024));
                const ssize_t n = ::pread(*fd, buffer.data(), buffer.size(), off_t(offset));
                return n > 0 && sink.write(buffer.data(), size_t(n));
            },
            [fd](bool) { ::close(*fd); });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CURL* h = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t s, size_t n, void* user) -> size_t {
        const int fd = *static_cast<int*>(user);
        return size_t(::write(fd, data, s * n));
    });
    const auto start = std::chrono::steady_clock::now();
    curl_easy_perform(h);
    ::fsync(out);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(h);
    ::close(out);
    server.stop();
    listener.join();
    QFile::remove(target);
    return seconds;
}

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kTag = 16;

// Chunk index's nonce and additional data, as the sender's are laid out.
void ChunkParameters(quint64 index, bool last, unsigned char nonce[12], unsigned char aad[33])
{
    std::memset(nonce, 0, 12);
    std::memcpy(aad, "quillmere transfer chunk", 24);
    for (int i = 0; i < 8; ++i)
        nonce[4 + i] = aad[24 + i] = static_cast<unsigned char>(index >> (56 - 8 * i));
    aad[32] = last ? 1 : 0;
}

// A file sealed by hand chunk by chunk, each chunk read as it is sealed.
class TSealer {
public:
    TSealer(const std::string& path, quint64 size, const unsigned char key[32])
        : FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), FSize(size), FChunks(size / kChunk + 1)
    {
        EVP_EncryptInit_ex(FCtx, EVP_aes_256_gcm(), nullptr, key, nullptr);
    }
    ~TSealer()
    {
        ::close(FFd);
        EVP_CIPHER_CTX_free(FCtx);
    }
    TSealer(const TSealer&) = delete;
    TSealer& operator=(const TSealer&) = delete;

    quint64 SealedSize() const { return FSize + FChunks * kTag; }
    bool AtEnd() const { return FIndex == FChunks; }
    // The next chunk sealed, with its tag; no bytes when the file could not
    // be read.
    std::pair<const char*, size_t> Next()
    {
        const quint64 i = FIndex++;
        const size_t n = i + 1 < FChunks ? kChunk : size_t(FSize % kChunk);
        if (n > 0 && ::pread(FFd, FPlain.data(), n, off_t(i * kChunk)) != ssize_t(n))
            return {nullptr, 0};
        unsigned char nonce[12], aad[33];
        ChunkParameters(i, i + 1 == FChunks, nonce, aad);
        int out = 0;
        EVP_EncryptInit_ex(FCtx, nullptr, nullptr, nullptr, nonce);
        EVP_EncryptUpdate(FCtx, nullptr, &out, aad, sizeof(aad));
        if (n > 0)
            EVP_EncryptUpdate(FCtx, FSealed.data(), &out, FPlain.data(), int(n));
        EVP_EncryptFinal_ex(FCtx, FSealed.data() + n, &out);
        EVP_CIPHER_CTX_ctrl(FCtx, EVP_CTRL_GCM_GET_TAG, kTag, FSealed.data() + n);
        return {reinterpret_cast<const char*>(FSealed.data()), n + kTag};
    }

private:
    int FFd;
    quint64 FSize, FChunks;
    quint64 FIndex = 0;
    EVP_CIPHER_CTX* FCtx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> FPlain = std::vector<unsigned char>(kChunk);
    std::vector<unsigned char> FSealed = std::vector<unsigned char>(kChunk + kTag);
};

// Sealed bytes opened by hand chunk by chunk as they arrive, written into a
// file, which is flushed once its last chunk is in.
class TOpener {
public:
    TOpener(const QString& target, quint64 size, const unsigned char key[32])
        : FFd(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
        , FSize(size)
        , FChunks(size / kChunk + 1)
    {
        EVP_DecryptInit_ex(FCtx, EVP_aes_256_gcm(), nullptr, key, nullptr);
    }
    ~TOpener()
    {
        ::close(FFd);
        EVP_CIPHER_CTX_free(FCtx);
    }
    TOpener(const TOpener&) = delete;
    TOpener& operator=(const TOpener&) = delete;

    // False once a chunk failed to open or to be written, or bytes came
    // after the last chunk.
    bool Feed(const char* data, size_t left)
    {
        while (left > 0 && FOk && !Whole()) {
            const size_t n = FIndex + 1 < FChunks ? kChunk : size_t(FSize % kChunk);
            const size_t take = std::min(left, n + kTag - FFilled);
            std::memcpy(FSealed.data() + FFilled, data, take);
            FFilled += take;
            data += take;
            left -= take;
            if (FFilled < n + kTag)
                break;
            unsigned char nonce[12], aad[33];
            ChunkParameters(FIndex, FIndex + 1 == FChunks, nonce, aad);
            int out = 0;
            EVP_DecryptInit_ex(FCtx, nullptr, nullptr, nullptr, nonce);
            EVP_DecryptUpdate(FCtx, nullptr, &out, aad, sizeof(aad));
            if (n > 0)
                EVP_DecryptUpdate(FCtx, FPlain.data(), &out, FSealed.data(), int(n));
            EVP_CIPHER_CTX_ctrl(FCtx, EVP_CTRL_GCM_SET_TAG, kTag, FSealed.data() + n);
            FOk = EVP_DecryptFinal_ex(FCtx, FPlain.data() + n, &out) == 1 && ::write(FFd, FPlain.data(), n) == ssize_t(n);
            ++FIndex;
            FFilled = 0;
            if (FOk && Whole())
                FOk = ::fsync(FFd) == 0;
        }
        return FOk && left == 0;
    }
    // Every chunk opened, written and flushed.
    bool Whole() const { return FOk && FIndex == FChunks; }

private:
    int FFd;
    quint64 FSize, FChunks;
    quint64 FIndex = 0;
    size_t FFilled = 0;
    bool FOk = true;
    EVP_CIPHER_CTX* FCtx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> FSealed = std::vector<unsigned char>(kChunk + kTag);
    std::vector<unsigned char> FPlain = std::vector<unsigned char>(kChunk);
};

// The baseline of the same result: the file sealed by hand as it is served,
// opened by hand as it arrives.
double SealedGetOnce(const QString& source, const QString& target)
{
    unsigned char key[32];
    RAND_bytes(key, sizeof(key));
    httplib::Server server;
    const std::string path = QFile::encodeName(source).toStdString();
    const quint64 size = quint64(QFileInfo(source).size());
    server.Get("/file", [&](const httplib::Request&, httplib::Response& res) {
        auto sealer = std::make_shared<TSealer>(path, size, key);
        res.set_content_provider(size_t(sealer->SealedSize()), "application/octet-stream",
                                 [sealer](size_t, size_t, httplib::DataSink& sink) {
                                     const auto [bytes, n] = sealer->Next();
                                     return bytes && sink.write(bytes, n);
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    TOpener open(target, size, key);
    CURL* h = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &open);
    curl_write_callback openChunks = [](char* data, size_t s, size_t count, void* user) -> size_t {
        return static_cast<TOpener*>(user)->Feed(data, s * count) ? s * count : 0;
    };
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, openChunks);
    const auto start = std::chrono::steady_clock::now();
    curl_easy_perform(h);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(h);
    server.stop();
    listener.join();
    if (!open.Whole())
        std::fprintf(stderr, "sealed GET: the file did not arrive whole\n");
    QFile::remove(target);
    return seconds;
}

void BM_Relay(benchmark::State& state)
{
    const qint64 mib = state.range(0);
    const QString source = SourceFile(mib);
    const QString inbox = Work().path() + QStringLiteral("/inbox");
    QDir().mkpath(inbox);
    TRelayOptions options;
    options.ApiKey = kKey;
    TTransferRelay relay(options);
    relay.Start(0);
    double growth = 0;
    for (auto _ : state) {
        TMemoryWatch watch;
        state.SetIterationTime(RelayOnce(relay.Port(), source, inbox));
        growth = std::max(growth, watch.StopMiB());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * mib * 1024 * 1024);
    state.counters["rss_growth_MiB"] = growth;
}

// A connection to the relay made by hand: opened, sent what is given,
// then left as it is.
int OpenLine(quint16 port, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(port);
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&relay), sizeof(relay)) == 0 && !bytes.empty())
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
}

std::string Ask(const std::string& method, const std::string& target, const std::string& body,
                const std::string& headers)
{
    return method + " " + target + " HTTP/1.1\r\nX-Transfer-Api-Key: " + kKey.toStdString() + "\r\n" + headers
        + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The load of clients without a key: idle connections, heads that stop
// halfway, and held state requests of offers of their own (tokenOf gives
// the token of an offer of that id, empty when it has none).
std::vector<int> MakeLoad(quint16 port, const std::function<std::string(const std::string& id)>& tokenOf)
{
    std::vector<int> lines;
    for (int i = 0; i < 5000; ++i)
        lines.push_back(OpenLine(port, {}));
    const std::string head = Ask("PUT", "/offers/" + std::string(64, 'a') + "/data", {}, {});
    for (int i = 0; i < 1000; ++i)
        lines.push_back(OpenLine(port, head.substr(0, size_t(1 + i % 40))));
    for (int i = 0; i < 1000; ++i) {
        const std::string id = QByteArray::number(i).rightJustified(64, '0').toStdString();
        const std::string token = tokenOf(id);
        if (token.empty())
            continue;
        lines.push_back(OpenLine(port, Ask("GET", "/offers/" + id + "/state?since=waiting", {},
                                           "X-Transfer-Token: " + token + "\r\n")));
    }
    return lines;
}

// The relay's load: each held request waits on an offer made at the relay.
std::vector<int> MakeRelayLoad(quint16 port)
{
    const auto makeOffer = [port](const std::string& id) -> std::string {
        const QJsonObject offer{
            {QStringLiteral("id"), QString::fromStdString(id)},
            {QStringLiteral("check"), QString(64, QLatin1Char('c'))},
            {QStringLiteral("size"), QStringLiteral("100")},
            {QStringLiteral("description"),
             QString::fromLatin1(QByteArray(int(TTransferCipher::DescriptionBytes), 'd').toBase64())}};
        httplib::Client http("127.0.0.1", port);
        const auto made = http.Post("/offers", {{"X-Transfer-Api-Key", kKey.toStdString()}, {"X-Transfer-Client", id}},
                                    QJsonDocument(offer).toJson().toStdString(), "application/json");
        if (!made || made->status != 201)
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(made->body))
            .object()
            .value(QStringLiteral("token"))
            .toString()
            .toStdString();
    };
    return MakeLoad(port, makeOffer);
}

void BM_RelayUnderLoad(benchmark::State& state)
{
    const qint64 mib = state.range(0);
    const QString source = SourceFile(mib);
    const QString inbox = Work().path() + QStringLiteral("/inbox");
    QDir().mkpath(inbox);
    TTransferRelay::RaiseOpenFileLimit(20000);
    TRelayOptions options;
    options.ApiKey = kKey;
    options.MaxOffersPerAddress = 2000; // (the held requests' offers)
    options.MaxOffers = 4000;
    TTransferRelay relay(options);
    relay.Start(0);
    const std::vector<int> lines = MakeRelayLoad(relay.Port());
    for (auto _ : state)
        state.SetIterationTime(RelayOnce(relay.Port(), source, inbox));
    state.SetBytesProcessed(int64_t(state.iterations()) * mib * 1024 * 1024);
    state.counters["connections"] = relay.Connections();
    state.counters["offers"] = relay.OpenOffers();
    for (const int fd : lines)
        ::close(fd);
}

// What a sealed stream into the minimal reader begins with, which tells it
// from the load's connections.
constexpr char kStreamMark[] = "QMSEALED";
constexpr size_t kStreamMarkBytes = sizeof(kStreamMark) - 1;

// The least a relay's host does to take a sealed file while it holds a
// load: one epoll thread that accepts every connection, reads what each
// sends (the load's bytes are dropped, none is answered) and opens the one
// sealed stream as it arrives into a file, flushed.
class TMinimalReader {
public:
    TMinimalReader()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(at);
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || ::listen(FListen, 4096) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            std::fprintf(stderr, "minimal reader: cannot listen\n");
        FPort = ntohs(at.sin_port);
        FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
        FWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        Watch(FListen);
        Watch(FWake);
        FThread = std::thread([this] { Run(); });
    }
    ~TMinimalReader()
    {
        const std::uint64_t one = 1;
        (void)!::write(FWake, &one, sizeof(one));
        FThread.join();
        for (const auto& line : FLines)
            ::close(line.first);
        ::close(FListen);
        ::close(FWake);
        ::close(FEpoll);
    }
    TMinimalReader(const TMinimalReader&) = delete;
    TMinimalReader& operator=(const TMinimalReader&) = delete;

    quint16 Port() const { return FPort; }
    int Connections() const { return FConnections.load(); }
    // Bytes read from connections that are not the sealed stream.
    quint64 LoadBytes() const { return FLoadBytes.load(); }

    // The next sealed stream: a file of size plain bytes sealed under the
    // key, written to target.
    void Expect(const QString& target, quint64 size, const unsigned char key[32])
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FOpener = std::make_unique<TOpener>(target, size, key);
        FDone = false;
    }
    // Waits until the stream has ended; true when the file came whole.
    bool WaitDone()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FCv.wait(lock, [this] { return FDone; });
        const bool whole = FOpener->Whole();
        FOpener.reset();
        return whole;
    }

private:
    struct TLine {
        std::string Start; // the first bytes, until they tell the stream from the load
        bool Stream = false;
        bool Load = false;
        bool Ended = false; // the stream's file is whole, or failed
    };
    void Watch(int fd)
    {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &e);
    }
    void Run()
    {
        std::vector<epoll_event> events(256);
        std::vector<char> buffer(512 * 1024);
        for (;;) {
            const int n = ::epoll_wait(FEpoll, events.data(), int(events.size()), -1);
            for (int i = 0; i < n; ++i) {
                const int fd = events[size_t(i)].data.fd;
                if (fd == FWake)
                    return;
                if (fd != FListen) {
                    Read(fd, buffer);
                    continue;
                }
                for (int line; (line = ::accept4(FListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                    FLines.emplace(line, TLine{});
                    Watch(line);
                    ++FConnections;
                }
            }
        }
    }
    void Read(int fd, std::vector<char>& buffer)
    {
        TLine& line = FLines[fd];
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (got <= 0) {
                if (line.Stream && !line.Ended)
                    Done();
                ::close(fd);
                FLines.erase(fd);
                --FConnections;
                return;
            }
            const char* data = buffer.data();
            size_t left = size_t(got);
            if (!line.Stream && !line.Load) {
                const size_t take = std::min(left, kStreamMarkBytes - line.Start.size());
                line.Start.append(data, take);
                data += take;
                left -= take;
                if (std::memcmp(line.Start.data(), kStreamMark, line.Start.size()) != 0) {
                    line.Load = true;
                    FLoadBytes += line.Start.size();
                    std::string().swap(line.Start);
                } else if (line.Start.size() == kStreamMarkBytes) {
                    line.Stream = true;
                }
            }
            if (line.Load)
                FLoadBytes += left;
            if (line.Stream && !line.Ended && left > 0) {
                std::lock_guard<std::mutex> lock(FMutex);
                if (!FOpener || !FOpener->Feed(data, left) || FOpener->Whole()) {
                    line.Ended = true;
                    FDone = true;
                    FCv.notify_all();
                }
            }
        }
    }
    void Done()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FDone = true;
        FCv.notify_all();
    }

    int FListen = -1, FEpoll = -1, FWake = -1;
    quint16 FPort = 0;
    std::thread FThread;
    std::unordered_map<int, TLine> FLines; // the reader's thread alone
    std::atomic<int> FConnections{0};
    std::atomic<quint64> FLoadBytes{0};
    std::mutex FMutex;
    std::condition_variable FCv;
    std::unique_ptr<TOpener> FOpener;
    bool FDone = false;
};

// One file sealed by hand and sent into the minimal reader; gives seconds
// from the connection to the file written and flushed.
double SealedStreamOnce(TMinimalReader& reader, const QString& source, const QString& target)
{
    unsigned char key[32];
    RAND_bytes(key, sizeof(key));
    const std::string path = QFile::encodeName(source).toStdString();
    const quint64 size = quint64(QFileInfo(source).size());
    reader.Expect(target, size, key);
    const auto start = std::chrono::steady_clock::now();
    const int fd = OpenLine(reader.Port(), kStreamMark);
    bool sent = true;
    for (TSealer sealer(path, size, key); sent && !sealer.AtEnd();) {
        auto [bytes, left] = sealer.Next();
        sent = bytes != nullptr;
        while (sent && left > 0) {
            const ssize_t n = ::send(fd, bytes, left, MSG_NOSIGNAL);
            sent = n > 0;
            if (sent) {
                bytes += n;
                left -= size_t(n);
            }
        }
    }
    const bool whole = sent && reader.WaitDone();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    if (!whole)
        std::fprintf(stderr, "sealed stream: the file did not arrive whole\n");
    QFile::remove(target);
    return seconds;
}

// The baseline of a send through the relay: without the load (range 1 is
// 0) or with the relay's load held open at the reader (1).
void BM_SealedStream(benchmark::State& state)
{
    const qint64 mib = state.range(0);
    const QString source = SourceFile(mib);
    TTransferRelay::RaiseOpenFileLimit(20000);
    TMinimalReader reader;
    // (a token as long as the relay's: 16 random bytes in hexadecimal)
    const auto heldOffer = [](const std::string&) { return std::string(32, 'f'); };
    const std::vector<int> lines = state.range(1) ? MakeLoad(reader.Port(), heldOffer) : std::vector<int>{};
    for (auto _ : state)
        state.SetIterationTime(SealedStreamOnce(reader, source, Work().path() + QStringLiteral("/stream.bin")));
    state.SetBytesProcessed(int64_t(state.iterations()) * mib * 1024 * 1024);
    state.counters["connections"] = reader.Connections();
    for (const int fd : lines)
        ::close(fd);
}

// A request head of that many bytes that never ends (no empty line).
std::string EndlessHead(size_t bytes)
{
    std::string head = "PUT /offers/" + std::string(64, 'a') + "/data HTTP/1.1\r\nX-Transfer-Api-Key: "
        + kKey.toStdString() + "\r\nX-Padding: ";
    head.resize(bytes, 'x');
    return head;
}

constexpr size_t kSlowHeadBytes = 8 * 1024 - 1;
constexpr size_t kSlowPiece = 1024;

// Sends each line its head a piece at a time, round after round, as slow
// clients do; then waits (1 ms at a time) until the server has read every
// byte. Gives seconds from the first piece to the last byte read.
double SendSlowHeads(const std::vector<int>& lines, const std::function<quint64()>& readBytes)
{
    const std::string head = EndlessHead(kSlowHeadBytes);
    const quint64 before = readBytes();
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < head.size(); at += kSlowPiece)
        for (const int fd : lines)
            (void)!::send(fd, head.data() + at, std::min(kSlowPiece, head.size() - at), MSG_NOSIGNAL);
    const quint64 all = before + quint64(lines.size()) * head.size();
    while (readBytes() < all)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The relay's memory under a load, each iteration: load() puts it on (and
// gives the seconds to time), unload() takes it away again; the process's
// resident memory is read at its rest (after a trim of what earlier runs
// left free), with the load, and after it. Sets the counters "load_MiB",
// "left_after_MiB" and, per unit of the load (its name), "held_per_<unit>_KiB".
void MeasureLoads(benchmark::State& state, const char* unit, int units, const std::function<double()>& load,
                  const std::function<void()>& unload)
{
    double loadKiB = 0, leftKiB = 0;
    for (auto _ : state) {
        ::malloc_trim(0);
        const qint64 rest = bench::ResidentKiB();
        state.SetIterationTime(load());
        const qint64 loaded = bench::ResidentKiB();
        unload();
        loadKiB = double(loaded - rest);
        leftKiB = double(bench::ResidentKiB() - rest);
    }
    state.counters[std::string("held_per_") + unit + "_KiB"] = loadKiB / units;
    state.counters["load_MiB"] = loadKiB / 1024;
    state.counters["left_after_MiB"] = leftKiB / 1024;
}

void BM_RelaySlowHeads(benchmark::State& state)
{
    const int heads = int(state.range(0));
    TTransferRelay::RaiseOpenFileLimit(20000);
    TRelayOptions options;
    options.ApiKey = kKey;
    options.HeadMs = 10 * 60 * 1000; // (none is late while the load is made)
    TTransferRelay relay(options);
    relay.Start(0);
    std::vector<int> lines;
    MeasureLoads(
        state, "head", heads,
        [&] {
            for (int i = 0; i < heads; ++i)
                lines.push_back(OpenLine(relay.Port(), {}));
            return SendSlowHeads(lines, [&relay] { return relay.RequestBytes(); });
        },
        [&] {
            for (const int fd : lines)
                ::close(fd);
            lines.clear();
            while (relay.Connections() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            relay.Housekeep(); // (what the relay does every second)
        });
    state.counters["head_KiB"] = double(kSlowHeadBytes) / 1024;
}

// The baseline: the minimal reader takes the same heads (and drops them).
void BM_ReaderSlowHeads(benchmark::State& state)
{
    const int heads = int(state.range(0));
    TTransferRelay::RaiseOpenFileLimit(20000);
    TMinimalReader reader;
    for (auto _ : state) {
        std::vector<int> lines;
        for (int i = 0; i < heads; ++i)
            lines.push_back(OpenLine(reader.Port(), {}));
        state.SetIterationTime(SendSlowHeads(lines, [&reader] { return reader.LoadBytes(); }));
        for (const int fd : lines)
            ::close(fd);
        while (reader.Connections() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A load of waiting offers: so many offer requests (each from a client of
// its own name, on a connection of its own) sent at once; the relay's time
// from the first byte sent to the last offer made, beside the minimal
// reader taking the same requests. Counters: what the process holds for
// each offer while they wait ("held_per_offer_KiB"), and what it still
// holds beyond its rest once every offer has expired and been forgotten
// ("left_after_MiB"; aim: near 0).
constexpr int kWaitingOffers = 2048;

std::string OfferRequest(int i)
{
    const QJsonObject offer{
        {QStringLiteral("id"), QString::fromLatin1(QByteArray::number(i).rightJustified(64, '0'))},
        {QStringLiteral("check"), QString(64, QLatin1Char('c'))},
        {QStringLiteral("size"), QStringLiteral("100")},
        {QStringLiteral("description"),
         QString::fromLatin1(QByteArray(int(TTransferCipher::DescriptionBytes), 'd').toBase64())}};
    return Ask("POST", "/offers", QJsonDocument(offer).toJson(QJsonDocument::Compact).toStdString(),
               "X-Transfer-Client: client " + std::to_string(i) + "\r\n");
}

// Sends every offer request on a connection of its own and waits until
// done() (1 ms at a time); seconds from the first send.
double SendOffers(quint16 port, const std::function<bool()>& done)
{
    std::vector<int> lines;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kWaitingOffers; ++i)
        lines.push_back(OpenLine(port, OfferRequest(i)));
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const int fd : lines)
        ::close(fd);
    return seconds;
}

void BM_RelayWaitingOffers(benchmark::State& state)
{
    std::atomic<qint64> now{1000};
    TRelayOptions options;
    options.ApiKey = kKey;
    options.Clock = [&now] { return now.load(); };
    options.MaxOffers = kWaitingOffers;
    options.MaxOffersPerAddress = kWaitingOffers; // (all from this computer)
    TTransferRelay relay(options);
    relay.Start(0);
    MeasureLoads(
        state, "offer", kWaitingOffers,
        [&] {
            const double seconds =
                SendOffers(relay.Port(), [&relay] { return relay.OpenOffers() == kWaitingOffers; });
            while (relay.Connections() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return seconds;
        },
        [&] {
            // Their keys expire; a minute on, they are forgotten.
            now += options.KeyLifetimeMs;
            relay.Housekeep();
            now += options.StaleMs + 1;
            relay.Housekeep();
        });
}

// The baseline: the minimal reader takes the same requests (and drops them).
void BM_ReaderWaitingOffers(benchmark::State& state)
{
    TMinimalReader reader;
    quint64 bytes = 0;
    for (int i = 0; i < kWaitingOffers; ++i)
        bytes += OfferRequest(i).size();
    for (auto _ : state) {
        const quint64 before = reader.LoadBytes();
        state.SetIterationTime(SendOffers(reader.Port(), [&] { return reader.LoadBytes() >= before + bytes; }));
        while (reader.Connections() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_SealedGet(benchmark::State& state)
{
    const qint64 mib = state.range(0);
    const QString source = SourceFile(mib);
    for (auto _ : state)
        state.SetIterationTime(SealedGetOnce(source, Work().path() + QStringLiteral("/sealed.bin")));
    state.SetBytesProcessed(int64_t(state.iterations()) * mib * 1024 * 1024);
}

void BM_PlainGet(benchmark::State& state)
{
    const qint64 mib = state.range(0);
    const QString source = SourceFile(mib);
    for (auto _ : state)
        state.SetIterationTime(PlainGetOnce(source, Work().path() + QStringLiteral("/plain.bin")));
    state.SetBytesProcessed(int64_t(state.iterations()) * mib * 1024 * 1024);
}

} // namespace

BENCHMARK(BM_PlainGet)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_SealedGet)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Relay)->Arg(1)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_SealedStream)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RelayUnderLoad)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReaderSlowHeads)->Arg(8000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RelaySlowHeads)->Arg(8000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReaderWaitingOffers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RelayWaitingOffers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    for (qint64 mib : {1, 64, 256})
        SourceFile(mib); // made before anything is timed
    return qm::bench::RunWithRatios(argc, argv, [](const qm::bench::TRatioReporter& r) {
        std::printf("\nTransfer relay beside one GET of the same file sealed and opened by hand, and one plain GET (same run):\n");
        r.PrintRatio("64 MiB through the relay / sealed GET", "BM_Relay/64/manual_time", "BM_SealedGet/64/manual_time",
                     "aim: 2x or less");
        r.PrintRatio("256 MiB through the relay / sealed GET", "BM_Relay/256/manual_time", "BM_SealedGet/256/manual_time",
                     "aim: 2x or less");
        // manual times: "BM_X/64/iterations:1/repeats:5/manual_time" is kept as "BM_X/64/manual_time"
        r.PrintRatio("64 MiB through the relay / plain GET", "BM_Relay/64/manual_time", "BM_PlainGet/64/manual_time",
                     "for reference");
        r.PrintRatio("256 MiB through the relay / plain GET", "BM_Relay/256/manual_time", "BM_PlainGet/256/manual_time",
                     "for reference");
        r.PrintRatio("1 MiB through a relay under load / sealed stream into a reader under the same load",
                     "BM_RelayUnderLoad/1/manual_time", "BM_SealedStream/1/1/manual_time",
                     "aim: 2x or less with 7,000 connections and 1,000 offers");
        r.PrintRatio("1 MiB through the relay / sealed stream into a reader, no load", "BM_Relay/1/manual_time",
                     "BM_SealedStream/1/0/manual_time", "for reference");
        r.PrintRatio("8,000 slow heads read by the relay / by the minimal reader", "BM_RelaySlowHeads/8000/manual_time",
                     "BM_ReaderSlowHeads/8000/manual_time", "aim: 2x or less");
        const auto slow = r.Counters.find("BM_RelaySlowHeads/8000/manual_time");
        if (slow != r.Counters.end() && slow->second.count("held_per_head_KiB"))
            std::printf("  %-40s %10.2f KiB held for each head of %.2f KiB (aim: 10 KiB or less); %.1f MiB in all, "
                        "%.2f MiB left once all closed (aim: under 2%% of it)\n",
                        "8,000 slow heads, memory", slow->second.at("held_per_head_KiB"), slow->second.at("head_KiB"),
                        slow->second.at("load_MiB"), slow->second.at("left_after_MiB"));
        r.PrintRatio("2,048 waiting offers made by the relay / read by the minimal reader",
                     "BM_RelayWaitingOffers/manual_time", "BM_ReaderWaitingOffers/manual_time", "for reference");
        const auto waiting = r.Counters.find("BM_RelayWaitingOffers/manual_time");
        if (waiting != r.Counters.end() && waiting->second.count("held_per_offer_KiB"))
            std::printf("  %-40s %10.2f KiB held for each waiting offer; %.1f MiB in all, %.2f MiB left once all "
                        "expired and were forgotten (aim: near 0)\n",
                        "2,048 waiting offers, memory", waiting->second.at("held_per_offer_KiB"),
                        waiting->second.at("load_MiB"), waiting->second.at("left_after_MiB"));
    });
}
