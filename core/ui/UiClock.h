#pragma once
#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

namespace qm {

// A timer of the windows. The real one is a QTimer; the manual one is fired
// by TManualUiClock::Advance, so tests drive time without waiting.
class IUiTimer {
public:
    virtual ~IUiTimer() = default;
    virtual void Start(int intervalMs) = 0; // (re)starts; repeats until stopped
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual int Interval() const = 0;
    void SetHandler(std::function<void()> handler) { FHandler = std::move(handler); }

protected:
    void Fire()
    {
        if (FHandler)
            FHandler();
    }
    std::function<void()> FHandler;
};

// Monotonic time and timers for the windows.
class IUiClock {
public:
    virtual ~IUiClock() = default;
    virtual qint64 NowMs() const = 0; // monotonic milliseconds
    virtual std::unique_ptr<IUiTimer> CreateTimer() = 0;
};

// The clock every window uses unless one is set (the system clock; tests
// install a TManualUiClock). The caller keeps ownership of a set clock and
// clears it (nullptr) before destroying it.
IUiClock& UiClock();
void SetUiClock(IUiClock* clock);

} // namespace qm
