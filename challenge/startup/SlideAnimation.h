#pragma once
#include "core/ui/UiClock.h"

#include <functional>
#include <memory>

namespace qm {

// A float animation with easing "out" (cubic), driven by the windows'
// clock so that tests can run it without waiting: Start moves a value from
// StartValue to StopValue in DurationMs, calling OnProcess with each new
// value and OnFinish once at the end.
class TSlideAnimation {
public:
    static constexpr int FrameMs = 15;

    TSlideAnimation();
    ~TSlideAnimation();

    double StartValue = 0;
    double StopValue = 0;
    int DurationMs = 500;
    std::function<void(double value)> OnProcess;
    std::function<void()> OnFinish;

    void Start();
    void Stop();
    bool Running() const;

    // The eased share (0..1) of the way after t of the duration (0..1).
    static double EaseOut(double t);
    double ValueAt(qint64 elapsedMs) const;

private:
    void Frame();
    std::unique_ptr<IUiTimer> FTimer;
    qint64 FStartedAt = 0;
};

} // namespace qm
