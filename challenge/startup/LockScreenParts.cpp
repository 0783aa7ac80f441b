/*
 * Paints the lock screen's parts directly with QPainter. The slide tab's whole drawing is scaled
 * by a clamped opacity. The bottom bar has a gradient, an accent line and the hint. The white
 * panel sits over a soft shadow. The brand view fetches its picture on the first paint and keeps
 * it.
 */
#include "challenge/startup/LockScreenParts.h"
#include "challenge/startup/BrandPicture.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

namespace {
const QColor kButtonFill(0xFD, 0xE6, 0xCC); // fill and stroke of the slide button
const QColor kArrow(0xB8, 0x6A, 0x2E);
} // namespace

TSlideButton::TSlideButton(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TSlideButton::SetOpacity(double opacity)
{
    // Out-of-range values are pinned: 1.3 becomes 1 and -0.2 becomes 0. update() then repaints at
    // the new opacity.
    FOpacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void TSlideButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(FOpacity);
    // The half-pixel inset keeps the 1 px stroke inside the sides and the bottom; the top stays
    // flush.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0, -0.5, -0.5);
    const qreal radius = 12;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    // Quadratic curves with the corner as control point round only the bottom corners, 12 px deep.
    path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
    path.lineTo(r.left() + radius, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
    path.closeSubpath();
    p.setPen(QPen(kButtonFill, 1));
    p.setBrush(kButtonFill);
    p.drawPath(path);
    // the arrow
    const QPointF c = r.center();
    QPen pen(kArrow, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The shaft runs from 11 px below the centre to a tip 10 px above it; the head's arms meet at
    // that tip from 9 px on either side.
    p.drawLine(QPointF(c.x(), c.y() + 11), QPointF(c.x(), c.y() - 10));
    QPainterPath head;
    head.moveTo(c.x() - 9, c.y() - 1);
    head.lineTo(c.x(), c.y() - 10);
    head.lineTo(c.x() + 9, c.y() - 1);
    p.drawPath(head);
}

TLockBottomBar::TLockBottomBar(QWidget* parent) : QWidget(parent) {}

void TLockBottomBar::SetHint(const QString& hint)
{
    FHint = hint;
    update();
}

void TLockBottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(255, 255, 255, 245));
    g.setColorAt(1, QColor(0xEE, 0xF5, 0xF9, 250));
    p.fillRect(rect(), g);
    p.fillRect(QRect(0, 0, width(), 3), Theme::Accent);
    p.setPen(Theme::Muted);
    p.setFont(Theme::DesignFont(13));
    // The hint's 24 px row starts 36 px above the bottom; on a 98 px bar that is y 62 to 86.
    p.drawText(QRect(0, height() - 36, width(), 24), Qt::AlignCenter, FHint);
}

TLockPanel::TLockPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TLockPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow starts 4 px lower and 2 px inside the sides, while the white card stops 4 px
    // short of the bottom, leaving a 4 px band of shadow beneath it.
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, 0), 18, 18);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -4), 18, 18);
}

TBrandPictureView::TBrandPictureView(QWidget* parent) : QWidget(parent) {}

void TBrandPictureView::paintEvent(QPaintEvent*)
{
    // The first paint may block in BrandPicture until a prepared drawing ends; later paints reuse
    // the pixmap.
    if (FPicture.isNull())
        FPicture = BrandPicture();
    // The device-independent size (236 x 64 for the 2x picture) centres the picture in logical
    // pixels.
    const QSizeF size = FPicture.deviceIndependentSize();
    QPainter p(this);
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), FPicture);
}

} // namespace qm
