/*
 * Helps tests act as a user without root's rights and open the folders above a path to others.
 * OrdinaryUser returns the current user when not root; as root it returns nobody with a setpriv
 * prefix for running programs as that user, or sets Missing with a reason. GiveTree hands a whole
 * folder tree to a uid and gid. TPassableAbove grants search permission for others on each
 * ancestor folder that lacks it and appends the old modes to a shared list file. The last instance
 * to end restores those modes and empties the list, found by taking an exclusive hold of a lock
 * every instance holds shared.
 */
#include "OrdinaryUser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {

TOrdinaryUser OrdinaryUser()
{
    TOrdinaryUser user;
    user.Uid = ::geteuid();
    user.Gid = ::getegid();
    // Not root, so the test already runs as an ordinary user and Prefix stays empty.
    if (user.Uid != 0) {
        const passwd* me = ::getpwuid(user.Uid);
        user.Name = me ? QString::fromLocal8Bit(me->pw_name) : QString::number(user.Uid);
        return user;
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const passwd* nobody = ::getpwnam("nobody");
    if (setpriv.isEmpty() || !nobody) {
        user.Missing = QStringLiteral("running as root, without setpriv or the user nobody to run as an ordinary user");
        return user;
    }
    user.Uid = nobody->pw_uid;
    user.Gid = nobody->pw_gid;
    user.Name = QStringLiteral("nobody");
    // Goes before a command: setpriv sets the real and effective uid and gid, drops supplementary
    // groups, and runs what follows --.
    user.Prefix = {setpriv, QStringLiteral("--reuid=%1").arg(user.Uid), QStringLiteral("--regid=%1").arg(user.Gid),
                   QStringLiteral("--clear-groups"), QStringLiteral("--")};
    return user;
}

void GiveTree(const QString& root, uid_t uid, gid_t gid)
{
    // lchown changes a link itself, not its target. An ASSERT failure returns only from this
    // lambda, so the walk goes on.
    const auto own = [&](const QString& path) { ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, gid), 0); };
    own(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}

namespace {

// The lock every standing test holds shared, and the list of the modes
// changed (a folder and its mode before, a line each) under a lock of its
// own.
QByteArray PassableFile(const char* suffix)
{
    return QFile::encodeName(QDir::tempPath() + QStringLiteral("/quillmere-tests-passable.") + QLatin1String(suffix));
}

int OpenLocked(const QByteArray& name, int how)
{
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::flock(fd, how);
    return fd;
}

} // namespace

TPassableAbove::TPassableAbove(const QString& path)
{
    FStanding = OpenLocked(PassableFile("lock"), LOCK_SH);
    const int list = OpenLocked(PassableFile("modes"), LOCK_EX);
    QByteArray changed;
    // Walks the ancestors from the path's folder up to, but not including, the root. For
    // /tmp/a/b.db it visits /tmp/a, then /tmp.
    for (QString dir = QFileInfo(path).absolutePath(); !dir.isEmpty() && dir != QStringLiteral("/");
         dir = QFileInfo(dir).absolutePath()) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(dir);
        if (::stat(name.constData(), &st) == 0 && (st.st_mode & S_IXOTH) == 0
            && ::chmod(name.constData(), (st.st_mode & 07777) | S_IXOTH) == 0)
            changed += QByteArray::number(st.st_mode & 07777, 8) + ' ' + name + '\n';
    }
    if (list >= 0) {
        ::lseek(list, 0, SEEK_END);
        if (!changed.isEmpty() && ::write(list, changed.constData(), size_t(changed.size())) != changed.size())
            ADD_FAILURE() << "the folders made passable could not be written down";
        ::close(list);
    }
}

TPassableAbove::~TPassableAbove()
{
    // Another test still stands while its shared lock keeps this one from
    // the exclusive lock: it puts the modes back when it ends.
    if (FStanding < 0 || ::flock(FStanding, LOCK_EX | LOCK_NB) != 0) {
        if (FStanding >= 0)
            ::close(FStanding);
        return;
    }
    const int list = OpenLocked(PassableFile("modes"), LOCK_EX);
    if (list >= 0) {
        QFile file;
        if (file.open(list, QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray& line : lines) {
                // Each line is an octal mode, a space, then a path. Lines without a space, such as
                // the empty one after the last newline, are skipped.
                const qsizetype space = line.indexOf(' ');
                if (space > 0)
                    ::chmod(line.mid(space + 1).constData(), mode_t(line.left(space).toUInt(nullptr, 8)));
            }
            file.close();
        }
        if (::ftruncate(list, 0) != 0)
            ADD_FAILURE() << "the list of folders made passable could not be emptied";
        ::close(list);
    }
    ::close(FStanding);
}

} // namespace qm::test
