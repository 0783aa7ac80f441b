/*
 * Makes the day's encrypted backup of the user database in two stages. TakeBaseBackup, holding the
 * worker mutex, copies the vault with SQLite's online backup inside a read transaction into a
 * .part file. It then hands that file to the single worker thread, which zips it into the day's
 * backup and deletes the copy. The begun callback goes through letWritesGo, so it runs once on
 * each path: right after the read snapshot is held, or as soon as the backup is skipped or fails.
 * Failures are logged and held in a shared notice, which is shown on the main thread once
 * TellBackupFailures has turned telling on, at most once per day.
 */
#include "core/DailyBackup.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/VaultRecovery.h"
#include "core/ErrorReporter.h"
#include "core/files/AccessFaults.h"
#include "core/files/DataFolders.h"
#include "core/files/DiskSpace.h"
#include "core/files/FileRoutines.h"
#include "core/zip/FileToZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace qm {
namespace {

constexpr const char* kCopySuffix = ".part";

// The one zipping worker; joined before the next backup and at exit.
struct TBackupWorker {
    std::mutex Mutex;
    std::thread Thread;
    // Runs at static destruction, so a zip still running is finished before the process ends.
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

// A day's backup that could not be made, waiting to be told to the user.
struct TFailureNotice {
    std::mutex Mutex;
    QString Pending;       // the message
    QString Day;           // of the backup, as "yyyyMMdd"
    // Set once by TellBackupFailures; until then notices only wait in Pending.
    bool Telling = false;  // the program tells them as they come
};

TFailureNotice& Failures()
{
    static TFailureNotice notice;
    return notice;
}

// Holds the day, as yyyyMMdd, whose failure was last shown.
constexpr const char* kToldKey = "Backup/FailureToldOn";

void TellPending()
{
    QString message, day;
    {
        TFailureNotice& n = Failures();
        const std::lock_guard<std::mutex> lock(n.Mutex);
        // Taking the message empties Pending, so a second call shows nothing; the lock is released
        // before the settings write and the dialog.
        message = std::exchange(n.Pending, QString());
        day = n.Day;
    }
    if (message.isEmpty())
        return;
    // The day is stored before the warning is shown, so later failures of that day are only
    // logged.
    AppSettings::SetValue(QLatin1String(kToldKey), day);
    ShowWarningMessage(message);
}

// Logged at once; told to the user once a day (the settings keep the day
// told), when the program tells its notices.
void BackupFailed(const QDate& day, const QString& reason)
{
    LogFileAdd(QStringLiteral("MakeBaseBackup: the backup of %1 could not be made: %2")
                   .arg(day.toString(Qt::ISODate), reason));
    const QString dayKey = day.toString(QStringLiteral("yyyyMMdd"));
    if (AppSettings::Value(QLatin1String(kToldKey)).toString() == dayKey)
        return;
    const QString message =
        QStringLiteral("Quillmere could not make the backup of your vault for %1: %2\n\nYour vault itself is not "
                       "affected. The backup is tried again at the next start; until then the newest backup is an "
                       "older one.")
            .arg(QLocale::system().toString(day, QLocale::LongFormat), reason);
    bool telling = false;
    {
        TFailureNotice& n = Failures();
        const std::lock_guard<std::mutex> lock(n.Mutex);
        // A newer failure replaces one not yet shown.
        n.Pending = message;
        n.Day = dayKey;
        telling = n.Telling;
    }
    // BackupFailed can run on the worker thread, so the notice is queued to the application's
    // thread.
    if (telling)
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { TellPending(); }, Qt::QueuedConnection);
}

// Why the backup folder cannot be made or written into; empty when it can.
QString FolderFault(const QString& folder)
{
    return AccessFaults::Clauses(AccessFaults::ToFolder(folder, QStringLiteral("the backup folder"), QString(), true),
                                 QStringLiteral("Quillmere"));
}

void ZipBackup(const QDate& day, const QString& copyPath, const QString& backupPath, const QString& password)
{
    // Nothing may escape a std::thread function, since an uncaught exception there calls
    // std::terminate.
    try {
        // Read before the copy is deleted; LacksRoom then asks for room the size of the copy.
        const qint64 size = QFileInfo(copyPath).size();
        const bool ok = FileToZip(copyPath, backupPath, password, {}, QFileInfo(backupPath).fileName());
        // The plain copy is deleted whether or not zipping worked.
        DeleteFile(copyPath);
        if (!ok) {
            const QString folder = QFileInfo(backupPath).absolutePath();
            BackupFailed(day, DiskSpace::LacksRoom(folder, size)
                                  ? DiskSpace::FullMessage(folder, size)
                                  : QStringLiteral("the backup %1 could not be written (the daily log %2 tells why).")
                                        .arg(QDir::toNativeSeparators(backupPath),
                                             QDir::toNativeSeparators(LogFilePath(QDate::currentDate()))));
        }
    } catch (...) {
    }
}

} // namespace

