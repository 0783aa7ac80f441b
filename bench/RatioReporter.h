#pragma once
// A console reporter that keeps each benchmark's time per iteration, so a
// program can print its measurements beside their baselines of the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace qm::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times; // nanoseconds per iteration

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                Times[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations) * 1e9;
        ConsoleReporter::ReportRuns(runs);
    }

    // One line: the measurement beside its baseline and their ratio; nothing
    // when either did not run.
    void PrintRatio(const char* what, const char* ours, const char* base, const char* limit) const
    {
        const auto a = Times.find(ours);
        const auto b = Times.find(base);
        if (a == Times.end() || b == Times.end() || b->second <= 0)
            return;
        std::printf("  %-34s %9.3f ms beside %9.3f ms: %5.2fx (%s)\n", what, a->second / 1e6, b->second / 1e6,
                    a->second / b->second, limit);
    }
};

} // namespace qm::bench
