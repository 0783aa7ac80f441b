#include "TimeZone.h"
#include "core/DayNumber.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace qm {
namespace {

// Central European time: clocks go forward on 31 March 2024 at 02:00 and
// back on 27 October 2024 at 03:00.
class DayNumberTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FSavedTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    static void TearDownTestSuite()
    {
        if (FSavedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", FSavedTz);
        tzset();
    }
    static QDateTime Local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
    }
    static QDateTime Utc(int y, int m, int d, int h, int min)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
    }
    static inline QByteArray FSavedTz;
};

constexpr double kHour = 1.0 / 24.0;

TEST_F(DayNumberTest, KnownDays)
{
    struct Case { QDateTime at; double days; };
    const Case cases[] = {
        {Local(1899, 12, 30), 0.0},
        {Local(1899, 12, 31), 1.0},
        {Local(1900, 1, 1), 2.0},
        {Local(1900, 2, 28), 60.0},
        {Local(1900, 3, 1), 61.0},            // 1900 had no 29 February
        {Local(2000, 2, 29, 12), 36585.5},    // 2000 had one
        {Local(2024, 2, 29, 18), 45351.75},
        {Local(2024, 3, 1), 45352.0},
        {Local(2100, 3, 1), 73110.0},
        {Local(1899, 12, 30, 12), 0.5},
        {Local(1899, 12, 29, 6), -1.25},      // the sign carries the day
        {Local(1899, 12, 28), -2.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ToDayNumber(c.at), c.days, 1e-9) << c.at.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(FromDayNumber(c.days), c.at) << c.days;
    }
    EXPECT_EQ(FromDayNumber(-0.5), Local(1899, 12, 30, 12)); // between -1 and 0 the day is the epoch
}

TEST_F(DayNumberTest, WallClockAcrossDaylightSaving)
{
    const double spring = 45382.0; // 31 March 2024
    // 00:30 and 01:30 UTC are 01:30 CET and 03:30 CEST: one hour apart, two on the clock.
    EXPECT_NEAR(ToDayNumber(Utc(2024, 3, 31, 0, 30)), spring + 1.5 * kHour, 1e-9);
    EXPECT_NEAR(ToDayNumber(Utc(2024, 3, 31, 1, 30)), spring + 3.5 * kHour, 1e-9);
    EXPECT_EQ(FromDayNumber(spring + 3.5 * kHour), Local(2024, 3, 31, 3, 30));
    EXPECT_EQ(FromDayNumber(spring + 3.5 * kHour).offsetFromUtc(), 7200);
    // 02:30 never happened that day: it reads as 03:30, moved forward by the change.
    const QDateTime skipped = FromDayNumber(spring + 2.5 * kHour);
    ASSERT_TRUE(skipped.isValid());
    EXPECT_EQ(skipped, Utc(2024, 3, 31, 1, 30));
    EXPECT_EQ(skipped, Local(2024, 3, 31, 3, 30));
    EXPECT_EQ(FromDayNumber(spring + 2.0 * kHour), Local(2024, 3, 31, 3, 0));
    EXPECT_EQ(FromDayNumber(spring + 1.99 * kHour).time(), QTime::fromMSecsSinceStartOfDay(int(1.99 * 3600000)));

    const double autumn = 45592.0; // 27 October 2024
    // 00:30 and 01:30 UTC both show 02:30: the same day number.
    EXPECT_NEAR(ToDayNumber(Utc(2024, 10, 27, 0, 30)), autumn + 2.5 * kHour, 1e-9);
    EXPECT_NEAR(ToDayNumber(Utc(2024, 10, 27, 1, 30)), autumn + 2.5 * kHour, 1e-9);
    EXPECT_EQ(FromDayNumber(autumn + 23.5 * kHour), Local(2024, 10, 27, 23, 30));
    // A day is one unit whatever its length.
    EXPECT_NEAR(ToDayNumber(Local(2024, 10, 28)) - ToDayNumber(Local(2024, 10, 27)), 1.0, 1e-12);
    EXPECT_NEAR(ToDayNumber(Local(2024, 4, 1)) - ToDayNumber(Local(2024, 3, 31)), 1.0, 1e-12);
}

// The wall clock read off the number alone: FromDayNumber's date and time,
// save where the clocks skipped the time, which stays as the number says.
TEST_F(DayNumberTest, WallClockOfTheNumberAlone)
{
    const double spring = 45382.0; // 31 March 2024
    for (const double days : {0.0, 1.0, -1.25, 45351.75, 45351.9999999999, -1.9999999999, spring + 1.99 * kHour,
                              spring + 3.5 * kHour, 45592.0 + 2.5 * kHour, 73110.0}) {
        QDate date;
        QTime time;
        ASSERT_TRUE(DayNumberWallClock(days, date, time)) << days;
        EXPECT_EQ(QDateTime(date, time), FromDayNumber(days)) << days;
    }
    QDate date;
    QTime time;
    ASSERT_TRUE(DayNumberWallClock(spring + 2.5 * kHour, date, time));
    EXPECT_EQ(date, QDate(2024, 3, 31));
    EXPECT_EQ(time, QTime(2, 30));
    for (const double bad : {std::nan(""), double(INFINITY), 1e300})
        EXPECT_FALSE(DayNumberWallClock(bad, date, time)) << bad;
}

