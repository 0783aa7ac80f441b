#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

namespace qm {

// The lock-out after failed grids: the n-th failure since the last passed
// challenge locks the challenge for 3 s, 10 s, 30 s, then 60 s for every
// further one. The failure count and the moment the lock-out ends are kept
// in the settings file (AppSettings), so a restart of the program neither
// resets the count nor ends a lock-out early. A change the file did not
// take is never taken as stored: it holds for the rest of the run (kept in
// memory, beside the file it belongs to, over what the file says), its
// failure is given back to be told, and the next change stores it. The
// clock is injectable.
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
    // A failed grid counted and its lock-out begun.
    struct TLockOut {
        int Ms = 0;         // its length
        QString StoreFault; // why the settings file did not take it (empty: it did)
    };
    // Counts a failed grid and starts its lock-out.
    TLockOut RegisterFailure();
    // A passed challenge: the count starts again and no lock-out remains.
    // (A file that does not take that keeps the higher count for the next
    // run: logged only.)
    void RegisterSuccess();
    // Milliseconds of a lock-out still in force (0 when none). A stored end
    // further away than the longest lock-out (a clock set back) counts as
    // the longest lock-out from now.
    int RemainingMs() const;

private:
    qint64 Now() const;
    // Both values in one write of the file; a failed one is kept for the run.
    QString Store(int count, qint64 lockedUntil);
    TWallClock FClock;
};

} // namespace qm
