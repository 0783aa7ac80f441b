/*
 * Small file routines built on POSIX calls where links must be told from their targets or modes
 * set at creation. Folders are made one level at a time at 0700. Copies go through QSaveFile, so
 * the destination is replaced only on commit. Moves try a rename before falling back to copy and
 * delete. The public routines catch every exception and write failures to the daily log. Deleting
 * a missing path counts as success.
 */
#include "core/files/FileRoutines.h"
#include "core/LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// lstat, not stat, so a link whose target is gone still counts as there and can be deleted.
bool LExists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool MakeFolders(const QString& dirPath)
{
    const QString path = QDir::cleanPath(QFileInfo(dirPath).absoluteFilePath());
    // Walks the absolute path from the root: /a/b/c checks /a, then /a/b, then /a/b/c, and makes
    // only the levels that are missing.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            // A file standing where a folder level should be ends the walk with false.
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        // EEXIST is accepted because another process may make the same folder between the stat and
        // the mkdir.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(path).isDir();
}

bool CopyInto(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // One 1 MiB buffer is reused. A read error or a short write returns before commit, so the
    // QSaveFile is dropped and the destination stays as it was.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return false;
    }
    out.setPermissions(in.permissions());
    return out.commit();
}

} // namespace

bool CreateDir(const QString& dirPath)
{
    try {
        if (!dirPath.isEmpty() && QFileInfo(dirPath).isDir())
            return true;
        if (!dirPath.isEmpty() && MakeFolders(dirPath))
            return true;
    } catch (...) {
    }
    LogFileAdd(QStringLiteral("Cannot create dir ") + dirPath);
    return false;
}

bool DeleteDir(const QString& dirPath)
{
    try {
        if (dirPath.isEmpty() || !LExists(dirPath))
            return true;
        const QFileInfo info(dirPath);
        // A link to a folder is removed as a link and never followed into the tree it leads to.
        if (info.isDir() && !info.isSymLink()) {
            if (QDir(dirPath).removeRecursively())
                return true;
        } else if (QFile::remove(dirPath)) {
            return true;
        }
    } catch (...) {
    }
    LogFileAdd(QStringLiteral("Cannot delete dir ") + dirPath);
    return false;
}

bool DeleteFile(const QString& source)
{
    try {
        if (source.isEmpty() || !LExists(source))
            return true;
        // A folder at the path is refused, not removed.
        if (!QFileInfo(source).isDir() && QFile::remove(source))
            return true;
    } catch (...) {
    }
    LogFileAdd(QStringLiteral("Cannot delete source file ") + source);
    return false;
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    const bool ha = ::stat(QFile::encodeName(a).constData(), &sa) == 0;
    const bool hb = ::stat(QFile::encodeName(b).constData(), &sb) == 0;
    // Existing files are compared by device and inode, so hard links and differently spelled paths
    // count as one. Otherwise the cleaned absolute paths are compared.
    if (ha && hb)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool CopyFile(const QString& source, const QString& destination)
{
    try {
        if (source.isEmpty() || !QFileInfo(source).isFile())
            return false;
        if (IsSameFile(source, destination))
            return true;
        if (!destination.isEmpty() && CreateDir(QFileInfo(destination).absolutePath())
            && CopyInto(source, destination))
            return true;
    } catch (...) {
    }
    LogFileAdd(QStringLiteral("Cannot copy file ") + source + QStringLiteral(" to ") + destination);
    return false;
}

bool MoveFile(const QString& source, const QString& destination)
{
    try {
        if (source.isEmpty() || !QFileInfo(source).isFile())
            return false;
        if (IsSameFile(source, destination))
            return true;
        if (destination.isEmpty())
            return CopyFile(source, destination);
        // A rename replaces the destination in one step and keeps the file's
        // identity; across file systems fall back to copy and delete.
        if (CreateDir(QFileInfo(destination).absolutePath())
            && std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
            return true;
        // When the rename fails, for example across file systems, the copy stands in its place and
        // the source is removed; a failed delete is only logged.
        if (!CopyFile(source, destination))
            return false;
        DeleteFile(source);
        return true;
    } catch (...) {
    }
    LogFileAdd(QStringLiteral("Cannot copy file ") + source + QStringLiteral(" to ") + destination);
    return false;
}

bool IsOwnRealFolder(const QString& path)
{
    struct stat st {};
    // The real user id is compared, and lstat keeps a link to a folder from counting.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

QStringList FolderEntryNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    // Names come in the order readdir gives them, unsorted.
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace qm
