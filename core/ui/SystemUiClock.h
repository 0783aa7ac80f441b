/*
 * Declares the system clock that UiClock falls back to when no clock is set.
 */
#pragma once
#include "core/ui/UiClock.h"

#include <QElapsedTimer>

namespace qm {

// QElapsedTimer (monotonic) and QTimer.
class TSystemUiClock : public IUiClock {
public:
    TSystemUiClock();
    qint64 NowMs() const override;
    std::unique_ptr<IUiTimer> CreateTimer() override;

private:
    // Started in the constructor; NowMs reads the milliseconds elapsed since then.
    QElapsedTimer FElapsed;
};

} // namespace qm
