#include "core/files/TempFolders.h"
#include "core/files/FileRoutines.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace TempFolders {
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

constexpr const char* kLockName = ".quillmere-lock";

// Whether the lock of a folder is held by a running program. When it is
// not, it is now this one's (the descriptor in *held, to be closed once the
// folder is gone): no maker can take it back meanwhile.
enum class THold { Held, Free, NoLock };
THold LockOf(const QString& folder, int* held)
{
    const int fd = ::open(Native(folder + QLatin1Char('/') + QLatin1String(kLockName)).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? THold::NoLock : THold::Held; // (one that cannot be asked stays)
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return THold::Held;
    }
    *held = fd;
    return THold::Free;
}

// Whether a folder that an older program made, without the lock, is a
// leftover of an ended run. Its process id counts only as far as this
// program sees (a process of another PID namespace is not seen): a process
// that still holds a file in it keeps it too.
bool IsOlderLeftover(const QString& path, const QString& purpose, const QString& rest)
{
    const int dash = rest.indexOf(QLatin1Char('-'));
    bool isNumber = false;
    const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&isNumber) : 0;
    if (!isNumber || pid <= 0)
        return GoesUnasked(purpose) || !OpenInAnyProcess(path);
    if (pid == ::getpid())
        return false;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
        return false;
    return !OpenInAnyProcess(path);
}

// How long a folder may stand under its hidden name without its lock before
// it counts as left by a maker stopped in between (its maker takes the lock
// moments after making it).
constexpr qint64 kStagingSeconds = 60;

// Whether the folder's last change (the lock file's making changes it) lies
// that long away from now, either way (a clock set back).
bool IsStaleStaging(const QString& path)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return false;
    const qint64 age = qint64(::time(nullptr)) - qint64(st.st_mtime);
    return age >= kStagingSeconds || age <= -kStagingSeconds;
}

// Removes the folder when it is a leftover.
bool Sweep(const QString& path, const QString& purpose, const QString& rest, bool hidden)
{
    if (!IsOwnRealFolder(path))
        return false;
    int held = -1;
    switch (LockOf(path, &held)) {
    case THold::Held: return false;
    case THold::Free: {
        const bool removed = QDir(path).removeRecursively();
        ::close(held);
        return removed;
    }
    case THold::NoLock:
        // Under its hidden name a folder is being made: its lock comes next,
        // within moments. One that has stood without it far longer was left
        // by a maker stopped in between; it is empty, and goes as such (a
        // maker that put its lock in meanwhile keeps it, and one that finds
        // its folder gone makes another).
        if (hidden)
            return IsStaleStaging(path) && ::rmdir(Native(path).constData()) == 0;
        return IsOlderLeftover(path, purpose, rest) && QDir(path).removeRecursively();
    }
    return false;
}

} // namespace

QString Prefix(const QString& purpose) { return QStringLiteral("quillmere-%1-").arg(purpose); }

std::function<void(const QString&)>& StagedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void SetStagedHook(std::function<void(const QString&)> hook) { StagedHook() = std::move(hook); }

QString LockName() { return QLatin1String(kLockName); }

int SweepEnded(const QString& tempFolder)
{
    if (tempFolder.isEmpty())
        return 0;
    int removed = 0;
    // The names are read and compared by their beginning before anything
    // else: the temporary folder can hold thousands of entries, and asking
    // for each one's type costs a start several milliseconds.
    const QString common = QStringLiteral("quillmere-");
    for (const QString& entry : FolderEntryNames(tempFolder)) {
        const bool hidden = entry.startsWith(QLatin1Char('.'));
        const QString name = hidden ? entry.mid(1) : entry;
        if (!name.startsWith(common))
            continue;
        for (const QString& purpose : Purposes()) {
            const QString prefix = Prefix(purpose);
            if (!name.startsWith(prefix))
                continue;
            if (Sweep(tempFolder + QLatin1Char('/') + entry, purpose, name.mid(prefix.size()), hidden))
                ++removed;
            break;
        }
    }
    return removed;
}

} // namespace TempFolders

TTempFolder::TTempFolder(const QString& purpose)
{
    const QString base = QDir::tempPath();
    const QString stem = TempFolders::Prefix(purpose) + QString::number(::getpid()) + QLatin1Char('-');
    const auto fail = [this](const QString& what) {
        FError = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
    };
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Made under a hidden name, its lock taken, and only then given its
        // name: no program ever sees it there without its lock held.
        QByteArray staged = QFile::encodeName(base + QStringLiteral("/.") + stem + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(staged.data())) {
            fail(QStringLiteral("no folder can be made in %1").arg(QDir::toNativeSeparators(base)));
            return;
        }
        const QString stagedPath = QFile::decodeName(staged);
        if (TempFolders::StagedHook())
            TempFolders::StagedHook()(stagedPath);
        const QByteArray lockFile = TempFolders::Native(stagedPath + QLatin1Char('/') + QLatin1String(TempFolders::kLockName));
        const int lock = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0) {
            const bool swept = errno == ENOENT; // (taken for a stopped maker's: another one)
            fail(QStringLiteral("the folder %1 cannot be held").arg(QDir::toNativeSeparators(stagedPath)));
            QDir(stagedPath).removeRecursively();
            if (swept)
                continue;
            return;
        }
        int held = lock;
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks: the folder goes as older
            // programs' did, by its process.
            ::unlink(lockFile.constData());
            ::close(lock);
            held = -1;
        }
        // The random part of the hidden name, or another where that name is taken.
        const QString random = attempt == 0 ? stagedPath.right(6)
                                            : QString::number(QRandomGenerator::system()->generate64(), 36).right(6);
        const QString path = base + QLatin1Char('/') + stem + random;
        int moved = ::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, TempFolders::Native(path).constData(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without a rename that keeps what is there.
            struct stat st {};
            if (::lstat(TempFolders::Native(path).constData(), &st) == 0) {
                errno = EEXIST;
                moved = -1;
            } else {
                moved = std::rename(staged.constData(), TempFolders::Native(path).constData());
            }
        }
        if (moved == 0) {
            FPath = path;
            FLock = held;
            return;
        }
        // (a name taken, or the folder swept away meanwhile: another one)
        const bool taken = errno == EEXIST || errno == ENOTEMPTY || errno == ENOENT;
        fail(QStringLiteral("the folder %1 cannot be named %2")
                 .arg(QDir::toNativeSeparators(stagedPath), QDir::toNativeSeparators(path)));
        if (held >= 0)
            ::close(held);
        QDir(stagedPath).removeRecursively();
        if (!taken)
            return;
    }
}

TTempFolder::~TTempFolder()
{
    // Removed while it is held: no sweep takes it meanwhile.
    if (!FPath.isEmpty())
        QDir(FPath).removeRecursively();
    if (FLock >= 0)
        ::close(FLock);
}

} // namespace qm