void TellBackupFailures()
{
    {
        TFailureNotice& n = Failures();
        const std::lock_guard<std::mutex> lock(n.Mutex);
        n.Telling = true;
    }
    TellPending();
}

QString PendingBackupFailure()
{
    TFailureNotice& n = Failures();
    const std::lock_guard<std::mutex> lock(n.Mutex);
    return n.Pending;
}

QString DailyBackupPath(const QDate& day)
{
    return AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)) + QLatin1Char('/')
        + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".s3db");
}

void WaitForBaseBackup()
{
    TBackupWorker& worker = Worker();
    // Holding the mutex keeps TakeBaseBackup from starting a new worker during the wait.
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
        // Only one thread object exists, so the previous zip is joined before a new one can be
        // assigned.
        if (worker.Thread.joinable())
            worker.Thread.join();
        const QString backupPath = DailyBackupPath(today);
        const QString dbPath = AppPaths::UserDatabasePath();
        const QString folder = QFileInfo(backupPath).absolutePath();
        // An existing backup for the day, or no database, skips the backup, but writes are still
        // let go.
        if (QFileInfo::exists(backupPath) || !QFileInfo(dbPath).isFile()) {
            letWritesGo();
            return;
        }
        // A backup folder that cannot be made, or written into, is told
        // with what keeps it so.
        const bool made = CreateDir(folder);
        QString fault = FolderFault(folder);
        if (!made && fault.isEmpty()) {
            // (The log's entry of the failed make took errno's value.)
            const int error = ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? 0 : errno;
            if (error != 0)
                fault = DiskSpace::IsFullErrno(error)
                    ? DiskSpace::FullMessage(QFileInfo(folder).absolutePath())
                    : QStringLiteral("the backup folder %1 cannot be made (%2).")
                          .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(error)));
        }
        if (!fault.isEmpty()) {
            letWritesGo();
            BackupFailed(today, fault);
            return;
        }
        // Leftovers of earlier unfinished backups are removed before the new copy is made.
        VaultRecovery::RemoveUnfinishedBackups(folder);
        copyPath = backupPath + QLatin1String(kCopySuffix);
        try {
            TSqliteConnection source;
            source.Open(dbPath, TSqliteConnection::TOpenMode::ReadOnly);
            // The read transaction holds the vault as it stands now.
            source.Exec(QStringLiteral("BEGIN"));
            // BEGIN is deferred in SQLite; this first read takes the snapshot, which must be held
            // before writers are let go.
            source.QueryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
            letWritesGo();
            // Runs after writes are allowed, but copies the state held by the open read
            // transaction.
            source.BackupTo(copyPath);
            source.Exec(QStringLiteral("COMMIT"));
        } catch (const TSqlError& e) {
            letWritesGo();
            LogFileAdd(QStringLiteral("MakeBaseBackup: the user database could not be copied: ") + e.Message());
            // Both the partial copy and its journal are removed.
            DeleteFile(copyPath + QStringLiteral("-journal"));
            DeleteFile(copyPath);
            BackupFailed(today, e.LocalFault().DiskFull
                                    ? e.LocalFault().Message
                                    : QStringLiteral("the vault could not be copied into %1 (%2).")
                                          .arg(QDir::toNativeSeparators(folder), e.Message()));
            return;
        }
        // The password is read here, on the calling thread; std::thread copies each argument into
        // the worker.
        worker.Thread = std::thread(ZipBackup, today, copyPath, backupPath, AppSettings::DatabaseBackupPassword());
    } catch (...) {
        letWritesGo();
        // copyPath is set only after the folder checks, so an empty value means no copy was
        // started.
        if (!copyPath.isEmpty())
            DeleteFile(copyPath);
    }
}

} // namespace qm
