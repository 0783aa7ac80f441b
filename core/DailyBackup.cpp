#include "core/DailyBackup.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/VaultRecovery.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"
#include "core/zip/FileToZip.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <thread>

namespace qm {
namespace {

constexpr const char* kCopySuffix = ".part";

// The one zipping worker; joined before the next backup and at exit.
struct TBackupWorker {
    std::mutex Mutex;
    std::thread Thread;
    ~TBackupWorker()
    {
        if (Thread.joinable())
            Thread.join();
    }
};

TBackupWorker& Worker()
{
    static TBackupWorker worker;
    return worker;
}

void ZipBackup(const QString& copyPath, const QString& backupPath, const QString& password)
{
    try {
        const bool ok = FileToZip(copyPath, backupPath, password, {}, QFileInfo(backupPath).fileName());
        DeleteFile(copyPath);
        if (!ok)
            LogFileAdd(QStringLiteral("MakeBaseBackup: the backup ") + backupPath + QStringLiteral(" could not be written"));
    } catch (...) {
    }
}

} // namespace

QString DailyBackupPath(const QDate& day)
{
    return AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)) + QLatin1Char('/')
        + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".s3db");
}

void WaitForBaseBackup()
{
    TBackupWorker& worker = Worker();
    std::lock_guard<std::mutex> lock(worker.Mutex);
    if (worker.Thread.joinable())
        worker.Thread.join();
}

void MakeBaseBackup() { MakeBaseBackup(QDate::currentDate()); }

// The day's backup without a caller waiting to write: the start's own way
// (TakeBaseBackup), with nothing to let go.
void MakeBaseBackup(const QDate& today)
{
    TakeBaseBackup(today, [] {});
}

void TakeBaseBackup(const QDate& today, const std::function<void()>& begun)
{
    bool called = false;
    const auto letWritesGo = [&] {
        if (!called) {
            called = true;
            begun();
        }
    };
    QString copyPath;
    try {
        TBackupWorker& worker = Worker();
        std::lock_guard<std::mutex> lock(worker.Mutex);
        if (worker.Thread.joinable())
            worker.Thread.join();
        const QString backupPath = DailyBackupPath(today);
        const QString dbPath = AppPaths::UserDatabasePath();
        const QString folder = QFileInfo(backupPath).absolutePath();
        if (QFileInfo::exists(backupPath) || !QFileInfo(dbPath).isFile() || !CreateDir(folder)) {
            letWritesGo();
            return;
        }
        VaultRecovery::RemoveUnfinishedBackups(folder);
        copyPath = backupPath + QLatin1String(kCopySuffix);
        try {
            TSqliteConnection source;
            source.Open(dbPath, TSqliteConnection::TOpenMode::ReadOnly);
            // The read transaction holds the vault as it stands now.
            source.Exec(QStringLiteral("BEGIN"));
            source.QueryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
            letWritesGo();
            source.BackupTo(copyPath);
            source.Exec(QStringLiteral("COMMIT"));
        } catch (const TSqlError& e) {
            letWritesGo();
            LogFileAdd(QStringLiteral("MakeBaseBackup: the user database could not be copied: ") + e.Message());
            DeleteFile(copyPath + QStringLiteral("-journal"));
            DeleteFile(copyPath);
            return;
        }
        worker.Thread = std::thread(ZipBackup, copyPath, backupPath, AppSettings::DatabaseBackupPassword());
    } catch (...) {
        letWritesGo();
        if (!copyPath.isEmpty())
            DeleteFile(copyPath);
    }
}

} // namespace qm
