#pragma once
#include <QString>
#include <functional>

namespace qm::test {

// A disk that is nearly full, for real: a tmpfs of a few hundred kilobytes
// mounted on a folder in a mount namespace of a child process of the test
// (with a user namespace of its own when the test does not run as root).
// Everything the program writes below the folder (the vault, its write-ahead
// log and shared-memory file, backups, unpacked files, temporary files)
// meets the disk's end where a user's disk would.
class TSmallDisk {
public:
    // The child's exit status when the system allows no such namespace.
    static constexpr int Unavailable = 77;
    // What Run gives, making no child, when other threads run in this
    // process: a child forked from it would inherit their locks and thread
    // pools without the threads (Qt's drawing pool among them) and could
    // wait for them for ever. Each test runs alone in a process of its own
    // under ctest; earlier tests of a whole executable run leave threads.
    static constexpr int NotAlone = 78;
    // Why a test is skipped for a status of Run; nullptr when it is not.
    static const char* SkipReason(int status);

    // Runs body in a child process with a tmpfs of `bytes` mounted on
    // folder (which exists; what lies in it is hidden from the child). The
    // expectations of body count in the child: the result is 0 when all of
    // them held, Unavailable when no namespace could be made, NotAlone when
    // no child could safely be made, else 1. The parent's files are never
    // touched.
    static int Run(const QString& folder, qint64 bytes, const std::function<void()>& body);

    // In the child: fills the disk holding the folder with a file of its own
    // (folder/filler) until `left` bytes stay free, rounded to whole pages.
    static void Fill(const QString& folder, qint64 left);
    // Frees what Fill took.
    static void Release(const QString& folder);
    // In the child: the disk on the folder (mounted by Run) becomes
    // read-only, or writable again; false when the system refuses.
    static bool SetReadOnly(const QString& folder, bool readOnly);
};

} // namespace qm::test
