#pragma once
#include "exchange/sync/SyncPartMerge.h"

#include <QString>
#include <functional>

namespace qm {

// How the merge of one sync part ended.
enum class TSyncPartOutcome {
    spMerged,      // merged and deleted
    spMergedKept,  // merged, but the file could not be deleted ("Cannot delete file:")
    spRefused      // not merged ("File incorrect or corrupt", or a disk fault here); the file stays
};

// Merges the sync parts waiting in the data folder's QMSyncPartsImport: the
// files whose extension is ".s3db" in any case, listed into ImportList(),
// after the question "Found %d files for sync. Proceed?". Nothing is shown
// when the folder is missing or holds no part. After a merge the main window
// rebuilds its destination list when it is next activated. UI thread.
void ImportSyncFiles();
// The same with another way of asking (tests, callers with a question of
// their own); confirm gets the question and says whether to go on.
void ImportSyncFiles(const std::function<bool(const QString& question)>& confirm);

// Merges the part at fileName into the vault and deletes it (see
// TSyncPartMerge). A refused part is reported with "File incorrect or
// corrupt" and the reason and stays where it is; a part that could not be
// merged for this computer's sake (a full disk, a disk error) is reported
// as that, and stays to be merged by the next sync; a part that cannot be
// deleted after its merge is reported with "Cannot delete file:" and the
// path. After a part with own faces the picture library is reloaded.
TSyncPartOutcome ImportSyncSingleFile(const QString& fileName);

// The vault's destinations changed behind the main window's back: it
// rebuilds its list when it is next activated (nothing while there is none).
void MarkDestinationsChanged();

} // namespace qm
