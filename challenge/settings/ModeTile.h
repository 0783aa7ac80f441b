#pragma once
#include <QColor>
#include <QPoint>
#include <QRectF>
#include <vector>

class QPainter;

namespace qm {

// The tile colours of the layout choosers.
inline constexpr QRgb TileChosenColor = 0xFFA6CFE4;
inline constexpr QRgb TilePlainColor = 0xFFFFFFFF;
inline constexpr QRgb TileDarkSquare = 0xFF015583;
inline constexpr QRgb TileLightSquare = 0xFF4A9DC9;

// The miniature grid drawn on a tile: columns x rows squares of 11 by 11 at
// a pitch of 13 from origin; the listed (column, row) squares are dark.
struct TTileGrid {
    int Columns = 0; // 0: no grid (the None tile)
    int Rows = 0;
    QPointF Origin;
    std::vector<QPoint> Dark;
};

// The grids of the five challenge-settings tiles (None, 3x3, 4x4, 4x6,
// five 3x3) and of the four picker tiles (None, 3x3, 4x4, 4x6).
TTileGrid SettingsTileGrid(int tile);
TTileGrid PickerTileGrid(int tile);

// Fills the tile's rectangle shrunk by 1 on each side with fill (corners of
// radius cornerRadius, 0 = square), then draws the grid. All opaque.
void PaintModeTile(QPainter& p, const QRectF& rect, QRgb fill, const TTileGrid& grid, qreal cornerRadius = 0);

} // namespace qm
