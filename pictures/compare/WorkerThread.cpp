#include "pictures/compare/WorkerThread.h"

#include <QMetaObject>

namespace qm {

TWorkerThread::TWorkerThread(QObject* receiver)
    : FReceiver(receiver)
{
}

TWorkerThread::~TWorkerThread()
{
    // Whoever frees a worker stops it first; this only guards against a
    // thread outliving its object.
    Terminate();
    wait();
}

void TWorkerThread::Terminate()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FTerminated.store(true, std::memory_order_release);
    }
    FTerminateRequested.notify_all();
}

void TWorkerThread::WaitForTerminateRequest()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FTerminateRequested.wait(lock, [this] { return Terminated(); });
}

void TWorkerThread::Report(std::function<void()> report)
{
    if (Terminated() || !report)
        return;
    if (!FReceiver) {
        report();
        return;
    }
    QMetaObject::invokeMethod(FReceiver, std::move(report), Qt::QueuedConnection);
}

} // namespace qm
