/*
 * Tests the loading of pictures from the program's images folder. An SVG is drawn stretched to the
 * asked size, or at its own size when none is asked, on a transparent ground. A broken or absent
 * file gives a null image. MainBitmaps' top title is the same image whether it is drawn in place
 * or prefetched, and an image set during a prefetch wins until Reset. Put writes a file there
 * under the temporary home.
 */
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/ui/UiPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// 100 x 50: the left half red, the right half transparent.
const char* const HalfRedSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">
<rect x="0" y="0" width="50" height="50" fill="#ff0000"/></svg>)";

class UiPicturesTest : public test::TTempHomeTest {
protected:
    // An ASSERT here ends only this helper, not the calling test.
    void Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = AppPaths::ProgramFile(QStringLiteral("images/") + name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

} // namespace

TEST_F(UiPicturesTest, SvgPicturesAreDrawnAtTheAskedSizeOrTheirOwnOnATransparentGround)
{
    Put(QStringLiteral("half.svg"), HalfRedSvg);
    struct TCase {
        QSize Asked;
        QSize Expected;
    };
    // An invalid QSize asks for the picture's own 100 x 50. Sizes of 40 x 40 and 300 x 60 change
    // its proportions.
    for (const TCase& c : {TCase{QSize(), QSize(100, 50)}, TCase{QSize(40, 40), QSize(40, 40)},
                           TCase{QSize(300, 60), QSize(300, 60)}}) {
        SCOPED_TRACE(testing::Message() << c.Asked.width() << "x" << c.Asked.height());
        const QImage img = UiImage(QStringLiteral("half.svg"), c.Asked);
        ASSERT_EQ(img.size(), c.Expected);
        EXPECT_TRUE(img.hasAlphaChannel());
        // stretched, not fitted: the red half stays the left half
        EXPECT_EQ(img.pixelColor(c.Expected.width() / 4, c.Expected.height() / 2), QColor(255, 0, 0));
        EXPECT_EQ(img.pixelColor(c.Expected.width() * 3 / 4, c.Expected.height() / 2).alpha(), 0);
    }
}

TEST_F(UiPicturesTest, MissingOrBrokenSvgGivesANullPicture)
{
    Put(QStringLiteral("broken.svg"), "<svg this is not");
    EXPECT_TRUE(UiImage(QStringLiteral("broken.svg"), QSize(20, 20)).isNull());
    EXPECT_TRUE(UiImage(QStringLiteral("absent.svg"), QSize(20, 20)).isNull());
}

TEST_F(UiPicturesTest, ATitleDrawnAheadIsTheOneDrawnInPlaceAndAPictureSetMeanwhileWins)
{
    Put(QStringLiteral("topbar-title.svg"), HalfRedSvg);
    MainBitmaps::Reset();
    const QImage inPlace = MainBitmaps::Get(mbTopTitle);
    // The title comes out 640 x 128, not the picture's own 100 x 50.
    ASSERT_EQ(inPlace.size(), QSize(640, 128));

    MainBitmaps::Reset();
    MainBitmaps::Prefetch(mbTopTitle);
    MainBitmaps::Prefetch(mbTopTitle); // one drawing
    EXPECT_EQ(MainBitmaps::Get(mbTopTitle), inPlace);

    // the splash window's own title, set while the default is being drawn
    QImage own(64, 16, QImage::Format_ARGB32_Premultiplied);
    own.fill(Qt::blue);
    MainBitmaps::Reset();
    MainBitmaps::Prefetch(mbTopTitle);
    MainBitmaps::Set(mbTopTitle, own);
    // Set during a prefetch takes the place of the default being drawn.
    EXPECT_EQ(MainBitmaps::Get(mbTopTitle), own);
    MainBitmaps::Prefetch(mbTopTitle); // set already: nothing to draw
    EXPECT_EQ(MainBitmaps::Get(mbTopTitle), own);

    MainBitmaps::Reset();
    // Reset drops the set image, so Get gives the default drawn in place again.
    EXPECT_EQ(MainBitmaps::Get(mbTopTitle), inPlace);
    // Leaves the cache empty for later tests.
    MainBitmaps::Reset();
}
