/*
 * Keeps the tile choice as colours: the chosen tile is the entry equal to TileChosenColor, and
 * ChosenMode reads the layout back from there. FModeInForce remembers the stored layout so
 * AsksBeforeChoosing can tell whether None would switch a challenge off. It changes only on
 * loading or after a successful store.
 */
#include "challenge/settings/FaceChallengeModel.h"
#include "challenge/settings/SplashScreenSettings.h"

namespace qm {

void TFaceChallengeModel::UpdateUserSplashScreen(const TCurrentSettings& settings)
{
    ChangeBGRectangle(settings.CountMode);
    FModeInForce = settings.CountMode;
    // SplashTimer 3 gives PeriodIndex 3; 9 gives -1, which means no period is chosen.
    PeriodIndex = ChallengeSettings::IsValidLockPeriodIndex(settings.SplashTimer) ? settings.SplashTimer : -1;
}

void TFaceChallengeModel::ChangeBGRectangle(TIqueCountMode mode)
{
    BGRectColors.fill(TilePlainColor);
    const int tile = ChallengeSettings::TileOfCountMode(mode);
    // For a layout without a tile (-1), all tiles stay plain, so ChosenMode then returns iqmNone.
    if (tile >= 0)
        BGRectColors[size_t(tile)] = TileChosenColor;
}

TIqueCountMode TFaceChallengeModel::ChosenMode() const
{
    for (int i = 0; i < 5; ++i)
        if (BGRectColors[size_t(i)] == TileChosenColor)
            return ChallengeSettings::CountModeOfTile(i);
    return iqmNone;
}

TCurrentSettings TFaceChallengeModel::Chosen() const
{
    TCurrentSettings s;
    ChallengeSettings::SetCountMode(s, ChosenMode());
    s.SplashTimer = PeriodIndex;
    return s;
}

bool TFaceChallengeModel::AsksBeforeChoosing(TIqueCountMode mode) const
{
    // For example, with 33 in force, 44 on screen and a click on None, the user is asked. The user
    // is not asked after ConfirmOff, when None is already shown, or when nothing is in force.
    return mode == iqmNone && ChosenMode() != iqmNone && FModeInForce != iqmNone && !FOffConfirmed;
}

bool TFaceChallengeModel::StoreUserSplashScreenSettings(TSqliteConnection& db, TCurrentSettings& current, QString* error)
{
    const TCurrentSettings chosen = Chosen();
    if (!ChallengeSettings::StoreUserSplashScreenSettings(db, chosen, error))
        return false;
    // current and FModeInForce take the choice only after the store succeeded; on failure both
    // keep their old values.
    current = chosen;
    FModeInForce = chosen.CountMode;
    return true;
}

} // namespace qm
