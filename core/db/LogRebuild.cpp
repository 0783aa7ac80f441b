#include "core/db/LogRebuild.h"
#include "core/LogFile.h"
#include "core/files/FileRoutines.h"
#include "core/files/KeptFiles.h"
#include "platform/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm::LogRebuild {
namespace {

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }
QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

bool Exists(const QString& path)
{
    struct stat st {};
    return ::lstat(Encoded(path).constData(), &st) == 0;
}

// Whether the kept file holds what the file holds: the same file under a
// second name, or (where the disk has no second names) a copy of the same
// bytes.
bool KeptAs(const QString& file, const QString& kept)
{
    struct stat a {}, b {};
    if (::lstat(Encoded(file).constData(), &a) != 0 || ::lstat(Encoded(kept).constData(), &b) != 0
        || !S_ISREG(a.st_mode) || !S_ISREG(b.st_mode))
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    if (a.st_size != b.st_size)
        return false;
    const int fa = ::open(Encoded(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const int fb = ::open(Encoded(kept).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> ba(size_t(1) << 20), bb(size_t(1) << 20);
    for (off_t at = 0; same;) {
        const ssize_t na = ReadAllAt(fa, ba.data(), ba.size(), at);
        const ssize_t nb = ReadAllAt(fb, bb.data(), bb.size(), at);
        if (na < 0 || na != nb || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0)
            same = false;
        else if (na == 0)
            break;
        else
            at += na;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

QStringList FilesOf(const QString& database)
{
    return {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm")};
}

QString KeptPathOf(const QString& file, const QString& kept) { return kept + QLatin1Char('/') + QFileInfo(file).fileName(); }

// The note, whole, on the disk with its folder: 0 or the system error.
int WriteNote(const QString& database, const QString& kept, bool wasMissing)
{
    const QByteArray text = Encoded(QFileInfo(kept).fileName()) + '\n' + (wasMissing ? "missing" : "empty") + '\n';
    int error = WriteFileDurably(NotePath(database), text);
    if (!error && !SyncFolder(QFileInfo(database).absolutePath()))
        error = errno ? errno : EIO;
    return error;
}

// The log and the shared-memory file of the database removed where the
// kept folder holds them; with syncFirst, the folder (and so the rebuilt
// file's name) is put on the disk first, and nothing goes when it cannot be.
void RemoveKeptFiles(const QString& database, const QString& kept, bool syncFirst)
{
    const QString folder = QFileInfo(database).absolutePath();
    QStringList gone;
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString file = database + side;
        if (Exists(file) && KeptAs(file, KeptPathOf(file, kept)))
            gone << file;
    }
    if (gone.isEmpty())
        return;
    if (syncFirst && !SyncFolder(folder)) {
        LogFileAdd(QStringLiteral("LogRebuild: the folder of %1 could not be written to the disk; its old log stays")
                       .arg(database));
        return;
    }
    for (const QString& file : gone)
        ::unlink(Encoded(file).constData());
    if (!SyncFolder(folder))
        LogFileAdd(QStringLiteral("LogRebuild: the folder of %1 could not be written to the disk after its old log "
                                  "was removed")
                       .arg(database));
}

} // namespace

QString RebuiltPath(const QString& database) { return database + QStringLiteral(".rebuilt"); }
QString NotePath(const QString& database) { return database + QStringLiteral(".rebuild-note"); }

TNote ReadNote(const QString& database)
{
    TNote note;
    const int fd = ::open(Encoded(NotePath(database)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // (one that cannot be read is there all the same)
        note.Present = errno != ENOENT;
        return note;
    }
    note.Present = true;
    char buffer[128];
    const ssize_t n = ReadAllAt(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (n <= 0 || n == ssize_t(sizeof buffer))
        return note;
    const QString text = QString::fromLatin1(buffer, n);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // "<kept folder>\n<empty|missing>\n": anything else (a note a stop cut
    // short) names nothing.
    if (lines.size() != 3 || !lines[2].isEmpty() || !KeptFiles::IsFolderName(lines[0])
        || (lines[1] != QLatin1String("empty") && lines[1] != QLatin1String("missing")))
        return note;
    note.Kept = QFileInfo(database).absolutePath() + QLatin1Char('/') + lines[0];
    note.WasMissing = lines[1] == QLatin1String("missing");
    return note;
}

QString Place(const QString& database, const QString& rebuilt, bool wasMissing, const TNote& earlier, QString* kept)
{
    const QString folder = QFileInfo(database).absolutePath();
    const auto fail = [&rebuilt](const QString& reason) {
        ::unlink(Encoded(rebuilt).constData());
        return reason;
    };
    // 1. The kept folder named before it is made: the one of an earlier
    // start that was stopped, else a new one.
    QString folderKept = earlier.Kept;
    if (folderKept.isEmpty() || (Exists(folderKept) && !IsOwnRealFolder(folderKept))) {
        folderKept = KeptFiles::NewFolderPath(folder);
        if (folderKept.isEmpty())
            return fail(QStringLiteral("no name was free in %1 for a folder to keep the files in").arg(Shown(folder)));
    }
    *kept = folderKept;
    if (folderKept != earlier.Kept || earlier.WasMissing != wasMissing)
        if (const int error = WriteNote(database, folderKept, wasMissing))
            return fail(QStringLiteral("the note %1 could not be written (%2)")
                            .arg(Shown(NotePath(database)), SystemError(error)));

    // 2. The folder made, the files kept in it. What an earlier start kept
    // there already stays. A file there that differs (a copy a stop cut
    // short, where the disk has no second names) is left alone too: the
    // files are then kept in a new folder.
    if (!IsOwnRealFolder(folderKept) && ::mkdir(Encoded(folderKept).constData(), 0700) != 0)
        return fail(QStringLiteral("the folder %1 could not be made (%2)").arg(Shown(folderKept), SystemError(errno)));
    QStringList toKeep;
    for (const QString& file : FilesOf(database)) {
        if (!Exists(file))
            continue;
        const QString there = KeptPathOf(file, folderKept);
        if (Exists(there) && KeptAs(file, there))
            continue;
        if (Exists(there)) {
            LogFileAdd(QStringLiteral("LogRebuild: %1 differs from %2; the files are kept in a new folder")
                           .arg(there, file));
            return Place(database, rebuilt, wasMissing, TNote{}, kept);
        }
        toKeep << file;
    }
    const QString notKept = KeptFiles::Keep(toKeep, folderKept);
    if (!notKept.isEmpty())
        return fail(notKept);
    if (toKeep.isEmpty() && !SyncFolder(folder))
        return fail(QStringLiteral("the folder %1 could not be written to the disk (%2)")
                        .arg(Shown(folder), SystemError(errno ? errno : EIO)));

    // 3. The rebuilt file takes the database's name.
    if (std::rename(Encoded(rebuilt).constData(), Encoded(database).constData()) != 0)
        return fail(QStringLiteral("the rebuilt file could not take the name %1 (%2)")
                        .arg(Shown(database), SystemError(errno)));
    if (!SyncFolder(folder)) {
        // The log stays beside the rebuilt file (it holds the same pages)
        // until the next start has the rename on the disk.
        LogFileAdd(QStringLiteral("LogRebuild: the folder of %1 could not be written to the disk after the rebuilt "
                                  "file took its name (%2); its old log stays until the next start")
                       .arg(database, SystemError(errno ? errno : EIO)));
        return {};
    }

    // 4. The log and the shared-memory file go: they are kept.
    RemoveKeptFiles(database, folderKept, false);
    return {};
}

QString Finish(const QString& database, const TNote& note)
{
    if (note.Kept.isEmpty() || !IsOwnRealFolder(note.Kept))
        return {};
    RemoveKeptFiles(database, note.Kept, true);
    return note.Kept;
}

void Settle(const QString& database)
{
    if (::unlink(Encoded(NotePath(database)).constData()) != 0 && errno != ENOENT)
        LogFileAdd(QStringLiteral("LogRebuild: the note %1 could not be removed (%2)")
                       .arg(NotePath(database), SystemError(errno)));
}

} // namespace qm::LogRebuild
