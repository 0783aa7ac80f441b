#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// The files a restore of the vault works with beside it, and what the start
// does with those that a restore stopped halfway (a crash, a kill, a power
// cut) left behind.
namespace VaultRecovery {

// The new vault staged beside the vault before it takes the vault's place.
QString StagedPath(const QString& vault);
// The old vault kept (a hard link or a copy) while the new one takes its place.
QString AsidePath(const QString& vault);
// The journal files that travel with a database file.
const QStringList& Sidecars(); // "", "-wal", "-shm"

// The note a restore keeps beside the vault from before it changes anything
// until the user has been told how it ended: the backup's name and which
// file the vault was before. A start that finds it says which vault the
// user has (RecoverInterruptedRestore).
QString RestoreNotePath(const QString& vault);
// Writes the note for a restore of backup (the file as the user chose it)
// into the vault that lies at vault now (or none), on the disk with its
// folder. Empty, or what failed (the system's words; no note is left).
QString WriteRestoreNote(const QString& vault, const QString& backup, int* error = nullptr);
// Removes the note, its folder on the disk; false when it could not go.
bool RemoveRestoreNote(const QString& vault);

// A rollback journal beside the database that holds an unfinished
// transaction (a "hot" journal, left by a stop while the file was being
// written with one) is rolled back into it, as SQLite does on any opening
// that may write, so that the file can be read without writing. True when
// none is left; false (the reason in *why) when it could not be.
bool RollBackHotJournal(const QString& database, QString* why = nullptr);

// The private folder (mode 0700, beside the vault) in which a restore or a
// sync unpacks a backup, each into a folder of its own.
QString UnpackRoot();

// Which vault a start after a restore that did not finish opens.
enum class TRestoredVault {
    None,     // no restore had been under way
    Previous, // the vault the user had before the restore
    Restored, // the backup's
    Unknown,  // neither could be told (nothing was changed)
};

struct TOutcome {
    TRestoredVault Vault = TRestoredVault::None;
    bool PutBack = false;   // the kept old vault took the vault's place again
    int RemovedFiles = 0;   // leftovers of a restore beside the vault
    int RemovedFolders = 0; // stale unpack folders, and the program's ended runs' folders in the temporary folder
    QString Notice;         // what the user is to be told (empty: nothing)
};

// Run at start, before the vault is opened, by the one running instance:
//  - a hot rollback journal beside the vault (a restore of an older program
//    stopped while the placed vault was written) is rolled back first;
//  - no vault but a kept old vault: the old one (with its journal files)
//    is put back;
//  - a vault and a kept old vault that are one file (two names): the
//    restore stopped before the new one took the vault's place; the second
//    name goes;
//  - a vault and a kept old vault that differ: the restore got as far as
//    putting the new one in place. The old one goes once SQLite's check
//    has found the new one sound; one found unsound is kept in a folder
//    "kept-..." beside it (KeptFiles.h), the old one is put back; while it
//    cannot be checked (a disk error) both stay;
//  - but a vault file that is empty or missing beside a log with something
//    in it is neither replaced nor given up for the kept one: the start's
//    look at the files deals with it, and everything stays;
//  - a staged new vault: it goes (with any journal of its own);
//  - a restore's note (RestoreNotePath) with none of these: the vault in
//    place is the previous one when it is the file the note names, else
//    the restored one.
// Whenever a restore had been under way (its note, or any of its files),
// the notice tells the user which vault they have, names the backup, and
// names any file kept by its folder; the note goes once nothing of the
// restore is left to settle.
//  - everything in UnpackRoot goes, and so do the program's folders in
//    tempFolder whose run has ended (TempFolders::SweepEnded; each may
//    hold a whole copy of a vault).
// Nothing is shown here (it may run before the application is there):
// the notice is the caller's to show.
TOutcome RecoverInterruptedRestore(const QString& tempFolder);

// Run at start beside RecoverInterruptedRestore: removes what a backup
// stopped halfway left in the backup folder, the unzipped copy of the vault
// ("*.s3db.part") and the archive being written (".qmzip-*.zip", and the zip
// library's ".qmzip-*.zip.*" beside it); each holds
// the whole vault. Files of this user only, never through a link. Gives the
// number of files removed.
int RemoveUnfinishedBackups(const QString& backupFolder);

// The files an opening of a database makes beside it (its -wal and -shm
// files, and the file itself when it was missing), noted before the
// opening. When the opening (or the schema ladder after it) failed and the
// connection is closed, Remove takes away those that were not there
// before, so that a start on a full disk leaves nothing behind: a database
// made by this opening with its journal files; else the shared-memory file
// and a write-ahead log that holds nothing (one with committed changes
// stays). The caller makes sure no other connection has the file open.
class TOpeningLeftovers {
public:
    explicit TOpeningLeftovers(const QString& database);
    int Remove();

private:
    QString FDatabase;
    QStringList FMissing; // of Sidecars()
};

} // namespace VaultRecovery
} // namespace qm
