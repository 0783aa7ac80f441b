#pragma once
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

namespace qm {
class TSqliteConnection;

// One position a load of the groups' slots gave a destination row, with
// what the load read of the row. The position is stored only while the row
// still holds the group and position read: a change made after the read (a
// save, the user moving the destination) is never written over, and the
// next load settles such a row again.
struct TSlotWrite {
    int Id = 0;
    int GroupId = 0; // GROUPID as read (as a whole number)
    int ReadPos = 0; // POS as the loads read it (TGroupsManager::PlacedPos)
    int Pos = 0;     // the position given; 0: the row is stored without a place
};

struct TSlotWriteOutcome {
    std::size_t Written = 0; // rows given their position
    std::size_t Skipped = 0; // rows changed since the read: left to the next load
    bool Finished = false;   // every write made or skipped, every batch committed
    QString Error;           // the failure that ended the work, if one did
};

// Stores the positions a load gave, in the load's stead, so that the user
// need not wait for tens of thousands of row writes (a sync merge can bring
// that many rows onto taken positions). Each job runs on a thread of its own
// with its own connection to the vault, whose writes wait for the vault's
// check like every other connection's (TWriteGate). One job at a time per
// file. A job that fails or is stopped leaves every row it has not written
// as the load read it; the next load gives those rows the same positions
// again (the writes are made in the order that keeps this true: see Write),
// so nothing is lost and no row ends up with two places.
class TSlotWriter {
public:
    // Rows in one transaction: a batch holds the vault's write lock for a
    // few tens of milliseconds, so the program's other writes go on between.
    static constexpr std::size_t BatchRows = 512;

    // The work itself, on the calling thread: every write, in transactions
    // of BatchRows, each row a compare-and-set on what the load read. The
    // rows given a place are written before the rows stored without one, so
    // that a row is stored without a place only once every free position is
    // stored taken (a load of a half-written vault then gives the rest the
    // places it gave them before). goOn is asked before each row with the
    // count of rows done (for the first row of a batch before its
    // transaction begins); false rolls the open batch back and ends the work
    // (not Finished). A failing statement or commit ends it with Error.
    static TSlotWriteOutcome Write(TSqliteConnection& db, std::vector<TSlotWrite> writes,
                                   const std::function<bool(std::size_t done)>& goOn = {});

    // Starts a job writing them into the file at path, and returns at once.
    // False (nothing started) when a job on that file is still running: its
    // writes, or the next load's, cover these. The outcome is logged; a job
    // that did not finish says so and that the next load settles the rest.
    static bool Start(const QString& path, std::vector<TSlotWrite> writes);
    // Whether a job on that file is running.
    static bool IsWriting(const QString& path);
    // Waits until every job has finished.
    static void WaitAll();
    // Every job stops at its next row (its open batch undone).
    static void RequestStop();
    // For the exit: RequestStop, and every job is waited for.
    static void StopAll();

    // For tests: called on a job's thread where the job asks goOn, before
    // it looks whether it is to stop; an empty one removes it.
    using TRowHook = std::function<void(std::size_t done)>;
    static void SetRowHook(TRowHook hook);
};

} // namespace qm
