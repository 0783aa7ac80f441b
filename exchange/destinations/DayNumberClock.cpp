#include "exchange/destinations/DayNumberClock.h"

#include "core/DayNumber.h"

#include <QDate>
#include <QDateTime>

namespace qm {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

double TDayNumberClock::Now()
{
    const TInstant now = NowInstant();
    return WithMicroseconds(At(now.Ms), now.Us);
}

double TDayNumberClock::At(qint64 msecsSinceEpoch)
{
    // The start of the second, also for instants before 1970.
    qint64 within = msecsSinceEpoch % 1000;
    if (within < 0)
        within += 1000;
    const qint64 second = msecsSinceEpoch - within;
    if (!FKnown || second != FSecond) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second);
        FDays = kEpoch.daysTo(local.date());
        FMsOfDay = local.time().msecsSinceStartOfDay();
        FSecond = second;
        FKnown = true;
    }
    // As ToDayNumber reads it: the days, and the time of day as a fraction
    // that counts forward from midnight also before the epoch.
    const double days = double(FDays);
    const double frac = double(FMsOfDay + int(within)) / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

} // namespace qm
