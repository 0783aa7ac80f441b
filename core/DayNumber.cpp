#include "core/DayNumber.h"

#include <cmath>

namespace qm {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

double ToDayNumber(const QDateTime& local)
{
    const QDateTime t = local.toLocalTime();
    const double days = double(kEpoch.daysTo(t.date()));
    const double frac = t.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction still counts forward from midnight, and
    // the sign carries the day: -1.25 is 29 December 1899, 06:00.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime FromDayNumber(double value)
{
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * kMsPerDay));
    qint64 dayOffset = qint64(whole);
    if (ms >= qint64(kMsPerDay)) {
        ms -= qint64(kMsPerDay);
        dayOffset += value >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(dayOffset), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double NowAsDayNumber() { return ToDayNumber(QDateTime::currentDateTime()); }

} // namespace qm
