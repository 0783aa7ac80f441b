// The extension's endpoint over a vault of 10,000 destinations in a real
// file, each on a site of its own: 50 clients at once, each request on a
// new connection as the extension sends it. "get_login_count" for a page
// of one site beside "check-connection" on the same server in the same
// run: requests per second and the 99th percentile of the time a request
// takes. The load figures run on match data already built; its first build
// (every script decrypted and parsed) is timed apart beside them. The
// ratios are printed at the end; every figure is the median of several
// runs, interleaved.
//
//   bench_endpoint [benchmark flags]
#include "bridge/endpoint/HttpEndpoint.h"
#include "bridge/match/DestinationMatches.h"
#include "challenge/lock/LockState.h"
#include "core/db/SqliteConnection.h"
#include "records/main/RecordsForm.h"
#include "BenchVault.h"
#include "OffscreenMain.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qm;

namespace {

constexpr int kDestinations = 10000;
constexpr int kClients = 50;
constexpr int kRequestsPerClient = 200;

// The vault, the data module, the main window (made, not shown) and the
// endpoint on a free port, for the whole run.
class TBenchEndpoint {
public:
    TBenchEndpoint()
        : Vault([](TSqliteConnection& db) {
            bench::InsertSampleDestinations(db, kDestinations, [](int i) { return i / 10 + 1; },
                                            QStringLiteral("https://login.site%1.org/signin"));
        })
    {
        Form = new TRecordsForm;
        SetLocked(false);
        Endpoint = std::make_unique<THttpEndpoint>(Vault.DM, 0);
        Endpoint->SetActive(true);
        if (!Endpoint->IsActive())
            std::fprintf(stderr, "the endpoint did not start\n");
    }
    ~TBenchEndpoint()
    {
        Endpoint->SetActive(false);
        delete Form;
    }
    bench::TBenchVault Vault;
    TRecordsForm* Form = nullptr;
    std::unique_ptr<THttpEndpoint> Endpoint;
};

std::unique_ptr<TBenchEndpoint> gBench; // made on first use, freed before the application

TBenchEndpoint& Bench()
{
    if (!gBench)
        gBench = std::make_unique<TBenchEndpoint>();
    return *gBench;
}

struct TLoad {
    double Seconds = 0;
    int Requests = 0;
    int Failures = 0;
    std::vector<double> Latencies; // milliseconds
};

// kClients threads, each sending kRequestsPerClient requests one after
// another, every one on a new connection.
TLoad RunLoad(const std::string& body, const std::string& expectPrefix)
{
    const std::uint16_t port = Bench().Endpoint->Port();
    TLoad load;
    std::mutex lock;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            std::vector<double> mine;
            int failures = 0;
            for (int k = 0; k < kRequestsPerClient; ++k) {
                const auto t0 = std::chrono::steady_clock::now();
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(false);
                const auto res = client.Post("/", body, "application/json");
                const auto t1 = std::chrono::steady_clock::now();
                if (!res || res->status != 200 || res->body.rfind(expectPrefix, 0) != 0)
                    ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            std::lock_guard<std::mutex> guard(lock);
            load.Latencies.insert(load.Latencies.end(), mine.begin(), mine.end());
            load.Failures += failures;
        });
    for (std::thread& t : clients)
        t.join();
    load.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    load.Requests = kClients * kRequestsPerClient;
    return load;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::size_t(std::min<double>(double(values.size() - 1), p * double(values.size())));
    return values[at];
}

std::map<std::string, std::vector<double>> gP99; // name -> the p99 of each run, ms

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Measure(benchmark::State& state, const std::string& name, const std::string& body, const std::string& expect)
{
    Bench();
    RunLoad(body, expect); // warm: connections, the match data
    for (auto _ : state) {
        const TLoad load = RunLoad(body, expect);
        state.SetIterationTime(load.Seconds);
        if (load.Failures > 0)
            state.SkipWithError("some requests failed");
        const double perSecond = load.Requests / load.Seconds;
        const double p99 = Percentile(load.Latencies, 0.99);
        state.counters["req/s"] = perSecond;
        state.counters["p50_ms"] = Percentile(load.Latencies, 0.50);
        state.counters["p99_ms"] = p99;
        gP99[name].push_back(p99);
    }
}

// The match data the count request reads, built from nothing as on the
// first request after the start (median of several builds).
void BM_MatchIndexFirstBuild(benchmark::State& state)
{
    const std::unique_ptr<TSqliteConnection> watcher = Bench().Vault.DM.OpenUserConnection();
    for (auto _ : state) {
        TDestinationMatchIndex index;
        qint64 seen = -1;
        benchmark::DoNotOptimize(index.Current(*watcher, seen)->List().size());
        if (index.ScriptsRead() != kDestinations)
            state.SkipWithError("not every script was read");
    }
}
BENCHMARK(BM_MatchIndexFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_CheckConnection(benchmark::State& state)
{
    Measure(state, "check", R"({"RequestType":"check-connection"})", "Quillmere Ready");
}
BENCHMARK(BM_CheckConnection)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_GetLoginCount(benchmark::State& state)
{
    // A page of one site: one destination of the 10,000 belongs to it.
    Measure(state, "count", R"({"RequestType":"get_login_count","Url":"https://www.site4321.org/login"})",
            R"([{"name":"Destination 4321")");
}
BENCHMARK(BM_GetLoginCount)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_CheckConnectionAgain(benchmark::State& state)
{
    Measure(state, "check2", R"({"RequestType":"check-connection"})", "Quillmere Ready");
}
BENCHMARK(BM_CheckConnectionAgain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    bench::WindowsOnTheDisplayGiven();
    QApplication app(argc, argv);
    Bench(); // the vault, the window and the endpoint are made before anything is timed
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        const int requests = kClients * kRequestsPerClient;
        const double check = r.Time("BM_CheckConnection/manual_time");
        const double count = r.Time("BM_GetLoginCount/manual_time");
        if (check > 0 && count > 0) {
            std::printf("\nget_login_count (10,000 destinations) beside check-connection, %d clients, %d requests a run "
                        "(same run, medians):\n",
                        kClients, requests);
            std::printf("  requests/s  %9.0f beside %9.0f: %5.2fx (aim: 0.5x or better)\n", requests / (count / 1e9),
                        requests / (check / 1e9), check / count);
            const double p99Count = Median(gP99["count"]);
            const double p99Check = Median(gP99["check"]);
            std::printf("  p99         %9.2f ms beside %9.2f ms: %5.2fx\n", p99Count, p99Check,
                        p99Check > 0 ? p99Count / p99Check : 0.0);
        }
        const double build = r.Time("BM_MatchIndexFirstBuild");
        if (build > 0)
            std::printf("  match data, first build %9.2f ms (median), before the first count request is answered\n",
                        build / 1e6);
    });
    gBench.reset();
    return 0;
}
