/*
 * Paints one square, clickable grid cell in three layers: a pale rounded tile, then either a drawn
 * add-face mark or the cell's picture clipped to the tile, then either a picked ring with a check
 * badge or a thin white edge. SetPicture, SetPlaceholder, SetPicked and ClearPicture only change
 * state and call update(); paintEvent reads that state in that order. The mark is drawn only while
 * there is no picture. ClearPicture also resets the picked and placeholder flags, so a cell
 * refilled for a new grid starts unpicked.
 */
#include "challenge/grid/GridCellButton.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

// The side is fixed in both directions, and the cell never takes keyboard focus.
TGridCellButton::TGridCellButton(QWidget* parent, int side)
    : QAbstractButton(parent), FSide(side)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TGridCellButton::SetPicture(const QImage& image)
{
    // A null image clears the cell, which also drops the picked and placeholder flags.
    if (image.isNull()) {
        ClearPicture();
        return;
    }
    // drawn at twice the design size, so a scaled window stays sharp
    const int px = FSide * 2;
    QImage square = image;
    // A non-square image is first cut to its centred square, so the IgnoreAspectRatio scale below
    // never distorts it; e.g. 300 x 200 becomes the 200 x 200 square starting at x = 50.
    if (square.width() != square.height()) {
        const int s = std::min(square.width(), square.height());
        square = square.copy((square.width() - s) / 2, (square.height() - s) / 2, s, s);
    }
    FPicture = QPixmap::fromImage(square.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // With ratio 2, the pixmap of 2 * FSide pixels has a logical size of FSide, the size of the
    // frame it is drawn into.
    FPicture.setDevicePixelRatio(2.0);
    update();
}

void TGridCellButton::ClearPicture()
{
    FPicture = QPixmap();
    FPicked = false;
    FPlaceholder = false;
    update();
}

void TGridCellButton::SetPlaceholder(bool placeholder)
{
    FPlaceholder = placeholder;
    update();
}

void TGridCellButton::SetPicked(bool picked)
{
    FPicked = picked;
    update();
}

void TGridCellButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The corner radius grows with the side, e.g. 9.6 for an 80 px cell. The frame is inset by one
    // pixel so the 2 px edge stroke is not cut off at the widget border.
    const qreal radius = FSide * 0.12;
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(frame, radius, radius);

    p.fillPath(path, QColor(0xE4, 0xEE, 0xF4));
    if (FPicture.isNull() && FPlaceholder) {
        // a head and shoulders with a plus
        const qreal s = FSide;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xA9, 0xC4, 0xD4));
        p.drawEllipse(QPointF(s * 0.5, s * 0.40), s * 0.16, s * 0.16);
        p.drawChord(QRectF(s * 0.22, s * 0.60, s * 0.56, s * 0.50), 0, 180 * 16);
        const QRectF plus(s * 0.62, s * 0.14, s * 0.26, s * 0.26);
        p.setBrush(Theme::Ink);
        p.drawEllipse(plus);
        p.setPen(QPen(Qt::white, std::max(2.0, s * 0.035), Qt::SolidLine, Qt::RoundCap));
        const QPointF c = plus.center();
        const qreal a = plus.width() * 0.26;
        p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
    }
    if (!FPicture.isNull()) {
        p.save();
        // Clipping to the rounded path keeps the square pixmap's corners inside the frame.
        p.setClipPath(path);
        p.drawPixmap(frame.toRect(), FPicture);
        p.restore();
    }
    if (FPicked) {
        p.fillPath(path, QColor(0x23, 0xB1, 0x8C, 0x40));
        p.setPen(QPen(Theme::Accent, std::max(3.0, FSide * 0.05)));
        p.drawPath(path);
        const qreal d = FSide * 0.28;
        // The badge is 28% of the side and is set in from the top and right by 5% of the side. For
        // example, side 100 gives a 28 px badge at (67, 5), since width() equals FSide.
        const QRectF badge(width() - d - FSide * 0.05, FSide * 0.05, d, d);
        p.setPen(QPen(Qt::white, std::max(1.5, d * 0.08)));
        p.setBrush(Theme::Accent);
        p.drawEllipse(badge);
        QPainterPath tick;
        tick.moveTo(badge.left() + d * 0.27, badge.top() + d * 0.52);
        tick.lineTo(badge.left() + d * 0.44, badge.top() + d * 0.68);
        tick.lineTo(badge.left() + d * 0.74, badge.top() + d * 0.34);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, std::max(2.0, d * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    } else {
        p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xD0), 2));
        p.drawPath(path);
    }
}

} // namespace qm
