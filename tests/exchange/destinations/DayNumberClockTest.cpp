#include "TimeZone.h"
#include "core/DayNumber.h"
#include "exchange/destinations/DayNumberClock.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

// The clock gives what ToDayNumber gives for the same instant: across the
// clock changes of a zone with summer time and of one with a half-hour
// offset, across midnight, within a second and from one second to the next,
// with instants out of order and before 1970 and the day-number epoch.
TEST(DayNumberClockTest, GivesTheDayNumberOfEveryInstant)
{
    struct TCase {
        const char* zone;
        qint64 from;
    };
    const TCase cases[] = {
        {"Europe/Berlin", Utc(2026, 3, 29, 0, 59, 58)},   // 02:00 local becomes 03:00
        {"Europe/Berlin", Utc(2026, 10, 25, 0, 59, 58)},  // 03:00 local becomes 02:00
        {"America/St_Johns", Utc(2026, 3, 8, 5, 29, 58)}, // -03:30 becomes -02:30
        {"Europe/Berlin", Utc(2026, 12, 31, 22, 59, 58)}, // local midnight, new year
        {"UTC", Utc(1969, 12, 31, 23, 59, 58)},           // before 1970
        {"UTC", Utc(1899, 12, 29, 23, 59, 58)},           // before the epoch of day numbers
    };
    // Steps within a second, onto the next one, back and forth.
    const qint64 steps[] = {0, 1, 499, 999, 1000, 1001, 1999, 2000, 2500, 3999, 4000, 1500, 0, 3601000};
    for (const TCase& c : cases) {
        const TTimeZone zone(c.zone);
        TDayNumberClock clock;
        for (qint64 step : steps) {
            const qint64 at = c.from + step;
            EXPECT_DOUBLE_EQ(clock.At(at), ToDayNumber(QDateTime::fromMSecsSinceEpoch(at)))
                << c.zone << " " << QDateTime::fromMSecsSinceEpoch(at).toString(Qt::ISODateWithMs).toStdString();
        }
    }
}

TEST(DayNumberClockTest, NowLiesBetweenTheDayNumbersReadBeforeAndAfter)
{
    TDayNumberClock clock;
    for (int i = 0; i < 3; ++i) {
        const double before = NowAsDayNumber();
        const double now = clock.Now();
        const double after = NowAsDayNumber();
        EXPECT_LE(before, now);
        EXPECT_LE(now, after);
    }
}
