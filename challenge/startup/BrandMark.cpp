/*
 * Paints the mark centred in the largest square that fits the box, between save and restore so the
 * caller's painter comes back unchanged. It draws a faint fill of the ink under a stroke 5% of the
 * side, then nine dots: the centre one in the theme's accent, the two opposite corners (0,0) and
 * (2,2) in full ink, and the other six at half alpha.
 */
#include "challenge/startup/BrandMark.h"
#include "core/ui/Theme.h"

#include <QPainter>

namespace qm {

void PaintBrandMark(QPainter& p, const QRectF& box, const QColor& ink)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QColor fill = ink;
    fill.setAlphaF(0.08);
    p.setBrush(fill);
    p.setPen(QPen(ink, side * 0.05));
    p.drawRoundedRect(square.adjusted(side * 0.03, side * 0.03, -side * 0.03, -side * 0.03), side * 0.24, side * 0.24);
    p.setPen(Qt::NoPen);
    const qreal r = side * 0.09;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            QColor dot = ink;
            if (row == 1 && col == 1)
                dot = Theme::Accent;
            else if (!((row == 0 && col == 0) || (row == 2 && col == 2)))
                dot.setAlphaF(0.5);
            p.setBrush(dot);
            // Dot centres sit at 27%, 50% and 73% of the side. For a 52 px side that is 14.04, 26
            // and 37.96 px, with a radius of 4.68.
            const QPointF c(square.left() + side * (0.27 + 0.23 * col), square.top() + side * (0.27 + 0.23 * row));
            p.drawEllipse(c, r, r);
        }
    p.restore();
}

} // namespace qm
