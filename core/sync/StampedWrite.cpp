/*
 * Stamps a change inside a transaction, which is its own when none is open, and commits only that
 * own one.
 */
#include "core/sync/StampedWrite.h"

#include "core/DayNumber.h"
#include "core/sync/ChangeStamp.h"

namespace qm {

TStampedWrite::TStampedWrite(TSqliteConnection& db) : TStampedWrite(db, NowAsStamp()) {}

TStampedWrite::TStampedWrite(TSqliteConnection& db, double now)
{
    // Begun before At, so the stamp is taken inside it.
    if (!db.InTransaction())
        FOwn.emplace(db);
    FStamp = ChangeStamp::At(db, now);
}

void TStampedWrite::Commit()
{
    if (FOwn)
        FOwn->Commit();
}

} // namespace qm
