/*
 * Looks presets up in the FacesPresets table, either by exact name or by the exact mode, panel
 * count and picture count. The first match wins.
 */
#include "bridge/endpoint/FacesPresets.h"

namespace qm {

const TFacesPreset* FindFacesPreset(const QString& name)
{
    for (const TFacesPreset& p : FacesPresets)
        if (name == QLatin1String(p.Name))
            return &p;
    return nullptr;
}

QString FacesLevel(TIqueMode mode, int panelCount, int picsToSelect)
{
    for (const TFacesPreset& p : FacesPresets)
        if (p.Mode == mode && p.PanelCount == panelCount && p.PicsToSelect == picsToSelect)
            return QLatin1String(p.Name);
    return QStringLiteral("None");
}

} // namespace qm
