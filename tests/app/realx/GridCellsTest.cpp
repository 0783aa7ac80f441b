// The real-X tests' reading of the challenge grid's cells, on cells drawn
// here as the grid draws them: a cell shows its picture and no other, a
// blank cell shows none.
#include "GridCells.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace qm::test;

namespace {

// A picture of the library's kind: a face on a ground of its own colour.
QImage Face(const QColor& ground, const QColor& skin, const QColor& hair, qreal headShift)
{
    QImage face(240, 240, QImage::Format_RGB32);
    face.fill(ground);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hair);
    p.drawEllipse(QRectF(58 + headShift, 30, 124, 150));
    p.setBrush(skin);
    p.drawEllipse(QRectF(72 + headShift, 60, 96, 120));
    p.drawRect(QRectF(105 + headShift, 170, 30, 30));
    p.setBrush(QColor(0x5A, 0x3E, 0x8C));
    p.drawChord(QRectF(30, 190, 180, 110), 0, 180 * 16);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(100 + headShift, 115), 6, 6);
    p.drawEllipse(QPointF(140 + headShift, 115), 6, 6);
    return face;
}

// A cell as the grid draws it on a page shown at a scale: the picture
// stretched over the cell less a design pixel, the corners rounded off, a
// light line around; an empty cell shows its light ground only.
QImage Cell(const QImage& picture, int side, qreal scale)
{
    const int px = int(side * scale);
    QImage cell(px, px, QImage::Format_RGB32);
    cell.fill(Qt::white);
    QPainter p(&cell);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    const QRectF frame = QRectF(0, 0, side, side).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(frame, side * 0.12, side * 0.12);
    p.fillPath(path, QColor(0xE4, 0xEE, 0xF4));
    if (!picture.isNull()) {
        p.save();
        p.setClipPath(path);
        p.drawImage(frame, picture.scaled(side * 2, side * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.restore();
    }
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xD0), 2));
    p.drawPath(path);
    return cell;
}

} // namespace

TEST(GridCellsTest, ACellShowsItsPictureAndNoOtherAndABlankOneNone)
{
    const QList<QImage> library{Face(QColor(0x6F, 0xA8, 0x6B), QColor(0xF1, 0xC2, 0x9A), QColor(0xD8, 0xD8, 0xD8), 0),
                                Face(QColor(0x9C, 0xC8, 0xEC), QColor(0xE8, 0xB8, 0x8E), QColor(0x6B, 0x45, 0x2A), 0),
                                Face(QColor(0x6F, 0xA8, 0x6B), QColor(0x8D, 0x5A, 0x3C), QColor(0x1E, 0x1E, 0x1E), 12)};
    for (const qreal scale : {1.0, 1.82}) {
        SCOPED_TRACE(scale);
        const int side = 80;
        for (qsizetype shown = 0; shown < library.size(); ++shown) {
            const QImage cell = Cell(library.at(shown), side, scale);
            const TCellPrint print = PrintOfShot(cell);
            for (qsizetype other = 0; other < library.size(); ++other) {
                const double d = PrintDistance(print, PrintOfPicture(library.at(other), cell.size(), scale));
                if (other == shown)
                    EXPECT_LE(d, kSamePicture) << "face " << shown << " in its cell";
                else
                    EXPECT_GT(d, kSamePicture) << "face " << shown << " taken for face " << other;
            }
            EXPECT_LT(OneColourShare(cell), kBlankShare) << "face " << shown;
        }
        const QImage blank = Cell(QImage(), side, scale);
        EXPECT_GE(OneColourShare(blank), kBlankShare);
        for (const QImage& face : library)
            EXPECT_GT(PrintDistance(PrintOfShot(blank), PrintOfPicture(face, blank.size(), scale)), kSamePicture);
        // the add-face mark shows as the design draws it
        const QImage mark = Cell(AddFaceMark(side * 2), side, scale);
        EXPECT_LE(PrintDistance(PrintOfShot(mark), PrintOfPicture(AddFaceMark(mark.width()), mark.size(), 0)), kSamePicture);
        EXPECT_LT(OneColourShare(mark), kBlankShare);
    }
}

TEST(GridCellsTest, TheDesignsCellsFillTheirGridFromCornerToCornerWithoutOverlapping)
{
    for (const TGridDesign& design : GridDesigns())
        for (const qreal scale : {1.0, 1.53}) {
            SCOPED_TRACE(design.Layout.toStdString() + " at " + std::to_string(scale));
            const QRect layout(QPoint(40, 70), (QSizeF(design.Size) * scale).toSize());
            const QList<QRect> places = CellPlaces(design, layout);
            ASSERT_EQ(places.size(), design.Cells());
            EXPECT_EQ(places.first().topLeft(), layout.topLeft());
            EXPECT_LE((places.last().bottomRight() - layout.bottomRight()).manhattanLength(), 2);
            for (qsizetype i = 0; i < places.size(); ++i) {
                EXPECT_NEAR(places.at(i).width(), design.Side * scale, 1);
                EXPECT_TRUE(layout.contains(places.at(i))) << i;
                for (qsizetype j = 0; j < i; ++j)
                    EXPECT_FALSE(places.at(i).intersects(places.at(j))) << i << " and " << j;
            }
        }
}
