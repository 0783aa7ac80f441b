/*
 * Makes a manual backup of the user database. MakeManualBackup copies the open database to a
 * ".part" file beside the target, packs that copy into an archive at the target with the backup
 * password from the settings, then removes the copy. Every failure is logged and returned as one
 * reason. BackupDB asks the user first, shows a progress form while MakeManualBackup runs, then
 * passes the finished archive to SendFile and shows its short path in a hint.
 */
#include "exchange/backup/ManualBackup.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/files/DataFolders.h"
#include "core/files/DiskSpace.h"
#include "core/files/FileRoutines.h"
#include "core/services/FileTransferService.h"
#include "core/ui/BaseForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ProgressForm.h"
#include "core/zip/FileToZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <sys/stat.h>

namespace qm {
namespace {

// The path as the user reads it best: the home folder as "~".
QString ShortPath(const QString& path)
{
    const QString home = QDir::homePath();
    // With home "/home/a", "/home/a/x.s3db" becomes "~/x.s3db". The slash in the test keeps
    // "/home/ab/x" whole.
    return path.startsWith(home + QLatin1Char('/')) ? QLatin1Char('~') + path.mid(home.size()) : path;
}

// The vault's size in bytes: its pages, as a copy of it holds them.
qint64 VaultBytes(TSqliteConnection& db)
{
    // Page count times page size. A failed query gives 0, so the room check then asks for no room
    // at all.
    try {
        return db.QueryValue(QStringLiteral("PRAGMA page_count")).toLongLong()
            * db.QueryValue(QStringLiteral("PRAGMA page_size")).toLongLong();
    } catch (const TSqlError&) {
        return 0;
    }
}

} // namespace

QString ManualBackupPath(const QDateTime& at)
{
    // The name has twelve digits, two each from year to second. Two backups made in the same
    // second get one name, and MakeManualBackup refuses the second one because its file exists.
    return AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)) + QLatin1Char('/')
        + at.toString(QStringLiteral("yyMMddhhmmss")) + QStringLiteral(".s3db");
}

QString ManualBackupQuestion(const QString& backupPath)
{
    const QString documents = AppPaths::DocumentsDir();
    const QString rest = backupPath.startsWith(documents) ? backupPath.mid(documents.size()) : backupPath;
    // The documents folder goes on the first line and the rest of the path on the next. A path
    // outside documents shows documents and then the whole path.
    return documents + QStringLiteral("\r\n") + rest;
}

bool MakeManualBackup(const QString& backupPath, const TBackupProgress& onProgress, QString* error)
{
    auto fail = [&](const QString& reason) {
        LogFileAdd(QStringLiteral("BackupDB error: ") + reason);
        if (error)
            *error = reason;
        return false;
    };
    // An existing file is never overwritten.
    if (QFileInfo::exists(backupPath))
        return fail(QStringLiteral("%1 exists already").arg(backupPath));
    if (!CreateDir(QFileInfo(backupPath).absolutePath()))
        return fail(QStringLiteral("the folder of %1 cannot be made").arg(backupPath));
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->ConnectToUserDB())
        return fail(QStringLiteral("the database is not open"));

    const QString folder = QFileInfo(backupPath).absolutePath();
    const QString copy = backupPath + QStringLiteral(".part");
    auto removeCopy = [&copy] {
        DeleteFile(copy + QStringLiteral("-journal"));
        DeleteFile(copy);
    };
    // Clears a copy and journal left by an earlier run, so BackupTo starts from nothing.
    removeCopy();
    // The copy and the archive lie side by side until the archive is done:
    // a disk without room for both is named before anything is written.
    const qint64 vaultBytes = VaultBytes(dm->UserDB());
    // The archive stores its entries without compression, so it takes about as much room as the
    // copy. That is twice the vault in all.
    if (DiskSpace::LacksRoom(folder, 2 * vaultBytes))
        return fail(DiskSpace::FullMessage(folder, 2 * vaultBytes));
    if (onProgress)
        onProgress(QStringLiteral("Packing..."), 0);
    try {
        dm->UserDB().BackupTo(copy);
    } catch (const TSqlError& e) {
        removeCopy();
        return fail(e.Message());
    }
    if (onProgress)
        onProgress(QStringLiteral("Saving..."), 0);
    const bool zipped = FileToZip(copy, backupPath, AppSettings::DatabaseBackupPassword(),
                                  [&](int percent) {
                                      if (onProgress)
                                          onProgress(QStringLiteral("Saving..."), percent);
                                  },
                                  QFileInfo(backupPath).fileName());
    // The size is read before the copy is removed, so the room check after a failed archive uses
    // the real copy's size.
    const qint64 copyBytes = QFileInfo(copy).size();
    removeCopy();
    if (!zipped || !QFileInfo(backupPath).isFile()) {
        // Removes any partial archive. A lack of room is reported before the general reason.
        DeleteFile(backupPath);
        if (DiskSpace::LacksRoom(folder, 2 * copyBytes))
            return fail(DiskSpace::FullMessage(folder, 2 * copyBytes));
        return fail(QStringLiteral("the archive %1 could not be written").arg(backupPath));
    }
    ::chmod(QFile::encodeName(backupPath).constData(), 0600);
    return true;
}

void BackupDB(QWidget* control, TBaseForm* sender)
{
    if (sender && sender->focusWidget())
        sender->focusWidget()->clearFocus();
    // One moment names the file and appears in the question.
    const QString target = ManualBackupPath(QDateTime::currentDateTime());
    if (ShowDialogYesNo({}, sender, ManualBackupQuestion(target), {}) != mrYes)
        return;

    // An existing progress form is reused. The callback below writes to it only while it exists,
    // and processEvents repaints it during the long steps.
    if (!ProgressForm) {
        ProgressForm = new TProgressForm;
        ProgressForm->show();
    }
    QString error;
    const bool made = MakeManualBackup(
        target,
        [](const QString& stage, int percent) {
            if (!ProgressForm)
                return;
            ProgressForm->ProgressLabel()->setText(stage);
            ProgressForm->ProgressBar()->setValue(percent);
            QCoreApplication::processEvents();
        },
        &error);
    // The form is freed whether the backup succeeded or not.
    FreeForm(ProgressForm);
    if (!made) {
        ShowErrorMessage(QStringLiteral("The backup could not be made: %1").arg(error));
        return;
    }

    // The sender is hidden during SendFile and shown again only if it was visible before.
    const bool wasVisible = sender && sender->isVisible();
    if (sender)
        sender->hide();
    SendFile(control, target);
    if (sender && wasVisible)
        sender->show();
    if (sender)
        sender->ShowBaseHint(QStringLiteral("Successfully exported to \r\n") + ShortPath(target));
}

} // namespace qm
