#pragma once
#include "challenge/settings/CurrentSettings.h"

#include <QString>
#include "core/script/IqueMode.h"

namespace qm {

// TIqueMode itself lives with the script model (core/script/IqueMode.h).

namespace IqueModes {

// The reading rule of the stored ordinal: 1, 2, 4, 10 and 11 stay, every
// other number gives imDef.
TIqueMode FromOrdinal(int ordinal);
// The layout of a mode: 46, 44, 33 or 335; iqmNone for imDef and the
// modes that read as imDef.
TIqueCountMode CountModeOf(TIqueMode mode);
// Puts the layout of a destination's mode into settings for its challenge.
// Returns false (settings untouched) when the mode asks for no challenge.
bool ApplyToSettings(TIqueMode mode, TCurrentSettings& settings);
// The mode's name in the destination editor: "4x6", "None", "4x4", "3x3",
// "3x3x5" (empty for modes not in use).
QString EditorName(TIqueMode mode);

} // namespace IqueModes
} // namespace qm
