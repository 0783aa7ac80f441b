#pragma once
#include <QString>

namespace qm {

// Per-user single-instance guard: an exclusive flock on a file of the given
// name in the user's runtime folder. The kernel releases the lock when the
// process ends, however it ends.
class TInstanceGuard {
public:
    explicit TInstanceGuard(const QString& name);
    ~TInstanceGuard();
    TInstanceGuard(const TInstanceGuard&) = delete;
    TInstanceGuard& operator=(const TInstanceGuard&) = delete;

    // True when this process now owns the guard. False when another process
    // of the same user holds it. Throws std::runtime_error when the lock file
    // cannot be created at all.
    bool Acquire();
    bool IsOwned() const { return FFd >= 0 && FOwned; }
    QString LockFilePath() const { return FPath; }

    static QString RuntimeFolder();

private:
    QString FPath;
    int FFd = -1;
    bool FOwned = false;
};

} // namespace qm
