#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <vector>

namespace qm {

// How one download ended.
enum TFinishStatus : int {
    fsNone = 0,            // not finished
    fsSuccess = 1,
    fsNoConnection = 2,    // the listing, the name in it, or an acceptable size was not obtained
    fsConnectionAbort = 3, // the data transfer failed or fell short
    fsUserAbort = 4,       // stopped
    fsAlreadyExists = 5,   // the final file is in the folder already; nothing was fetched
    fsFileNotTheSame = 6,  // the temporary file was more than 8 bytes larger than the server's file (removed)
    fsUnableSaveFile = 7,  // the temporary file cannot be opened or created
    fsUnableRename = 8,    // the finished temporary file cannot take its final name
};

// The state of one file of a download run.
struct TDownloadableFile {
    QString Url;        // the address; after the listing lookup in the server's letter case
    QString Directory;  // the destination folder; empty: the program folder
    QString Path;       // the temporary file while it is written; the final file after success (or when present already)
    qint64 Loaded = 0;  // bytes present so far, resumed part included
    qint64 Size = 0;    // the size the server announced; 0 before it is known
    TFinishStatus FinishStatus = fsNone;
    QString Fault;      // why a request of it failed (the server's answer, or why its address was refused)
    void Assign(const TDownloadableFile* other)
    {
        if (other)
            *this = *other;
    }
};

// One file's download on a thread of its own. It finds the name's letter
// case in the folder listing, asks the size with HEAD, resumes <name>.tmp
// from 8 bytes before its end (a 206 from exactly that byte, If-Range on the
// validator kept beside the temporary file; a 200 rewrites from byte 0),
// and renames the finished file. Its events are delivered to the UI thread
// and wait there until handled. It deletes itself when it ends.
class TDownloadSingleFileThread : public QThread {
    Q_OBJECT
public:
    TDownloadSingleFileThread(const QString& fileUrl, const QString& directory);
    ~TDownloadSingleFileThread() override;

    // Ignored once started; resets the file state.
    void SetFileUrlAndDirectory(const QString& fileUrl, const QString& directory);
    void StartOnce();
    void Stop() { FAbort = true; }
    bool IsBusy() const { return FIsBusy; }
    int Tag = 0;
    quint64 RunId = 0;

    // Waits until every download thread of the process has ended (tests and
    // the program's exit); false when msecs passed first.
    static bool WaitForAll(int msecs);

signals:
    void FileStarted(qm::TDownloadSingleFileThread* sender, const qm::TDownloadableFile& file);
    void FileProgress(qm::TDownloadSingleFileThread* sender, const qm::TDownloadableFile& file);
    void FileFinished(qm::TDownloadSingleFileThread* sender, const qm::TDownloadableFile& file);

protected:
    void run() override;

private:
    void Download();
    TFinishStatus Transfer(const QString& tmpPath, const QByteArray& validator);

    TDownloadableFile FFile;
    qint64 FFactSize = 0;
    std::atomic<bool> FAbort{false};
    std::atomic<bool> FIsBusy{false};
};

// Downloads a list of files at once, one thread per file, and reports each
// file's start, progress and finish, the overall progress and the end of the
// run on the UI thread. Destroying it (or Stop) stops its threads and
// detaches them: no event reaches a freed downloader.
class TFileDownloader : public QObject {
    Q_OBJECT
public:
    using TFilesEvent = std::function<void(TFileDownloader* sender, QList<TDownloadableFile>& files)>;
    using TFileEvent = std::function<void(TFileDownloader* sender, QList<TDownloadableFile>& files, int index)>;
    using TProgressEvent = std::function<void(TFileDownloader* sender, QList<TDownloadableFile>& files,
                                              qint64 totalLoaded, qint64 totalSize)>;

    explicit TFileDownloader(QObject* parent = nullptr);
    TFileDownloader(const QStringList& fileUrls, const QString& directory, QObject* parent = nullptr);
    TFileDownloader(const QStringList& fileUrls, const QStringList& directories, QObject* parent = nullptr);
    ~TFileDownloader() override;

    // Ignored while a run is in progress. File i gets directories[i], or the
    // last one when there are fewer, or the program folder when none.
    void SetFileUrlsAndDirectories(const QStringList& fileUrls, const QStringList& directories);
    void SetFileUrlsAndDirectories(const QStringList& fileUrls, const QString& directory);
    void Start(); // ignored while a run is in progress
    void Stop();
    bool IsBusy() const { return FIsBusy; }
    QList<TDownloadableFile>& DownloadableFiles() { return FDownloadableFiles; }

    TFilesEvent OnStart;
    TFileEvent OnFileStart;
    TFileEvent OnFileProgress;
    TFileEvent OnFileFinish;
    TProgressEvent OnProgress;
    TFilesEvent OnFinish;

private:
    void OnStartThread(TDownloadSingleFileThread* sender, const TDownloadableFile& file);
    void OnProgressThread(TDownloadSingleFileThread* sender, const TDownloadableFile& file);
    void OnFinishThread(TDownloadSingleFileThread* sender, const TDownloadableFile& file);
    int IndexOf(TDownloadSingleFileThread* sender, const TDownloadableFile& file);

    QList<QPointer<TDownloadSingleFileThread>> FFileThreads;
    QList<TDownloadableFile> FDownloadableFiles;
    bool FIsBusy = false;
    quint64 FRunId = 0;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::TDownloadableFile)
