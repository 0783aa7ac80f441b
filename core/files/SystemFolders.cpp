/*
 * Reports the system's standard folders and the mounted volumes a user may browse, using
 * QStandardPaths and QStorageInfo; the last two functions do nothing and give empty results on
 * this desktop.
 */
#include "core/files/SystemFolders.h"
#include "core/files/FileRoutines.h"

#include <QStorageInfo>

namespace qm {

QString GetSpecialFolderPath(QStandardPaths::StandardLocation folder, bool canCreate)
{
    const QString path = QStandardPaths::writableLocation(folder);
    if (canCreate && !path.isEmpty())
        CreateDir(path);
    return path;
}

QStringList GetDriveList()
{
    // "/" is listed first even when no volume reports, and a root is added only once, so a volume
    // mounted twice shows once.
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0)
            continue;
        const QString root = volume.rootPath();
        // Pseudo file systems are not places to keep files.
        const QByteArray type = volume.fileSystemType();
        if (type == "proc" || type == "sysfs" || type == "tmpfs" || type == "devtmpfs" || type == "overlay"
            || type.startsWith("cgroup"))
            continue;
        if (!roots.contains(root))
            roots << root;
    }
    return roots;
}

bool DriveReady(const QString& drive)
{
    // A blank or whitespace-only path is refused before QStorageInfo is asked.
    if (drive.trimmed().isEmpty())
        return false;
    const QStorageInfo volume(drive);
    return volume.isValid() && volume.isReady() && volume.bytesTotal() > 0;
}

void ShowInMSExplorer(const QString&) {}

QString getSDCardPath() { return QString(); }

} // namespace qm
