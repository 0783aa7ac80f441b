#include "core/ui/FormPlacement.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
TFormSlot F(bool visible = true) { return {false, false, false, visible}; }
TFormSlot Backdrop() { return {true, false, false, true}; }
TFormSlot Parked() { return {false, true, false, true}; }
TFormSlot Releasing() { return {false, false, true, true}; }
TFormSlot Hidden() { return F(false); }
TFormSlot Unsettled() { return {false, false, false, false, true}; }
} // namespace

TEST(FormPlacement, PositionSourceLooksAtTheLastThree)
{
    const struct {
        std::vector<TFormSlot> forms;
        int self;
        int expected;
    } cases[] = {
        {{F()}, 0, -1},                                  // the first window keeps its place
        {{F(), F()}, 1, 0},                              // the next one takes the one before
        {{F(), F(), F()}, 1, 2},                         // the last one in the list comes first
        {{F(), Backdrop(), F()}, 2, 0},                  // the backdrop is skipped
        {{F(), Parked(), Backdrop(), F()}, 3, -1},       // only three are looked at
        {{F(), F(), Parked(), Backdrop(), F()}, 4, -1},
        {{Parked(), F()}, 1, -1},
        {{F(), Unsettled(), F()}, 2, 0},                 // one hidden before it showed is skipped
        {{F(), Hidden(), F()}, 2, 1},                    // one hidden after it showed is not
        {{}, -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionSourceIndex(c.forms, c.self), c.expected) << "forms " << c.forms.size();
}

TEST(FormPlacement, SmallClientSidesComeFromTheMainForm)
{
    const QSize main(400, 700);
    EXPECT_EQ(SharedClientSize({360, 615}, &main), QSize(360, 615));
    EXPECT_EQ(SharedClientSize({360, 199}, &main), QSize(360, 700));
    EXPECT_EQ(SharedClientSize({150, 615}, &main), QSize(400, 615));
    EXPECT_EQ(SharedClientSize({360, 200}, &main), QSize(360, 200));
    EXPECT_EQ(SharedClientSize({150, 150}, nullptr), QSize(150, 150));
}

// A window framed by a window manager (title bar 24, borders 1) at outer
// place (100, 50): a framed follower takes its outer top-left and client
// size; a frameless one (the lock-out screen) covers the frame too, or the
// backdrop shows as a band where the title bar was.
TEST(FormPlacement, AFramelessFollowerCoversThePredecessorsFrameAndTheFramesDoNotGrow)
{
    const QRect frame(100, 50, 362, 640);
    const QSize client(360, 615);
    const TSharedPlace framed = SharedPlace({frame, client, QSize()}, false);
    EXPECT_EQ(framed.TopLeft, frame.topLeft());
    EXPECT_EQ(framed.Client, client);
    EXPECT_FALSE(framed.CoveredClient.isValid());
    // a frameless window over a framed one covers its frame and remembers
    // the client it covered ...
    const TSharedPlace frameless = SharedPlace({frame, client, QSize()}, true);
    EXPECT_EQ(QRect(frameless.TopLeft, frameless.Client), frame);
    EXPECT_EQ(frameless.CoveredClient, client);
    // ... which the next frameless one keeps, and a framed one after them
    // takes again (its frame is the first one's, not one grown around it)
    const QRect bareFrame(frame.topLeft(), frame.size());
    const TSharedPlace next = SharedPlace({bareFrame, frame.size(), frameless.CoveredClient}, true);
    EXPECT_EQ(QRect(next.TopLeft, next.Client), frame);
    EXPECT_EQ(next.CoveredClient, client);
    const TSharedPlace back = SharedPlace({bareFrame, frame.size(), next.CoveredClient}, false);
    EXPECT_EQ(back.TopLeft, frame.topLeft());
    EXPECT_EQ(back.Client, client);
    // no window manager: the frame is the client area, both take the same
    const QRect bare(100, 50, 360, 615);
    const TSharedPlace bareFramed = SharedPlace({bare, client, QSize()}, false);
    const TSharedPlace bareFrameless = SharedPlace({bare, client, QSize()}, true);
    EXPECT_EQ(bareFramed.Client, bareFrameless.Client);
    EXPECT_FALSE(bareFrameless.CoveredClient.isValid());
}

TEST(FormPlacement, HidingMovesOnlyUnparkedNonBackdropOthers)
{
    EXPECT_EQ(PositionTargets({F(), Backdrop(), Parked(), F(), F()}, 3), (std::vector<int>{0, 4}));
    EXPECT_TRUE(PositionTargets({F()}, 0).empty());
}

TEST(FormPlacement, NextActiveFormTable)
{
    const struct {
        const char* what;
        std::vector<TFormSlot> forms;
        int self;
        int expected;
    } cases[] = {
        {"nearest earlier visible", {F(), F(), F()}, 2, 1},
        {"skips hidden, backdrop, releasing", {F(), Hidden(), Backdrop(), Releasing(), F()}, 4, 0},
        {"then from the end down", {Hidden(), F(), F(), F()}, 0, 3},
        {"end search stops after self", {Backdrop(), F(), Hidden()}, 1, -1},
        {"not in the list: the last", {Hidden(), Hidden()}, -1, 1},
        {"empty list", {}, -1, -1},
        {"none fits", {Hidden(), F(), Backdrop()}, 1, -1},
        {"parked windows may be chosen", {Parked(), F()}, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextActiveIndex(c.forms, c.self), c.expected) << c.what;
}

TEST(FormPlacement, SplashSizingAroundSevenHundred)
{
    EXPECT_EQ(SplashClientSize(700), QSize(336, 560));  // 80 %
    EXPECT_EQ(SplashClientSize(701), QSize(379, 631));  // 90 %
    EXPECT_EQ(SplashClientSize(1040), QSize(562, 936));
    EXPECT_EQ(SplashClientSize(600), QSize(288, 480));
}
