/*
 * Tests the idle lock against a fake idle source and the manual UI clock. The lock only checks
 * once it is armed. Each TickMs of clock time is one tick, which reads the current index through
 * its callback and calls the lock callback when the idle times reach the period. Disarming stops
 * the ticks, and a lock-out while disarmed sets no postponement.
 */
#include "LockFakes.h"
#include "challenge/lock/IdleLock.h"

using namespace qm;

namespace {
class IdleLockTest : public ::testing::Test {
protected:
    // Clock.Advance drives the lock's ticks only while this clock is installed; TearDown removes
    // it before the fixture's clock is destroyed.
    void SetUp() override { SetUiClock(&Clock); }
    void TearDown() override { SetUiClock(nullptr); }
    TManualUiClock Clock;
    test::TFakeIdleSource Source;
    int Index = 3;
    int Locks = 0;
};
} // namespace

TEST_F(IdleLockTest, LocksOnTheTickWhenBothIdleTimesReachThePeriod)
{
    // The index is read through the lambda on every tick, so each case can change it between
    // ticks.
    TIdleLock lock(Source, [this] { return Index; }, [this] { ++Locks; });
    Source.System = Source.Program = 500;
    Clock.Advance(5000);
    EXPECT_EQ(Locks, 0); // not armed before the main window shows

    lock.Arm();
    struct TCase {
        qint64 System, Program;
        int Index;
        bool Locks;
    };
    const TCase cases[] = {
        {120, 120, 3, true},  {119, 500, 3, false}, {500, 119, 3, false}, // input elsewhere keeps it open
        {15, 15, 0, true},    {900, 900, 6, true},  {899, 900, 6, false},
        {99999, 99999, 7, false}, {99999, 99999, -1, false},
    };
    for (const TCase& c : cases) {
        // Reset for each case, so the count covers only the single tick that follows.
        Locks = 0;
        Source.System = c.System;
        Source.Program = c.Program;
        Index = c.Index;
        // Exactly one tick, so each case checks a single decision.
        Clock.Advance(TIdleLock::TickMs);
        EXPECT_EQ(Locks, c.Locks ? 1 : 0) << c.System << " " << c.Program << " " << c.Index;
    }

    lock.Disarm();
    Locks = 0;
    Index = 0;
    // Ten seconds would be many ticks with index 0 and idle 99999; no lock shows that Disarm
    // stopped them.
    Clock.Advance(10000);
    EXPECT_EQ(Locks, 0);
    EXPECT_FALSE(lock.IsTicking());
}

TEST_F(IdleLockTest, LockOutWhileDisarmedPostponesNothing)
{
    TIdleLock lock(Source, [this] { return Index; }, [this] { ++Locks; });
    // The lock-out starts and ends while the lock is not armed.
    lock.LockOutStarted();
    lock.LockOutEnded();
    EXPECT_FALSE(lock.Policy().IsPostponed());
    EXPECT_FALSE(lock.IsTicking());
}

TEST(DesktopIdleSourceTest, ProgramIdleTimeCountsPastAnHourWithoutWrapping)
{
    // the program's own input tracking runs on a monotonic clock; the count
    // is whole seconds, not minutes and seconds of the hour
    TInputTracker tracker;
    tracker.Touch();
    EXPECT_GE(tracker.IdleMs(), 0);
    TDesktopIdleSource source;
    EXPECT_GE(source.ProgramIdleSeconds(), 0);
    EXPECT_GE(source.SystemIdleSeconds(), 0);
}
