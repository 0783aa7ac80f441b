#include "core/DayNumber.h"

#include <chrono>
#include <cmath>

namespace qm {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
constexpr qint64 kWholeDayMs = 86400000;
// 30 December 1899, 00:00 UTC, in milliseconds since 1970.
constexpr qint64 kEpochMs = -25569 * kWholeDayMs;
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

bool DayNumberWallClock(double value, QDate& date, QTime& time)
{
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        return false;
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * kMsPerDay));
    qint64 dayOffset = qint64(whole);
    if (ms >= qint64(kMsPerDay)) {
        ms -= qint64(kMsPerDay);
        dayOffset += value >= 0 ? 1 : -1;
    }
    date = kEpoch.addDays(dayOffset);
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return date.isValid() && time.isValid();
}

QDateTime FromDayNumber(double value)
{
    QDate date;
    QTime time;
    if (!DayNumberWallClock(value, date, time))
        return QDateTime();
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

TInstant NowInstant()
{
    const qint64 us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const qint64 ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000); // rounded down, also before 1970
    return {ms, int(us - ms * 1000)};
}

double WithMicroseconds(double days, int microseconds)
{
    const double beyond = double(microseconds) / (kMsPerDay * 1000.0);
    return days >= 0 ? days + beyond : days - beyond;
}

double NowAsDayNumber()
{
    // To the microsecond: a sync part's export point is the moment its rows
    // were selected, and a row saved in the same millisecond after it must
    // still stamp a later time, or no part would ever carry it.
    const TInstant now = NowInstant();
    return WithMicroseconds(ToDayNumber(QDateTime::fromMSecsSinceEpoch(now.Ms)), now.Us);
}

double StampOfInstant(qint64 msecsSinceEpoch)
{
    // As ToDayNumber counts, in UTC: whole days from the epoch, and the
    // time of day as a fraction that counts forward from midnight also
    // before the epoch.
    const qint64 fromEpoch = msecsSinceEpoch - kEpochMs;
    qint64 day = fromEpoch / kWholeDayMs;
    if (fromEpoch % kWholeDayMs < 0)
        --day;
    const double frac = double(fromEpoch - day * kWholeDayMs) / kMsPerDay;
    return day >= 0 ? double(day) + frac : double(day) - frac;
}

double NowAsStamp()
{
    const TInstant now = NowInstant();
    return WithMicroseconds(StampOfInstant(now.Ms), now.Us);
}

double StampOfLocalDayNumber(double local)
{
    QDate date;
    QTime time;
    if (local == 0 || !DayNumberWallClock(local, date, time))
        return local;
    const QDateTime at = FromDayNumber(local);
    if (!at.isValid())
        return local;
    if (local < 0)
        return StampOfInstant(at.toMSecsSinceEpoch());
    // The wall-clock time moved by the offset in force then, the fraction
    // of a millisecond kept.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    return local + double(at.toMSecsSinceEpoch() - wall) / kMsPerDay;
}

double LocalDayNumberOfStamp(double stamp)
{
    QDate date;
    QTime time;
    if (stamp == 0 || !DayNumberWallClock(stamp, date, time))
        return stamp;
    const QDateTime utc(date, time, Qt::UTC);
    if (!utc.isValid())
        return stamp;
    const QDateTime local = utc.toLocalTime();
    if (stamp < 0)
        return ToDayNumber(local);
    return stamp + double(local.offsetFromUtc()) * 1000.0 / kMsPerDay;
}

double RoundedStamp(double stamp)
{
    constexpr double kPlaces = 1e10;
    return std::isfinite(stamp) ? std::round(stamp * kPlaces) / kPlaces : stamp;
}

} // namespace qm
