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
    if (FShift > 0 && (system < FSystemAtShift || program < FProgramAtShift))
        FShift = 0;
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

void TShiftableIdleSource::Shift(qint64 seconds)
{
    FSystemAtShift = FInner->SystemIdleSeconds();
    FProgramAtShift = FInner->ProgramIdleSeconds();
    FShift = seconds > 0 ? seconds : 0;
}

} // namespace qm
