/*
 * Paints a start-screen tile button: a rounded card that lightens while pressed or hovered, a
 * vector picture in a square box in its upper part, and the caption beneath. Each picture is drawn
 * only from the box's side and centre, so it scales with the tile. The picture kind, fixed at
 * construction, picks one of four drawings.
 */
#include "challenge/startscreen/StartTile.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace qm {

namespace {
const QColor kOutline(0xD8, 0xDE, 0xDA); // the tiles' outline
}

TStartTile::TStartTile(QWidget* parent, TPicture picture, const QString& caption)
    : QAbstractButton(parent)
    , FPicture(picture)
{
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    // WA_Hover makes the widget repaint when the mouse enters and leaves, so underMouse() changes
    // the card's colour without a click.
    setAttribute(Qt::WA_Hover);
}

void TStartTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 so that the one-pixel outline is not clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool hot = isDown() || underMouse();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(hot ? Theme::Hover.lighter(118) : Theme::Card);
    p.drawRoundedRect(r, 10, 10);

    // The picture's side is 44% of the card's shorter side, placed 17% down. For a 138 by 132 tile
    // the card is 136 by 130, giving a side of 57.2 that starts 23.1 from the top.
    const qreal side = std::min(r.width(), r.height()) * 0.44;
    const QRectF box(r.center().x() - side / 2, r.top() + r.height() * 0.17, side, side);
    PaintPicture(p, box);

    p.setPen(Theme::Ink);
    p.setFont(Theme::DesignFont(15, true));
    // The caption fills the space from 6 below the picture to 10 above the card's bottom, centred
    // both ways.
    p.drawText(QRectF(r.left(), box.bottom() + 6, r.width(), r.bottom() - box.bottom() - 10), Qt::AlignCenter,
               text());
}

void TStartTile::PaintPicture(QPainter& p, const QRectF& b) const
{
    p.save();
    // Every offset below is a fraction of s measured from the centre, so the shapes keep their
    // proportions at any size.
    const qreal s = b.width();
    const QPointF c = b.center();
    p.setPen(Qt::NoPen);
    // A translucent disc of radius 0.56 s sits behind each picture, slightly wider than the box.
    p.setBrush(QColor(0x02, 0x56, 0x84, 22));
    p.drawEllipse(c, s * 0.56, s * 0.56);
    QPen pen(Theme::Ink, s * 0.075, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (FPicture) {
    case tpFaces: {
        // a face in a frame, with the green mark of an own face
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The head is an ellipse above the centre. The shoulders are a curve from lower left to
        // lower right.
        p.drawEllipse(QPointF(c.x(), c.y() - s * 0.12), s * 0.17, s * 0.19);
        QPainterPath shoulders;
        shoulders.moveTo(c.x() - s * 0.32, c.y() + s * 0.34);
        shoulders.cubicTo(c.x() - s * 0.30, c.y() + s * 0.08, c.x() + s * 0.30, c.y() + s * 0.08, c.x() + s * 0.32,
                          c.y() + s * 0.34);
        p.drawPath(shoulders);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::Accent);
        // An accent disc at the upper right, with a white plus drawn through it by the two lines
        // below.
        p.drawEllipse(QPointF(c.x() + s * 0.30, c.y() - s * 0.30), s * 0.11, s * 0.11);
        p.setPen(QPen(Qt::white, s * 0.04, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() + s * 0.30, c.y() - s * 0.36), QPointF(c.x() + s * 0.30, c.y() - s * 0.24));
        p.drawLine(QPointF(c.x() + s * 0.24, c.y() - s * 0.30), QPointF(c.x() + s * 0.36, c.y() - s * 0.30));
        break;
    }
    case tpPlaces: {
        // a key: the destinations and their sign-ins
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF ring(c.x() - s * 0.18, c.y() - s * 0.02);
        p.drawEllipse(ring, s * 0.17, s * 0.17);
        // The shaft runs from the ring's right edge. The two short downward lines are the key's
        // teeth.
        p.drawLine(QPointF(ring.x() + s * 0.17, ring.y()), QPointF(c.x() + s * 0.36, ring.y()));
        p.drawLine(QPointF(c.x() + s * 0.22, ring.y()), QPointF(c.x() + s * 0.22, ring.y() + s * 0.14));
        p.drawLine(QPointF(c.x() + s * 0.34, ring.y()), QPointF(c.x() + s * 0.34, ring.y() + s * 0.11));
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::Accent);
        p.drawEllipse(ring, s * 0.06, s * 0.06);
        break;
    }
    case tpSettings: {
        // a cog
        QPainterPath cog;
        const int teeth = 8;
        // Sixteen steps alternate an outer radius of 0.36 s and an inner radius of 0.27 s. Each
        // step adds two points at its angle plus and minus half, giving eight flat-topped teeth;
        // for example, i = 0 is outer at angle 0 and i = 1 is inner at angle π/8.
        for (int i = 0; i < teeth * 2; ++i) {
            const qreal a = M_PI * i / teeth;
            const qreal rad = (i % 2 == 0) ? s * 0.36 : s * 0.27;
            // half is π/17.6, just under half of the π/8 spacing, so each corner pair stays
            // narrower than its step and the flanks between them remain.
            const qreal half = M_PI / teeth / 2.2;
            const QPointF a1(c.x() + rad * std::cos(a - half), c.y() + rad * std::sin(a - half));
            const QPointF a2(c.x() + rad * std::cos(a + half), c.y() + rad * std::sin(a + half));
            if (i == 0)
                cog.moveTo(a1);
            else
                cog.lineTo(a1);
            cog.lineTo(a2);
        }
        cog.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, s * 0.12, s * 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::Ink);
        // The hole is subtracted from the cog's path, so the card shows through it before the
        // accent dot is drawn in the middle.
        p.drawPath(cog.subtracted(hole));
        p.setBrush(Theme::Accent);
        p.drawEllipse(c, s * 0.06, s * 0.06);
        break;
    }
    case tpSupport: {
        // a speech bubble with a question mark
        QPainterPath bubble;
        const QRectF body(c.x() - s * 0.36, c.y() - s * 0.30, s * 0.72, s * 0.50);
        bubble.addRoundedRect(body, s * 0.12, s * 0.12);
        QPainterPath tail;
        // The tail starts 1 above the body's bottom, so the union overlaps the body and leaves no
        // seam.
        tail.moveTo(c.x() - s * 0.16, body.bottom() - 1);
        tail.lineTo(c.x() - s * 0.22, body.bottom() + s * 0.16);
        tail.lineTo(c.x() + s * 0.02, body.bottom() - 1);
        tail.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::Ink);
        p.drawPath(bubble.united(tail));
        p.setPen(Qt::white);
        // The question mark's font size is 0.40 s, so it scales with the bubble; it is drawn in
        // white on it.
        p.setFont(Theme::DesignFont(s * 0.40, true));
        p.drawText(body, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    p.restore();
}

} // namespace qm
