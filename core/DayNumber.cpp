#include "core/DayNumber.h"

#include <cmath>

namespace qm {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
// Far beyond any date in use, well inside what QDate and qint64 hold.
constexpr double kMaxDays = 1e9;
} // namespace

double ToDayNumber(const QDateTime& local)
{
    const QDateTime t = local.toLocalTime();
    const double days = double(kEpoch.daysTo(t.date()));
    const double frac = t.time().msecsSinceStartOfDay() / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

QDateTime FromDayNumber(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        return QDateTime();
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * kMsPerDay));
    qint64 dayOffset = qint64(whole);
    if (ms >= qint64(kMsPerDay)) {
        ms -= qint64(kMsPerDay);
        dayOffset += value >= 0 ? 1 : -1;
    }
    const QDate date = kEpoch.addDays(dayOffset);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    // The clocks skipped this time (they went forward): read it with the
    // offset in force before the change, which moves it forward by the
    // change, as a clock that was not put forward would show it.
    const qint64 asIfUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(asIfUtc - 86400000, Qt::LocalTime).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(asIfUtc - qint64(offsetBefore) * 1000, Qt::LocalTime);
}

double NowAsDayNumber() { return ToDayNumber(QDateTime::currentDateTime()); }

} // namespace qm
