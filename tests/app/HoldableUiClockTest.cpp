#include "app/HoldableUiClock.h"
#include "core/ui/ManualUiClock.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

class HoldableUiClockTest : public ::testing::Test {
protected:
    TManualUiClock Inner;
    THoldableUiClock Clock{Inner};

    std::unique_ptr<IUiTimer> Counting(int* fired)
    {
        auto timer = Clock.CreateTimer();
        timer->SetHandler([fired] { ++*fired; });
        return timer;
    }
};

TEST_F(HoldableUiClockTest, FiresAsTheInnerClockWhileNotHeld)
{
    int fired = 0;
    auto timer = Counting(&fired);
    timer->Start(1000);
    Inner.Advance(2500);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(Clock.NowMs(), 2500);
    EXPECT_TRUE(timer->IsActive());
    EXPECT_EQ(timer->Interval(), 1000);
}

// Held, a timer that falls due (a lock-out's end, a countdown's tick) waits;
// released, it fires once, however often it fell due; time itself runs on.
TEST_F(HoldableUiClockTest, HeldTimersFireOnceOnRelease)
{
    int lockOut = 0, countdown = 0;
    auto end = Counting(&lockOut);
    auto tick = Counting(&countdown);
    end->Start(3000);
    tick->Start(1000);
    Clock.Hold();
    EXPECT_TRUE(Clock.Held());
    Inner.Advance(10000);
    EXPECT_EQ(lockOut, 0);
    EXPECT_EQ(countdown, 0);
    EXPECT_EQ(Clock.NowMs(), 10000);
    Clock.Release();
    EXPECT_FALSE(Clock.Held());
    EXPECT_EQ(lockOut, 1);
    EXPECT_EQ(countdown, 1);
    Clock.Release();
    EXPECT_EQ(countdown, 1) << "a second release fires nothing";
    Inner.Advance(1000);
    EXPECT_EQ(countdown, 2) << "the timer goes on as before";
}

// What happened to a timer while held decides: stopped, it does not fire;
// started anew, it fires when its new interval is over.
TEST_F(HoldableUiClockTest, StoppedOrRestartedWhileHeld)
{
    int stopped = 0, restarted = 0;
    auto a = Counting(&stopped);
    auto b = Counting(&restarted);
    a->Start(100);
    b->Start(100);
    Clock.Hold();
    Inner.Advance(150);
    a->Stop();
    b->Start(1000);
    Clock.Release();
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(restarted, 0);
    Inner.Advance(1000);
    EXPECT_EQ(restarted, 1);
}

// A held handler may end other timers (the lock-out's end deletes its
// screen with the countdown): those do not fire afterwards.
TEST_F(HoldableUiClockTest, AHandlerOnReleaseMayDestroyOtherTimers)
{
    int firstFired = 0, secondFired = 0;
    std::unique_ptr<IUiTimer> second;
    auto first = Clock.CreateTimer();
    first->SetHandler([&] {
        ++firstFired;
        second.reset();
    });
    second = Counting(&secondFired);
    first->Start(10);
    second->Start(10);
    Clock.Hold();
    Inner.Advance(20);
    Clock.Release();
    EXPECT_EQ(firstFired, 1);
    EXPECT_EQ(secondFired, 0);
    EXPECT_FALSE(second);
}

} // namespace
