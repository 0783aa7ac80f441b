/*
 * Table tests for three helpers. TEncrypsis::AcceptImageByTag2 matches a picture's tag against a
 * filter letter by letter. PictureTag checks which tags are valid. TImageObject crops a centred
 * square and loads bitmaps through LoadFromBitmap, which cuts that square and scales it to 240 by
 * 240. The bitmap tests paint the parts that must be cut away in other colours, so a single colour
 * at the edges shows the cut was exact.
 */
#include "challenge/library/Encrypsis.h"
#include "challenge/library/ImageObject.h"
#include "challenge/library/PictureTag.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace qm;

struct TagCase {
    const char* picture;
    const char* filter;
    bool accepted;
};

class TagFilterTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagFilterTest, Accepts)
{
    const TagCase& c = GetParam();
    EXPECT_EQ(TEncrypsis::AcceptImageByTag2(QString::fromLatin1(c.picture), QString::fromLatin1(c.filter)), c.accepted)
        << c.picture << " / " << c.filter;
}

// A dash or a missing position in the filter leaves that position open. A set letter must equal
// the picture's letter, so a dash or missing letter in the picture fails it. The one exception is
// a three-letter tag, which is not compared on the fourth position.
INSTANTIATE_TEST_SUITE_P(Table, TagFilterTest,
                         ::testing::Values(TagCase{"WMA", "W--Y", true},   // three letters: selfie not compared
                                           TagCase{"WMAN", "W--Y", false}, // four letters: compared
                                           TagCase{"WMAY", "W--Y", true},
                                           TagCase{"", "W---", false},     // no tag fails a set position
                                           TagCase{"WMAN", "", true},      // empty filter passes all
                                           TagCase{"", "", true},
                                           TagCase{"BFSN", "----", true},
                                           TagCase{"BFSN", "---", true},
                                           TagCase{"BFSN", "-F--", true},
                                           TagCase{"BFSN", "-M--", false},
                                           TagCase{"BFSN", "--S-", true},
                                           TagCase{"BFSN", "BFSN", true},
                                           TagCase{"BFSN", "BFTN", false},
                                           TagCase{"W-AN", "WM--", false}, // unset letter in the picture
                                           TagCase{"HFE", "HF", true},     // short filter: rest open
                                           TagCase{"WMA-", "---Y", false}));

TEST(PictureTagTest, ValidTags)
{
    // Valid tags are empty or have three or four positions, each a dash or an uppercase letter
    // allowed at that position.
    for (const char* ok : {"", "WMAN", "BFSY", "----", "WMA", "A-C-", "NFTN"})
        EXPECT_TRUE(PictureTag::IsValid(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"X", "WM", "WMANN", "ZMAN", "WXAN", "WMXN", "WMAQ", "wman"})
        EXPECT_FALSE(PictureTag::IsValid(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(PictureTag::Make(QLatin1Char('H'), QLatin1Char('F'), QLatin1Char('E'), QLatin1Char('Y')),
              QStringLiteral("HFEY"));
    // Each position has one caption per letter.
    EXPECT_EQ(PictureTag::Captions(2).size(), PictureTag::Letters(2).size());
}

struct CropCase {
    int w, h;
    QRect square;
};

class CropTest : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropTest, CentredSquareOfShorterSide)
{
    const CropCase& c = GetParam();
    EXPECT_EQ(TImageObject::CenteredSquare(QSize(c.w, c.h)), c.square);
}

INSTANTIATE_TEST_SUITE_P(Table, CropTest,
                         ::testing::Values(CropCase{300, 200, QRect(50, 0, 200, 200)},
                                           CropCase{200, 300, QRect(0, 50, 200, 200)},
                                           CropCase{301, 200, QRect(50, 0, 200, 200)}, // 50.5 -> 50
                                           CropCase{303, 200, QRect(52, 0, 200, 200)}, // 51.5 -> 52
                                           CropCase{200, 305, QRect(0, 52, 200, 200)}, // 52.5 -> 52
                                           CropCase{240, 240, QRect(0, 0, 240, 240)},
                                           CropCase{1000, 10, QRect(495, 0, 10, 10)}));

namespace {
// A blue picture whose two ends along the longer side are red and green bands, each band pixels
// wide.
QImage ThreeBands(int w, int h, int band)
{
    QImage src(w, h, QImage::Format_RGB32);
    src.fill(Qt::blue);
    QPainter p(&src);
    if (w > h) {
        p.fillRect(0, 0, band, h, Qt::red);
        p.fillRect(w - band, 0, band, h, Qt::green);
    } else {
        p.fillRect(0, 0, w, band, Qt::red);
        p.fillRect(0, h - band, w, band, Qt::green);
    }
    return src;
}
} // namespace

TEST(LoadFromBitmapTest, CutsTheCentreAndScalesTo240)
{
    for (const QSize size : {QSize(300, 200), QSize(200, 300), QSize(1200, 800)}) {
        // band is half the difference of the sides, so exactly the centred square stays blue. For
        // 300 x 200, red covers x 0-49, green covers 250-299 and the square is 50-249.
        const int band = (qMax(size.width(), size.height()) - qMin(size.width(), size.height())) / 2;
        TImageObject picture;
        picture.LoadFromBitmap(ThreeBands(size.width(), size.height(), band));
        const QImage& img = picture.Image();
        ASSERT_EQ(img.size(), QSize(240, 240));
        // only the middle band remains, edges included
        for (const QPoint pt : {QPoint(0, 0), QPoint(239, 239), QPoint(0, 239), QPoint(120, 120), QPoint(239, 0)})
            EXPECT_EQ(QColor(img.pixel(pt)), QColor(Qt::blue)) << size.width() << "x" << size.height();
    }
}

TEST(LoadFromBitmapTest, CopiesA240PictureUnchangedAndClearsForAnEmptyOne)
{
    QImage src(240, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            src.setPixel(x, y, qRgb(x, y, (x * y) % 256));
    TImageObject picture;
    picture.LoadFromBitmap(src);
    // A 240 by 240 source is not rescaled, so every pixel matches once both are in the same
    // format.
    EXPECT_EQ(picture.Image().convertToFormat(QImage::Format_RGB32), src);

    // An empty source still leaves a 240 by 240 picture, cleared to transparent.
    picture.LoadFromBitmap(QImage());
    EXPECT_EQ(picture.Image().size(), QSize(240, 240));
    EXPECT_EQ(qAlpha(picture.Image().pixel(10, 10)), 0);
}
