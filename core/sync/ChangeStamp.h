#pragma once

namespace qm {
class TSqliteConnection;

// The time stamps that say a row changed (LASTUPDATED of destinations,
// cards, cover pictures and the personal information; DATECREATED of own
// faces) are local-time day numbers, and a sync part takes the rows whose
// stamp lies after the export point (OPTIONS.LASTEXPORT). The local time
// can go back: the clock is put back, daylight saving ends, the computer
// travels west or its time zone is set again. A change stamped with the
// clock alone could then lie at or before the export point and never be
// sent. So a change is stamped with the clock, but never at or below the
// export point: one millisecond after it when the clock stands there or
// behind it. The export point itself never goes back and never lies below a
// stamp it was moved past (TSyncPartWriter, the merge), so a row changed
// again after it was sent always gets a later stamp than the one the other
// devices hold, and they take the change.
namespace ChangeStamp {

// How far after the export point a change is stamped at least: one
// millisecond as a day number (far beyond what ROUND(x, 10) of a part
// takes off).
inline constexpr double Step = 1.0 / 86400000.0;

// The least export point past a stamp: a part's selection compares the
// stamps with the export point rounded to ten decimal places of a day (as
// SQLite's ROUND(x, 10) gives it), so the export point moved past a stamp
// is the next value of ten decimal places above it, which that rounding
// keeps.
double Past(double stamp);

// The export point of the vault as stored (0 when there is none).
// Throws TSqlError.
double ExportPoint(TSqliteConnection& db);

// The least stamp a change saved now may have: one step after the export
// point. Throws TSqlError.
double Floor(TSqliteConnection& db);

// The stamp of a change saved at `now` (a day number): now, or the floor
// when now is not above it. Throws TSqlError.
double At(TSqliteConnection& db, double now);
// The same at the system clock's moment.
double Now(TSqliteConnection& db);

} // namespace ChangeStamp
} // namespace qm
