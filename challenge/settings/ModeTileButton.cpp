/*
 * Draws a layout tile as a fixed-size clickable button. The upper caption sits in a strip at the
 * top, the tile is centred below it inside a one-pixel frame, and the lower caption goes beneath
 * when there is one. The fill colour comes from the callback at each paint, so any repaint shows
 * the current choice.
 */
#include "challenge/settings/ModeTileButton.h"
#include "core/ui/Theme.h"

#include <QPainter>

namespace qm {
namespace {
// Height of each caption strip. The tile starts this far from the top.
constexpr int kCaption = 22;
}

TModeTileButton::TModeTileButton(QWidget* parent, const QString& upper, const QString& lower, const TTileGrid& grid,
                                 int tileSide, std::function<QRgb()> fill, qreal cornerRadius)
    : QAbstractButton(parent), FUpper(upper), FLower(lower), FGrid(grid), FTileSide(tileSide), FFill(std::move(fill)),
      FCornerRadius(cornerRadius)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize TModeTileButton::sizeHint() const
{
    // The width adds 15 to the tile side. The height adds the upper strip and then either a second
    // strip plus 4 or only 4. For example, a side of 60 with a lower caption gives 75 by 108, and
    // without one 75 by 86.
    return {FTileSide + 15, FTileSide + kCaption + (FLower.isEmpty() ? 4 : kCaption + 4)};
}

QRectF TModeTileButton::TileRect() const { return QRectF((width() - FTileSide) / 2.0, kCaption, FTileSide, FTileSide); }

void TModeTileButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Theme::Ink);
    p.setFont(Theme::DesignFont(13, true));
    p.drawText(QRectF(0, 0, width(), kCaption - 3), Qt::AlignHCenter | Qt::AlignBottom, FUpper);
    const QRectF tile = TileRect();
    // a thin frame, so that a white tile stands out from the page
    p.setPen(QPen(Theme::CardLine, 1));
    p.setBrush(Qt::NoBrush);
    if (FCornerRadius > 0)
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), FCornerRadius, FCornerRadius);
    else
        p.drawRect(tile.adjusted(0.5, 0.5, -0.5, -0.5));
    // Without a fill callback the tile is plain. PaintModeTile shrinks the rectangle by 1, so the
    // fill stays inside the frame drawn at a half-pixel inset.
    PaintModeTile(p, tile, FFill ? FFill() : TilePlainColor, FGrid, FCornerRadius);
    if (!FLower.isEmpty()) {
        p.setPen(Theme::Muted);
        p.setFont(Theme::DesignFont(12));
        p.drawText(QRectF(0, tile.bottom() + 3, width(), kCaption - 3), Qt::AlignHCenter | Qt::AlignTop, FLower);
    }
}

} // namespace qm
