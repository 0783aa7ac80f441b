#pragma once
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <array>

namespace qm::test {

// The challenge grid's cells read from the screen against the pictures that
// belong in them (the picture library's decoys, the own faces, the add-face
// mark), each drawn by the test as a cell draws a picture: cut square,
// stretched over the cell less its frame line, the corners rounded off.
// Never compared with the grid's own rendering of itself.

// The middle of a cell, where its picture shows whatever the corners and
// the frame's line do: the cell less a fifth of it at each side.
QRect CellCore(const QRect& cell);

// A cell's middle reduced to a few blocks of mean colour, so that pictures
// drawn at any scale and by any smoothing compare.
struct TCellPrint {
    static constexpr int Blocks = 12;
    std::array<std::array<float, 3>, size_t(Blocks) * size_t(Blocks)> Mean{};
};

// The print of a cell as the screen shows it (a shot of the whole cell).
TCellPrint PrintOfShot(const QImage& cell);
// The print of a picture as a cell of that size on the screen shows it,
// `frameLine` screen pixels of it left to the frame at each side.
TCellPrint PrintOfPicture(const QImage& picture, const QSize& cell, qreal frameLine);
// How far two prints differ: the mean difference of their blocks' colour
// channels (0..255).
double PrintDistance(const TCellPrint& a, const TCellPrint& b);
// The share of the cell's middle that is about one colour (its most common
// colour, give or take a little): 1 for a blank cell.
double OneColourShare(const QImage& cell);

// A print's distance up to which it shows the picture: a cell on the screen
// lies within 3 of the picture it shows, and 19 or more from every other
// picture of the library; a blank cell 30 or more from all of them.
inline constexpr double kSamePicture = 10;
// A cell's middle of one colour over this share shows no picture (an own
// face, a magenta card with a white ring, has 70% of one colour, a drawn
// face at most 45%).
inline constexpr double kBlankShare = 0.9;

// The grids of the design, each a layout of pictures in columns and rows:
// the layout's name, the pictures' side and the layout's size (design
// pixels), and the own faces each grid asks for.
struct TGridDesign {
    QString Layout; // "Layout3x3"
    int Columns = 0;
    int Rows = 0;
    int Side = 0;
    QSize Size;
    int Faces = 0;
    int Cells() const { return Columns * Rows; }
    QString Name() const { return QStringLiteral("%1x%2").arg(Columns).arg(Rows); }
};
// Nine pictures of 100 in 320 x 320 (one face), sixteen of 80 in 343 x 340
// (two), twenty-four of 74 in 327 x 465, four across (three).
const QList<TGridDesign>& GridDesigns();
// Where the design puts each cell of the grid, row by row, the layout
// standing at `layout` on the screen (at whatever scale that gives): the
// first and the last of a row or column at its edges, the others evenly
// between.
QList<QRect> CellPlaces(const TGridDesign& design, const QRect& layout);

// The add-face mark a cell draws itself when the user has too few own
// faces and the program's add-face picture is missing, on a cell of the
// side (pixels).
QImage AddFaceMark(int side);

} // namespace qm::test
