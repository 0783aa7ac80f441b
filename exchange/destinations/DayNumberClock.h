#pragma once
#include <QtGlobal>

namespace qm {

// NowAsDayNumber for many rows written one after another. Reading the local
// time costs a look at the time zone each time; the offset from UTC changes
// only on a whole second, so the clock looks up the local date and time of
// the running second once and adds the time within it. The values
// are those NowAsDayNumber gives at the same instant.
class TDayNumberClock {
public:
    double Now();
    // The day number of an instant (milliseconds since 1970 UTC).
    double At(qint64 msecsSinceEpoch);

private:
    bool FKnown = false;
    qint64 FSecond = 0;   // the start of the second looked up, ms since 1970
    qint64 FDays = 0;     // its local date, in days since 30 December 1899
    int FMsOfDay = 0;     // its local time of day
};

} // namespace qm
