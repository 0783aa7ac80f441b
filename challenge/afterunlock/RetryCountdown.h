#pragma once
#include <QString>

namespace qm {

// The countdown of the lock-out screen: one tick a second, texts from
// "Retry in 1 minute" down to "Retry in 1 second", then "Retry now".
class TRetryCountdown {
public:
    explicit TRetryCountdown(int ms = 0) : FCounter(ms) {}
    void SetCounter(int ms) { FCounter = ms; }
    int Counter() const { return FCounter; }
    // One tick: the text for the time left; the counter goes down by a
    // second. Running() is false after the tick that gives "Retry now".
    QString Tick();
    bool Running() const { return FRunning; }

    // "Retry in 2 minutes and 5 seconds" (empty minutes/seconds left out).
    static QString Text(int ms);

private:
    int FCounter;
    bool FRunning = true;
};

} // namespace qm
