#pragma once
#include "core/script/IqueMode.h"

#include <QString>

namespace qm {

// The challenge levels the extension offers when it saves a sign-in, and
// what each stores in the new destination's service block (with
// UseDefaultIque "0" and AlwaysIque "1"). Each is a mode the challenge
// reads back as stored: "Minimal" one 3x3 grid, "Medium" two 4x4 grids,
// "Mystifying" the 4x6 grids.
struct TFacesPreset {
    const char* Name;
    TIqueMode Mode;
    int PanelCount;
    int PicsToSelect;
};

inline constexpr TFacesPreset FacesPresets[] = {
    {"Minimal", im33New, 1, 1},
    {"Medium", im44, 2, 2},
    {"Mystifying", im46, 4, 3},
};

// The preset of that exact name (case-sensitive); nullptr for any other.
const TFacesPreset* FindFacesPreset(const QString& name);

// The name of the preset whose mode, panels and pictures are these; "None"
// for any other combination.
QString FacesLevel(TIqueMode mode, int panelCount, int picsToSelect);

} // namespace qm
