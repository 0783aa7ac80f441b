#pragma once
#include "exchange/sync/SyncManager.h"

#include <QString>

namespace qm {

struct TDatabaseSyncResult {
    bool Synced = false;
    TSyncStats Stats;
};

// The sync of the vault with a database backup of another device (a zip
// with the database-backup password holding one database): the first entry
// is unpacked under a fixed name into a private temporary folder (removed
// on every road), checked, opened read-only with the defensive settings,
// and merged by TSyncManager::Sync: group names and destinations in one
// transaction, face pictures to the faces import page. The counts are shown
// as "Updated group: %d;\rNew record: %d;\rUpdated record: %d;".
//
// Failures are shown ("Cannot extract database", "Database incorrect or
// corrupt", "Cannot sync database" with the reason, "Cannot delete temp
// directory:") and leave the vault unchanged. Every message comes in the
// notice window (TNoticeLook), as the restore's do. No window is needed:
// the import/export window and the device registry both call it. UI thread.
TDatabaseSyncResult SyncDatabase(const QString& fileName);

} // namespace qm
