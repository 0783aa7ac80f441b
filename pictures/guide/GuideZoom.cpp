/*
 * Clamps the guide's zoom and turns successive pinch distances into relative zoom steps.
 */
#include "pictures/guide/GuideZoom.h"

#include <algorithm>
#include <cmath>

namespace qm {

float TGuideZoom::SetZoom(float value)
{
    FZoom = std::isnan(value) ? MinZoom : std::clamp(value, MinZoom, MaxZoom);
    return FZoom;
}

void TGuideZoom::PinchBegin(int distance)
{
    FStart = distance;
    FPrevZoom = FZoom;
}

bool TGuideZoom::PinchStep(int distance)
{
    if (FStart <= 0)
        return false;
    // Example: zoom 1.2 at distance 100, now 150, gives 1.8; 150 becomes the base of the next
    // step.
    SetZoom(float(distance) * FPrevZoom / float(FStart));
    FStart = distance;
    FPrevZoom = FZoom;
    return true;
}

} // namespace qm
