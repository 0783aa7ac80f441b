/*
 * Checks the bitmap helpers on plain pictures. ResizeBitmap and ResizedSize must agree on a table
 * of sizes. A resize keeps colour and transparency and leaves its source as it was, and empty
 * input gives a null picture. CopyBitmap gives a copy whose pixels change on their own.
 */
#include "pictures/effects/BitmapHelpers.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace qm;

struct TResizeCase {
    QSize Source;
    int Width;
    int Height;
    bool Maximum;
    QSize Expected;
};

TEST(BitmapHelpers, ResizeBitmapTable)
{
    // Inside takes the smaller scale and covering the larger. For 400x300 into 200x200 that is 0.5
    // or 0.667, so 200x150 inside and 266.7, rounded to 267, when covering. In the two half cases
    // here the half goes to the even neighbour, and a side of 0.5 is kept at 1.
    const TResizeCase cases[] = {
        {{400, 300}, 200, 200, false, {200, 150}}, // fits inside
        {{400, 300}, 200, 200, true, {267, 200}},  // covers
        {{100, 100}, 300, 250, false, {250, 250}}, // enlarges as well
        {{100, 100}, 300, 250, true, {300, 300}},
        {{125, 100}, 1000, 50, false, {62, 50}},   // 62.5 -> 62
        {{127, 100}, 1000, 50, false, {64, 50}},   // 63.5 -> 64
        {{300, 200}, 300, 200, false, {300, 200}}, // the same size
        {{2000, 10}, 100, 100, false, {100, 1}},   // 0.5 px -> kept at 1
    };
    for (const TResizeCase& c : cases) {
        QImage src(c.Source, QImage::Format_RGB32);
        src.fill(QColor(10, 200, 30));
        const QImage out = ResizeBitmap(src, c.Width, c.Height, c.Maximum);
        EXPECT_EQ(out.size(), c.Expected) << c.Source.width() << "x" << c.Source.height() << " to " << c.Width << "x"
                                          << c.Height << (c.Maximum ? " covering" : " inside");
        EXPECT_EQ(ResizedSize(c.Source, c.Width, c.Height, c.Maximum), c.Expected);
        // opaque content stays opaque and keeps its colour
        EXPECT_EQ(QColor(out.pixel(out.width() / 2, out.height() / 2)), QColor(10, 200, 30));
        // The source keeps its size, so the resize writes a new picture.
        EXPECT_EQ(src.size(), c.Source);
    }
}

TEST(BitmapHelpers, ResizeKeepsTransparencyAndRefusesNothing)
{
    QImage src(40, 20, QImage::Format_ARGB32);
    src.fill(Qt::transparent);
    const QImage out = ResizeBitmap(src, 10, 10, false);
    ASSERT_EQ(out.size(), QSize(10, 5));
    EXPECT_EQ(qAlpha(out.pixel(5, 2)), 0);
    EXPECT_TRUE(ResizeBitmap(QImage(), 10, 10, false).isNull());
    EXPECT_TRUE(ResizeBitmap(QImage(0, 0, QImage::Format_RGB32), 10, 10, true).isNull());
}

TEST(BitmapHelpers, CopyIsIndependent)
{
    QImage src(30, 20, QImage::Format_ARGB32);
    src.fill(QColor(1, 2, 3));
    QImage copy = CopyBitmap(src);
    ASSERT_EQ(copy, src);
    copy.setPixel(0, 0, qRgb(255, 255, 255));
    EXPECT_EQ(QColor(src.pixel(0, 0)), QColor(1, 2, 3));
    EXPECT_TRUE(CopyBitmap(QImage()).isNull());
}
