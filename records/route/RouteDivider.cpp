/*
 * Paints the divider bar and turns mouse input into two callbacks. A press inside the enlarged
 * handle rectangle arms a click, reported on release only if the pointer is still inside. A press
 * elsewhere starts a drag that grabs the mouse, recolours the bar and reports the bar's new left
 * edge through OnMoved.
 */
#include "records/route/RouteDivider.h"

#include "core/ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qm {

const QColor TRouteDivider::IdleColor(0xFD, 0xE6, 0xCC);
const QColor TRouteDivider::DragColor(0xEA, 0x94, 0x47);

TRouteDivider::TRouteDivider(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DivideRectangle"));
    setFixedWidth(BarWidth);
    setCursor(Qt::SplitHCursor);
}

void TRouteDivider::SetTurned(bool turned)
{
    FTurned = turned;
    update();
}

QRect TRouteDivider::HandleRect() const
{
    // The 22×22 handle is centred and grown by 10 on each side, giving 42×42, wider than the
    // 24-pixel bar.
    const QRect handle((width() - HandleSize) / 2, (height() - HandleSize) / 2, HandleSize, HandleSize);
    return handle.adjusted(-10, -10, 10, 10);
}

void TRouteDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Color());
    const QRectF handle(width() / 2.0 - HandleSize / 2.0, height() / 2.0 - HandleSize / 2.0, HandleSize, HandleSize);
    p.setPen(QPen(Theme::Outline, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(handle);
    // an arrow pointing to where a click sends the divider
    const QPointF c = handle.center();
    // d mirrors the chevron: a turned divider points right, otherwise left.
    const qreal d = FTurned ? 1 : -1;
    QPainterPath arrow;
    arrow.moveTo(c + QPointF(-4 * d, -7));
    arrow.lineTo(c + QPointF(5 * d, 0));
    arrow.lineTo(c + QPointF(-4 * d, 7));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::Outline, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
}

void TRouteDivider::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (HandleRect().contains(e->position().toPoint())) {
        FHandlePressed = true;
        return;
    }
    FDragging = true;
    // The press offset inside the bar keeps it from jumping. Pressing at x 10, a move to parent x
    // 510 reports 500.
    FOffset = e->position().x();
    // The grab keeps moves arriving after the pointer leaves the narrow bar.
    grabMouse();
    update();
}

void TRouteDivider::mouseMoveEvent(QMouseEvent* e)
{
    if (!FDragging || !OnMoved)
        return;
    OnMoved(mapToParent(e->position()).x() - FOffset);
}

void TRouteDivider::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (FHandlePressed) {
        FHandlePressed = false;
        if (HandleRect().contains(e->position().toPoint()) && OnHandleClicked)
            OnHandleClicked();
        return;
    }
    if (FDragging) {
        FDragging = false;
        releaseMouse();
        update();
    }
}

} // namespace qm
