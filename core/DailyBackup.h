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

// Waits until the zipping started by MakeBaseBackup has ended. To be called
// before the program exits, so that a backup is not cut off halfway.
void WaitForBaseBackup();

// QMBackups/<yyyymmdd>.s3db of the day.
QString DailyBackupPath(const QDate& day);

} // namespace qm
