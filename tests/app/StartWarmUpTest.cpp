#include "app/StartWarmUp.h"
#include "challenge/startup/BrandPicture.h"

#include <QFontDatabase>
#include <QStringList>
#include <gtest/gtest.h>

using namespace qm;

// A start that ends before its application object is made (a refused
// instance lock, an error shown at once) must not wait for a warm-up that
// can never go on, nor leave the brand picture reserved for it (the lock
// screen would wait for it forever); one that gets there leaves the font
// database filled and the picture drawn for the UI thread.
TEST(StartWarmUpTest, EndsWhetherOrNotTheApplicationBecameReady)
{
    {
        TStartWarmUp neverReady;
    }
    // given back: the picture can be reserved again (once)
    ASSERT_TRUE(ReserveBrandPicture());
    EXPECT_FALSE(ReserveBrandPicture());
    ReleaseBrandPicture();
    {
        TStartWarmUp warmUp;
        warmUp.ApplicationReady();
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    // drawn by the warm-up (or, when its end came first, here): the picture
    // taken is the one drawn
    const QImage drawn = DrawBrandPicture();
    const QPixmap taken = BrandPicture();
    ASSERT_FALSE(taken.isNull());
    EXPECT_EQ(taken.toImage().convertToFormat(drawn.format()), drawn);
}
