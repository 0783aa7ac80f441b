#pragma once
// Shared by the benchmark programs: the process's resident memory, and a
// watch that samples it every 5 ms while it lives and gives the peak growth.
#include <QFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm::bench {

inline qint64 ResidentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

class TMemoryWatch {
public:
    TMemoryWatch() : FBase(ResidentKiB()), FPeak(FBase)
    {
        FThread = std::thread([this] {
            std::unique_lock<std::mutex> lock(FMutex);
            while (!FStop) {
                lock.unlock();
                const qint64 now = ResidentKiB();
                if (now > FPeak)
                    FPeak = now;
                lock.lock();
                FCv.wait_for(lock, std::chrono::milliseconds(5));
            }
        });
    }
    ~TMemoryWatch()
    {
        if (FThread.joinable())
            StopMiB();
    }
    TMemoryWatch(const TMemoryWatch&) = delete;
    TMemoryWatch& operator=(const TMemoryWatch&) = delete;

    // Stops the sampling; the peak growth over the start in MiB.
    double StopMiB()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FCv.notify_all();
        FThread.join();
        return double(FPeak - FBase) / 1024.0;
    }

private:
    qint64 FBase;
    std::atomic<qint64> FPeak;
    std::mutex FMutex;
    std::condition_variable FCv;
    bool FStop = false;
    std::thread FThread;
};

} // namespace qm::bench
