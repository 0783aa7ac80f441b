#include "records/main/SwipeTracker.h"

namespace qm {

namespace {

TSwipeStep StepOf(qreal dx) { return dx < 0 ? ssLeft : ssRight; }

} // namespace

void TSwipeTracker::DragBegin(const QPointF& global)
{
    FDragStart = global;
    FDragLastY = global.y();
    FDragAxis = daUndecided;
}

TDragAxis TSwipeTracker::DragMove(const QPointF& global, qreal& scrollBy)
{
    scrollBy = 0;
    if (FDragAxis == daUndecided) {
        const qreal dx = global.x() - FDragStart.x();
        const qreal dy = global.y() - FDragStart.y();
        if (qAbs(dx) > DragSlack || qAbs(dy) > DragSlack) {
            if (MainlyHorizontal(dx, dy))
                FDragAxis = daHorizontal;
            else if (qAbs(dy) > qAbs(dx))
                FDragAxis = daVertical; // the rows follow from here, not from the press
            FDragLastY = global.y();
        }
    } else if (FDragAxis == daVertical) {
        scrollBy = FDragLastY - global.y();
        FDragLastY = global.y();
    }
    return FDragAxis;
}

TSwipeStep TSwipeTracker::DragEnd(const QPointF& global)
{
    qreal scrollBy = 0;
    DragMove(global, scrollBy); // a release where no movement was reported
    const TDragAxis axis = FDragAxis;
    FDragAxis = daNone;
    const qreal dx = global.x() - FDragStart.x();
    if (axis != daHorizontal || qAbs(dx) <= DragSlack)
        return ssNone;
    return StepOf(dx);
}

TSwipeStep TSwipeTracker::Wheel(const QPoint& angleDelta, const QPoint& pixelDelta, Qt::ScrollPhase phase,
                                qint64 timeMs, bool& swallow)
{
    swallow = qAbs(angleDelta.x()) > qAbs(angleDelta.y());
    const bool paused = timeMs - FWheelLastMs > WheelPauseMs || timeMs < FWheelLastMs;
    const bool starts = phase == Qt::ScrollBegin ||
                        (phase == Qt::NoScrollPhase && (!FWheelRunning || paused)) ||
                        (phase == Qt::ScrollUpdate && !FWheelRunning);
    if (starts) {
        FWheelSum = QPoint();
        FWheelStepped = false;
        FWheelSmooth = false;
        FWheelRunning = true;
    }
    FWheelLastMs = timeMs;
    TSwipeStep step = ssNone;
    if (FWheelRunning) {
        FWheelSum += angleDelta;
        // A notch of a wheel: whole notches, no pixels, outside a scroll
        // with phases. A touchpad's stream may hold such a step too (through
        // libinput its steps have no pixels); once it has had a smaller one
        // it is a scroll, one swipe at most, and a notch that began it was
        // that swipe already.
        const bool notch = pixelDelta.isNull() && phase == Qt::NoScrollPhase && angleDelta.x() != 0 &&
                           angleDelta.x() % WheelNotch == 0 && MainlyHorizontal(angleDelta.x(), angleDelta.y());
        if (!notch && !angleDelta.isNull())
            FWheelSmooth = true;
        if (notch && !FWheelSmooth) {
            FWheelStepped = true;
            step = StepOf(-angleDelta.x()); // a positive horizontal delta scrolls to the left
        } else if (!FWheelStepped && qAbs(FWheelSum.x()) >= WheelStep &&
                   MainlyHorizontal(FWheelSum.x(), FWheelSum.y())) {
            FWheelStepped = true;
            step = StepOf(-FWheelSum.x());
        }
    }
    if (phase == Qt::ScrollEnd)
        FWheelRunning = false;
    return step;
}

void TSwipeTracker::PanBegin()
{
    FPanSum = QPointF();
    FPanStepped = false;
}

TSwipeStep TSwipeTracker::Pan(const QPointF& delta)
{
    FPanSum += delta;
    if (FPanStepped || qAbs(FPanSum.x()) < PanStep || !MainlyHorizontal(FPanSum.x(), FPanSum.y()))
        return ssNone;
    FPanStepped = true;
    return StepOf(FPanSum.x());
}

} // namespace qm
