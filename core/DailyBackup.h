#pragma once
#include <QDate>
#include <QString>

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

// Waits until the zipping started by MakeBaseBackup has ended. To be called
// before the program exits, so that a backup is not cut off halfway.
void WaitForBaseBackup();

// QMBackups/<yyyymmdd>.s3db of the day.
QString DailyBackupPath(const QDate& day);

} // namespace qm
