/*
 * Paints a group-bar button as a rounded tile in its fill colour, darkened while pressed, with one
 * of three faces on top. SetFill stores the colour and repaints. paintEvent compares the fill with
 * Chosen to choose white or theme ink for the number or star.
 */
#include "records/main/GroupButton.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace qm {

TGroupButton::TGroupButton(QWidget* parent, TFace face, const QString& text, const QPixmap& picture)
    : QAbstractButton(parent)
    , FFace(face)
    , FPicture(picture)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::DesignFont(14, true));
}

void TGroupButton::SetFill(const QColor& fill)
{
    FFill = fill;
    update();
}

void TGroupButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the antialiased edge of the rounded rectangle stays inside the
    // widget.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    p.fillPath(path, isDown() ? FFill.darker(110) : FFill);
    // Only a fill exactly equal to Chosen switches to white ink.
    const bool chosen = FFill == Chosen;
    const QColor ink = chosen ? QColor(Qt::white) : Theme::Ink;
    switch (FFace) {
    case gfNumber:
        p.setPen(ink);
        p.setFont(font());
        p.drawText(body, Qt::AlignCenter, text());
        break;
    case gfStar: {
        const QPointF c = body.center();
        const qreal outer = qMin(body.width(), body.height()) * 0.36;
        const qreal inner = outer * 0.45;
        QPainterPath star;
        // Ten points alternate between the outer and inner radius, 36 degrees apart, starting
        // straight up at -90 degrees. Even i lie at 0.36 of the smaller side and odd i at 45% of
        // that, which makes a five-pointed star.
        for (int i = 0; i < 10; ++i) {
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const qreal rad = i % 2 ? inner : outer;
            const QPointF pt(c.x() + rad * qCos(a), c.y() + rad * qSin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.fillPath(star, ink);
        break;
    }
    case gfPicture:
        if (!FPicture.isNull()) {
            // The device-independent size keeps the picture at its logical size on high-density
            // screens while it is centred in the tile.
            const QSizeF s = FPicture.deviceIndependentSize();
            p.drawPixmap(QRectF(body.center() - QPointF(s.width() / 2, s.height() / 2), s), FPicture,
                         QRectF(FPicture.rect()));
        }
        break;
    }
}

} // namespace qm
