#include "app/StartWarmUp.h"

#include <QFontDatabase>
#include <QStringList>
#include <gtest/gtest.h>

using namespace qm;

// A start that ends before its application object is made (a refused
// instance lock, an error shown at once) must not wait for a warm-up that
// can never go on; one that gets there leaves the font database filled.
TEST(StartWarmUpTest, EndsWhetherOrNotTheApplicationBecameReady)
{
    {
        TStartWarmUp neverReady;
    }
    {
        TStartWarmUp warmUp;
        warmUp.ApplicationReady();
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}
