#pragma once
#include <QDateTime>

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

} // namespace qm
