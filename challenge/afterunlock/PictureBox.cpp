/*
 * Paints the two simple widgets of the after-unlock screens. The picture box stretches its image
 * over its whole rectangle with smooth scaling and draws nothing for a null image. The slide
 * button draws a translucent white tab with rounded bottom corners and an upward chevron, scaled
 * through FScale and faded through FOpacity.
 */
#include "challenge/afterunlock/PictureBox.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

void TPictureBox::paintEvent(QPaintEvent*)
{
    if (FImage.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image fills the rectangle without keeping proportions; the layout's Capped gives the box
    // the picture's ratio.
    p.drawImage(rect(), FImage);
}

void TAfterUnlockSlideButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(FOpacity);
    // The inset keeps the 2 px outline, drawn centred on the path, inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Only the bottom corners are rounded: 10 px at scale 1, growing and shrinking with the
    // button.
    const qreal rad = 10 * FScale;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - rad);
    path.quadTo(r.bottomRight(), QPointF(r.right() - rad, r.bottom()));
    path.lineTo(r.left() + rad, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - rad));
    path.closeSubpath();
    p.fillPath(path, QColor(255, 255, 255, 0x38));
    p.setPen(QPen(Qt::white, 2));
    p.drawPath(path);
    const QPointF c = r.center();
    // At the 35 px design height, r is 32 px tall and a is about 7, so the chevron's arms span
    // about 18 px.
    const qreal a = r.height() * 0.22;
    QPainterPath arrow;
    arrow.moveTo(c.x() - a * 1.3, c.y() + a * 0.6);
    arrow.lineTo(c.x(), c.y() - a * 0.7);
    arrow.lineTo(c.x() + a * 1.3, c.y() + a * 0.6);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
}

} // namespace qm
