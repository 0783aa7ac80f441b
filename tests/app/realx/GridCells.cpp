/*
 * Lets a test match a screenshot of a grid cell against the picture it should show. The cell's
 * central area is averaged into a square of blocks of mean colour. A picture is drawn the way a
 * cell frames it and then printed by the same routine. Two prints are compared by their mean
 * channel difference. The file also lists the known grid designs, maps their cells onto a layout
 * on screen, measures how much of a cell one colour fills, and draws an add-face mark.
 */
#include "GridCells.h"
#include "ScreenMarks.h"
#include "core/ui/Theme.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qm::test {

// Drops a fifth of the width and height on each side so frames and edges do not enter a print; a
// 100×100 cell keeps the 60×60 area starting at (20,20).
QRect CellCore(const QRect& cell)
{
    const int dx = cell.width() / 5, dy = cell.height() / 5;
    return cell.adjusted(dx, dy, -dx, -dy);
}

TCellPrint PrintOfShot(const QImage& cell)
{
    TCellPrint print;
    const QRect core = CellCore(cell.rect());
    if (core.isEmpty())
        return print;
    // Block edges come from integer division of the core size. When the core is narrower than the
    // block count, some blocks have zero width, so the loops below still sample at least one pixel
    // for them.
    constexpr int n = TCellPrint::Blocks;
    for (int by = 0; by < n; ++by)
        for (int bx = 0; bx < n; ++bx) {
            const int x0 = core.left() + bx * core.width() / n, x1 = core.left() + (bx + 1) * core.width() / n;
            const int y0 = core.top() + by * core.height() / n, y1 = core.top() + (by + 1) * core.height() / n;
            double sums[3] = {};
            int count = 0;
            for (int y = y0; y < std::max(y1, y0 + 1); ++y)
                for (int x = x0; x < std::max(x1, x0 + 1); ++x) {
                    const QRgb p = cell.pixel(x, y);
                    sums[0] += qRed(p);
                    sums[1] += qGreen(p);
                    sums[2] += qBlue(p);
                    ++count;
                }
            // Blocks are stored row by row: block (bx, by) sits at by*n+bx.
            auto& mean = print.Mean[size_t(by) * n + size_t(bx)];
            for (int c = 0; c < 3; ++c)
                mean[size_t(c)] = float(sums[c] / std::max(1, count));
        }
    return print;
}

TCellPrint PrintOfPicture(const QImage& picture, const QSize& cell, qreal frameLine)
{
    // A picture that is not square is cropped to its centred square, then scaled into the cell
    // inside a frame line of the given width.
    QImage square = picture.convertToFormat(QImage::Format_RGB32);
    if (square.width() != square.height()) {
        const int s = std::min(square.width(), square.height());
        square = square.copy((square.width() - s) / 2, (square.height() - s) / 2, s, s);
    }
    QImage drawn(cell, QImage::Format_RGB32);
    // The ground is the same light colour as the add-face mark, so any frame gap compares like the
    // screen.
    drawn.fill(QColor(0xE4, 0xEE, 0xF4));
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(frameLine, frameLine), QSizeF(cell) - QSizeF(2 * frameLine, 2 * frameLine)), square);
    }
    return PrintOfShot(drawn);
}

double PrintDistance(const TCellPrint& a, const TCellPrint& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.Mean.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            sum += std::abs(a.Mean[i][c] - b.Mean[i][c]);
    // The result is the average absolute difference per channel per block, from 0 (identical) to
    // 255.
    return sum / double(a.Mean.size() * 3);
}

double OneColourShare(const QImage& cell)
{
    const QImage core = cell.copy(CellCore(cell.rect()));
    if (core.isNull())
        return 1;
    const QRgb common = CommonColour(core);
    qint64 near = 0;
    for (int y = 0; y < core.height(); ++y)
        for (int x = 0; x < core.width(); ++x)
            near += ColourDistance(core.pixel(x, y), common) <= 24;
    return double(near) / (double(core.width()) * core.height());
}

const QList<TGridDesign>& GridDesigns()
{
    // Built once on first call and shared by every caller.
    static const QList<TGridDesign> designs{{QStringLiteral("Layout3x3"), 3, 3, 100, QSize(320, 320), 1},
                                            {QStringLiteral("Layout4x4"), 4, 4, 80, QSize(343, 340), 2},
                                            {QStringLiteral("Layout4x6"), 4, 6, 74, QSize(327, 465), 3}};
    return designs;
}

QList<QRect> CellPlaces(const TGridDesign& design, const QRect& layout)
{
    QList<QRect> places;
    if (design.Cells() == 0 || design.Size.isEmpty())
        return places;
    const qreal sx = qreal(layout.width()) / design.Size.width();
    const qreal sy = qreal(layout.height()) / design.Size.height();
    const auto step = [&](int size, int count) {
        // Cells are spread so the first starts at 0 and the last ends flush with the far edge. For
        // Layout3x3, (320-100)/2 = 110 gives origins 0, 110 and 220, and the last cell ends at
        // 320.
        return count > 1 ? qreal(size - design.Side) / (count - 1) : 0.0;
    };
    const qreal dx = step(design.Size.width(), design.Columns);
    const qreal dy = step(design.Size.height(), design.Rows);
    for (int row = 0; row < design.Rows; ++row)
        for (int column = 0; column < design.Columns; ++column) {
            // Design units are scaled to the layout's real size. A layout 640 wide doubles this,
            // so the cells start at 0, 220 and 440 and are 200 wide. The places come out in
            // row-major order.
            const QRectF cell(column * dx * sx, row * dy * sy, design.Side * sx, design.Side * sy);
            places << cell.translated(layout.topLeft()).toRect();
        }
    return places;
}

QImage AddFaceMark(int side)
{
    // a head and shoulders with a plus, on the cell's light ground
    QImage mark(side, side, QImage::Format_RGB32);
    mark.fill(QColor(0xE4, 0xEE, 0xF4));
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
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
    return mark;
}

} // namespace qm::test
