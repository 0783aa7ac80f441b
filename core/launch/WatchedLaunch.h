#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace qm {

// How a program started for the user (a browser, the desktop's opener)
// fared in its first moments.
struct TLaunchEnd {
    enum TKind {
        leRunning,       // still running when the watch ended: taken as opened
        leEnded,         // ended by itself within the watch, ExitCode tells how
        leCrashed,       // ended by a signal within the watch
        leNotStarted,    // could not be started (Reason says why)
    };
    TKind Kind = leRunning;
    int ExitCode = 0;
    QString Reason;
    // Whether the start counts as a failure: a program that ends at once
    // with a non-zero status (a browser refusing to run), crashes or cannot
    // be started. Ending at once with status 0 is a success (a browser
    // handing the address to its running instance).
    bool Failed() const { return Kind == leCrashed || Kind == leNotStarted || (Kind == leEnded && ExitCode != 0); }
};

// Starts a program with its arguments (no shell reads them; standard input,
// output and error are the null device) and watches it for watchMs:
// onEnd is called once, with how it ended when it ended within the watch,
// or leRunning when the watch is over first. The program is never stopped
// by the watch nor by the end of this program: a browser the user opened
// stays open.
void StartWatched(const QString& program, const QStringList& arguments, int watchMs,
                  std::function<void(const TLaunchEnd&)> onEnd);
// How many started programs are still running under a watch object (their
// watch over or not); the watch object goes when its program ends.
int WatchedLaunchesRunning();

} // namespace qm
