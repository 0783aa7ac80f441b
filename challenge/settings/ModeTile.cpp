/*
 * Builds the miniature grids drawn on layout tiles and paints a tile: first a filled, optionally
 * rounded rectangle, then a grid of small squares, some of them dark. The settings and picker
 * variants share Grid and differ only in the origin offsets. The picker variant has no fifth tile.
 */
#include "challenge/settings/ModeTile.h"

#include <QPainter>

namespace qm {
namespace {
TTileGrid Grid(int tile, qreal o3, qreal o4, qreal o6x, qreal o6y)
{
    switch (tile) {
    case 1:
    // Tiles 1 and 4 get the same 3x3 grid with the centre square dark.
    case 4: return {3, 3, QPointF(o3, o3), {QPoint(1, 1)}};
    case 2: return {4, 4, QPointF(o4, o4), {QPoint(0, 0), QPoint(3, 3)}};
    case 3: return {4, 6, QPointF(o6x, o6y), {QPoint(0, 0), QPoint(0, 5), QPoint(3, 5)}};
    default: return {};
    }
}
} // namespace

TTileGrid SettingsTileGrid(int tile) { return Grid(tile, 31, 24, 24, 11); }

// Tile 4 gives an empty grid here (0 columns), so no squares are drawn for it.
TTileGrid PickerTileGrid(int tile) { return tile == 4 ? TTileGrid{} : Grid(tile, 27, 20, 20, 7); }

void PaintModeTile(QPainter& p, const QRectF& rect, QRgb fill, const TTileGrid& grid, qreal cornerRadius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(fill));
    const QRectF inner = rect.adjusted(1, 1, -1, -1);
    if (cornerRadius > 0)
        p.drawRoundedRect(inner, cornerRadius, cornerRadius);
    else
        p.drawRect(inner);
    for (int i = 0; i < grid.Columns; ++i)
        for (int j = 0; j < grid.Rows; ++j) {
            bool dark = false;
            for (const QPoint& d : grid.Dark)
                dark = dark || (d.x() == i && d.y() == j);
            p.setBrush(QColor::fromRgba(dark ? TileDarkSquare : TileLightSquare));
            // Square (i, j) sits 13 per step from the origin. For example, column 2 of a 3x3 grid
            // at origin 31 starts 57 from the tile's left and is 11 wide, leaving a gap of 2
            // before the next square.
            p.drawRect(QRectF(rect.left() + grid.Origin.x() + 13 * i, rect.top() + grid.Origin.y() + 13 * j, 11, 11));
        }
    p.restore();
}

} // namespace qm
