#pragma once
#include "challenge/settings/IqueMode.h"
#include "challenge/settings/ModeTile.h"

#include <array>

namespace qm {

// What the per-destination mode picker shows: four tiles (None, 3x3, 4x4,
// 4x6), the one of the chosen mode coloured. Runs without a window.
class TIqueModePicker {
public:
    TIqueModePicker() { BGRectColors.fill(TilePlainColor); }

    std::array<QRgb, 4> BGRectColors;

    // The destination's mode as the caller gives it (also the mode whose
    // challenge a None would turn off).
    void SetMode(TIqueMode value);
    TIqueMode GetMode() const { return FMode; }
    // Colours the tile of the mode; a mode without tile (im335 and the
    // modes not in use) leaves the colours as they are.
    void UpdateUserSplashScreen();
    // A click on a tile's box: None imDef, 3x3 im33New, 4x4 im44, 4x6 im46.
    void ClickTile(int tile);
    // Whether a click on the tile turns the destination's challenge off, so
    // that the user is asked first: None over a mode with a challenge while
    // the destination has one, and not yet confirmed in this window.
    bool AsksBeforeTile(int tile) const;
    void ConfirmOff() { FOffConfirmed = true; }
    static int TileOfMode(TIqueMode mode); // -1 without tile
    static QString UpperCaption(int tile); // "None", "1 Panel", "2 Panels", "3 Panels"
    static QString LowerCaption(int tile); // "None", "3x3", "4x4", "4x6"

private:
    void Choose(TIqueMode value);
    TIqueMode FMode = im45;
    TIqueMode FGivenMode = im45;
    bool FOffConfirmed = false;
};

} // namespace qm
