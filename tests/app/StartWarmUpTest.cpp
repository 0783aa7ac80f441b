#include "app/StartWarmUp.h"
#include "challenge/startup/BrandPicture.h"

#include "TempHome.h"

#include <QFontDatabase>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm;

// A start that ends before its first windows are shown (a refused instance
// lock, an error shown at once) begins no fonts' set-up and leaves the brand
// picture free for the lock screen to draw; one that gets there leaves the
// font database filled and the picture drawn for the UI thread, and a second
// call begins nothing more.
TEST(StartWarmUpTest, SetsTheFontsUpOnlyOnceTheWindowsAreShown)
{
    {
        TStartWarmUp neverShown;
    }
    // not reserved by it: the picture can be reserved (once)
    ASSERT_TRUE(ReserveBrandPicture());
    EXPECT_FALSE(ReserveBrandPicture());
    ReleaseBrandPicture();
    {
        TStartWarmUp warmUp;
        warmUp.WindowsShown();
        warmUp.WindowsShown();
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    // drawn by the warm-up: the picture taken is the one drawn, and the
    // reservation was the warm-up's
    EXPECT_FALSE(ReserveBrandPicture());
    const QImage drawn = DrawBrandPicture();
    const QPixmap taken = BrandPicture();
    ASSERT_FALSE(taken.isNull());
    EXPECT_EQ(taken.toImage().convertToFormat(drawn.format()), drawn);
}

// Qt takes the first thread that touches it for its main thread. The warm-up
// runs threads that make Qt objects before the application object is made;
// had one of them come first, the application's event loop would not be the
// one Qt wakes for the window system's events (on a loaded machine the
// program then left clicks unanswered). The helper starts the warm-up as the
// program does and lets another thread touch Qt first; each start is a race,
// so it runs several times.
TEST(StartWarmUpTest, TheStartingThreadStaysQtsMainThread)
{
    for (int run = 0; run < 8; ++run) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        QProcess helper;
        helper.setProcessEnvironment(env);
        helper.start(test::BinaryDir() + QStringLiteral("/test-helpers/qm-warm-up-first"), QStringList());
        ASSERT_TRUE(helper.waitForFinished(60000));
        const QByteArray errors = helper.readAllStandardError();
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0) << "run " << run << ": " << errors.constData();
        EXPECT_FALSE(errors.contains("not created in the main() thread")) << errors.constData();
    }
}
