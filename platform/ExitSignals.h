#pragma once
#include <QObject>

#include <array>
#include <csignal>
#include <deque>
#include <functional>

class QSocketNotifier;

namespace qm {

// The signals by which the system or the user asks the program to end:
// SIGTERM (the desktop session's logout, `systemctl --user stop`, `kill`),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal closed). Each one
// is handed to OnSignal on the UI thread, so the program ends through its
// own exit routine.
//
// The handler itself only writes the signal's number to a pipe (nothing
// else is safe inside a signal handler); a notifier reads the pipe in the
// event loop. OnSignal runs only when an event loop (the main one or a
// modal window's) is about to wait for events, never inside a
// processEvents() call of a routine that is still at work (a backup being
// written, a restore), so that routine finishes first.
//
// One at a time per process; the destructor puts the previous handlers
// back. UI thread.
class TExitSignals : public QObject {
public:
    static constexpr std::array<int, 3> Signals{SIGTERM, SIGINT, SIGHUP};

    explicit TExitSignals(std::function<void(int signo)> onSignal, QObject* parent = nullptr);
    ~TExitSignals() override;
    TExitSignals(const TExitSignals&) = delete;
    TExitSignals& operator=(const TExitSignals&) = delete;

    // "SIGTERM", "SIGINT", "SIGHUP" (else "signal <n>").
    static QString Name(int signo);
    // Signals read from the pipe and not yet handed on.
    int Pending() const { return int(FPending.size()); }

private:
    void ReadPipe();
    void HandOn();

    std::function<void(int)> FOnSignal;
    QSocketNotifier* FNotifier = nullptr;
    std::deque<int> FPending;
    std::array<struct sigaction, Signals.size()> FPrevious{};
    bool FInstalled = false;
};

} // namespace qm
