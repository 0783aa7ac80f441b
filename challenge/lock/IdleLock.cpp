/*
 * Drives the idle-lock policy from a repeating timer. Arm resets the idle source and starts the
 * tick, and Disarm stops it. Each tick passes the period index and both idle times to
 * TIdleLockPolicy and calls the lock callback when the policy says so. The lock-out hooks pause
 * the tick and make the policy postpone the lock.
 */
#include "challenge/lock/IdleLock.h"
#include "platform/IdleTime.h"

namespace qm {

TIdleLock::TIdleLock(IIdleSource& source, std::function<int()> periodIndex, std::function<void()> lock)
    : FSource(source)
    , FPeriodIndex(std::move(periodIndex))
    , FLock(std::move(lock))
    , FTimer(UiClock().CreateTimer())
{
    FTimer->SetHandler([this] { Tick(); });
}

TIdleLock::~TIdleLock() = default;

void TIdleLock::Arm()
{
    FSource.IdleLockReset();
    FReadyLockScreen = true;
    // Stopping first makes a second Arm restart the interval instead of leaving the old timer
    // running.
    FTimer->Stop();
    FTimer->Start(TickMs);
}

void TIdleLock::Disarm()
{
    FSource.IdleLockReset();
    FTimer->Stop();
    FReadyLockScreen = false;
}

bool TIdleLock::IsTicking() const { return FTimer->IsActive(); }

void TIdleLock::LockOutStarted()
{
    if (FReadyLockScreen)
        FTimer->Stop();
}

void TIdleLock::LockOutEnded()
{
    if (!FReadyLockScreen)
        return;
    FPolicy.PostponeAfterLockOut();
    FTimer->Start(TickMs);
}

void TIdleLock::Tick()
{
    if (!FReadyLockScreen)
        return;
    // Without an index callback, -1 makes the policy never lock.
    const int index = FPeriodIndex ? FPeriodIndex() : -1;
    // both idle times come from monotonic clocks, so they never wrap
    if (FPolicy.Tick(index, FSource.ProgramIdleSeconds(), FSource.SystemIdleSeconds()) && FLock)
        FLock();
}

} // namespace qm
