#pragma once
#include <QDate>
#include <QString>
#include <functional>

namespace qm {

// Once a day, before the user database is opened: takes a consistent copy of
// user.s3db (SQLite's online backup) into a temporary file of the backup
// folder and has a worker thread zip it under the database-backup password
// as QMBackups/<yyyymmdd>.s3db (one stored, encrypted entry named like the
// backup file). The backup name only appears once the archive is complete;
// the plain copy is always deleted. A day whose backup exists is skipped;
// a day whose zipping failed is tried again at the next start.
void MakeBaseBackup();
void MakeBaseBackup(const QDate& today);

// The start's: the day's backup, when it is due, of the vault that its
// check found sound, on the calling thread (never the main one): the vault
// is read in one read transaction that is begun before `begun` is called,
// so the backup holds the vault as it stood before anything of this run
// was written, whatever is written once the caller lets writes go on in
// `begun`. `begun` is called once in every case. The copy is zipped on the
// backup's worker as MakeBaseBackup's is.
void TakeBaseBackup(const QDate& today, const std::function<void()>& begun);

// A day's backup that could not be made (its folder cannot be made or
// written into, the copy or the archive cannot be written) is logged at
// once and told to the user once a day, with the reason (which folder or
// file, owned by whom, with what mode, and what mends it): the notice waits
// until the program tells them (on the main thread, once its main window is
// up); one found after that is told then, on the main thread.
void TellBackupFailures();
// The notice waiting to be told; empty when none.
QString PendingBackupFailure();

// Waits until the zipping started by MakeBaseBackup has ended. To be called
// before the program exits, so that a backup is not cut off halfway.
void WaitForBaseBackup();

// QMBackups/<yyyymmdd>.s3db of the day.
QString DailyBackupPath(const QDate& day);

} // namespace qm
