#pragma once
#include "records/main/PressTracker.h"

#include <QPoint>
#include <QPointF>
#include <QtGlobal>

namespace qm {

// The step between groups a gesture asks for: the group before (a swipe to
// the left) or the group after (a swipe to the right).
enum TSwipeStep { ssNone, ssLeft, ssRight };

// What a drag on the list has turned out to be so far.
enum TDragAxis { daNone, daUndecided, daHorizontal, daVertical };

// Tells the swipes between groups apart from taps, from vertical scrolling
// and from each other, whatever makes them:
//  - a drag on the list with the mouse, or with a finger on a touch screen
//    (Qt hands an unhandled touch on as a mouse): once it leaves a tap's
//    slack it keeps to one axis; a horizontal one released beyond the slack
//    is a swipe, a vertical one scrolls the list;
//  - a touchpad's two-finger scroll, which reaches the program as wheel
//    events (on X11 without phases, so a pause ends it): a stream of small
//    steps, with pixel deltas or fractions of a notch; horizontal scrolling
//    of at least WheelStep is a swipe;
//  - a tilt wheel (or a sideways wheel), whose every notch comes as one
//    wheel event of whole notches without a pixel delta: each is a swipe;
//  - a touchpad's swipe gesture, which arrives as native pan gestures
//    between a begin and an end: a horizontal travel of PanStep is a swipe.
// Each gesture is one step at most, however far it goes on. A gesture counts
// as horizontal only when it goes at least twice as far sideways as up or
// down. The direction is that of the motion: a drag or a pan to the left,
// or scrolling to the left (a wheel's positive horizontal delta), steps to
// the group before.
//
// Positions are screen points, times the events' milliseconds. No window
// needed.
class TSwipeTracker {
public:
    static constexpr qreal DragSlack = TPressTracker::TapDistance; // px on either axis, a tap's slack
    static constexpr qreal Dominance = 2;            // sideways at least twice up or down
    static constexpr int WheelNotch = 120;           // eighths of a degree: one notch of a wheel
    static constexpr int WheelStep = 3 * WheelNotch; // a touchpad's scroll that is a swipe
    static constexpr qint64 WheelPauseMs = 200;      // a longer pause between wheel events ends a gesture
    static constexpr qreal PanStep = 2 * DragSlack;  // px of finger travel

    // ---- drags -------------------------------------------------------------
    void DragBegin(const QPointF& global);
    // A movement with the button down. Gives the axis the drag keeps to
    // (daUndecided until it leaves the slack and one axis wins; daNone
    // without a drag) and, for a vertical drag, in scrollBy how far the list
    // must scroll since the last movement (positive: the pointer went up, the
    // rows follow it).
    TDragAxis DragMove(const QPointF& global, qreal& scrollBy);
    // The release: a swipe when the drag kept to the horizontal axis and ends
    // beyond the slack. Ends the drag.
    TSwipeStep DragEnd(const QPointF& global);
    // Forgets the drag (the list lost the pointer without a release).
    void DragCancel() { FDragAxis = daNone; }
    TDragAxis DragAxis() const { return FDragAxis; }

    // ---- wheel -------------------------------------------------------------
    // A wheel event's angle delta, pixel delta (null when the device gives
    // none), scroll phase and time. swallow tells whether the event belongs
    // to the swipe and must not scroll anything: a mainly horizontal one,
    // since nothing on the window scrolls sideways.
    TSwipeStep Wheel(const QPoint& angleDelta, const QPoint& pixelDelta, Qt::ScrollPhase phase, qint64 timeMs,
                     bool& swallow);

    // ---- native pan gestures ---------------------------------------------------
    void PanBegin();
    TSwipeStep Pan(const QPointF& delta);
    void PanEnd() { PanBegin(); }

private:
    static bool MainlyHorizontal(qreal dx, qreal dy) { return qAbs(dx) >= Dominance * qAbs(dy); }

    QPointF FDragStart;
    qreal FDragLastY = 0;
    TDragAxis FDragAxis = daNone;

    QPoint FWheelSum;
    qint64 FWheelLastMs = 0;
    bool FWheelRunning = false;
    bool FWheelStepped = false;
    bool FWheelSmooth = false; // the running gesture has had a step smaller than a notch

    QPointF FPanSum;
    bool FPanStepped = false;
};

} // namespace qm
