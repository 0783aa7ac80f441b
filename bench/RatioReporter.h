#pragma once
// A console reporter that keeps each benchmark's time per iteration (the
// median when the benchmark ran repeatedly), so a program can print its
// measurements beside their baselines of the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace qm::bench {

// Repetitions of every benchmark: enough for a median, reported as the
// aggregates only. QM_BENCH_REPETITIONS sets another number (1 for a run
// under callgrind, scripts/bench.sh).
inline const int kRepetitions = [] {
    const char* value = std::getenv("QM_BENCH_REPETITIONS");
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : 5;
}();

// More repetitions for a benchmark whose runs spread widely (files made
// and synced on a virtual disk: the system's time of one run can be half
// again that of the next), so that its median holds still; what
// QM_BENCH_REPETITIONS sets still holds.
inline int RepetitionsAtLeast(int least)
{
    return std::getenv("QM_BENCH_REPETITIONS") ? kRepetitions : std::max(kRepetitions, least);
}

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit TRatioReporter(bool color = true) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

    std::map<std::string, double> Times; // nanoseconds per iteration; the median of repeated runs
    std::map<std::string, double> CpuTimes; // the same in CPU time of the benchmark's thread
    std::map<std::string, int> Repeats;  // runs behind each figure
    // each benchmark's counters ("BM_X/arg" -> name -> value), of the
    // median when it ran repeatedly
    std::map<std::string, std::map<std::string, double>> Counters;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            // "BM_X/arg/iterations:1/repeats:5" is kept as "BM_X/arg"
            std::string name = r.run_name.str();
            for (const char* part : {"/iterations:", "/repeats:"}) {
                const auto at = name.find(part);
                if (at != std::string::npos)
                    name.erase(at, name.find('/', at + 1) - at);
            }
            const double ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            const double cpuNs = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    Times[name] = ns;
                    CpuTimes[name] = cpuNs;
                    Repeats[name] = int(r.repetitions);
                    for (const auto& [counter, value] : r.counters)
                        Counters[name][counter] = value.value;
                }
            } else if (!Repeats.count(name) || Repeats[name] <= 1) {
                Times[name] = ns;
                CpuTimes[name] = cpuNs;
                Repeats[name] = 1;
                for (const auto& [counter, value] : r.counters)
                    Counters[name][counter] = value.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Time(const std::string& name) const
    {
        const auto it = Times.find(name);
        return it == Times.end() ? -1 : it->second;
    }

    // One line: the measurement beside its baseline and their ratio; nothing
    // when either did not run.
    void PrintRatio(const char* what, const char* ours, const char* base, const char* limit) const
    {
        const double a = Time(ours);
        const double b = Time(base);
        if (a < 0 || b <= 0)
            return;
        const auto runs = Repeats.find(ours);
        const bool micro = a < 1e6 && b < 1e6;
        const double unit = micro ? 1e3 : 1e6;
        std::printf("  %-40s %10.3f %s beside %10.3f %s: %6.2fx (%s)%s\n", what, a / unit, micro ? "us" : "ms",
                    b / unit, micro ? "us" : "ms", a / b, limit,
                    runs != Repeats.end() && runs->second > 1 ? ", medians" : "");
    }

    // The same line in CPU time.
    void PrintCpuRatio(const char* what, const char* ours, const char* base, const char* limit) const
    {
        const auto a = CpuTimes.find(ours);
        const auto b = CpuTimes.find(base);
        if (a == CpuTimes.end() || b == CpuTimes.end() || b->second <= 0)
            return;
        const auto runs = Repeats.find(ours);
        const bool micro = a->second < 1e6 && b->second < 1e6;
        const double unit = micro ? 1e3 : 1e6;
        std::printf("  %-40s %10.3f %s beside %10.3f %s: %6.2fx (%s)%s\n", what, a->second / unit, micro ? "us" : "ms",
                    b->second / unit, micro ? "us" : "ms", a->second / b->second, limit,
                    runs != Repeats.end() && runs->second > 1 ? ", medians" : "");
    }

    // One line: a benchmark's own counter (a ratio it measured itself);
    // nothing when it did not run.
    void PrintCounter(const char* what, const char* name, const char* counter, const char* note) const
    {
        const auto it = Counters.find(name);
        if (it == Counters.end() || !it->second.count(counter))
            return;
        const auto runs = Repeats.find(name);
        std::printf("  %-40s %6.2fx (%s)%s\n", what, it->second.at(counter), note,
                    runs != Repeats.end() && runs->second > 1 ? ", the median of the repetitions" : "");
    }

    // One line: a benchmark's CPU time per iteration split into the
    // program's own and the system's (counters "user_us" and "sys_us", see
    // ThreadCpuSplit.h); nothing when it did not run.
    void PrintCpuSplit(const char* what, const char* name) const
    {
        const auto it = Counters.find(name);
        if (it == Counters.end() || !it->second.count("user_us") || !it->second.count("sys_us"))
            return;
        std::printf("  %-40s %10.3f us own + %10.3f us system\n", what, it->second.at("user_us"),
                    it->second.at("sys_us"));
    }
};

// The main routine of a benchmark program that prints ratios: runs every
// benchmark with the reporter, then hands it to print. The repetitions of
// the benchmarks run interleaved in random order (unless the flag is given),
// so that a measurement and its baseline see the same state of a shared
// machine.
inline int RunWithRatios(int argc, char** argv, const std::function<void(const TRatioReporter&)>& print)
{
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    // colours only on a terminal, and never when the flag says no
    bool color = isatty(fileno(stdout)) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        given = given || arg.rfind("--benchmark_enable_random_interleaving", 0) == 0;
        color = color && arg != "--benchmark_color=false" && arg != "--benchmark_color=no";
    }
    if (!given)
        args.insert(args.begin() + 1, interleave);
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter(color);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << std::flush;
    std::fflush(stdout);
    print(reporter);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

} // namespace qm::bench
