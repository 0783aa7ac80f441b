/*
 * Tests the layout scaling helpers, the desktop versions of the screen routines, and the manually
 * advanced UI clock. Each helper is a pure function of its inputs and is checked against table
 * cases. The clock test moves time by hand, so timers fire only inside Advance, in order of their
 * due times.
 */
#include "core/ui/LayoutScaling.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ScreenRoutines.h"

#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace qm;

TEST(LayoutScaling, ScreenScaleSnaps)
{
    const struct {
        float in, out;
    } cases[] = {{1.0f, 1.0f}, {1.25f, 1.1f}, {1.26f, 1.3f}, {1.5f, 1.3f}, {2.0f, 1.5f}, {0.75f, 0.75f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SnapScreenScale(c.in), c.out) << c.in;
}

TEST(LayoutScaling, TopBannerFollowsWorkAreaAndNarrowsToParent)
{
    EXPECT_FLOAT_EQ(ScaleTopLayout(600, 700, 1.0f).ParentHeight, 88.0f);
    // One pixel more of work-area height, 700 to 701, already switches to a different banner
    // height.
    EXPECT_FLOAT_EQ(ScaleTopLayout(600, 701, 1.0f).ParentHeight, 152.9968f);
    EXPECT_FLOAT_EQ(ScaleTopLayout(600, 1080, 1.1f).ParentHeight, 88.0f);

    const TTopBannerSize wide = ScaleTopLayout(600, 1080, 1.0f);
    EXPECT_FLOAT_EQ(wide.ChildWidth, 476.9898f);
    EXPECT_FLOAT_EQ(wide.ChildHeight, 92.001f);
    // A 360-wide parent is narrower than the wide child width of 476.9898, so the child is clamped
    // to 360 and its height shrinks in the same proportion, to about 69.44.
    const TTopBannerSize narrow = ScaleTopLayout(360, 1080, 1.0f);
    EXPECT_FLOAT_EQ(narrow.ChildWidth, 360.0f);
    EXPECT_NEAR(narrow.ChildHeight, 92.001f * 360.0f / 476.9898f, 1e-3);
}

TEST(LayoutScaling, MainLayoutFitsTheDesign)
{
    const struct {
        float w, h;
        float designW, designH, scale, width;
    } cases[] = {
        {720, 1054, 360, 527, 2, 361},  // same proportions
        {720, 527, 720, 527, 1, 721},   // relatively wider
        {360, 1054, 360, 1054, 1, 361}, // relatively taller
        {360, 527, 360, 527, 1, 361},
    };
    for (const auto& c : cases) {
        const TLayoutFit f = ScaleMainLayout(0, 88, c.w, c.h);
        EXPECT_FLOAT_EQ(f.DesignWidth, c.designW) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(f.DesignHeight, c.designH) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(f.Scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(f.Width, c.width) << c.w << "x" << c.h;
        // Every case expects Width to be DesignWidth + 1 and TabHeight to be DesignHeight + 2, and
        // Y to follow the 88 passed in.
        EXPECT_FLOAT_EQ(f.TabHeight, c.designH + 2);
        EXPECT_FLOAT_EQ(f.Y, 88);
    }
}

TEST(LayoutScaling, DesktopRoutinesDoNothing)
{
    EXPECT_FALSE(IsTablet());
    EXPECT_FALSE(IsMobile());
    EXPECT_FALSE(SetScreenOffTimeout(1000));
    EXPECT_FALSE(IsKeyboardShown());
    QStringList shown;
    SetPlainMessageSink([&shown](const QString& t) { shown << t; });
    ShowToast(QStringLiteral("toast"));
    Vibrate(100);
    HideKeyboard();
    EXPECT_TRUE(shown.isEmpty());
    ShowToastOrMessage(QStringLiteral("message"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("message")});
    // The sink is reset here because the lambda captures the local list, which is gone once this
    // test returns.
    SetPlainMessageSink({});
}

TEST(LayoutScaling, ExpandTargetAndClearPictures)
{
    QWidget root;
    auto* a = new QLabel(&root);
    auto* inner = new QWidget(&root);
    auto* b = new QLabel(inner);
    QPixmap pm(10, 8);
    pm.fill(Qt::red);
    a->setPixmap(pm);
    b->setPixmap(pm);
    ClearAllImagesOnForm(&root);
    // b sits under a nested widget, so clearing has to reach grandchildren, and each picture keeps
    // its size but becomes transparent.
    for (QLabel* l : {a, b}) {
        const QImage img = l->pixmap().toImage();
        EXPECT_EQ(img.size(), QSize(10, 8));
        EXPECT_EQ(qAlpha(img.pixel(5, 4)), 0);
    }
    ExpandTarget(a, 1, 2, 3, 4);
    // QMarginsF takes (left, top, right, bottom), so the arguments 1, 2, 3, 4 are read as top,
    // left, bottom, right.
    EXPECT_EQ(TouchTargetExpansion(a), QMarginsF(2, 1, 4, 3));
}

TEST(ManualUiClock, FiresDueTimersInOrderAndRepeats)
{
    TManualUiClock clock;
    auto a = clock.CreateTimer();
    auto b = clock.CreateTimer();
    QStringList fired;
    a->SetHandler([&] { fired << QStringLiteral("a%1").arg(clock.NowMs()); });
    b->SetHandler([&] {
        fired << QStringLiteral("b%1").arg(clock.NowMs());
        b->Stop();
    });
    a->Start(100);
    b->Start(150);
    clock.Advance(99);
    EXPECT_TRUE(fired.isEmpty());
    // Time moves from 99 to 300. The repeating timer a fires at 100, 200 and 300, and b fires once
    // at 150 before stopping itself. NowMs inside each handler equals that timer's due time.
    clock.Advance(201);
    EXPECT_EQ(fired, (QStringList{"a100", "b150", "a200", "a300"}));
    EXPECT_EQ(clock.NowMs(), 300);
    EXPECT_FALSE(b->IsActive());
}
