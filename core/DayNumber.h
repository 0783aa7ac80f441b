#pragma once
#include <QDateTime>
#include <QHash>

namespace qm {

// Times in the databases: days since 30 December 1899, local midnight, the
// fraction being the local time of day (wall-clock time, so a day is one
// unit whether it had 23, 24 or 25 hours). Before the epoch the sign carries
// the day and the fraction still counts forward from midnight: -1.25 is
// 29 December 1899, 06:00. Precision is one millisecond (NowAsDayNumber
// carries the microseconds as well).
double ToDayNumber(const QDateTime& local);
// The local date and time of a day number; an invalid QDateTime for a value
// that is not finite or lies outside the years QDate can hold. A local time
// that a clock change skipped comes out moved forward by the change.
QDateTime FromDayNumber(double days);
// The wall-clock date and time of day a day number stands for, read off
// the number alone (no time zone is asked: a time that a clock change
// skipped stays as it is); false for a value FromDayNumber does not take.
bool DayNumberWallClock(double days, QDate& date, QTime& time);
double NowAsDayNumber();
// The system clock as NowAsDayNumber reads it: the millisecond since 1970
// UTC the current instant lies in, and the microseconds within it.
struct TInstant {
    qint64 Ms = 0;
    int Us = 0;
};
TInstant NowInstant();
// A day number moved forward in time by microseconds within its millisecond.
double WithMicroseconds(double days, int microseconds);

// Change stamps (the LASTUPDATED of the rows that travel between devices,
// the DATECREATED of destinations and own faces, the export point) are day
// numbers of UTC: days since 30 December 1899, 00:00 UTC, the fraction the
// UTC time of day. So a stamp means the same moment on every device,
// whatever its time zone, and a later change has the larger stamp. Only
// what the user reads (a part's file name, a date shown) is local time.
//
// The stamp of an instant (milliseconds since 1970 UTC) and of the system
// clock's moment, to the microsecond.
double StampOfInstant(qint64 msecsSinceEpoch);
double NowAsStamp();
// A day number of local wall-clock time, as older versions stamped rows,
// read in this computer's time zone, as a stamp; and back. 0 stays 0 (no
// stamp), and a value that is no date (see FromDayNumber) stays as it is.
double StampOfLocalDayNumber(double local);
double LocalDayNumberOfStamp(double stamp);
// A stamp rounded to ten decimal places of a day, as a part's ROUND(x, 10)
// keeps it.
double RoundedStamp(double stamp);

// StampOfLocalDayNumber and LocalDayNumberOfStamp for the many rows of one
// read or write of a part, whose stamps mostly share a few seconds: the
// offset of the local time from UTC is looked up once for each second (it
// changes only on a whole second) and kept as long as the object lives (a
// change of the time zone meanwhile is not seen). The values are those the
// two routines give.
class TLocalTimes {
public:
    double StampOf(double local);
    double LocalOf(double stamp);

private:
    // The whole second (of the local or the UTC day numbers) -> the
    // milliseconds added to go the other way.
    QHash<qint64, qint64> FToStamp;
    QHash<qint64, qint64> FToLocal;
};

} // namespace qm
