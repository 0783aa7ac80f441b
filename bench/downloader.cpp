// Four 32 MiB files through the downloader (four worker threads, events on
// the UI thread, temporary files renamed into place) beside the baseline of
// the same 128 MiB fetched with one plain libcurl GET into a file, from the
// same cpp-httplib content stand-in on 127.0.0.1. Counters: bytes per
// second of each, and the growth of the resident memory while the bytes
// move ("rss_growth_MiB"; it must stay flat in the size). Aim: the
// downloader's time at most 1.25 times the baseline's (0.8x the speed or
// better). Medians of several runs, interleaved.
//
//   bench_downloader [benchmark flags]

#include "BenchFolders.h"
#include "ContentServerStandIn.h"
#include "MemoryWatch.h"
#include "RatioReporter.h"
#include "exchange/content/FileDownloader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>
#include <thread>

using namespace qm;

namespace {

constexpr qint64 FileBytes = qint64(32) << 20;
constexpr int FileCount = 4;

using bench::TMemoryWatch;


struct TSetup {
    bench::TBenchFolders Folders;
    test::TContentServerStandIn Server;
    QTemporaryDir Target;
    QStringList Urls;
    TSetup()
    {
        QByteArray all;
        for (int i = 0; i < FileCount; ++i) {
            QByteArray bytes(FileBytes, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            const QString path = QStringLiteral("QMPartners/seasons/qmifull%1.png").arg(i + 1);
            Server.PutFile(path, bytes);
            Urls << Server.Root() + path;
            all += bytes;
        }
        Server.PutFile(QStringLiteral("QMPartners/all.bin"), all);
        Server.UseForContent();
        AppSettings::SetValue(QStringLiteral("Content/MaxDownloadBytes"), qint64(1) << 30);
    }
};

TSetup& Setup()
{
    static TSetup s;
    return s;
}

void BM_Downloader(benchmark::State& state)
{
    TSetup& s = Setup();
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = s.Target.path() + QStringLiteral("/down");
        QDir(dir).removeRecursively();
        state.ResumeTiming();
        TMemoryWatch watch;
        TFileDownloader d(s.Urls, dir);
        bool done = false;
        d.OnFinish = [&](TFileDownloader*, QList<TDownloadableFile>& files) {
            done = true;
            for (const auto& f : files)
                if (f.FinishStatus != fsSuccess)
                    state.SkipWithError("a download failed");
        };
        d.Start();
        QDeadlineTimer deadline(120000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        if (!done)
            state.SkipWithError("the run did not end");
        growth = std::max(growth, watch.StopMiB());
        TDownloadSingleFileThread::WaitForAll(60000);
    }
    state.SetBytesProcessed(state.iterations() * FileBytes * FileCount);
    state.counters["rss_growth_MiB"] = growth;
}
BENCHMARK(BM_Downloader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)->UseRealTime();

size_t WriteToFile(char* data, size_t size, size_t count, void* user)
{
    return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

void BM_PlainCurlGet(benchmark::State& state)
{
    TSetup& s = Setup();
    const QByteArray url = (s.Server.Root() + QStringLiteral("QMPartners/all.bin")).toUtf8();
    const QByteArray path = QFile::encodeName(s.Target.path() + QStringLiteral("/plain.bin"));
    double growth = 0;
    for (auto _ : state) {
        TMemoryWatch watch;
        FILE* f = std::fopen(path.constData(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
        curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("the GET failed");
        curl_easy_cleanup(curl);
        std::fflush(f);
        std::fclose(f);
        growth = std::max(growth, watch.StopMiB());
    }
    state.SetBytesProcessed(state.iterations() * FileBytes * FileCount);
    state.counters["rss_growth_MiB"] = growth;
}
BENCHMARK(BM_PlainCurlGet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Setup(); // the files are made and served before anything is timed
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDownloader beside one plain GET of the same bytes (same run):\n");
        // the reporter keeps "BM_X/iterations:1/repeats:5/real_time" as "BM_X/real_time"
        r.PrintRatio("four 32 MiB files / plain GET", "BM_Downloader/real_time", "BM_PlainCurlGet/real_time",
                     "aim: 1.25x or less");
    });
}
