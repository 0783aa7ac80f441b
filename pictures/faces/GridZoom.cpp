/*
 * Steps a row height between 73 and 300 on each tick and remembers where to scroll once the zoom
 * ends. Start or StartPinch picks the direction, Tick moves the height until it clamps at a bound,
 * and FinalScrollPosition scales the starting scroll by the ratio of the heights.
 */
#include "pictures/faces/GridZoom.h"

namespace qm {

void TGridZoom::Start(double rowHeight, double scrollPosition)
{
    FStartHeight = FHeight = rowHeight;
    FViewportPosition = scrollPosition;
    // A height of exactly 73 counts as the grid, so it zooms out.
    FDirection = FLastDirection = rowHeight <= GridHeight ? zdOut : zdIn;
}

bool TGridZoom::StartPinch(double rowHeight, double scrollPosition, double startDistance, double distance)
{
    if (Running() || distance <= 0)
        return false;
    // A squeeze (distance shrinking by more than 30) shrinks, and only when rows are above 73; a
    // spread enlarges only below 146.
    if (distance - startDistance < -PinchThreshold && rowHeight > GridHeight) {
        Start(rowHeight, scrollPosition);
        FDirection = FLastDirection = zdIn;
        return true;
    }
    if (distance - startDistance > PinchThreshold && rowHeight < 2 * GridHeight) {
        Start(rowHeight, scrollPosition);
        FDirection = FLastDirection = zdOut;
        return true;
    }
    return false;
}

bool TGridZoom::Tick()
{
    if (FDirection == zdOut) {
        if (FHeight >= OneColumnHeight) {
            FDirection = zdNone;
            return false;
        }
        // The one-column view is set on the first enlarging tick, before the height has grown.
        FOneColumn = true;
        FHeight += Step;
        // Clamped at 300, so the final height is exact: from 294, one step of 6 reaches 300 and
        // the zoom stops.
        if (FHeight >= OneColumnHeight) {
            FHeight = OneColumnHeight;
            FDirection = zdNone;
            return false;
        }
        return true;
    }
    if (FDirection == zdIn) {
        if (FHeight <= GridHeight) {
            FDirection = zdNone;
            return false;
        }
        FHeight -= Step;
        if (FHeight <= GridHeight) {
            FHeight = GridHeight;
            FOneColumn = false;
            FDirection = zdNone;
            return false;
        }
        return true;
    }
    return false;
}

double TGridZoom::FinalScrollPosition() const
{
    // Guards the division; a start height of zero or less gives position 0.
    if (FStartHeight <= 0)
        return 0;
    // For example, zooming out from height 73 at scroll 100 gives 100 × 300 / 73 × 2, about 822,
    // and zooming in from 300 at scroll 600 gives 600 × 73 / 300 / 2 = 73.
    return FLastDirection == zdOut ? FViewportPosition * OneColumnHeight / FStartHeight * 2
                                   : FViewportPosition * GridHeight / FStartHeight / 2;
}

} // namespace qm
