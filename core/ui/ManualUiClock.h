#pragma once
#include "core/ui/UiClock.h"

#include <memory>
#include <vector>

namespace qm {

// A clock that moves only when told to. Advance(ms) fires every due timer in
// the order of its due moments, repeating timers as often as they fall due.
// Used by tests and by anything that replays time.
class TManualUiClock : public IUiClock {
public:
    TManualUiClock();
    ~TManualUiClock() override;
    qint64 NowMs() const override { return FNow; }
    std::unique_ptr<IUiTimer> CreateTimer() override;
    void Advance(qint64 ms);

    struct TState; // shared with the timers it made

private:
    qint64 FNow = 0;
    std::shared_ptr<TState> FState;
};

} // namespace qm
