/*
 * Paints one face card of the compared pair. SetPicture stores the image and the flag and asks for
 * a repaint. paintEvent fills a rounded card, then draws one of three contents: the picture fitted
 * and clipped, a faint head-and-shoulders placeholder when there is no picture, or a notice when
 * the face is flagged. The frame is stroked last so it lies over whatever was drawn inside.
 */
#include "pictures/compare/ComparePicture.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

TComparePicture::TComparePicture(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TComparePicture::SetPicture(const QImage& picture, bool flagged)
{
    FPicture = picture;
    FFlagged = flagged;
    update();
}

void TComparePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by one pixel so the 1.2-pixel frame stroke is not cut off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath frame;
    frame.addRoundedRect(card, 8, 8);
    p.fillPath(frame, Theme::Card);
    if (!FPicture.isNull() && !FFlagged) {
        const QRectF inner = card.adjusted(4, 4, -4, -4);
        QSizeF size = FPicture.size();
        // Example: a 400x200 image in a 122x122 inner area scales to 122x61 and is centred,
        // leaving 30.5 px above and below.
        size.scale(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center() - QPointF(size.width() / 2, size.height() / 2), size);
        QPainterPath clip;
        clip.addRoundedRect(target, 5, 5);
        // save/restore keeps the rounded clip from also cutting the frame drawn at the end.
        p.save();
        p.setClipPath(clip);
        p.drawImage(target, FPicture);
        p.restore();
    } else if (FPicture.isNull() && !FFlagged) {
        // no face yet: a faint head and shoulders
        const QPointF c = card.center();
        // Every placeholder shape scales with u. For example, a 130-pixel card gives u = 13 and a
        // head with half-axes of 24.7 and 28.6 px.
        const qreal u = std::min(card.width(), card.height()) / 10;
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::CardLine.lighter(104));
        p.drawEllipse(QPointF(c.x(), c.y() - 0.9 * u), 1.9 * u, 2.2 * u);
        QPainterPath shoulders;
        shoulders.moveTo(c.x() - 3.8 * u, card.bottom() - 1.2 * u);
        shoulders.cubicTo(c.x() - 3.6 * u, c.y() + 1.8 * u, c.x() + 3.6 * u, c.y() + 1.8 * u, c.x() + 3.8 * u,
                          card.bottom() - 1.2 * u);
        shoulders.closeSubpath();
        p.drawPath(shoulders);
    } else if (FFlagged) {
        p.setPen(Theme::Muted);
        p.setFont(Theme::DesignFont(12, true));
        p.drawText(card.adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Deleted when you go on"));
    }
    p.setPen(QPen(Theme::CardLine, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
}

} // namespace qm
