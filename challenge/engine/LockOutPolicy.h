#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

namespace qm {

// The lock-out after failed grids: the n-th failure since the last passed
// challenge locks the challenge for 3 s, 10 s, 30 s, then 60 s for every
// further one. The failure count and the moment the lock-out ends are kept
// in the settings file (AppSettings), so a restart of the program neither
// resets the count nor ends a lock-out early. The clock is injectable.
class TLockOutPolicy {
public:
    using TWallClock = std::function<qint64()>; // milliseconds since the epoch

    static constexpr const char* FailureCountKey = "Challenge/FailureCount";
    static constexpr const char* LockedUntilKey = "Challenge/LockedUntil";
    static constexpr int MaxLockOutMs = 60000;

    TLockOutPolicy();
    explicit TLockOutPolicy(TWallClock clock);

    // The lock-out of the n-th failure (n >= 1): 3000, 10000, 30000, 60000.
    static int LockOutMsFor(int failureCount);

    int FailureCount() const;
    // Counts a failed grid and starts its lock-out; returns its length (ms).
    int RegisterFailure();
    // A passed challenge: the count starts again and no lock-out remains.
    void RegisterSuccess();
    // Milliseconds of a lock-out still in force (0 when none). A stored end
    // further away than the longest lock-out (a clock set back) counts as
    // the longest lock-out from now.
    int RemainingMs() const;

private:
    qint64 Now() const;
    TWallClock FClock;
};

} // namespace qm
