#pragma once
#include "core/db/DatabaseFileCheck.h"

#include <QString>
#include <future>
#include <mutex>
#include <optional>

namespace qm::DatabaseFileCheck {

// A probe of a database file begun before anyone asks for it. From exec to
// the lock screen the main thread spends tens of milliseconds loading the
// window system; the vault's probe (SQLite's first use in the process, and
// its quick check of every page) runs meanwhile on a thread of its own. Its
// verdict is given only while the file and its log are still as the probe
// found them (the same file, size and time of change, before and after it
// read them): a vault put back by the start's own recovery, a checkpoint or
// another program's write in between leave no verdict, and the file is
// probed again as it is. A file that is not there is not probed ahead.
class TProbeAhead {
public:
    TProbeAhead() = default;
    TProbeAhead(const TProbeAhead&) = delete;
    TProbeAhead& operator=(const TProbeAhead&) = delete;
    ~TProbeAhead() { Wait(); }

    // Begins the probe of path, unless one is begun and not yet taken.
    void Begin(const QString& path);
    // Waits until a probe begun has ended.
    void Wait();
    // The verdict of the probe begun for path, once it has ended (waits for
    // it); none when no probe of that path was begun, or the file or its
    // log changed since it looked. A verdict is taken once.
    std::optional<TProbe> Take(const QString& path);
    // For a start that ends before it opens the file: waits for the probe
    // and removes the empty log and the shared-memory file that SQLite made
    // beside the file for it (none of the start's connections has the file
    // open then), so that a refused start leaves the folder as it found it.
    void Abandon();

private:
    // What the probe saw of the file and its log.
    struct TFileStamp {
        bool Exists = false;
        unsigned long long Device = 0, Inode = 0;
        long long Size = 0, ChangedNs = 0;
        bool operator==(const TFileStamp&) const = default;
    };
    struct TPairStamp {
        TFileStamp File, Log;
        bool operator==(const TPairStamp&) const = default;
    };
    static TFileStamp FileStampOf(const QString& path);
    static TPairStamp StampOf(const QString& path);

    struct TResult {
        TProbe Probe;
        TPairStamp Stamp;
        bool Steady = false; // the files did not change while the probe read them
        bool MadeLog = false, MadeShm = false; // neither was there before the probe
    };
    std::mutex FMutex;
    QString FPath;
    std::shared_future<TResult> FResult;
};

// The start's own: begun at exec, taken when the vault is opened.
TProbeAhead& VaultProbeAhead();

} // namespace qm::DatabaseFileCheck
