#pragma once
#include "challenge/lock/IdleLockPolicy.h"
#include "core/ui/UiClock.h"

#include <functional>
#include <memory>

namespace qm {

class IIdleSource;

// The idle lock: a one-second tick, armed when the main window is first
// shown and again after every lock, that locks the program when both the
// desktop and the program have seen no input for the chosen period. The
// timer comes from the windows' clock (UiClock), the idle times from an
// IIdleSource, so both can be replaced in tests.
class TIdleLock {
public:
    static constexpr int TickMs = 1000;

    // periodIndex gives the lock-period index in force; lock brings up the
    // lock screen.
    TIdleLock(IIdleSource& source, std::function<int()> periodIndex, std::function<void()> lock);
    ~TIdleLock();

    // Sets the lock ready and starts the tick.
    void Arm();
    // Stops the tick and clears the ready state (a lock is being shown).
    void Disarm();
    bool IsArmed() const { return FReadyLockScreen; }
    bool IsTicking() const;

    // The challenge engine's lock-out after a wrong pick: while the lock is
    // armed, the tick pauses for the lock-out and the lock stays postponed
    // for one more period afterwards.
    void LockOutStarted();
    void LockOutEnded();

    // One tick (the timer calls it; public for tests).
    void Tick();

    const TIdleLockPolicy& Policy() const { return FPolicy; }

private:
    IIdleSource& FSource;
    std::function<int()> FPeriodIndex;
    std::function<void()> FLock;
    std::unique_ptr<IUiTimer> FTimer;
    TIdleLockPolicy FPolicy;
    bool FReadyLockScreen = false;
};

} // namespace qm
