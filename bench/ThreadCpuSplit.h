#pragma once
// The CPU time of the calling thread split into the time in the program
// and the time in the system, summed over the timed parts of a benchmark's
// loop and reported per iteration as its counters "user_us" and "sys_us".
// Files made and synced cost system time that the two sides of a ratio
// share; the split shows what each side spends beside that.
#include <benchmark/benchmark.h>

#include <ctime>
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
        // The thread's run time as getrusage gives it stands where the
        // scheduler last counted it (its last tick or switch): read alone,
        // it would put the untimed work before a timed part that sleeps
        // (a sync) into that part. Reading the thread's CPU clock first
        // brings it up to this instant; the split of it into the program's
        // and the system's is the kernel's, sampled at its ticks, so it
        // holds for a loop of many iterations, not for one.
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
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
