#include "challenge/engine/LockOutPolicy.h"
#include "core/AppSettings.h"

#include <QDateTime>
#include <algorithm>

namespace qm {

TLockOutPolicy::TLockOutPolicy() = default;
TLockOutPolicy::TLockOutPolicy(TWallClock clock) : FClock(std::move(clock)) {}

qint64 TLockOutPolicy::Now() const { return FClock ? FClock() : QDateTime::currentMSecsSinceEpoch(); }

int TLockOutPolicy::LockOutMsFor(int failureCount)
{
    if (failureCount <= 1)
        return 3000;
    if (failureCount == 2)
        return 10000;
    if (failureCount == 3)
        return 30000;
    return MaxLockOutMs;
}

int TLockOutPolicy::FailureCount() const
{
    bool ok = false;
    const int count = AppSettings::Value(QLatin1String(FailureCountKey), 0).toInt(&ok);
    return ok ? std::max(0, count) : 0;
}

int TLockOutPolicy::RegisterFailure()
{
    const int count = FailureCount() + 1;
    const int ms = LockOutMsFor(count);
    AppSettings::SetValue(QLatin1String(FailureCountKey), count);
    AppSettings::SetValue(QLatin1String(LockedUntilKey), Now() + ms);
    return ms;
}

void TLockOutPolicy::RegisterSuccess()
{
    AppSettings::SetValue(QLatin1String(FailureCountKey), 0);
    AppSettings::Remove(QLatin1String(LockedUntilKey));
}

int TLockOutPolicy::RemainingMs() const
{
    bool ok = false;
    const qint64 until = AppSettings::Value(QLatin1String(LockedUntilKey), 0).toLongLong(&ok);
    if (!ok || until <= 0)
        return 0;
    const qint64 left = until - Now();
    if (left <= 0)
        return 0;
    return int(std::min<qint64>(left, MaxLockOutMs));
}

} // namespace qm
