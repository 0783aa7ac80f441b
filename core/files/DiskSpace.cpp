/*
 * Measures the room free on the disk holding a path with statvfs, walking up to the nearest
 * existing folder, and bases the full-disk sentence and the room checks on that figure. FreeBytes
 * gives -1 when the room is unknown, and each caller here allows for that.
 */
#include "core/files/DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <sys/statvfs.h>

namespace qm::DiskSpace {

qint64 FreeBytes(const QString& path)
{
    QString probe = QFileInfo(path).absoluteFilePath();
    // A file that is not there yet lies on the disk of its folder.
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            break;
        probe = parent;
    }
    struct statvfs st {};
    if (probe.isEmpty() || ::statvfs(QFile::encodeName(probe).constData(), &st) != 0)
        return -1;
    // f_bavail counts the blocks free to an unprivileged user, in units of f_frsize, so blocks
    // reserved for root are left out.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool IsFullErrno(int error) { return error == ENOSPC || error == EDQUOT; }

QString FullMessage(const QString& folder, qint64 neededBytes)
{
    const qint64 free = FreeBytes(folder);
    // Example: 5 MB needed with 3.5 MB free leaves 1.5 MB missing, rounded up to 2. When more is
    // free than needed, the negative result is raised to 1.
    const qint64 missing = free >= 0 ? neededBytes - free : neededBytes;
    const qint64 megabytes = std::max<qint64>(1, (missing + MegaByte - 1) / MegaByte);
    return QStringLiteral("The disk holding %1 is full: free %2 MB and try again")
        .arg(QDir::toNativeSeparators(folder))
        .arg(megabytes);
}

bool LacksRoom(const QString& folder, qint64 neededBytes)
{
    const qint64 free = FreeBytes(folder);
    return free >= 0 && free < neededBytes;
}

QString SqliteTempFolder()
{
    // SQLite's own order of choice on Unix.
    for (const char* variable : {"SQLITE_TMPDIR", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty() && QFileInfo(value).isDir())
            return value;
    }
    for (const char* folder : {"/var/tmp", "/usr/tmp", "/tmp"})
        if (QFileInfo(QLatin1String(folder)).isDir())
            return QLatin1String(folder);
    return QStringLiteral(".");
}

QString TightestFolder(const QStringList& folders, qint64* free)
{
    QString tightest;
    qint64 least = -1;
    for (const QString& folder : folders) {
        const qint64 room = FreeBytes(folder);
        // Folders whose room is unknown are passed over. When none is known, the first folder is
        // given with -1.
        if (room >= 0 && (least < 0 || room < least)) {
            least = room;
            tightest = folder;
        }
    }
    if (tightest.isEmpty() && !folders.isEmpty())
        tightest = folders.first();
    if (free)
        *free = least;
    return tightest;
}

} // namespace qm::DiskSpace
