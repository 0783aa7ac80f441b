#pragma once
#include "challenge/settings/CurrentSettings.h"

namespace qm {
class TSqliteConnection;

// The challenge settings in the one OPTIONS row of the user database:
// PANELCOUNT holds the layout, SPLASHTIMER the idle-lock period index.
namespace ChallengeSettings {

// What a load found unusable and replaced by the values of a new vault.
struct TSettingsRepair {
    bool CountMode = false;   // PANELCOUNT was not one of the five layouts
    bool SplashTimer = false; // SPLASHTIMER was not a period index 0..6
    bool MissingRow = false;  // OPTIONS had no row at all
    bool Any() const { return CountMode || SplashTimer || MissingRow; }
};

// Fills settings from OPTIONS. The settings fail closed: only a stored
// integer 0 means no challenge; any other value that is not one of the five
// layouts (NULL, text, a fraction, an unknown number) reads as one 3x3 grid
// with one own face, and a period index that is not an integer 0..6 reads
// as the period of a new vault (2 m). Each replacement is logged and noted
// in repair, when given. Without a row nothing changes and the result is
// false. Database errors are thrown (TSqlError).
bool LoadUserSplashScreenSettings(TSqliteConnection& db, TCurrentSettings& settings, TSettingsRepair* repair = nullptr);

// The load of a running program: LoadUserSplashScreenSettings, and when
// there is no row, the layout and period of a new vault as well. Replaced
// values are written back to the row (when there is one), so that the
// stored settings are sound again. Gives what was replaced.
TSettingsRepair LoadSettingsInForce(TSqliteConnection& db, TCurrentSettings& settings);

// What the user is told when stored settings had to be reset.
QString SettingsResetNotice(const TSettingsRepair& repair);

// Writes layout and period index. Returns true only when the row holds the
// values afterwards; an unknown layout, a period index outside 0..6, a
// missing row or a failing statement give false (and error, when given,
// says why).
bool StoreUserSplashScreenSettings(TSqliteConnection& db, const TCurrentSettings& settings, QString* error = nullptr);

// Writes the period index alone (the faces window's settings tab).
bool StoreSplashTimer(TSqliteConnection& db, int periodIndex, QString* error = nullptr);

} // namespace ChallengeSettings
} // namespace qm
