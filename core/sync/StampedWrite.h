#pragma once
#include "core/db/SqliteConnection.h"

#include <optional>

namespace qm {

// The write of a change with its stamp (ChangeStamp.h), for a save that
// may run while a part is being written (on a thread of its own): a
// transaction of its own (BEGIN IMMEDIATE, so the vault's write lock is
// held from before the stamp is taken until the commit), or the caller's
// when one is open (the program begins every transaction so: it holds the
// lock already). Destroyed without Commit, its own transaction is rolled
// back.
class TStampedWrite {
public:
    // Stamped at the system clock's moment (NowAsStamp), or at `now`. Throws
    // TSqlError.
    explicit TStampedWrite(TSqliteConnection& db);
    TStampedWrite(TSqliteConnection& db, double now);
    TStampedWrite(const TStampedWrite&) = delete;
    TStampedWrite& operator=(const TStampedWrite&) = delete;

    double Stamp() const { return FStamp; }
    // Commits its own transaction (a caller's is the caller's to commit).
    // Throws TSqlError.
    void Commit();

private:
    std::optional<TSqliteTransaction> FOwn;
    double FStamp = 0;
};

} // namespace qm
