#pragma once
#include "challenge/settings/CurrentSettings.h"

namespace qm {
class TSqliteConnection;

// The challenge settings in the one OPTIONS row of the user database:
// PANELCOUNT holds the layout, SPLASHTIMER the idle-lock period index.
namespace ChallengeSettings {

// Fills settings from OPTIONS. A stored layout outside the five values
// reads as one 3x3 grid with one own face. Without a row nothing changes
// and the result is false. Database errors are thrown (TSqlError).
bool LoadUserSplashScreenSettings(TSqliteConnection& db, TCurrentSettings& settings);

// Writes layout and period index. Returns true only when the row holds the
// values afterwards; an unknown layout, a period index outside 0..6, a
// missing row or a failing statement give false (and error, when given,
// says why).
bool StoreUserSplashScreenSettings(TSqliteConnection& db, const TCurrentSettings& settings, QString* error = nullptr);

// Writes the period index alone (the faces window's settings tab).
bool StoreSplashTimer(TSqliteConnection& db, int periodIndex, QString* error = nullptr);

} // namespace ChallengeSettings
} // namespace qm
