#pragma once
#include <QString>
#include <atomic>

struct sqlite3_vfs;

namespace qm::test {

// A thin layer over SQLite's own file system for the connections opened
// while it lives (it is the default one meanwhile): writes into one
// database file (the main file of the path given, not its journal, log or
// shared memory) fail as a full disk fails them, once as many as allowed
// have gone through. A checkpoint that meets it stops part-way, as one on a
// disk that filled up does: the pages written before stay written.
class TFailingVfs {
public:
    // Writes into path fail from the (allowed + 1)-th on; allowed < 0 lets
    // every write through until Fail is called.
    explicit TFailingVfs(const QString& path, int allowed = -1);
    ~TFailingVfs();
    TFailingVfs(const TFailingVfs&) = delete;
    TFailingVfs& operator=(const TFailingVfs&) = delete;

    // From now on, allowed more writes go through, then every write fails.
    void Fail(int allowed = 0);
    // Every write goes through again (and every read).
    void Heal();
    // Reads of the file that reach at or past the offset fail as a disk
    // that cannot read them fails them (an I/O error, EIO), `times` times
    // (every time when negative); reads before it go through.
    void FailReads(qint64 fromOffset, int times = -1);
    // Reads of the file that reach at or past the offset wait until
    // ReleaseReads (a disk slow beyond any bound, for as long as the test
    // wants); reads before it go through.
    void HoldReads(qint64 fromOffset);
    // Waits until a read is held.
    void AwaitHeldRead();
    void ReleaseReads();
    // Reads refused so far.
    int RefusedReads() const { return FRefusedReads.load(); }
    // Writes refused so far.
    int Refused() const { return FRefused.load(); }

    // For the layer's routines.
    struct TState;

private:
    sqlite3_vfs* FVfs;
    std::atomic<int> FRefused{0};
    std::atomic<int> FRefusedReads{0};
};

} // namespace qm::test
