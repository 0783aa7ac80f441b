/*
 * Maps the four picker tiles to modes and back, and keeps the tile colours in step with the chosen
 * mode. SetMode records the given mode and then chooses it, ClickTile chooses a tile's mode, and
 * each choice recolours through UpdateUserSplashScreen. AsksBeforeTile compares the chosen mode
 * and the given mode with the confirmation flag.
 */
#include "challenge/settings/IqueModePicker.h"

namespace qm {
namespace {
// Tile index to mode. TileOfMode searches this table in order, so the first match wins.
constexpr TIqueMode kTileModes[] = {imDef, im33New, im44, im46};
}

void TIqueModePicker::SetMode(TIqueMode value)
{
    FGivenMode = value;
    Choose(value);
}

void TIqueModePicker::Choose(TIqueMode value)
{
    FMode = value;
    UpdateUserSplashScreen();
}

int TIqueModePicker::TileOfMode(TIqueMode mode)
{
    for (int i = 0; i < 4; ++i)
        if (kTileModes[i] == mode)
            return i;
    return -1;
}

void TIqueModePicker::UpdateUserSplashScreen()
{
    const int tile = TileOfMode(FMode);
    // A mode without a tile returns before the fill, so the previous colouring stays.
    if (tile < 0)
        return;
    BGRectColors.fill(TilePlainColor);
    BGRectColors[size_t(tile)] = TileChosenColor;
}

void TIqueModePicker::ClickTile(int tile)
{
    if (tile >= 0 && tile < 4)
        Choose(kTileModes[tile]);
}

bool TIqueModePicker::AsksBeforeTile(int tile) const
{
    // Only tile 0 can ask. ConfirmOff silences it for the rest of this picker's life.
    return tile == 0 && IqueModes::CountModeOf(FMode) != iqmNone && IqueModes::CountModeOf(FGivenMode) != iqmNone
        && !FOffConfirmed;
}

QString TIqueModePicker::UpperCaption(int tile)
{
    static const char* const captions[] = {"None", "1 Panel", "2 Panels", "3 Panels"};
    return tile >= 0 && tile < 4 ? QString::fromLatin1(captions[tile]) : QString();
}

QString TIqueModePicker::LowerCaption(int tile)
{
    static const char* const captions[] = {"None", "3x3", "4x4", "4x6"};
    return tile >= 0 && tile < 4 ? QString::fromLatin1(captions[tile]) : QString();
}

} // namespace qm
