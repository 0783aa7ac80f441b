/*
 * Makes dated kept folders beside a database's files and fills them by hard link, or by a durable
 * copy where linking fails, then flushes the folders to the disk. MakeFolder and NewFolderPath
 * share one naming scheme: kept-yyyyMMdd-hhmmss, with -2 up to -999 after it, which IsFolderName
 * matches. KeepAside makes the folder and then calls Keep.
 */
#include "core/files/KeptFiles.h"
#include "platform/DurableFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::KeptFiles {
namespace {
QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }
QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString BaseName(const QString& folder)
{
    // Local time to the second, so two folders made in the same second differ only by the number
    // added after it.
    return folder + QLatin1Char('/') + Prefix() + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
}
} // namespace

QString Prefix() { return QStringLiteral("kept-"); }

QString NewFolderPath(const QString& folder)
{
    const QString base = BaseName(folder);
    for (int n = 1; n < 1000; ++n) {
        const QString path = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        struct stat st {};
        // Only ENOENT counts as free; any other lstat error moves on to the next number.
        if (::lstat(Encoded(path).constData(), &st) != 0 && errno == ENOENT)
            return path;
    }
    return {};
}

bool IsFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^kept-[0-9]{8}-[0-9]{6}(-[0-9]{1,3})?$"));
    return pattern.match(name).hasMatch();
}

QString MakeFolder(const QString& folder)
{
    const QString base = BaseName(folder);
    for (int n = 1; n < 1000; ++n) {
        const QString path = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        // mkdir itself claims the name, so a name taken between tries costs only the next number:
        // the base name taken gives base-2, then base-3.
        if (::mkdir(Encoded(path).constData(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            return {};
    }
    // Once every name up to -999 is taken, errno is set so that the caller's message reads as a
    // name already taken.
    errno = EEXIST;
    return {};
}

QString Keep(const QStringList& paths, const QString& kept)
{
    QStringList folders{kept};
    for (const QString& from : paths) {
        struct stat st {};
        // Paths that are not there are passed over without error.
        if (::lstat(Encoded(from).constData(), &st) != 0)
            continue;
        const QString to = kept + QLatin1Char('/') + QFileInfo(from).fileName();
        // A link shares the file's data, so nothing is copied when both paths lie on one disk.
        if (::link(Encoded(from).constData(), Encoded(to).constData()) == 0)
            continue;
        if (const int error = CopyDurably(from, to))
            return QStringLiteral("%1 could not be kept in %2 (%3)")
                .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(kept), SystemError(error));
    }
    // Besides the kept folder, each file's own folder is synced, once each.
    for (const QString& from : paths) {
        const QString folder = QFileInfo(from).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        if (!SyncFolder(folder))
            return QStringLiteral("the folder %1 could not be written to the disk (%2)")
                .arg(QDir::toNativeSeparators(folder), SystemError(errno ? errno : EIO));
    return {};
}

QString KeepAside(const QStringList& paths, QString* kept)
{
    kept->clear();
    if (paths.isEmpty())
        return {};
    const QString folder = QFileInfo(paths.first()).absolutePath();
    const QString made = MakeFolder(folder);
    if (made.isEmpty())
        return QStringLiteral("no folder could be made in %1 to keep the files in (%2)")
            .arg(QDir::toNativeSeparators(folder), SystemError(errno ? errno : EIO));
    *kept = made;
    return Keep(paths, made);
}

} // namespace qm::KeptFiles
