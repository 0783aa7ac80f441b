#include "app/ShiftableIdleSource.h"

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
// next input (on the desktop or in the program) ends it.
TEST(ShiftableIdleSourceTest, AShiftHoldsUntilTheNextInput)
{
    struct TCase {
        const char* name;
        qint64 system, program; // after the shift
        qint64 expectedSystem, expectedProgram;
    };
    const TCase cases[] = {
        {"no input", 4, 3, 19, 18},
        {"input on the desktop", 0, 3, 0, 3},
        {"input to the program", 4, 0, 4, 0},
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
        EXPECT_EQ(source.SystemIdleSeconds(), c.expectedSystem);
        EXPECT_EQ(source.ProgramIdleSeconds(), c.expectedProgram);
        // gone for good once input came, also when the times grow again
        system += 30;
        program += 30;
        EXPECT_EQ(source.SystemIdleSeconds(), c.expectedSystem + 30);
    }
    EXPECT_EQ(TShiftableIdleSource::Current(), nullptr);
}
