#pragma once
#include <QWidget>
#include <functional>

namespace qm {

// The divider between the route window's two pages: a light bar with a
// round handle in its middle. Dragging the bar moves it (orange while
// held); a click on the handle switches it between its ends. The handle
// points the other way while the divider stands at the left end.
class TRouteDivider : public QWidget {
public:
    static constexpr int BarWidth = 24;
    static constexpr int HandleSize = 22;
    static const QColor IdleColor;
    static const QColor DragColor;

    explicit TRouteDivider(QWidget* parent);

    void SetTurned(bool turned);
    bool IsTurned() const { return FTurned; }
    bool IsDragging() const { return FDragging; }
    QColor Color() const { return FDragging ? DragColor : IdleColor; }
    QRect HandleRect() const; // enlarged by 10 on every side for the pointer

    // x in the parent's coordinates where the divider's left edge goes.
    std::function<void(qreal x)> OnMoved;
    std::function<void()> OnHandleClicked;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool FTurned = false;
    bool FDragging = false;
    bool FHandlePressed = false;
    qreal FOffset = 0;
};

} // namespace qm
