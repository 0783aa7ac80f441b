/*
 * Adds a shift to an inner idle source's two idle times and drops it once either inner time falls
 * below its last reading. The most recently constructed instance is reachable through Current.
 */
#include "app/ShiftableIdleSource.h"

namespace qm {

namespace {
TShiftableIdleSource* gCurrent = nullptr;
}

TShiftableIdleSource::TShiftableIdleSource(std::unique_ptr<IIdleSource> inner)
    : FInner(std::move(inner))
{
    gCurrent = this;
}

TShiftableIdleSource::~TShiftableIdleSource()
{
    if (gCurrent == this)
        gCurrent = nullptr;
}

TShiftableIdleSource* TShiftableIdleSource::Current() { return gCurrent; }

void TShiftableIdleSource::DropAfterInput(qint64 system, qint64 program)
{
    // Example: shift 600 with the system time last read as 45 gives 645; after input the system
    // time reads 2, and since 2 < 45 the shift becomes 0, giving 2.
    if (FShift > 0 && (system < FSystemLast || program < FProgramLast))
        FShift = 0;
    FSystemLast = system;
    FProgramLast = program;
}

qint64 TShiftableIdleSource::SystemIdleSeconds()
{
    const qint64 system = FInner->SystemIdleSeconds();
    DropAfterInput(system, FInner->ProgramIdleSeconds());
    return system + FShift;
}

qint64 TShiftableIdleSource::ProgramIdleSeconds()
{
    const qint64 program = FInner->ProgramIdleSeconds();
    DropAfterInput(FInner->SystemIdleSeconds(), program);
    return program + FShift;
}

void TShiftableIdleSource::IdleLockReset()
{
    FShift = 0;
    FInner->IdleLockReset();
}

void TShiftableIdleSource::Shift(qint64 seconds)
{
    // Sets the baseline here, so the first fall after the shift counts as input.
    FSystemLast = FInner->SystemIdleSeconds();
    FProgramLast = FInner->ProgramIdleSeconds();
    FShift = seconds > 0 ? seconds : 0;
}

} // namespace qm
