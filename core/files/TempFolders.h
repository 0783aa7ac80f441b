#pragma once
#include <QString>

namespace qm {

// The folders the program makes in the system's temporary folder, each
// private (mode 0700) and named "quillmere-<purpose>-<process id>-XXXXXX":
// a foreign database copied for reading ("read"), a destination packed for
// sending ("export") or unpacked for reading ("file"), this device's
// identity file ("identity"). Each goes with the object that made it; one
// that a killed run left behind (it may hold a whole copy of a vault, or a
// destination's script) goes at the next start, once the process named in
// it has ended.
namespace TempFolders {

// "quillmere-<purpose>-"
QString Prefix(const QString& purpose);
// The template of a QTemporaryDir for the purpose, in the temporary folder:
// "<temp>/quillmere-<purpose>-<this process>-XXXXXX".
QString Template(const QString& purpose);

// Removes from tempFolder the folders of the program's runs that have
// ended: those named with a process that is no longer running; of older
// programs, named without one, "quillmere-restore-*" and
// "quillmere-sync-*", and the others while no process holds a file in
// them. Only real folders of this user, never through a link; folders of a
// process still running stay. Gives the number removed.
int SweepEnded(const QString& tempFolder);

} // namespace TempFolders
} // namespace qm
