#pragma once
#include <QByteArray>

namespace qm {
class TSqliteConnection;

// The layout of a sync part: a small SQLite file with tables RECORDS,
// USERIMAGE, CARDS, SPLASHIMAGES and OPTIONS and a version ladder of its own
// (unrelated to the user database's versions).
//
// Since version 7 each change stamp is there twice: in the column that
// every version reads (LASTUPDATED, DATECREATED), as the writer's local
// wall-clock time, as older versions keep and compare their stamps; and in
// a column of its own in UTC (LASTUPDATEDUTC, DATECREATEDUTC), the stamp
// as this version keeps it, which a reader of this version takes where it
// is set. Older versions read the parts as before: columns they do not
// know are left alone, and a part's version is not consulted.
namespace SyncPartSchema {
inline constexpr int CurrentVersion = 7;
}

// Brings an open sync-part file to the current layout, from whatever
// version it has (a new file runs every step). Statements run on the
// caller's transaction when one is open; the first failure throws TSqlError.
void UpdateSyncDB(TSqliteConnection& part);

// Opens an empty sync part in memory at the current layout: UpdateSyncDB
// run on a new database in one transaction. pageSize is the file's page
// size in bytes (a power of two from 512 to 65536); 0 leaves SQLite's.
// Throws TSqlError.
void OpenEmptySyncPart(TSqliteConnection& part, int pageSize = 0);

// The bytes OpenEmptySyncPart gives at this page size, as the program keeps
// them for the page size of a save's part (1 KiB), so that a save opens its
// empty part from them (TSqliteConnection::OpenImage) instead of running
// the ladder's statements; empty for any other page size.
QByteArray KeptEmptySyncPart(int pageSize);

} // namespace qm
