#include "core/LogFile.h"
#include "core/AppPaths.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSysInfo>

namespace qm {
namespace {

QMutex& LogMutex()
{
    static QMutex mutex;
    return mutex;
}

TLogClock& Clock()
{
    static TLogClock clock;
    return clock;
}

// Set while this thread is inside LogFileAdd: creating the log folder
// reports its failure through LogFileAdd, which must not come back here.
thread_local bool tInsideLog = false;

struct TReentryGuard {
    TReentryGuard() { tInsideLog = true; }
    ~TReentryGuard() { tInsideLog = false; }
};

} // namespace

QString AppVersion() { return QStringLiteral(QM_VERSION); }

QByteArray DeviceInfo()
{
    // the second line names the system the program runs on ("LINUX")
    return QByteArray("QUILLMERE: ") + AppVersion().toUtf8() + "\r\r\n" + QSysInfo::kernelType().toUpper().toUtf8()
        + "\r\r\n";
}

QString LogFilePath(const QDate& day)
{
    return AppPaths::DataSubFolder(QLatin1String(DataFolders::Logs)) + QLatin1Char('/')
        + day.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(".txt");
}

void LogFaceChallange(const QString&) {}

void SetLogClock(TLogClock clock)
{
    QMutexLocker lock(&LogMutex());
    Clock() = std::move(clock);
}

void LogFileAdd(const QString& message)
{
    if (tInsideLog)
        return;
    try {
        TReentryGuard guard;
        QMutexLocker lock(&LogMutex());
        const QDateTime now = Clock() ? Clock()() : QDateTime::currentDateTime();
        const QString path = LogFilePath(now.date());
        const QString dir = QFileInfo(path).absolutePath();
        if (!QFileInfo(dir).isDir() && !CreateDir(dir))
            return;

        // One opening, made or found: a file with nothing in it yet is new
        // and gets its first lines.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        QByteArray out;
        if (file.size() == 0) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            out = DeviceInfo() + "\r\n";
        }
        out += '[' + now.toString(QStringLiteral("yyyy.MM.dd  HH:mm:ss.zzz")).toUtf8() + "] " + message.toUtf8()
            + "\r\r\n";
        // One write per entry, under the lock: entries never interleave.
        file.write(out);
        file.close();
    } catch (...) {
    }
}

} // namespace qm
