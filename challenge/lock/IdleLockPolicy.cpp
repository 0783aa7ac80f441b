/*
 * Maps the lock-period index to seconds and decides, tick by tick, whether to lock. After a
 * lock-out it counts off one period of ticks before locking is allowed again.
 */
#include "challenge/lock/IdleLockPolicy.h"

namespace qm {

int TIdleLockPolicy::PeriodSeconds(int index)
{
    static constexpr int kPeriods[] = {15, 30, 60, 120, 300, 600, 900};
    return index >= 0 && index < int(std::size(kPeriods)) ? kPeriods[index] : -1;
}

bool TIdleLockPolicy::Tick(int index, qint64 programIdleSeconds, qint64 systemIdleSeconds)
{
    const int period = PeriodSeconds(index);
    if (period < 0)
        return false;
    // While postponed, ticks are counted and never lock. With a 15 s period, a count starting at 0
    // clears the postponement on the 16th tick, and that tick still returns false.
    if (FErrorFormWasShown) {
        if (FDelayBeforeLockScreenAppears >= quint32(period)) {
            FDelayBeforeLockScreenAppears = 0;
            FErrorFormWasShown = false;
        }
        ++FDelayBeforeLockScreenAppears;
        return false;
    }
    return programIdleSeconds >= period && systemIdleSeconds >= period;
}

} // namespace qm
