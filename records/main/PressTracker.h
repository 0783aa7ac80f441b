#pragma once
#include <QPointF>
#include <QtGlobal>

namespace qm {

// Where a release on a row of the destination list lies: the row number at
// the left (x <= H), the picture at the right (x > W - H), the name between;
// W is the list's width and H its row height.
enum TRowZone { rzNumber, rzOpen, rzEdit };
TRowZone RowZoneOf(qreal x, qreal listWidth, qreal rowHeight);

// What a release on the list asks for.
enum TReleaseAction {
    raNone,        // no tap (moved too far) or no row
    raCall,        // a tap on the row number: stamps the opening only
    raOpen,        // a tap on the name: opens the destination
    raEdit,        // a short tap on the picture: edits behind the challenge
    raCloseUpAsk,  // a tap on the picture held for a whole second or more
};

// Tells presses on the destination list apart: taps from drags, short taps
// from long ones, and the zone of a tap. Positions are absolute (screen)
// points; times are milliseconds of the window clock. No window needed.
class TPressTracker {
public:
    static constexpr qreal TapDistance = 30;       // px on either axis
    static constexpr qint64 LongPressMs = 1000;    // whole seconds count
    static constexpr qreal PositionPressExtra = 30; // presses at x <= H + 30 start the position timer

    explicit TPressTracker(qreal rowHeight = 34) : FRowHeight(rowHeight) {}

    // A press on a row (onCell: a row lies under it). Returns whether the
    // position dialog's long-press timer must start.
    bool Press(const QPointF& global, qreal x, bool onCell, qint64 nowMs);
    // A movement; true when the pointer is more than TapDistance away from
    // the press on either axis (the long-press timers stop then).
    bool MovedAway(const QPointF& global) const;
    // A release at x in a list of the given width. Remembers the release
    // point as the next reference, whatever the result.
    TReleaseAction Release(const QPointF& global, qreal x, qreal listWidth, qint64 nowMs);

    QPointF DummyPoint() const { return FDummyPoint; }
    qint64 ClickTime() const { return FClickTime; }
    // Makes the pending release no tap (a long press that was acted on).
    void Forget() { FDummyPoint = QPointF(-100, -100); }

private:
    bool Near(const QPointF& global) const;

    qreal FRowHeight;
    QPointF FDummyPoint{-100, -100};
    qint64 FClickTime = 0;
};

} // namespace qm
