#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

namespace qm {

// The challenge layout, stored as its value in OPTIONS.PANELCOUNT.
enum TIqueCountMode : std::int16_t {
    iqmNone = 0,     // no challenge
    iqm3x3 = 33,     // one 3x3 grid, 1 own face
    iqm4x4 = 44,     // two 4x4 grids in a row, 2 own faces each
    iqm4x6 = 46,     // three 4x6 grids in a row, 3 own faces each
    iqm3x3x5 = 335   // five 3x3 grids in a row, 1 own face each
};

// The challenge settings in force (Model::CurrentSettings).
struct TCurrentSettings {
    TIqueCountMode CountMode = iqmNone;
    int SplashTimer = 0;    // index of the idle-lock period, 0..6
    int UserImageCount = 0; // own faces per grid
};

namespace ChallengeSettings {

inline constexpr int LockPeriodCount = 7;
// Stored when a new database is made.
inline constexpr TIqueCountMode DefaultCountMode = iqm3x3;
inline constexpr int DefaultSplashTimer = 3;

// True for the five layout values.
bool IsKnownCountMode(int value);
// The layout a stored value stands for: one of the five, or 33 for any
// other value (a layout the program does not know would make a challenge
// that cannot be passed).
TIqueCountMode CountModeFromStored(int value);
// Own faces per grid of a layout: 0, 1, 2, 3, 1.
int UserImageCountFor(TIqueCountMode mode);
// Sets CountMode and the UserImageCount that goes with it.
void SetCountMode(TCurrentSettings& settings, TIqueCountMode mode);

// The five layouts in tile order (None, 3x3, 4x4, 4x6, five 3x3) and the
// captions of their tiles ("None", "1 Panel", ...).
TIqueCountMode CountModeOfTile(int tile); // iqmNone outside 0..4
int TileOfCountMode(TIqueCountMode mode); // -1 for a code without tile
QString TileCaption(int tile);

// The idle-lock periods: "15 s", "30 s", "1 m", "2 m", "5 m", "10 m", "15 m".
QStringList LockPeriodCaptions();
bool IsValidLockPeriodIndex(int index);
// The period of an index in milliseconds; 0 for an index outside 0..6.
int LockPeriodMs(int index);

} // namespace ChallengeSettings
} // namespace qm
