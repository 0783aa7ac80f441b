#pragma once
#include "platform/IdleTime.h"

#include <memory>

namespace qm {

// The idle times of the idle lock, which the window report's client can
// move on ("idle <seconds>"), so that a test driving the real program sees
// the idle lock come without waiting out its period. A shift adds to both
// idle times until the lock it brings, or until the next input: once
// either of them falls below where it was last read, the shift is gone,
// and so it is when the idle lock starts counting afresh (it has locked, or
// it is armed again after an unlock): a shift never outlives the lock it
// was asked for, also where the idle times read 0 when it was asked and the
// input after it is not seen in whole seconds. The window report installs
// it (QM_WINDOW_REPORT) as the lock's idle source.
class TShiftableIdleSource final : public IIdleSource {
public:
    explicit TShiftableIdleSource(std::unique_ptr<IIdleSource> inner);
    ~TShiftableIdleSource() override;

    // The source the running lock reads (nullptr: none made yet).
    static TShiftableIdleSource* Current();

    qint64 SystemIdleSeconds() override;
    qint64 ProgramIdleSeconds() override;
    void IdleLockReset() override;
    // Both idle times read `seconds` more until the next input or the lock.
    void Shift(qint64 seconds);

private:
    // Forgets the shift when there was input since the times were last read.
    void DropAfterInput(qint64 system, qint64 program);

    std::unique_ptr<IIdleSource> FInner;
    qint64 FShift = 0;
    qint64 FSystemLast = 0;
    qint64 FProgramLast = 0;
};

} // namespace qm
