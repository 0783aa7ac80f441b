/*
 * Translates a destination's stored mode into a layout, into challenge settings, or into its
 * editor name. FromOrdinal keeps the five known modes and turns every other value into imDef.
 * CountModeOf, and so ApplyToSettings, read the mode through it.
 */
#include "challenge/settings/IqueMode.h"

namespace qm::IqueModes {

TIqueMode FromOrdinal(int ordinal)
{
    switch (ordinal) {
    case im46:
    case imDef:
    case im44:
    case im33New:
    case im335: return TIqueMode(ordinal);
    default: return imDef;
    }
}

TIqueCountMode CountModeOf(TIqueMode mode)
{
    // Normalising first means an out-of-range value gives iqmNone, like imDef.
    switch (FromOrdinal(mode)) {
    case im46: return iqm4x6;
    case im44: return iqm4x4;
    case im33New: return iqm3x3;
    case im335: return iqm3x3x5;
    default: return iqmNone;
    }
}

bool ApplyToSettings(TIqueMode mode, TCurrentSettings& settings)
{
    const TIqueCountMode layout = CountModeOf(mode);
    // imDef means the destination has no challenge, so settings are left as they were.
    if (layout == iqmNone)
        return false;
    ChallengeSettings::SetCountMode(settings, layout);
    return true;
}

QString EditorName(TIqueMode mode)
{
    switch (mode) {
    case im46: return QStringLiteral("4x6");
    case imDef: return QStringLiteral("None");
    case im44: return QStringLiteral("4x4");
    case im33New: return QStringLiteral("3x3");
    case im335: return QStringLiteral("3x3x5");
    // EditorName does not normalise, so a mode outside the five gives an empty string rather than
    // "None".
    default: return QString();
    }
}

} // namespace qm::IqueModes
