#pragma once
#include "challenge/settings/CurrentSettings.h"
#include "challenge/settings/ModeTile.h"

#include <array>

namespace qm {
class TSqliteConnection;

// What the challenge-settings window shows and stores: five layout tiles
// (None, 3x3, 4x4, 4x6, five 3x3; the chosen one coloured) and the idle-lock
// period. Runs without a window.
class TFaceChallengeModel {
public:
    TFaceChallengeModel() { BGRectColors.fill(TilePlainColor); }

    std::array<QRgb, 5> BGRectColors;
    int PeriodIndex = -1; // index into ChallengeSettings::LockPeriodCaptions()

    // Shows settings: its layout's tile chosen, its period index. Their
    // layout is the one in force until the window stores another.
    void UpdateUserSplashScreen(const TCurrentSettings& settings);
    // All tiles plain, then the tile of mode chosen (a code without tile
    // chooses none).
    void ChangeBGRectangle(TIqueCountMode mode);
    // The layout of the first chosen tile; iqmNone when no tile is chosen.
    TIqueCountMode ChosenMode() const;
    // The choice on screen as settings (layout, own faces, period).
    TCurrentSettings Chosen() const;

    // Whether choosing mode turns the challenge in force off, so that the
    // user is asked first: None chosen over a tile with a challenge while
    // the vault has one, and not yet confirmed in this window.
    bool AsksBeforeChoosing(TIqueCountMode mode) const;
    // The user confirmed None; it is not asked again in this window.
    void ConfirmOff() { FOffConfirmed = true; }

    // Stores the choice on screen; only when it was stored does current
    // take it over. On failure error says why.
    bool StoreUserSplashScreenSettings(TSqliteConnection& db, TCurrentSettings& current, QString* error);

private:
    TIqueCountMode FModeInForce = iqmNone;
    bool FOffConfirmed = false;
};

} // namespace qm
