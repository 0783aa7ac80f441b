#pragma once
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qm {

// A worker of the duplicate finder. Its reports go to the thread of a
// receiver object (the UI thread) as queued calls, so a worker never waits
// for the UI and a closing window never waits for a report: the window asks
// the worker to stop (Terminate), waits for it (wait()) and only then frees
// what the worker reads. A report is dropped once the stop was asked for,
// and a queued one is dropped with its receiver.
//
// Without a receiver the reports are called on the worker's own thread;
// that is how Execute() runs directly, without a thread (benchmarks, tests).
class TWorkerThread : public QThread {
public:
    explicit TWorkerThread(QObject* receiver = nullptr);
    ~TWorkerThread() override;

    // The work, on the calling thread.
    virtual void Execute() = 0;

    // Asks the worker to stop at its next step; no report follows.
    void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    // Blocks the caller until Terminate() was called. Tests use it from a
    // step hook to hold a worker midway until the window closes.
    void WaitForTerminateRequest();

    // Called on the worker's thread at the start of every step with the
    // step's position, before the stop request is checked (tests).
    std::function<void(TWorkerThread& worker, int position)> OnStep;

protected:
    void run() override { Execute(); }
    void Step(int position)
    {
        if (OnStep)
            OnStep(*this, position);
    }
    // Hands a report to the receiver's thread unless the stop was asked for.
    void Report(std::function<void()> report);

private:
    QObject* FReceiver;
    std::atomic<bool> FTerminated{false};
    std::mutex FMutex;
    std::condition_variable FTerminateRequested;
};

} // namespace qm
