#pragma once
#include "platform/IdleTime.h"

#include <memory>

namespace qm {

// The idle times of the idle lock, which the window report's client can
// move on ("idle <seconds>"), so that a test driving the real program sees
// the idle lock come without waiting out its period. A shift adds to both
// idle times until the next input: once either of them falls below where
// it stood when the shift was asked for, the shift is gone. The window
// report installs it (QM_WINDOW_REPORT) as the lock's idle source.
class TShiftableIdleSource final : public IIdleSource {
public:
    explicit TShiftableIdleSource(std::unique_ptr<IIdleSource> inner);
    ~TShiftableIdleSource() override;

    // The source the running lock reads (nullptr: none made yet).
    static TShiftableIdleSource* Current();

    qint64 SystemIdleSeconds() override;
    qint64 ProgramIdleSeconds() override;
    // Both idle times read `seconds` more until the next input.
    void Shift(qint64 seconds);

private:
    // Forgets the shift when there was input since it was asked for.
    void DropAfterInput(qint64 system, qint64 program);

    std::unique_ptr<IIdleSource> FInner;
    qint64 FShift = 0;
    qint64 FSystemAtShift = 0;
    qint64 FProgramAtShift = 0;
};

} // namespace qm
