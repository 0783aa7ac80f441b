/*
 * Keeps a program to one running copy per user account by holding an exclusive flock on a file in
 * a private runtime folder. RuntimeFolder chooses that folder and, for the temporary-folder
 * fallback, checks it with UntrustedFolderReason. Acquire opens and checks the lock file there
 * once, then tries the lock without waiting. Conditions the user must act on are thrown as
 * std::runtime_error, while a lock already held elsewhere is a plain false.
 */
#include "platform/InstanceGuard.h"
#include "platform/ErrnoText.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {
[[noreturn]] void Refuse(const QString& sentence) { throw std::runtime_error(sentence.toLocal8Bit().toStdString()); }
} // namespace

TInstanceGuard::TInstanceGuard(const QString& name) : FName(name) {}

TInstanceGuard::~TInstanceGuard()
{
    if (FFd >= 0)
        ::close(FFd); // closing releases the lock; the file itself stays
}

QString TInstanceGuard::UntrustedFolderReason(const QString& dir)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return QStringLiteral("it cannot be examined (%1)").arg(ErrnoText());
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another account (user id %1)").arg(st.st_uid);
    // Any group or other permission bit rules the folder out; the mode is shown in octal with four
    // digits, so a folder at 0755 reports 0755.
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("other accounts have access to it (mode %1)").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

QString TInstanceGuard::RuntimeFolder()
{
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && QDir(session).exists())
        return session;
    // No session runtime folder: a private folder of our own in the
    // temporary folder. Anyone may create names there, so what we find is
    // trusted only when it is provably ours and closed to everyone else.
    QString base = QDir::tempPath();
    // Trailing slashes are removed so the joined name has no double slash; a base of just "/" is
    // kept as it is.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString dir = QStringLiteral("%1/quillmere-%2").arg(base).arg(::geteuid());
    const QByteArray path = QFile::encodeName(dir);
    // mkdir failing with EEXIST is not an error here: whatever already exists under that name is
    // judged by the trust check that follows.
    if (::mkdir(path.constData(), 0700) == 0) {
        ::chmod(path.constData(), 0700); // whatever the umask left
    } else if (errno != EEXIST) {
        Refuse(QStringLiteral("The folder for the single-instance lock, %1, cannot be created: %2.").arg(dir, ErrnoText()));
    }
    const QString reason = UntrustedFolderReason(dir);
    if (!reason.isEmpty())
        Refuse(QStringLiteral("The folder for the single-instance lock, %1, cannot be trusted: %2. Remove it, or "
                              "start Quillmere in a session that sets XDG_RUNTIME_DIR.")
                   .arg(dir, reason));
    return dir;
}

bool TInstanceGuard::Acquire()
{
    // A second call neither reopens nor retries: it returns the result of the first call.
    if (FFd >= 0)
        return FOwned;
    FPath = QDir(RuntimeFolder()).filePath(FName);
    const QByteArray path = QFile::encodeName(FPath);
    // O_NOFOLLOW makes the open fail on a symbolic link at the lock path rather than follow it.
    FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (FFd < 0)
        Refuse(QStringLiteral("The single-instance lock %1 cannot be created: %2.").arg(FPath, ErrnoText()));
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(FFd);
        FFd = -1;
        Refuse(QStringLiteral("The single-instance lock %1 is not a file of this account; remove it and start "
                              "Quillmere again.")
                   .arg(FPath));
    }
    ::fchmod(FFd, 0600);
    // With LOCK_NB, a lock held by another process fails at once with EWOULDBLOCK, which is the
    // ordinary false answer; any other failure is thrown.
    FOwned = ::flock(FFd, LOCK_EX | LOCK_NB) == 0;
    if (!FOwned && errno != EWOULDBLOCK)
        Refuse(QStringLiteral("The single-instance lock %1 cannot be taken: %2.").arg(FPath, ErrnoText()));
    return FOwned;
}

} // namespace qm
