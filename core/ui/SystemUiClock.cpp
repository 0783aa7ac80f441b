/*
 * Supplies the real clock of the windows: TSystemUiClock counts monotonic milliseconds from its
 * own construction and makes timers that wrap a QTimer whose timeout runs the handler set on
 * IUiTimer. UiClock returns a clock set through SetUiClock, or else a system clock built on its
 * first call.
 */
#include "core/ui/SystemUiClock.h"

#include <QTimer>

namespace qm {
namespace {

class TQtUiTimer : public IUiTimer {
public:
    TQtUiTimer()
    {
        // The connection belongs to the member FTimer, so it ends when this timer object is
        // destroyed.
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Fire(); });
    }
    void Start(int intervalMs) override { FTimer.start(intervalMs); }
    void Stop() override { FTimer.stop(); }
    bool IsActive() const override { return FTimer.isActive(); }
    int Interval() const override { return FTimer.interval(); }

private:
    QTimer FTimer;
};

IUiClock* gClock = nullptr;

} // namespace

TSystemUiClock::TSystemUiClock() { FElapsed.start(); }

qint64 TSystemUiClock::NowMs() const { return FElapsed.elapsed(); }

std::unique_ptr<IUiTimer> TSystemUiClock::CreateTimer() { return std::make_unique<TQtUiTimer>(); }

IUiClock& UiClock()
{
    static TSystemUiClock systemClock;
    // A clock set through SetUiClock is chosen on each call, so setting it back to nullptr returns
    // to the system clock.
    return gClock ? *gClock : systemClock;
}

void SetUiClock(IUiClock* clock) { gClock = clock; }

} // namespace qm