TEST_F(DayNumberTest, RoundTripToTheMillisecond)
{
    const QDateTime moments[] = {
        Local(2024, 2, 29, 23, 59, 59, 999), Local(2024, 3, 31, 1, 59, 59, 999), Local(2024, 3, 31, 3, 0),
        Local(2024, 10, 27, 2, 30, 0, 1),    Local(1899, 12, 29, 23, 59, 59, 500), Local(1800, 1, 1, 0, 0, 0, 1),
        Local(2399, 12, 31, 12, 0, 0, 5),
    };
    for (const QDateTime& t : moments)
        EXPECT_EQ(FromDayNumber(ToDayNumber(t)), t) << t.toString(Qt::ISODateWithMs).toStdString();
}

TEST_F(DayNumberTest, RoundingAndNonNumbers)
{
    EXPECT_EQ(FromDayNumber(45351.9999999999), Local(2024, 3, 1));           // rounds up into the next day
    EXPECT_EQ(FromDayNumber(-1.9999999999), Local(1899, 12, 28));            // and before the epoch
    EXPECT_FALSE(FromDayNumber(std::nan("")).isValid());
    EXPECT_FALSE(FromDayNumber(INFINITY).isValid());
    EXPECT_FALSE(FromDayNumber(1e300).isValid());
    const double before = ToDayNumber(QDateTime::currentDateTime());
    const double now = NowAsDayNumber();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 1.0);
}

// Change stamps are day numbers of UTC: the same moment gives the same
// stamp in every time zone, a later moment the larger one, and the local
// times older versions stamped turn into the stamp of the moment they
// stood for here (0, no stamp, stays 0).
TEST(StampTest, AStampIsTheSameMomentInEveryTimeZone)
{
    const struct {
        qint64 instant;
        double stamp;
    } known[] = {
        {test::Utc(1899, 12, 30, 0, 0), 0.0},       {test::Utc(1899, 12, 30, 12, 0), 0.5},
        {test::Utc(1899, 12, 29, 6, 0), -1.25},     {test::Utc(1970, 1, 1, 0, 0), 25569.0},
        {test::Utc(2024, 2, 29, 18, 0), 45351.75},  {test::Utc(2024, 3, 1, 0, 0, 0, 1), 45352.0 + 1.0 / 86400000},
    };
    const qint64 moments[] = {
        test::Utc(2024, 1, 15, 0, 0),     test::Utc(2024, 3, 31, 0, 59, 59, 999), test::Utc(2024, 3, 31, 1, 0),
        test::Utc(2024, 4, 7, 13, 0),     test::Utc(2024, 9, 29, 13, 59),        test::Utc(2024, 10, 27, 0, 30),
        test::Utc(2024, 11, 3, 6, 30),    test::Utc(2024, 12, 31, 23, 59, 59, 999),
    };
    test::TTimeZone zone;
    for (const char* z : {"UTC", "Pacific/Chatham", "Pacific/Pago_Pago", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(z);
        zone.Set(z);
        TLocalTimes Times; // (one for each zone: it keeps the offsets it looked up)
        for (const auto& k : known)
            EXPECT_NEAR(StampOfInstant(k.instant), k.stamp, 1e-12) << k.instant;
        double previous = -1;
        for (const qint64 m : moments) {
            SCOPED_TRACE(m);
            const double stamp = StampOfInstant(m);
            EXPECT_GT(stamp, previous);
            previous = stamp;
            const double local = ToDayNumber(QDateTime::fromMSecsSinceEpoch(m));
            EXPECT_NEAR(LocalDayNumberOfStamp(stamp), local, 1e-9);
            // the fraction of a millisecond goes both ways
            const double withUs = WithMicroseconds(stamp, 250);
            EXPECT_NEAR(StampOfLocalDayNumber(LocalDayNumberOfStamp(withUs)) - stamp, 250 / 86400e6, 1e-11);
            // a local time of an hour that came twice (the end of daylight
            // saving) stands for one of its two moments
            const double back = StampOfLocalDayNumber(local);
            EXPECT_TRUE(std::fabs(back - stamp) < 1e-9 || std::fabs(std::fabs(back - stamp) - 1.0 / 24) < 1e-9)
                << back << " " << stamp;
            // the same for many values, each second's offset looked up once
            for (const int us : {0, 1, 999999}) {
                const double s = WithMicroseconds(stamp, us);
                const double l = LocalDayNumberOfStamp(s);
                EXPECT_EQ(Times.LocalOf(s), l);
                EXPECT_EQ(Times.StampOf(l), StampOfLocalDayNumber(l));
            }
        }
        for (const double none : {0.0, std::nan("")}) {
            EXPECT_TRUE(StampOfLocalDayNumber(none) == none || (std::isnan(none) && std::isnan(StampOfLocalDayNumber(none))));
            EXPECT_TRUE(LocalDayNumberOfStamp(none) == none || (std::isnan(none) && std::isnan(LocalDayNumberOfStamp(none))));
        }
    }
    const double before = StampOfInstant(QDateTime::currentMSecsSinceEpoch());
    const double now = NowAsStamp();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 1.0);
    EXPECT_DOUBLE_EQ(RoundedStamp(45000.123456789012345), 45000.123456789);
}

} // namespace
} // namespace qm
