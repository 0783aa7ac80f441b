/*
 * Classifies presses and releases on the destination list by the x zone of the pointer, its
 * distance from the press point and how long the press lasted. Press stores the reference point,
 * and the time when a row lay under it, which Release then compares against; Release always moves
 * the reference to the release point.
 */
#include "records/main/PressTracker.h"

#include <QtMath>

namespace qm {

TRowZone RowZoneOf(qreal x, qreal listWidth, qreal rowHeight)
{
    if (x <= rowHeight)
        return rzNumber;
    if (x <= listWidth - rowHeight)
        return rzOpen;
    return rzEdit;
}

bool TPressTracker::Press(const QPointF& global, qreal x, bool onCell, qint64 nowMs)
{
    FDummyPoint = global;
    if (onCell)
        FClickTime = nowMs;
    return x <= FRowHeight + PositionPressExtra;
}

bool TPressTracker::Near(const QPointF& global) const
{
    return qAbs(global.x() - FDummyPoint.x()) <= TapDistance && qAbs(global.y() - FDummyPoint.y()) <= TapDistance;
}

bool TPressTracker::MovedAway(const QPointF& global) const { return !Near(global); }

TReleaseAction TPressTracker::Release(const QPointF& global, qreal x, qreal listWidth, qint64 nowMs)
{
    TReleaseAction action = raNone;
    if (Near(global)) {
        switch (RowZoneOf(x, listWidth, FRowHeight)) {
        case rzNumber: action = raCall; break;
        case rzOpen: action = raOpen; break;
        // Integer division truncates: a hold of 999 ms gives 0 and edits, while 1000 ms or more
        // gives 1 or higher and asks to close up.
        case rzEdit:
            // whole seconds between press and release, as a clock shows them
            action = (nowMs - FClickTime) / LongPressMs < 1 ? raEdit : raCloseUpAsk;
            break;
        }
    }
    FDummyPoint = global;
    return action;
}

} // namespace qm
