#include "core/files/TempFolders.h"
#include "core/files/FileRoutines.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::TempFolders {
namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// What the program makes, and what older programs made.
const QStringList& Purposes()
{
    static const QStringList purposes{QStringLiteral("read"), QStringLiteral("export"), QStringLiteral("file"),
                                      QStringLiteral("identity"), QStringLiteral("restore"), QStringLiteral("sync")};
    return purposes;
}
// Older programs' folders of these went whatever held them.
bool GoesUnasked(const QString& purpose)
{
    return purpose == QLatin1String("restore") || purpose == QLatin1String("sync");
}

// Whether a file below the folder is open in a process of this machine (as
// far as /proc shows this user).
bool OpenInAnyProcess(const QString& folder)
{
    const QByteArray prefix = Native(folder) + '/';
    for (const QString& pid : FolderEntryNames(QStringLiteral("/proc"))) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QString fds = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        for (const QString& fd : FolderEntryNames(fds)) {
            char target[4096];
            const ssize_t n = ::readlink(Native(fds + QLatin1Char('/') + fd).constData(), target, sizeof target);
            if (n > 0 && QByteArray(target, int(n)).startsWith(prefix))
                return true;
        }
    }
    return false;
}

// Whether the folder of that name is a leftover of an ended run.
bool IsLeftover(const QString& path, const QString& purpose, const QString& rest)
{
    const int dash = rest.indexOf(QLatin1Char('-'));
    bool isNumber = false;
    const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&isNumber) : 0;
    if (!isNumber || pid <= 0)
        return GoesUnasked(purpose) || !OpenInAnyProcess(path);
    if (pid == ::getpid())
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString Prefix(const QString& purpose) { return QStringLiteral("quillmere-%1-").arg(purpose); }

QString Template(const QString& purpose)
{
    return QDir::tempPath() + QLatin1Char('/') + Prefix(purpose) + QString::number(::getpid()) + QStringLiteral("-XXXXXX");
}

int SweepEnded(const QString& tempFolder)
{
    if (tempFolder.isEmpty())
        return 0;
    int removed = 0;
    // The names are read and compared by their beginning before anything
    // else: the temporary folder can hold thousands of entries, and asking
    // for each one's type costs a start several milliseconds.
    const QString common = QStringLiteral("quillmere-");
    for (const QString& name : FolderEntryNames(tempFolder)) {
        if (!name.startsWith(common))
            continue;
        for (const QString& purpose : Purposes()) {
            const QString prefix = Prefix(purpose);
            if (!name.startsWith(prefix))
                continue;
            const QString path = tempFolder + QLatin1Char('/') + name;
            if (IsOwnRealFolder(path) && IsLeftover(path, purpose, name.mid(prefix.size())) && QDir(path).removeRecursively())
                ++removed;
            break;
        }
    }
    return removed;
}

} // namespace qm::TempFolders
