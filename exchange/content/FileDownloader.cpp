/*
 * Downloads a list of files in parallel, one self-deleting thread per file. TFileDownloader makes
 * a TDownloadSingleFileThread per entry, tags it with the entry's index and the run's id, and
 * starts it. Each thread finds the name's letter case in the folder listing, asks the size with
 * HEAD, resumes a "<name>.tmp" file with its validator kept beside it, streams the body through
 * HttpPerform, and renames the result. Its events reach the downloader's thread over blocking
 * queued connections, so the worker waits until each one is handled; IndexOf copies the worker's
 * file state into the list and drops events of an older run. The process-wide gLive count, guarded
 * by gLiveLock, lets WaitForAll wait for every started worker.
 */
#include "exchange/content/FileDownloader.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/files/FileRoutines.h"
#include "exchange/content/ContentServer.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/HttpClient.h"
#include "exchange/files/RenameFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QWaitCondition>

namespace qm {
namespace {

// gLive is raised in StartOnce before start() and lowered at the end of run(), so WaitForAll never
// sees 0 while a started worker has not yet begun or finished; gLiveChanged is woken at each
// decrease.
QMutex gLiveLock;
QWaitCondition gLiveChanged;
int gLive = 0;

// Progress events are raised at most once per this many bytes (and at the end).
constexpr qint64 ProgressStep = 256 * 1024;

// The ETag or Last-Modified value of the answer a temporary file was begun from sits in
// "<tmp>.validator", so a later run can resume with If-Range against that same version.
QString ValidatorPath(const QString& tmpPath) { return tmpPath + QStringLiteral(".validator"); }

QByteArray ReadValidator(const QString& tmpPath)
{
    QFile f(ValidatorPath(tmpPath));
    // At most 1024 bytes, trimmed; a missing or unreadable file gives an empty value, and Download
    // then keeps the HEAD answer's validator.
    return f.open(QIODevice::ReadOnly) ? f.read(1024).trimmed() : QByteArray();
}

void WriteValidator(const QString& tmpPath, const QByteArray& validator)
{
    QFile f(ValidatorPath(tmpPath));
    // Without a validator any old one is removed, so it is never paired with a new temporary file.
    if (validator.isEmpty()) {
        f.remove();
        return;
    }
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(validator);
}

// "bytes a-b/total" -> a; -1 when unreadable.
qint64 RangeStart(const QByteArray& contentRange)
{
    QByteArray v = contentRange.trimmed();
    if (!v.toLower().startsWith("bytes "))
        return -1;
    v = v.mid(6);
    const int dash = v.indexOf('-');
    bool ok = false;
    const qint64 start = dash > 0 ? v.left(dash).toLongLong(&ok) : -1;
    return ok ? start : -1;
}

} // namespace

// ---------------------------------------------------------------- worker

TDownloadSingleFileThread::TDownloadSingleFileThread(const QString& fileUrl, const QString& directory)
{
    // The type must be registered to travel in queued signals; the function-local static registers
    // it only once.
    static const int registered = qRegisterMetaType<qm::TDownloadableFile>("qm::TDownloadableFile");
    Q_UNUSED(registered);
    FFile.Url = fileUrl;
    FFile.Directory = directory;
    // The thread deletes itself when it ends, which is why the downloader keeps it only through
    // QPointer.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TDownloadSingleFileThread::~TDownloadSingleFileThread() { wait(); }

void TDownloadSingleFileThread::SetFileUrlAndDirectory(const QString& fileUrl, const QString& directory)
{
    // FIsBusy is set by StartOnce and never cleared, so the file cannot change once the thread has
    // been started.
    if (FIsBusy)
        return;
    FFile = TDownloadableFile();
    FFile.Url = fileUrl;
    FFile.Directory = directory;
}

void TDownloadSingleFileThread::StartOnce()
{
    // exchange() makes every call after the first a no-op, even when calls race.
    if (FIsBusy.exchange(true))
        return;
    {
        QMutexLocker guard(&gLiveLock);
        ++gLive;
    }
    start();
}

bool TDownloadSingleFileThread::WaitForAll(int msecs)
{
    // A negative msecs makes the deadline never expire, so the wait has no end.
    QDeadlineTimer deadline(msecs);
    for (;;) {
        {
            QMutexLocker guard(&gLiveLock);
            if (gLive == 0)
                return true;
            if (deadline.hasExpired())
                return false;
        }
        // The threads may be waiting for the UI thread to take their events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QMutexLocker guard(&gLiveLock);
        // The short wait bounds each round, so the loop returns to pumping events that the workers
        // are blocked on.
        if (gLive)
            gLiveChanged.wait(&gLiveLock, 5);
    }
}

void TDownloadSingleFileThread::run()
{
    // gLive drops only after Download returns, i.e. after FileFinished has been handled by its
    // receiver.
    Download();
    QMutexLocker guard(&gLiveLock);
    --gLive;
    gLiveChanged.wakeAll();
}

void TDownloadSingleFileThread::Download()
{
    // An empty address ends the thread without emitting any event.
    if (FFile.Url.isEmpty())
        return;
    FAbort = false;
    TFinishStatus status = fsNone;
    auto finish = [&] {
        FFile.FinishStatus = status;
        emit FileFinished(this, FFile);
    };

    // The trailing slash lets every later path be built as dir + name.
    QString dir = FFile.Directory.isEmpty() ? AppPaths::ExePath() : FFile.Directory;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');

    // A name the address ends in that could leave the folder is refused
    // before anything is asked of the server.
    const int slash = FFile.Url.lastIndexOf(QLatin1Char('/'));
    const QString urlName = FFile.Url.mid(slash + 1);
    status = fsNoConnection;
    if (slash < 0 || !IsSafeContentName(urlName)) {
        LogFileAdd(QStringLiteral("TDownloadSingleFileThread refused the name ") + urlName);
        return finish();
    }
    status = fsAlreadyExists;
    FFile.Path = dir + urlName;
    // Found under the address's own spelling: nothing is fetched and Path names that file.
    if (QFileInfo::exists(FFile.Path))
        return finish();
    // Cleared so that a failure before the temporary file exists reports no path.
    FFile.Path.clear();

    // The name's letter case on the server, from the folder listing.
    const QString folderUrl = FFile.Url.left(slash);
    THttpRequest listingRequest;
    listingRequest.Url = folderUrl;
    listingRequest.MaxBodyBytes = ContentSettings::MaxDownloadBytes();
    listingRequest.ShouldCancel = [this] { return FAbort.load(); };
    const THttpResponse listing = HttpPerform(listingRequest);
    // The listing is read as UTF-8 whatever charset it declares, and is capped by the same byte
    // limit as a download.
    const QString found =
        listing.Completed && listing.Is2xx() ? GetFileName(DecodeBody(listing, false), urlName) : QString();
    status = fsUserAbort;
    if (FAbort)
        return finish();
    status = fsNoConnection;
    FFile.Fault = FailureOf(listing);
    if (FFile.Fault.isEmpty() && found.isEmpty())
        FFile.Fault = QStringLiteral("the folder's listing does not name it");
    // The name comes from the server, so it is checked again before it becomes part of a path.
    if (found.isEmpty() || !IsSafeContentName(found))
        return finish();
    FFile.Url = folderUrl + QLatin1Char('/') + found;

    // The size.
    THttpRequest head;
    head.Url = FFile.Url;
    head.Method = THttpRequest::TMethod::mHead;
    head.ShouldCancel = listingRequest.ShouldCancel;
    const THttpResponse headAnswer = HttpPerform(head);
    // ContentLength is -1 when the answer gives none; without a size nothing is fetched and Size
    // is left at -1.
    if (!headAnswer.Completed || !headAnswer.Is2xx() || headAnswer.ContentLength < 0) {
        FFile.Size = -1;
        FFile.Fault = FailureOf(headAnswer);
        if (FFile.Fault.isEmpty())
            FFile.Fault = QStringLiteral("the server gives no size");
        return finish();
    }
    FFile.Size = headAnswer.ContentLength;
    // Fault stays empty here, since the listing succeeded; only the log names the size.
    if (FFile.Size > ContentSettings::MaxDownloadBytes()) {
        LogFileAdd(QStringLiteral("TDownloadSingleFileThread refused %1 bytes of ").arg(FFile.Size) + found);
        return finish();
    }
    // ETag is preferred; with neither header the validator is empty and a resume sends no
    // If-Range.
    QByteArray validator = headAnswer.ETag.isEmpty() ? headAnswer.LastModified : headAnswer.ETag;
    status = fsUserAbort;
    if (FAbort)
        return finish();

    // The temporary file, resumed from 8 bytes before its end.
    const QString tmpPath = dir + found + QStringLiteral(".tmp");
    FFile.Path = tmpPath;
    status = fsUnableSaveFile;
    if (QFileInfo::exists(tmpPath)) {
        // Resuming 8 bytes early rewrites the file's last bytes: a 1000-byte temporary file gives
        // 992 and a request for "992-<size-1>"; files under 8 bytes start from 0.
        FFactSize = std::max<qint64>(0, QFileInfo(tmpPath).size() - 8);
        const QByteArray kept = ReadValidator(tmpPath);
        // The kept validator wins, so If-Range compares against the version the bytes on disk came
        // from; a changed file then comes back as a 200 and is rewritten.
        if (!kept.isEmpty())
            validator = kept; // the validator of the answer the file was begun from
    } else {
        FFactSize = 0;
        if (!CreateDir(dir)) {
            FFile.Path.clear();
            return finish();
        }
        QFile create(tmpPath);
        if (!create.open(QIODevice::WriteOnly)) {
            FFile.Path.clear();
            return finish();
        }
        create.close();
        WriteValidator(tmpPath, validator);
    }
    {
        // Confirms the file can be written before FileStarted is emitted.
        QFile probe(tmpPath);
        if (!probe.open(QIODevice::ReadWrite)) {
            FFile.Path.clear();
            return finish();
        }
    }
    status = fsFileNotTheSame;
    // The temporary file is more than 8 bytes longer than the server's file.
    if (FFactSize > FFile.Size) {
        // Not this file: removed, so the next run starts over.
        QFile::remove(tmpPath);
        QFile::remove(ValidatorPath(tmpPath));
        FFile.Path.clear();
        return finish();
    }
    // Loaded starts at the resumed part, so progress and totals include it.
    FFile.Loaded = FFactSize;
    emit FileStarted(this, FFile);

    // Path becomes the final file only when RenameFile succeeds; on fsUnableRename it keeps the
    // temporary path.
    status = Transfer(tmpPath, validator);
    if (status == fsSuccess) {
        QFile::remove(ValidatorPath(tmpPath));
        if (RenameFile(tmpPath, found))
            FFile.Path = dir + found;
        else
            status = fsUnableRename;
    }
    finish();
}

TFinishStatus TDownloadSingleFileThread::Transfer(const QString& tmpPath, const QByteArray& validator)
{
    QFile file(tmpPath);
    if (!file.open(QIODevice::ReadWrite))
        return fsUnableSaveFile;
    const qint64 size = FFile.Size;
    // FFactSize equals size when the temporary file holds exactly size + 8 bytes; resize drops the
    // extra bytes.
    if (size == 0 || FFactSize == size) {
        // Nothing to ask (a range starting at the end would be empty).
        file.resize(size);
        FFile.Loaded = size;
        emit FileProgress(this, FFile);
        return FAbort ? fsUserAbort : fsSuccess;
    }
    qint64 position = FFactSize;
    qint64 lastReported = position;
    bool writeFailed = false;
    bool wrongAnswer = false;
    THttpRequest get;
    get.Url = FFile.Url;
    // A fresh file asks for no range and no If-Range and expects a 200; a resume asks for the
    // closed range up to the last byte.
    get.RangeFrom = FFactSize > 0 ? FFactSize : -1;
    get.RangeTo = FFactSize > 0 ? size - 1 : -1;
    if (FFactSize > 0)
        get.IfRange = validator;
    get.Limits = NetLimits::Transfer();
    get.ShouldCancel = [this] { return FAbort.load(); };
    // Returning false here makes HttpClient stop the transfer and mark it cancelled.
    get.OnHeaders = [&](long status, qint64, const QByteArray& contentRange) {
        if (status == 206 && RangeStart(contentRange) == FFactSize)
            return file.seek(FFactSize);
        if (status == 200) {
            // The whole file: begin again at byte 0.
            position = 0;
            FFile.Loaded = 0;
            // A 200 replaces any resumed part: the file is emptied and Loaded restarts from 0.
            return file.resize(0) && file.seek(0);
        }
        wrongAnswer = true; // an error page or a range we did not ask for never becomes the file
        return false;
    };
    get.OnData = [&](const char* data, size_t n) {
        // More bytes than HEAD announced means a different file, and the transfer is stopped.
        if (position + qint64(n) > size) {
            wrongAnswer = true;
            return false;
        }
        if (file.write(data, qint64(n)) != qint64(n)) {
            writeFailed = true;
            return false;
        }
        position += qint64(n);
        FFile.Loaded = position;
        // Each emit blocks this thread until the receiver is done, so events are limited to 256
        // KiB steps and the last byte.
        if (position - lastReported >= ProgressStep || position == size) {
            lastReported = position;
            emit FileProgress(this, FFile);
        }
        // Returning false on abort stops the transfer at the next chunk.
        return !FAbort;
    };
    const THttpResponse answer = HttpPerform(get);
    FFile.Fault = wrongAnswer ? QStringLiteral("an answer that is not the file asked for (HTTP status %1)").arg(answer.Status)
                              : FailureOf(answer);
    file.flush();
    if (FAbort)
        return fsUserAbort;
    if (writeFailed)
        return fsUnableSaveFile;
    // position != size catches an answer that ended short of the announced size.
    if (wrongAnswer || !answer.Completed || !answer.Is2xx() || position != size)
        return fsConnectionAbort;
    // Fixes the length to exactly size, dropping any bytes beyond the last written one.
    file.resize(size);
    file.close();
    return fsSuccess;
}

// ---------------------------------------------------------------- downloader

TFileDownloader::TFileDownloader(QObject* parent) : QObject(parent) {}

TFileDownloader::TFileDownloader(const QStringList& fileUrls, const QString& directory, QObject* parent)
    : QObject(parent)
{
    SetFileUrlsAndDirectories(fileUrls, directory);
}

TFileDownloader::TFileDownloader(const QStringList& fileUrls, const QStringList& directories, QObject* parent)
    : QObject(parent)
{
    SetFileUrlsAndDirectories(fileUrls, directories);
}

TFileDownloader::~TFileDownloader()
{
    // The threads end on their own; their events find no receiver any more.
    for (const QPointer<TDownloadSingleFileThread>& t : FFileThreads)
        if (t) {
            disconnect(t, nullptr, this, nullptr);
            t->Stop();
        }
}

void TFileDownloader::SetFileUrlsAndDirectories(const QStringList& fileUrls, const QStringList& directories)
{
    if (FIsBusy)
        return;
    FDownloadableFiles.clear();
    for (int i = 0; i < fileUrls.size(); ++i) {
        TDownloadableFile f;
        f.Url = fileUrls[i];
        if (!directories.isEmpty())
            f.Directory = i < directories.size() ? directories[i] : directories.last();
        FDownloadableFiles << f;
    }
}

void TFileDownloader::SetFileUrlsAndDirectories(const QStringList& fileUrls, const QString& directory)
{
    // One directory for all files; an empty string leaves each Directory empty, so Download uses
    // the program folder.
    SetFileUrlsAndDirectories(fileUrls, QStringList{directory});
}

void TFileDownloader::Start()
{
    if (FIsBusy)
        return;
    FIsBusy = true;
    FFileThreads.clear();
    // A new run id makes IndexOf drop any late event from threads of an earlier, stopped run.
    ++FRunId;
    QList<TDownloadSingleFileThread*> made;
    // Every worker is created and connected before any starts, so the list is complete before the
    // first event arrives.
    for (int i = 0; i < FDownloadableFiles.size(); ++i) {
        TDownloadableFile& f = FDownloadableFiles[i];
        f.Path.clear();
        f.Loaded = 0;
        f.Size = 0;
        f.FinishStatus = fsNone;
        auto* t = new TDownloadSingleFileThread(f.Url, f.Directory);
        t->Tag = i;
        t->RunId = FRunId;
        connect(t, &TDownloadSingleFileThread::FileStarted, this, &TFileDownloader::OnStartThread,
                Qt::BlockingQueuedConnection);
        connect(t, &TDownloadSingleFileThread::FileProgress, this, &TFileDownloader::OnProgressThread,
                Qt::BlockingQueuedConnection);
        connect(t, &TDownloadSingleFileThread::FileFinished, this, &TFileDownloader::OnFinishThread,
                Qt::BlockingQueuedConnection);
        FFileThreads << t;
        made << t;
    }
    for (TDownloadSingleFileThread* t : made)
        t->StartOnce();
    if (!made.isEmpty() && OnStart)
        OnStart(this, FDownloadableFiles);
}

void TFileDownloader::Stop()
{
    if (!FIsBusy)
        return;
    for (const QPointer<TDownloadSingleFileThread>& t : FFileThreads)
        if (t)
            t->Stop();
    FFileThreads.clear();
    FIsBusy = false;
}

int TFileDownloader::IndexOf(TDownloadSingleFileThread* sender, const TDownloadableFile& file)
{
    // Events of a run that a later run replaced are dropped.
    if (!sender || sender->RunId != FRunId || sender->Tag < 0 || sender->Tag >= FDownloadableFiles.size())
        return -1;
    // Copies the worker's snapshot of its file into the list entry its Tag names.
    FDownloadableFiles[sender->Tag].Assign(&file);
    return sender->Tag;
}

void TFileDownloader::OnStartThread(TDownloadSingleFileThread* sender, const TDownloadableFile& file)
{
    const int index = IndexOf(sender, file);
    if (index >= 0 && OnFileStart)
        OnFileStart(this, FDownloadableFiles, index);
}

void TFileDownloader::OnProgressThread(TDownloadSingleFileThread* sender, const TDownloadableFile& file)
{
    const int index = IndexOf(sender, file);
    if (index < 0)
        return;
    if (OnFileProgress)
        OnFileProgress(this, FDownloadableFiles, index);
    if (OnProgress) {
        qint64 loaded = 0, size = 0;
        for (const TDownloadableFile& f : FDownloadableFiles) {
            loaded += f.Loaded;
            // Size is -1 when HEAD gave none; counting it as 0 keeps the total from shrinking.
            size += std::max<qint64>(0, f.Size);
        }
        OnProgress(this, FDownloadableFiles, loaded, size);
    }
}

void TFileDownloader::OnFinishThread(TDownloadSingleFileThread* sender, const TDownloadableFile& file)
{
    const int index = IndexOf(sender, file);
    if (index < 0)
        return;
    if (OnFileFinish)
        OnFileFinish(this, FDownloadableFiles, index);
    // After Stop, late finishes of the same run still update the list and OnFileFinish but do not
    // end a run.
    if (!FIsBusy)
        return;
    // The run ends only once every file has a status other than fsNone.
    for (const TDownloadableFile& f : FDownloadableFiles)
        if (f.FinishStatus == fsNone)
            return;
    FIsBusy = false;
    if (OnFinish)
        OnFinish(this, FDownloadableFiles);
}

} // namespace qm
