/*
 * Keeps the backup and log folders small on a thread started once the main window is up. Backup
 * names are parsed into dates and sorted newest first, and every dated backup past the kept count
 * is deleted. Logs are deleted by their last-modified time, through a folder scan that tests each
 * file against a condition. TThreadsManager owns at most one housekeeping thread and waits for the
 * previous one before starting another, and again when destroyed. Exceptions in the scans and in
 * the thread are swallowed, so housekeeping never ends the program.
 */
#include "core/Housekeeping.h"
#include "core/AppPaths.h"
#include "core/DailyBackup.h"
#include "core/LogFile.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace qm {

QDateTime BackupNameDate(const QString& fileName)
{
    static const QRegularExpression daily(QStringLiteral("^(\\d{8})\\.s3db$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression manual(QStringLiteral("^(\\d{12})\\.s3db$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = daily.match(fileName); m.hasMatch()) {
        const QDate day = QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
        return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
    }
    if (const auto m = manual.match(fileName); m.hasMatch()) {
        const QString t = m.captured(1);
        // Fields that are out of range, such as a month of 13 or an hour of 25, give an invalid
        // QDate or QTime, and such a name counts as undated.
        const QDate day(2000 + t.mid(0, 2).toInt(), t.mid(2, 2).toInt(), t.mid(4, 2).toInt());
        const QTime time(t.mid(6, 2).toInt(), t.mid(8, 2).toInt(), t.mid(10, 2).toInt());
        return day.isValid() && time.isValid() ? QDateTime(day, time) : QDateTime();
    }
    return QDateTime();
}

namespace {
struct TBackup {
    QDateTime When;
    QString Name;
};

// The dated backups of the folder, newest first; names break ties so the
// order is stable.
QList<TBackup> DatedBackups(const QString& folder)
{
    QList<TBackup> backups;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QDateTime when = BackupNameDate(name);
        if (when.isValid())
            backups.append({when, name});
    }
    std::sort(backups.begin(), backups.end(), [](const TBackup& a, const TBackup& b) {
        // Dates compare first and names break ties, both in descending order, so the order is the
        // same on every run.
        return a.When != b.When ? a.When > b.When : a.Name > b.Name;
    });
    return backups;
}

QString BackupFolder() { return AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)); }
} // namespace

QString NewestBackup()
{
    const QList<TBackup> backups = DatedBackups(BackupFolder());
    return backups.isEmpty() ? QString() : BackupFolder() + QLatin1Char('/') + backups.first().Name;
}

void ClearBackups(int keep)
{
    try {
        const QString folder = BackupFolder();
        if (!QFileInfo(folder).isDir())
            return;
        const QList<TBackup> backups = DatedBackups(folder);
        // A negative keep counts as zero and deletes every dated backup. With keep 10 and 12
        // backups, indexes 10 and 11 (the two oldest) are deleted.
        for (qsizetype i = std::max(keep, 0); i < backups.size(); ++i)
            DeleteFile(folder + QLatin1Char('/') + backups.at(i).Name);
    } catch (...) {
    }
}

void DeleteFilesIf(const QString& dirPath, const std::function<bool(const QString&)>& condition)
{
    try {
        if (!QFileInfo(dirPath).isDir())
            return;
        for (const QString& name : QDir(dirPath).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = dirPath + QLatin1Char('/') + name;
            if (condition(path))
                DeleteFile(path);
        }
    } catch (...) {
    }
}

void DeleteLogsBeforeDate(const QDateTime& date)
{
    DeleteFilesIf(AppPaths::DataSubFolder(QLatin1String(DataFolders::Logs)), [&date](const QString& path) {
        // The path is lowercased first, so ".TXT" matches as well.
        return path.toLower().endsWith(QLatin1String(".txt")) && QFileInfo(path).lastModified() < date;
    });
}

void TOnStartThread::MainProc(const QDateTime& now)
{
    ClearBackups(10);
    DeleteLogsBeforeDate(now.addDays(-10));
}

void TOnStartThread::run()
{
    try {
        // A clock given at construction replaces the system time, so tests can fix "now".
        MainProc(FClock ? FClock() : QDateTime::currentDateTime());
    } catch (...) {
    }
}

TThreadsManager::~TThreadsManager() { Wait(); }

void TThreadsManager::StartThread(int number)
{
    if (number != 1)
        return;
    // The main window is up: a day's backup that could not be made is told
    // from now on.
    TellBackupFailures();
    // The old thread must have ended before the unique_ptr replaces it, because destroying a
    // QThread that is still running aborts the program.
    Wait();
    FOnStartThread = std::make_unique<TOnStartThread>(FClock);
    FOnStartThread->start();
}

bool TThreadsManager::IsFinishedThread(int number) const
{
    if (number != 1 || !FOnStartThread)
        return true;
    // Only a thread that was actually started can be unfinished.
    return FOnStartThread->isFinished();
}

void TThreadsManager::Wait()
{
    // Blocks until run() has returned. With no thread started, it returns at once.
    if (FOnStartThread)
        FOnStartThread->wait();
}

} // namespace qm
