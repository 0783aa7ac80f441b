#pragma once
#include "core/ui/UiClock.h"

#include <memory>

namespace qm {

// A clock of the windows whose timers can be held still: while it is held,
// a timer that falls due does not fire; on release each such timer fires
// once (however often it fell due meanwhile), unless it was stopped or
// started anew in between. Time itself runs on (NowMs is the inner clock's).
// The window report installs it (QM_WINDOW_REPORT) so that a test can look
// at a passing screen, such as the lock-out with its countdown, for as long
// as it needs without racing the program's timers.
class THoldableUiClock : public IUiClock {
public:
    // The inner clock makes the real timers; it must outlive this clock's timers.
    explicit THoldableUiClock(IUiClock& inner);
    ~THoldableUiClock() override;
    qint64 NowMs() const override;
    std::unique_ptr<IUiTimer> CreateTimer() override;

    void Hold();
    void Release();
    bool Held() const;

    struct TState; // shared with the timers it made

private:
    IUiClock& FInner;
    std::shared_ptr<TState> FState;
};

} // namespace qm
