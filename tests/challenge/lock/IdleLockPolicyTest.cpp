/*
 * Tests the idle-lock policy: each of the seven choices maps to a period in seconds, and any other
 * index gives -1. Tick locks only when both the program's and the system's idle seconds reach that
 * period, and a lock-out delays the next lock.
 */
#include "challenge/lock/IdleLockPolicy.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(IdleLockPolicyTest, PeriodsOfTheSevenChoicesAndNoneBeyond)
{
    // Index 3 gives 120, so program 120 and system 120 lock, but program 119 with system 500 does
    // not.
    const int expected[] = {15, 30, 60, 120, 300, 600, 900};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(TIdleLockPolicy::PeriodSeconds(i), expected[i]) << i;
    for (int i : {-1, 7, 8, 100})
        EXPECT_EQ(TIdleLockPolicy::PeriodSeconds(i), -1) << i;
}

TEST(IdleLockPolicyTest, LocksOnlyWhenBothIdleTimesReachThePeriod)
{
    struct Case {
        int index;
        qint64 program;
        qint64 system;
        bool locks;
    } cases[] = {
        {3, 120, 120, true},  {3, 119, 500, false}, {3, 500, 119, false}, {3, 4000, 4000, true},
        {0, 15, 15, true},    {6, 899, 900, false}, {7, 100000, 100000, false}, {-1, 100000, 100000, false},
    };
    for (const Case& c : cases) {
        // A fresh policy for each case, so no postponement from an earlier case carries into the
        // next.
        TIdleLockPolicy p;
        EXPECT_EQ(p.Tick(c.index, c.program, c.system), c.locks) << c.index << " " << c.program << " " << c.system;
    }
}

TEST(IdleLockPolicyTest, LockOutPostponesForOneFurtherPeriodOfTicks)
{
    TIdleLockPolicy p;
    p.PostponeAfterLockOut();
    int ticksWithoutLock = 0;
    while (!p.Tick(0, 1000, 1000)) {
        ++ticksWithoutLock;
        // Stops the loop if the postponement never clears.
        ASSERT_LT(ticksWithoutLock, 100);
    }
    // 15 ticks counting up, one tick that clears the postponement.
    EXPECT_EQ(ticksWithoutLock, 16);
    EXPECT_FALSE(p.IsPostponed());
}
