// A file through the transfer relay (sender upload, relay, receiver
// download into a file, flushed) beside the baseline of the same file
// fetched with one plain libcurl GET from a cpp-httplib server into a file,
// flushed. Medians of several runs, interleaved; the relay's time over the
// baseline's is printed at the end (aim: 2 or less, half the speed or
// better). Counter: the growth of the process's resident memory while the
// bytes move ("rss_growth_MiB": the relay and the receiver live in this
// process; it must stay flat in the size).
//
//   bench_transfer_relay [benchmark flags]

#include "MemoryWatch.h"
#include "RatioReporter.h"
#include "platform/transfer/RelayTransferBackend.h"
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
#include <curl/curl.h>
#include <fcntl.h>
#include <httplib.h>
#include <map>
#include <mutex>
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
BENCHMARK(BM_Relay)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    for (qint64 mib : {64, 256})
        SourceFile(mib); // made before anything is timed
    return qm::bench::RunWithRatios(argc, argv, [](const qm::bench::TRatioReporter& r) {
        std::printf("\nTransfer relay beside one plain GET of the same file (same run):\n");
        // manual times: "BM_X/64/iterations:1/repeats:5/manual_time" is kept as "BM_X/64/manual_time"
        r.PrintRatio("64 MiB through the relay / plain GET", "BM_Relay/64/manual_time", "BM_PlainGet/64/manual_time",
                     "aim: 2x or less");
        r.PrintRatio("256 MiB through the relay / plain GET", "BM_Relay/256/manual_time", "BM_PlainGet/256/manual_time",
                     "aim: 2x or less");
    });
}
