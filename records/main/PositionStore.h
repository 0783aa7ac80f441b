#pragma once
#include "core/db/SqliteStatement.h"

#include <QString>
#include <vector>

namespace qm {

class TSqliteConnection;

// Gives destinations their positions inside a group. A position is kept
// twice, in RECORDS.POS and as Pos in the script's service block, and every
// store here writes both, the script encrypted (both copies, CT2ENCRYPTED
// 1). LASTUPDATED is left alone and no sync part is written: a position is
// this device's own arrangement.
//
// Each operation runs in one transaction: on any error nothing of it stays
// and the error (TSqlError, or the cipher's or script's error for a row
// whose script cannot be read) reaches the caller. Runs without a window.
class TPositionStore {
public:
    explicit TPositionStore(TSqliteConnection& db) : FDb(db) {}

    // Reads the destination's script, sets its Pos and writes script and POS.
    void StorePos(int id, int pos);

    // Puts destination id on pos. When displacedId is 0 or more, that
    // destination (the one on pos) first goes to displacedPos (the caller
    // gives one past the group's highest taken position). Both stores or
    // neither.
    void Move(int id, int pos, int displacedId = -1, int displacedPos = 0);

    // Gives the destinations, in the order given, the positions startPos,
    // startPos + 1, ...; returns how many were stored.
    int CloseUp(const std::vector<int>& ids, int startPos);

    // Moves a destination to another group (GROUPID only; POS and the script
    // stay as they are).
    void SetGroup(int id, int groupId);

private:
    void Store(int id, int pos);

    TSqliteConnection& FDb;
    // The read and the write of a destination, prepared on first use and
    // run again for every destination the store places.
    TSqliteStatement FRead;
    TSqliteStatement FWrite;
};

} // namespace qm
