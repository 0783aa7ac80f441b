#pragma once
#include <QDateTime>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

namespace qm {

// The upkeep the main window starts once it is up: keeps the ten newest
// database backups and deletes log files older than ten days.

// The moment a backup's name encodes: "yyyymmdd.s3db" (daily, the start of
// that day) or "yymmddhhnnss.s3db" (manual, 20yy). Invalid for other names.
QDateTime BackupNameDate(const QString& fileName);

// The newest backup of the backup folder (by the date its name encodes),
// or an empty text when there is none.
QString NewestBackup();

// Keeps the `keep` newest backups (by the date their names encode) of the
// backup folder and deletes the older ones. Files of other extensions and
// ".s3db" files whose names encode no date are neither counted nor deleted.
void ClearBackups(int keep = 10);

// Deletes the log files (".txt") last written before the moment.
void DeleteLogsBeforeDate(const QDateTime& date);

// Deletes each file of the folder (not of sub-folders) for which the
// condition holds.
void DeleteFilesIf(const QString& dirPath, const std::function<bool(const QString& filePath)>& condition);

// The housekeeping thread.
class TOnStartThread : public QThread {
public:
    using TClock = std::function<QDateTime()>;
    explicit TOnStartThread(TClock clock = {}) : FClock(std::move(clock)) {}
    // The work itself, on the calling thread: backups, then logs older than
    // ten days before `now`.
    static void MainProc(const QDateTime& now);

protected:
    void run() override;

private:
    TClock FClock;
};

// Owns the housekeeping thread; waits for it when destroyed.
class TThreadsManager {
public:
    explicit TThreadsManager(TOnStartThread::TClock clock = {}) : FClock(std::move(clock)) {}
    ~TThreadsManager();
    TThreadsManager(const TThreadsManager&) = delete;
    TThreadsManager& operator=(const TThreadsManager&) = delete;

    // 1: starts a new housekeeping thread (the main window is up: a day's
    // backup that could not be made is told from now on, on this thread,
    // the main one; see TellBackupFailures). Other numbers do nothing.
    void StartThread(int number);
    // 1 with a thread started: whether it has finished. Otherwise true.
    bool IsFinishedThread(int number) const;
    // Waits for the housekeeping thread to finish.
    void Wait();

private:
    TOnStartThread::TClock FClock;
    std::unique_ptr<TOnStartThread> FOnStartThread;
};

} // namespace qm
