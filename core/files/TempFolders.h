#pragma once
#include <QString>
#include <functional>

namespace qm {

// The folders the program makes in the system's temporary folder, each
// private (mode 0700) and named "quillmere-<purpose>-<process id>-XXXXXX":
// a foreign database copied for reading ("read"), a destination packed for
// sending ("export") or unpacked for reading ("file"), this device's
// identity file ("identity"). Each goes with the object that made it
// (TTempFolder); one that a killed run left behind (it may hold a whole
// copy of a vault, or a destination's script) goes at the next start of any
// program sharing the temporary folder.
//
// A folder is a leftover only when no running program holds it: its maker
// holds a lock (flock) on the file LockName() inside it for as long as the
// folder lives, and the folder shows under its name only once that lock is
// held (it is made under a hidden name and renamed). The process id in the
// name tells nothing to a program that cannot see that process (another
// PID namespace: a container, a sandbox), so it is not asked for these.
namespace TempFolders {

// "quillmere-<purpose>-"
QString Prefix(const QString& purpose);
// The file inside a folder whose lock its maker holds.
QString LockName();

// Removes from tempFolder the folders of the program's runs that have
// ended: those whose lock no program holds (and those of this kind that a
// killed run left under their hidden name), and, under its hidden name, an
// empty folder without its lock that has stood a minute or more (its maker
// was stopped between making it and taking its lock, which takes moments;
// a maker that finds its folder swept makes another). Folders older
// programs made,
// without the lock: those named with a process that is not running (as far
// as this program sees) and in which no process holds a file open; those
// named without one, "quillmere-restore-*" and "quillmere-sync-*" whatever
// holds them, the others while no process holds a file in them. Only real
// folders of this user, never through a link. Gives the number removed.
int SweepEnded(const QString& tempFolder);

// Called with a folder being made, under its hidden name, before its lock
// is taken, so that a test can act there (sweep it); empty: nothing.
void SetStagedHook(std::function<void(const QString& staged)> hook);

} // namespace TempFolders

// One folder of the program in the temporary folder (see TempFolders),
// held for as long as the object lives and removed with everything in it
// when it goes.
class TTempFolder {
public:
    explicit TTempFolder(const QString& purpose);
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // Whether the folder was made (else Path() is empty and ErrorString() says why).
    bool IsValid() const { return !FPath.isEmpty(); }
    QString Path() const { return FPath; }
    QString FilePath(const QString& name) const { return FPath + QLatin1Char('/') + name; }
    QString ErrorString() const { return FError; }

private:
    QString FPath;
    QString FError;
    int FLock = -1;
};

} // namespace qm
