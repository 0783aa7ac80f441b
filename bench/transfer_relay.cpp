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
// offers, beside the same file through a relay without them (aim: about
// the same time; the relay serves everything from one thread without
// waiting on any of them).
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
#include <sys/socket.h>
#include <map>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <thread>
#include <unistd.h>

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

// The baseline of the same result: the file sealed by hand as it is served,
// opened by hand as it arrives.
double SealedGetOnce(const QString& source, const QString& target)
{
    unsigned char key[32];
    RAND_bytes(key, sizeof(key));
    httplib::Server server;
    const std::string path = QFile::encodeName(source).toStdString();
    const quint64 size = quint64(QFileInfo(source).size());
    const quint64 chunks = size / kChunk + 1;
    const size_t sealedSize = size_t(size + chunks * kTag);
    server.Get("/file", [&](const httplib::Request&, httplib::Response& res) {
        struct TServe {
            int Fd = -1;
            quint64 Index = 0;
            EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
            std::vector<unsigned char> Plain = std::vector<unsigned char>(kChunk);
            std::vector<unsigned char> Sealed = std::vector<unsigned char>(kChunk + kTag);
        };
        auto serve = std::make_shared<TServe>();
        serve->Fd = ::open(path.c_str(), O_RDONLY);
        EVP_EncryptInit_ex(serve->Ctx, EVP_aes_256_gcm(), nullptr, key, nullptr);
        res.set_content_provider(
            sealedSize, "application/octet-stream",
            [serve, size, chunks](size_t, size_t, httplib::DataSink& sink) {
                const quint64 i = serve->Index++;
                const size_t n = i + 1 < chunks ? kChunk : size_t(size % kChunk);
                if (n > 0 && ::pread(serve->Fd, serve->Plain.data(), n, off_t(i * kChunk)) != ssize_t(n))
                    return false;
                unsigned char nonce[12], aad[33];
                ChunkParameters(i, i + 1 == chunks, nonce, aad);
                int out = 0;
                EVP_EncryptInit_ex(serve->Ctx, nullptr, nullptr, nullptr, nonce);
                EVP_EncryptUpdate(serve->Ctx, nullptr, &out, aad, sizeof(aad));
                if (n > 0)
                    EVP_EncryptUpdate(serve->Ctx, serve->Sealed.data(), &out, serve->Plain.data(), int(n));
                EVP_EncryptFinal_ex(serve->Ctx, serve->Sealed.data() + n, &out);
                EVP_CIPHER_CTX_ctrl(serve->Ctx, EVP_CTRL_GCM_GET_TAG, kTag, serve->Sealed.data() + n);
                return sink.write(reinterpret_cast<const char*>(serve->Sealed.data()), n + kTag);
            },
            [serve](bool) {
                ::close(serve->Fd);
                EVP_CIPHER_CTX_free(serve->Ctx);
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    struct TOpen {
        int Fd;
        quint64 Size, Chunks;
        quint64 Index = 0;
        size_t Filled = 0;
        EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
        std::vector<unsigned char> Sealed = std::vector<unsigned char>(kChunk + kTag);
        std::vector<unsigned char> Plain = std::vector<unsigned char>(kChunk);
        bool Ok = true;
    } open{::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), size, chunks};
    EVP_DecryptInit_ex(open.Ctx, EVP_aes_256_gcm(), nullptr, key, nullptr);
    CURL* h = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &open);
    curl_write_callback openChunks = [](char* data, size_t s, size_t count, void* user) -> size_t {
        auto* o = static_cast<TOpen*>(user);
        size_t left = s * count;
        while (left > 0) {
            const size_t n = o->Index + 1 < o->Chunks ? kChunk : size_t(o->Size % kChunk);
            const size_t take = std::min(left, n + kTag - o->Filled);
            std::memcpy(o->Sealed.data() + o->Filled, data, take);
            o->Filled += take;
            data += take;
            left -= take;
            if (o->Filled < n + kTag)
                break;
            unsigned char nonce[12], aad[33];
            ChunkParameters(o->Index, o->Index + 1 == o->Chunks, nonce, aad);
            int out = 0;
            EVP_DecryptInit_ex(o->Ctx, nullptr, nullptr, nullptr, nonce);
            EVP_DecryptUpdate(o->Ctx, nullptr, &out, aad, sizeof(aad));
            if (n > 0)
                EVP_DecryptUpdate(o->Ctx, o->Plain.data(), &out, o->Sealed.data(), int(n));
            EVP_CIPHER_CTX_ctrl(o->Ctx, EVP_CTRL_GCM_SET_TAG, kTag, o->Sealed.data() + n);
            o->Ok = o->Ok && EVP_DecryptFinal_ex(o->Ctx, o->Plain.data() + n, &out) == 1;
            if (!o->Ok || ::write(o->Fd, o->Plain.data(), n) != ssize_t(n))
                return 0;
            ++o->Index;
            o->Filled = 0;
        }
        return s * count;
    };
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, openChunks);
    const auto start = std::chrono::steady_clock::now();
    curl_easy_perform(h);
    ::fsync(open.Fd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(h);
    ::close(open.Fd);
    EVP_CIPHER_CTX_free(open.Ctx);
    server.stop();
    listener.join();
    if (!open.Ok || open.Index != chunks)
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
// halfway, and held state requests of offers of their own.
std::vector<int> MakeLoad(quint16 port)
{
    std::vector<int> lines;
    for (int i = 0; i < 5000; ++i)
        lines.push_back(OpenLine(port, {}));
    const std::string head = Ask("PUT", "/offers/" + std::string(64, 'a') + "/data", {}, {});
    for (int i = 0; i < 1000; ++i)
        lines.push_back(OpenLine(port, head.substr(0, size_t(1 + i % 40))));
    for (int i = 0; i < 1000; ++i) {
        const std::string id = QByteArray::number(i).rightJustified(64, '0').toStdString();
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
            continue;
        const std::string token =
            QJsonDocument::fromJson(QByteArray::fromStdString(made->body)).object().value(QStringLiteral("token")).toString().toStdString();
        lines.push_back(OpenLine(port, Ask("GET", "/offers/" + id + "/state?since=waiting", {},
                                           "X-Transfer-Token: " + token + "\r\n")));
    }
    return lines;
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
    const std::vector<int> lines = MakeLoad(relay.Port());
    for (auto _ : state)
        state.SetIterationTime(RelayOnce(relay.Port(), source, inbox));
    state.SetBytesProcessed(int64_t(state.iterations()) * mib * 1024 * 1024);
    state.counters["connections"] = relay.Connections();
    state.counters["offers"] = relay.OpenOffers();
    for (const int fd : lines)
        ::close(fd);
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
BENCHMARK(BM_RelayUnderLoad)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);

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
        r.PrintRatio("1 MiB through a relay under load / through one without", "BM_RelayUnderLoad/1/manual_time",
                     "BM_Relay/1/manual_time", "aim: about 1x");
    });
}
