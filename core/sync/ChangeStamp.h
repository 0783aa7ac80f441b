#pragma once
#include <array>
#include <optional>

namespace qm {
class TSqliteConnection;

// The time stamps that say a row changed (LASTUPDATED of destinations,
// cards, cover pictures and the personal information; DATECREATED of own
// faces) are day numbers of UTC (DayNumber.h), and a sync part takes the
// rows whose stamp lies after the export point (OPTIONS.LASTEXPORT). The
// clock can go back (it is set back, or was ahead), and a merge can bring
// stamps from a device whose clock runs ahead. A change stamped with the
// clock alone could then lie at or before the export point and never be
// sent, or below the stamp the other devices hold for its row and lose to
// it. So a change is stamped with the clock, but never at or below the
// export point, nor at or below any stamp the vault holds after it: one
// millisecond after the latest of them when the clock stands there or
// behind. The export point itself never goes back and never lies below a
// stamp it was moved past (TSyncPartWriter, the merge, which moves it past
// every stamp it takes in), so a row changed again after it was sent or
// merged always gets a later stamp than the one the other devices hold,
// and they take the change.
//
// A change saved while a part is being written (on another thread, the
// endpoint's, with a connection of its own) must not fall behind the export
// point that part moves to. The writer looks at the changed rows holding the
// vault's write lock and reserves the export point it will move to before it
// lets the lock go (Reserve); a change is stamped holding that lock too, in
// the transaction that stores it (TStampedWrite), and its floor lies above
// the reservation. So a change committed before the writer looked is in its
// part, and one stamped after lies beyond the export point it moves to.
// (On the UI thread, which writes the parts, a save that stamps and stores
// before it writes its part has nothing to order.)
namespace ChangeStamp {

// The change stamps a merge takes in from another device: none before the
// start of the clocks' time, 1 January 1970 UTC (no device's clock reads an
// earlier moment: such a stamp was never a change), and none more than a
// century after this computer's clock. A merge moves the export point past
// every stamp it takes in, and the floor of every later save lies above
// them: a stamp near the last date a merge takes (SyncLimits::MaxDate)
// would leave this device's later saves no date the other devices take.
// A device whose clock runs a year or two ahead is still merged.
inline constexpr double Earliest = 25569.0;  // 1 January 1970, 00:00 UTC
inline constexpr double MostAhead = 36525.0; // a century, in days
// The latest change stamp a merge at `now` takes in: a century after now,
// but a day before the last date a merge takes at the latest, so that the
// saves after it still have dates the others take.
double Horizon(double now);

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

// The kinds of rows that go into sync parts.
enum TStampedKind { skDestinations, skOwnFaces, skCards, skCovers, skPersonalInfo };
inline constexpr int kStampedKinds = 5;
// The latest stamp above the mark of each kind (index TStampedKind); none where no
// row of it lies above the mark. Throws TSqlError.
using TLatestOfEach = std::array<std::optional<double>, kStampedKinds>;
TLatestOfEach LatestOfEachAfter(TSqliteConnection& db, double mark);
// The statement it asks, for a look at how SQLite runs it.
const char* LatestOfEachStatement();
// The latest of them; none when no row lies above the mark.
std::optional<double> Latest(const TLatestOfEach& each);

// One step after the export point, or after the export point a part being
// written has reserved, should that lie later. Throws TSqlError.
double AfterExportPoint(TSqliteConnection& db);

// The least stamp a change saved now may have: one step after the export
// point, after the export point a part being written has reserved, or
// after the latest stamp the vault holds, whichever lies latest (a merge
// from a copy of the vault may have brought stamps ahead of the export
// point). Throws TSqlError.
double Floor(TSqliteConnection& db);

// The floor of a change saved at `now`, after BringBackFromAhead. Throws
// TSqlError.
double FloorAt(TSqliteConnection& db, double now);

// The stamp of a change saved at `now` (a stamp): now, or the floor when
// now is not above it. Throws TSqlError.
double At(TSqliteConnection& db, double now);
// The same at the system clock's moment (NowAsStamp).
double Now(TSqliteConnection& db);

// Stamps a merge of an earlier version took in from any distance ahead (a
// part stamped at the end of the year 9999): such a stamp lies beyond what
// the other devices take in (Horizon), and the export point and the floor
// of every later save stood past it, so none of this device's changes
// would be merged anywhere again. Every stamp beyond the horizon of this
// computer's clock (or of `now`, should that lie later) is brought back to
// that moment, and the export point to just before it, so that the rows
// leave again with the next part, stamped as the others take them. True
// when anything was brought back; a look of a few index pages otherwise.
// In the caller's transaction when one is open, or in one of its own.
// Throws TSqlError.
bool BringBackFromAhead(TSqliteConnection& db, double now);

// The export point a part being written moves the vault of the connection
// to, reserved by its writer while it holds the vault's write lock (a
// reservation never goes back); Settle forgets it when the write has ended:
// the export point stands there, or stayed below it where the write
// failed, and every stamp taken meanwhile lies above it either way. Kept
// for the vault's file, so every connection of the process to it sees it;
// a database in memory keeps none.
void Reserve(TSqliteConnection& db, double exportPoint);
void Settle(TSqliteConnection& db, double exportPoint);

} // namespace ChangeStamp

} // namespace qm
