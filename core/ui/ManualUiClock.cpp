/*
 * Fake timers register themselves in a state object shared with the clock, and unregister when
 * destroyed. Advance scans them again and again, each time firing the active timer with the
 * earliest due moment (ties go to the one started first). It stops when none falls due by the
 * target, then sets the time to the target.
 */
#include "core/ui/ManualUiClock.h"

#include <algorithm>
#include <limits>

namespace qm {

class TManualUiTimer;

// Shared so that timers outliving the clock still find their list. The clock's destructor clears
// Now, and a timer started after that counts from zero.
struct TManualUiClock::TState {
    const qint64* Now = nullptr;
    std::vector<TManualUiTimer*> Timers;
    quint64 NextSeq = 0;
};

class TManualUiTimer : public IUiTimer {
public:
    explicit TManualUiTimer(std::shared_ptr<TManualUiClock::TState> state)
        : FState(std::move(state))
    {
        FState->Timers.push_back(this);
    }
    ~TManualUiTimer() override
    {
        auto& v = FState->Timers;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    void Start(int intervalMs) override
    {
        FInterval = std::max(0, intervalMs);
        FActive = true;
        FDue = (FState->Now ? *FState->Now : 0) + FInterval;
        // Records the start order, so that of two timers due at the same moment the one started
        // earlier fires first.
        FSeq = FState->NextSeq++;
    }
    void Stop() override { FActive = false; }
    bool IsActive() const override { return FActive; }
    int Interval() const override { return FInterval; }

    void Tick()
    {
        // A zero interval still moves the due moment on by 1 ms, so a repeating zero-interval
        // timer cannot fire endlessly within one Advance.
        FDue += std::max(1, FInterval);
        Fire();
    }

    bool FActive = false;
    int FInterval = 0;
    qint64 FDue = 0;
    quint64 FSeq = 0;

private:
    std::shared_ptr<TManualUiClock::TState> FState;
};

TManualUiClock::TManualUiClock()
    : FState(std::make_shared<TState>())
{
    FState->Now = &FNow;
}

TManualUiClock::~TManualUiClock() { FState->Now = nullptr; }

std::unique_ptr<IUiTimer> TManualUiClock::CreateTimer() { return std::make_unique<TManualUiTimer>(FState); }

void TManualUiClock::Advance(qint64 ms)
{
    const qint64 target = FNow + std::max<qint64>(0, ms);
    for (;;) {
        TManualUiTimer* next = nullptr;
        // The list is scanned afresh on every pass because the previous Tick may have changed it.
        for (TManualUiTimer* t : FState->Timers) {
            if (!t->FActive || t->FDue > target)
                continue;
            if (!next || t->FDue < next->FDue || (t->FDue == next->FDue && t->FSeq < next->FSeq))
                next = t;
        }
        if (!next)
            break;
        FNow = std::max(FNow, next->FDue);
        next->Tick(); // may stop, restart or destroy timers
    }
    FNow = target;
}

} // namespace qm
