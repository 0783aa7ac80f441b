/*
 * Wraps another clock so that its timers can be held: each timer made here wraps an inner timer
 * and registers itself in state shared with the clock. While Held is set, an inner firing only
 * marks the wrapper due, and Release fires each due wrapper that is still registered. The shared
 * pointer keeps that state alive for timers that outlive the clock.
 */
#include "app/HoldableUiClock.h"

#include <algorithm>
#include <vector>

namespace qm {

class THeldTimer;

struct THoldableUiClock::TState {
    bool Held = false;
    std::vector<THeldTimer*> Timers; // the live timers
};

class THeldTimer : public IUiTimer {
public:
    THeldTimer(std::unique_ptr<IUiTimer> inner, std::shared_ptr<THoldableUiClock::TState> state)
        : FInner(std::move(inner))
        , FState(std::move(state))
    {
        // Registered here and erased in the destructor, so Timers lists only live timers, which
        // Release relies on to skip destroyed ones.
        FState->Timers.push_back(this);
        FInner->SetHandler([this] {
            if (FState->Held)
                FDue = true;
            else
                Fire();
        });
    }
    ~THeldTimer() override
    {
        auto& timers = FState->Timers;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }
    void Start(int intervalMs) override
    {
        // Starting or stopping forgets a held firing, so such a timer does not fire on release.
        FDue = false;
        FInner->Start(intervalMs);
    }
    void Stop() override
    {
        FDue = false;
        FInner->Stop();
    }
    bool IsActive() const override { return FInner->IsActive(); }
    int Interval() const override { return FInner->Interval(); }
    // The firing held back, if any.
    void FireHeld()
    {
        if (!FDue)
            return;
        FDue = false;
        Fire();
    }

private:
    std::unique_ptr<IUiTimer> FInner;
    // Shared ownership, so this stays valid after the clock itself is destroyed.
    std::shared_ptr<THoldableUiClock::TState> FState;
    bool FDue = false;
};

THoldableUiClock::THoldableUiClock(IUiClock& inner)
    : FInner(inner)
    , FState(std::make_shared<TState>())
{
}

THoldableUiClock::~THoldableUiClock() = default;

qint64 THoldableUiClock::NowMs() const { return FInner.NowMs(); }

std::unique_ptr<IUiTimer> THoldableUiClock::CreateTimer()
{
    return std::make_unique<THeldTimer>(FInner.CreateTimer(), FState);
}

void THoldableUiClock::Hold() { FState->Held = true; }

void THoldableUiClock::Release()
{
    FState->Held = false;
    // a handler may stop, start or destroy any timer, its own too: each one
    // is looked up again before it fires
    const std::vector<THeldTimer*> due = FState->Timers;
    for (THeldTimer* timer : due) {
        const auto& live = FState->Timers;
        if (std::find(live.begin(), live.end(), timer) != live.end())
            timer->FireHeld();
    }
}

bool THoldableUiClock::Held() const { return FState->Held; }

} // namespace qm
