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
    // of the same user holds it. Throws std::runtime_error, with a sentence
    // the user can act on, when the lock folder cannot be trusted or the
    // lock file cannot be made.
    bool Acquire();
    bool IsOwned() const { return FFd >= 0 && FOwned; }
    // The lock file; known once Acquire has found its folder.
    QString LockFilePath() const { return FPath; }
    // The local socket through which a second start hands a file to the
    // owner (TInstanceChannel): beside the lock file, in its private folder.
    QString ChannelPath() const { return FPath.isEmpty() ? QString() : FPath + QStringLiteral(".socket"); }

    // The folder of the lock file: $XDG_RUNTIME_DIR when it is set and
    // exists, else <temporary folder>/quillmere-<uid>, which is made with
    // mode 0700. The fallback is used only when it is a real folder (not a
    // link) of this user with no access for group or others; otherwise
    // std::runtime_error says why.
    static QString RuntimeFolder();
    // Why a folder cannot hold the lock: empty when it is a real folder of
    // this user that no one else can enter, list or write.
    static QString UntrustedFolderReason(const QString& dir);

private:
    QString FName;
    QString FPath;
    int FFd = -1;
    bool FOwned = false;
};

} // namespace qm
