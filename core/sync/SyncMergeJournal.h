#pragma once
#include <QString>
#include <QStringList>

namespace qm {
class TSqliteConnection;

// The note a sync-part merge keeps beside the part it merges
// ("<part>.merging", flushed to disk before the merge's transaction
// begins), so that a merge stopped by a crash or a kill is settled at the
// next start: the merge moves the export point OPTIONS.LASTEXPORT to its
// own moment in the same transaction as its rows, so the vault itself says
// whether it committed.
//  - committed (LASTEXPORT is the note's moment): the part was merged; it
//    is deleted now instead of being merged a second time, and the
//    outgoing part written with the merge stays;
//  - not committed: the outgoing part the merge created goes (its rows
//    leave again with the next part, as the export point did not move);
//    the part stays to be merged.
// The note goes once the part is deleted (or when the merge did not commit).
namespace SyncMergeJournal {

struct TNote {
    double ExportPoint = 0;  // the merge's moment, written to LASTEXPORT with its rows
    QString OutgoingPart;    // the outgoing part the merge writes (only its bare name is kept)
    bool OutgoingCreated = false; // the merge made that file (it was not there before)
};

QString PathFor(const QString& part);
// Writes the note and flushes it to disk; false when it cannot.
bool Write(const QString& part, const TNote& note);
void Remove(const QString& part);

struct TSettled {
    QStringList Deleted;  // parts found merged and deleted
    QStringList Kept;     // parts found merged that could not be deleted (still noted; never merged again)
    QStringList Undone;   // parts whose merge did not commit (left to be merged)
};

// Settles every note in the import folder against the vault. The import
// folder takes files from outside: a note only ever removes a part beside
// it, or a file "yymmddhhnnss.s3db" in the outgoing folder.
TSettled Recover(TSqliteConnection& user, const QString& importFolder, const QString& outgoingFolder);

} // namespace SyncMergeJournal
} // namespace qm
