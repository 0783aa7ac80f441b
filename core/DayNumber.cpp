#include "core/DayNumber.h"

#include <chrono>
#include <cmath>
#include <optional>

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

namespace {

// The milliseconds to add to a local day number (0 or more, that is a date)
// to have its stamp; none for a value that is no date.
std::optional<qint64> ShiftToStamp(double local)
{
    QDate date;
    QTime time;
    if (!DayNumberWallClock(local, date, time))
        return std::nullopt;
    const QDateTime at = FromDayNumber(local);
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch() - QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

// The milliseconds to add to a stamp (0 or more) to have the local day
// number; none for a value that is no date.
std::optional<qint64> ShiftToLocal(double stamp)
{
    QDate date;
    QTime time;
    if (!DayNumberWallClock(stamp, date, time))
        return std::nullopt;
    const QDateTime utc(date, time, Qt::UTC);
    if (!utc.isValid())
        return std::nullopt;
    return qint64(utc.toLocalTime().offsetFromUtc()) * 1000;
}

// The whole second (of the day number's own clock) a value of 0 or more
// lies in.
qint64 SecondOf(double days) { return qint64(std::floor(days * 86400.0)); }

} // namespace

double StampOfLocalDayNumber(double local)
{
    if (local == 0 || !std::isfinite(local))
        return local;
    if (local < 0) {
        const QDateTime at = FromDayNumber(local);
        return at.isValid() ? StampOfInstant(at.toMSecsSinceEpoch()) : local;
    }
    // The wall-clock time moved by the offset in force then, the fraction
    // of a millisecond kept.
    const std::optional<qint64> shift = ShiftToStamp(local);
    return shift ? local + double(*shift) / kMsPerDay : local;
}

double LocalDayNumberOfStamp(double stamp)
{
    if (stamp == 0 || !std::isfinite(stamp))
        return stamp;
    if (stamp < 0) {
        QDate date;
        QTime time;
        if (!DayNumberWallClock(stamp, date, time))
            return stamp;
        const QDateTime utc(date, time, Qt::UTC);
        return utc.isValid() ? ToDayNumber(utc.toLocalTime()) : stamp;
    }
    const std::optional<qint64> shift = ShiftToLocal(stamp);
    return shift ? stamp + double(*shift) / kMsPerDay : stamp;
}

namespace {

// A value of the day numbers moved by the shift of its second, which the
// cache keeps (looked up with shiftOf, given the second's start).
template <class TShift>
std::optional<double> Shifted(QHash<qint64, qint64>& cache, double days, TShift shiftOf)
{
    constexpr int kKept = 4096; // seconds (a part's rows mostly share a few)
    const qint64 second = SecondOf(days);
    auto it = cache.constFind(second);
    if (it == cache.cend()) {
        const std::optional<qint64> shift = shiftOf(double(second) / 86400.0);
        if (!shift)
            return std::nullopt;
        if (cache.size() >= kKept)
            cache.clear();
        it = cache.insert(second, *shift);
    }
    return days + double(it.value()) / kMsPerDay;
}

bool Cached(double days) { return days > 0 && days < kMaxDays; }

} // namespace

double TLocalTimes::StampOf(double local)
{
    const std::optional<double> stamp = Cached(local) ? Shifted(FToStamp, local, ShiftToStamp) : std::nullopt;
    return stamp ? *stamp : StampOfLocalDayNumber(local);
}

double TLocalTimes::LocalOf(double stamp)
{
    const std::optional<double> local = Cached(stamp) ? Shifted(FToLocal, stamp, ShiftToLocal) : std::nullopt;
    return local ? *local : LocalDayNumberOfStamp(stamp);
}

double RoundedStamp(double stamp)
{
    constexpr double kPlaces = 1e10;
    return std::isfinite(stamp) ? std::round(stamp * kPlaces) / kPlaces : stamp;
}

} // namespace qm
