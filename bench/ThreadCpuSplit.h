#pragma once
// The CPU time of the calling thread split into the time in the program
// and the time in the system, summed over the timed parts of a benchmark's
// loop and reported per iteration as its counters "user_us" and "sys_us".
// Files made and synced cost system time that the two sides of a ratio
// share; the split shows what each side spends beside that.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace qm::bench {

class TThreadCpuSplit {
public:
    // Where the timed part starts again (after ResumeTiming) and where it
    // pauses (before PauseTiming).
    void Resume() { Add(-1); }
    void Pause() { Add(+1); }

    // The counters, per iteration; call after the loop, paused.
    void Report(benchmark::State& state) const
    {
        const double n = state.iterations() > 0 ? double(state.iterations()) : 1;
        state.counters["user_us"] = FUserUs / n;
        state.counters["sys_us"] = FSysUs / n;
    }

private:
    void Add(double sign)
    {
        rusage r{};
        if (getrusage(RUSAGE_THREAD, &r) != 0)
            return;
        FUserUs += sign * (double(r.ru_utime.tv_sec) * 1e6 + double(r.ru_utime.tv_usec));
        FSysUs += sign * (double(r.ru_stime.tv_sec) * 1e6 + double(r.ru_stime.tv_usec));
    }

    double FUserUs = 0;
    double FSysUs = 0;
};

} // namespace qm::bench
