#include "core/files/PrivateModes.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/files/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// Opens the path itself (never a link's target) and takes the group's and
// others' bits away when the entry is of the kind asked for, belongs to
// this user and lets group or others in. The owner's own bits stay as the
// user set them: a right taken away is never given back here (the start's
// look at the files names what it then cannot do).
bool Tighten(const QString& path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false; // missing, a link, of another kind, or kept from this user
    bool changed = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) != 0) {
        if (::fchmod(fd, st.st_mode & 07700) == 0)
            changed = true;
        else
            LogFileAdd(QStringLiteral("TightenPrivateModes: the mode of %1 cannot be set: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);
    return changed;
}

// One folder or file; what was changed goes into the list.
int Note(bool changed, const QString& path, QStringList* tightened)
{
    if (changed && tightened)
        *tightened << path;
    return changed ? 1 : 0;
}

// The folder and every folder below it (links are not entered).
int TightenTree(const QString& dir, QStringList* tightened)
{
    int changed = Note(TightenFolderMode(dir), dir, tightened);
    const QFileInfoList subs = QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& sub : subs)
        changed += TightenTree(sub.absoluteFilePath(), tightened);
    return changed;
}

int TightenFilesIn(const QString& dir, QStringList* tightened)
{
    int changed = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
        changed += Note(TightenFileMode(f.absoluteFilePath()), f.absoluteFilePath(), tightened);
    return changed;
}

// A file that is a link: the file it leads to, and the files given beside
// that one.
int TightenLinkTarget(const QString& link, const QStringList& beside, QStringList* tightened)
{
    const QString target = LinkedFile(link);
    if (target == link)
        return 0;
    int changed = 0;
    for (const QString& side : QStringList{QString()} + beside)
        changed += Note(TightenFileMode(target + side), target + side, tightened);
    return changed;
}

} // namespace

QString LinkedFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

bool TightenFolderMode(const QString& dir) { return Tighten(dir, true); }
bool TightenFileMode(const QString& file) { return Tighten(file, false); }

int TightenPrivateModes(QStringList* tightened)
{
    int changed = 0;
    try {
        if (QFileInfo(AppPaths::DataFolder()).isDir())
            changed += TightenTree(AppPaths::DataFolder(), tightened);
        changed += TightenFilesIn(AppPaths::DatabaseDir(), tightened);
        changed += TightenLinkTarget(AppPaths::UserDatabasePath(), {QStringLiteral("-wal"), QStringLiteral("-shm")}, tightened);
        changed += TightenFilesIn(AppPaths::DataSubFolder(QLatin1String(DataFolders::Logs)), tightened);
        changed += TightenFilesIn(AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)), tightened);
        const QString settings = AppSettings::FilePath();
        const QString settingsFolder = QFileInfo(settings).absolutePath();
        changed += Note(TightenFolderMode(settingsFolder), settingsFolder, tightened);
        changed += Note(TightenFileMode(settings), settings, tightened);
        changed += TightenLinkTarget(settings, {}, tightened);
    } catch (...) {
    }
    if (changed > 0)
        LogFileAdd(QStringLiteral("TightenPrivateModes: %1 files and folders made private again").arg(changed));
    return changed;
}

} // namespace qm
