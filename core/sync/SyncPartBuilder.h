#pragma once
#include "core/sync/SyncPartRow.h"

#include <QByteArray>
#include <QList>

namespace qm {

// The rows of one table of a sync part. Insert is the statement that puts
// one row in, a text constant (its address names the compiled statement);
// each row holds the values of its parameters in their order.
struct TSyncPartRows {
    const char* Insert = nullptr;
    QList<TSyncPartRow> Rows;
};

// The bytes of a sync part file holding the rows.
//
// A new part starts from an empty part (of its page size) that each
// thread keeps open in memory, its layout read and its insert statements
// compiled once (a save's empty part is opened from the bytes the program
// keeps of it, KeptEmptySyncPart): the rows go in within a transaction, the file's bytes are
// read as that transaction sees them, and the transaction is rolled back,
// which leaves the empty part as it was for the next one. The bytes are
// those that committing the rows into a copy of an empty part's file
// (OpenEmptySyncPart at SyncPartPageSize, serialized) gives, header
// included (the commit's change counter and library version).
//
// Throws TSqlError when a row cannot be inserted; nothing of it stays then.
QByteArray BuildSyncPart(const QList<TSyncPartRows>& tables);

// The number of rows of all the tables.
int SyncPartRowCount(const QList<TSyncPartRows>& tables);

// The page size of a new part of that many rows. A save's part, of a row
// or a few, is written and synced on every save: on small pages its file
// is about 12 KB instead of a 4 KB page for each of its eight tables. A
// larger part keeps SQLite's page size, on which a merge reads its rows
// without overflow pages.
int SyncPartPageSize(int rows);

// The bytes of an existing part, brought to the current layout, with the
// rows added. Throws TSqlError.
QByteArray AddToSyncPart(const QByteArray& part, const QList<TSyncPartRows>& tables);

} // namespace qm
