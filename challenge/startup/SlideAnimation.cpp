/*
 * Moves an eased value from StartValue to StopValue on a timer from UiClock. Each frame's value
 * comes from the elapsed clock time, not from a count of ticks, so late ticks do not stretch the
 * run.
 */
#include "challenge/startup/SlideAnimation.h"

#include <algorithm>

namespace qm {

TSlideAnimation::TSlideAnimation() : FTimer(UiClock().CreateTimer())
{
    FTimer->SetHandler([this] { Frame(); });
}

TSlideAnimation::~TSlideAnimation() = default;

double TSlideAnimation::EaseOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

double TSlideAnimation::ValueAt(qint64 elapsedMs) const
{
    // A duration of zero or less counts as finished: t=1 gives StopValue.
    const double t = DurationMs > 0 ? double(elapsedMs) / DurationMs : 1.0;
    return StartValue + (StopValue - StartValue) * EaseOut(t);
}

void TSlideAnimation::Start()
{
    FStartedAt = UiClock().NowMs();
    if (OnProcess)
        OnProcess(StartValue);
    FTimer->Start(FrameMs);
}

void TSlideAnimation::Stop() { FTimer->Stop(); }
bool TSlideAnimation::Running() const { return FTimer->IsActive(); }

void TSlideAnimation::Frame()
{
    const qint64 elapsed = UiClock().NowMs() - FStartedAt;
    // At or past the end, the exact StopValue is sent, not the eased value.
    const bool done = elapsed >= DurationMs;
    if (done)
        FTimer->Stop();
    if (OnProcess)
        OnProcess(done ? StopValue : ValueAt(elapsed));
    if (done) {
        if (OnFinish)
            OnFinish();
    } else if (DurationMs - elapsed < FrameMs) {
        FTimer->Start(int(DurationMs - elapsed)); // the last frame falls on the end
    }
}

} // namespace qm
