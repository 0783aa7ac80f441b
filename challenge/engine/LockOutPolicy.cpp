/*
 * Counts failed grids and stores the end of each lock-out in the settings file. A write the file
 * refuses is kept in gUnstored with that file's path, and it is read instead of the file while
 * that path stays current. RegisterFailure raises the count and stores the count and the end
 * together; RegisterSuccess stores zero and no end.
 */
#include "challenge/engine/LockOutPolicy.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"

#include <QDateTime>
#include <QMutex>
#include <algorithm>
#include <optional>

namespace qm {

TLockOutPolicy::TLockOutPolicy() = default;
TLockOutPolicy::TLockOutPolicy(TWallClock clock) : FClock(std::move(clock)) {}

qint64 TLockOutPolicy::Now() const { return FClock ? FClock() : QDateTime::currentMSecsSinceEpoch(); }

int TLockOutPolicy::LockOutMsFor(int failureCount)
{
    // Failures 1, 2 and 3 give 3000, 10000 and 30000 ms; 4 and above give 60000; 0 or less counts
    // as the first.
    if (failureCount <= 1)
        return 3000;
    if (failureCount == 2)
        return 10000;
    if (failureCount == 3)
        return 30000;
    return MaxLockOutMs;
}

namespace {
// The lock-out the settings file did not take, for the rest of the run
// (the file it belongs to named: another file holds another count).
struct TUnstored {
    QString File;
    int Count = 0;
    qint64 LockedUntil = 0; // 0: none
};
QMutex gUnstoredMutex;
std::optional<TUnstored> gUnstored;

std::optional<TUnstored> Unstored()
{
    QMutexLocker lock(&gUnstoredMutex);
    // A value remembered for another settings file is ignored.
    if (gUnstored && gUnstored->File == AppSettings::FilePath())
        return gUnstored;
    return std::nullopt;
}
} // namespace

QString TLockOutPolicy::Store(int count, qint64 lockedUntil)
{
    // An end of 0 is written as a null value, which RemainingMs treats as no lock-out.
    QString fault = AppSettings::Store({{QLatin1String(FailureCountKey), count},
                                        {QLatin1String(LockedUntilKey), lockedUntil > 0 ? QVariant(lockedUntil) : QVariant()}});
    QMutexLocker lock(&gUnstoredMutex);
    if (fault.isEmpty())
        gUnstored.reset();
    else
        gUnstored = TUnstored{AppSettings::FilePath(), count, lockedUntil};
    return fault;
}

int TLockOutPolicy::FailureCount() const
{
    if (const std::optional<TUnstored> unstored = Unstored())
        return unstored->Count;
    bool ok = false;
    const int count = AppSettings::Value(QLatin1String(FailureCountKey), 0).toInt(&ok);
    // A missing or non-numeric count reads as 0, and so does a negative one.
    return ok ? std::max(0, count) : 0;
}

TLockOutPolicy::TLockOut TLockOutPolicy::RegisterFailure()
{
    const int count = FailureCount() + 1;
    TLockOut lockOut;
    lockOut.Ms = LockOutMsFor(count);
    // The second failure at time T stores count 2 and end T + 10000.
    lockOut.StoreFault = Store(count, Now() + lockOut.Ms);
    return lockOut;
}

void TLockOutPolicy::RegisterSuccess()
{
    if (const QString fault = Store(0, 0); !fault.isEmpty())
        LogFileAdd(QStringLiteral("TLockOutPolicy.RegisterSuccess: the count of failures stays as the settings file "
                                  "holds it for the next run: ")
                   + fault);
}

int TLockOutPolicy::RemainingMs() const
{
    bool ok = true;
    const std::optional<TUnstored> unstored = Unstored();
    const qint64 until = unstored ? unstored->LockedUntil
                                  : AppSettings::Value(QLatin1String(LockedUntilKey), 0).toLongLong(&ok);
    if (!ok || until <= 0)
        return 0;
    const qint64 left = until - Now();
    if (left <= 0)
        return 0;
    // Capped at MaxLockOutMs, so a clock set back cannot stretch a lock-out beyond 60 s.
    return int(std::min<qint64>(left, MaxLockOutMs));
}

} // namespace qm
