#include "app/ShiftableIdleSource.h"
#include "challenge/lock/IdleLock.h"
#include "core/ui/ManualUiClock.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
struct TIdleTimes final : IIdleSource {
    qint64* System;
    qint64* Program;
    TIdleTimes(qint64* system, qint64* program) : System(system), Program(program) {}
    qint64 SystemIdleSeconds() override { return *System; }
    qint64 ProgramIdleSeconds() override { return *Program; }
};
} // namespace

// A shift moves both idle times on while nobody touches anything, and the
// next input (on the desktop or in the program) ends it, as does the idle
// lock's fresh count (it has locked, or is armed again after an unlock).
TEST(ShiftableIdleSourceTest, AShiftHoldsUntilTheNextInputOrTheLock)
{
    struct TCase {
        const char* name;
        qint64 system, program; // after the shift
        bool lockReset;
        qint64 expectedSystem, expectedProgram;
    };
    const TCase cases[] = {
        {"no input", 4, 3, false, 19, 18},
        {"input on the desktop", 0, 3, false, 0, 3},
        {"input to the program", 4, 0, false, 4, 0},
        {"the lock came", 4, 3, true, 4, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 system = 2, program = 1;
        TShiftableIdleSource source(std::make_unique<TIdleTimes>(&system, &program));
        EXPECT_EQ(TShiftableIdleSource::Current(), &source);
        EXPECT_EQ(source.SystemIdleSeconds(), 2);
        source.Shift(15);
        system = c.system;
        program = c.program;
        if (c.lockReset)
            source.IdleLockReset();
        EXPECT_EQ(source.SystemIdleSeconds(), c.expectedSystem);
        EXPECT_EQ(source.ProgramIdleSeconds(), c.expectedProgram);
        // gone for good once input or the lock came, also when the times grow again
        system += 30;
        program += 30;
        EXPECT_EQ(source.SystemIdleSeconds(), c.expectedSystem + 30);
    }
    EXPECT_EQ(TShiftableIdleSource::Current(), nullptr);
}

// The idle lock at its shortest period (15 s) with a shift asked for just
// after input (both idle times 0, and the picks of the unlock never show
// in whole seconds): the shift brings one lock; after the unlock the lock
// counts the user's idle time again, and comes only when 15 s of it have
// passed.
TEST(ShiftableIdleSourceTest, AShiftBringsOneLockAndEndsWithTheUnlock)
{
    TManualUiClock clock;
    SetUiClock(&clock);
    qint64 system = 0, program = 0;
    TShiftableIdleSource source(std::make_unique<TIdleTimes>(&system, &program));
    int locks = 0;
    TIdleLock lock(source, [] { return 0; }, [&] { ++locks; });
    lock.Arm();
    source.Shift(15);
    clock.Advance(TIdleLock::TickMs);
    EXPECT_EQ(locks, 1);
    lock.Disarm(); // the lock screen is up; the unlock's picks read as 0 s
    lock.Arm();    // unlocked
    for (qint64 second = 1; second < 15; ++second) {
        system = program = second;
        clock.Advance(TIdleLock::TickMs);
    }
    EXPECT_EQ(locks, 1) << "the shift outlived the unlock";
    system = program = 15;
    clock.Advance(TIdleLock::TickMs);
    EXPECT_EQ(locks, 2);
    SetUiClock(nullptr);
}
