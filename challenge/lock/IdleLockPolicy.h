#pragma once
#include <QtGlobal>

namespace qm {

// The idle lock's decision, one call per one-second tick. The period is
// chosen by the lock-period index (0..6: 15 s, 30 s, 1 m, 2 m, 5 m, 10 m,
// 15 m); any other index never locks. After the lock-out that follows a
// wrong pick, the lock stays postponed for one further period of ticks.
class TIdleLockPolicy {
public:
    // Seconds of the index, or -1 when the index disables the idle lock.
    static int PeriodSeconds(int splashTimerIndex);

    // Called by the challenge when the lock-out after a wrong pick ended.
    void PostponeAfterLockOut() { FErrorFormWasShown = true; }
    bool IsPostponed() const { return FErrorFormWasShown; }

    // One tick: true when the program must lock now. Both the desktop's and
    // the program's idle time must have reached the period, so input in
    // another program keeps the vault open.
    bool Tick(int splashTimerIndex, qint64 programIdleSeconds, qint64 systemIdleSeconds);

private:
    bool FErrorFormWasShown = false;
    quint32 FDelayBeforeLockScreenAppears = 0;
};

} // namespace qm
