#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

namespace qm {

class TBaseForm;

// QMBackups/<yyMMddhhmmss>.s3db of the data folder for the moment.
QString ManualBackupPath(const QDateTime& at);

// The question before a manual backup: the Documents folder, a line break,
// and the rest of the backup's path.
QString ManualBackupQuestion(const QString& backupPath);

// Writes a manual backup of the vault to backupPath: a consistent copy taken
// with SQLite's online backup while the vault stays open (into
// <backupPath>.part), zipped as backupPath with the database-backup password
// (one stored entry named like the file, mode 0600); the copy is always
// removed. An existing file is never replaced. onProgress gets the stage
// ("Packing...", "Saving...") and a percentage. Gives false with the reason
// in error; nothing is left at backupPath then.
using TBackupProgress = std::function<void(const QString& stage, int percent)>;
bool MakeManualBackup(const QString& backupPath, const TBackupProgress& onProgress, QString* error);

// The backup command of the import/export window and the menu: asks with
// the shared question window, on Yes makes the backup with the progress
// window, then hides the calling window, offers the file for sending
// (SendFile with control) and shows the calling window again with the hint
// "Successfully exported to" and the path (the home folder written "~").
// A failure is shown in a message box. sender may be null.
void BackupDB(QWidget* control, TBaseForm* sender);

} // namespace qm
