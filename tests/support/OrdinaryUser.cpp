#include "OrdinaryUser.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {

TOrdinaryUser OrdinaryUser()
{
    TOrdinaryUser user;
    user.Uid = ::geteuid();
    user.Gid = ::getegid();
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
    user.Prefix = {setpriv, QStringLiteral("--reuid=%1").arg(user.Uid), QStringLiteral("--regid=%1").arg(user.Gid),
                   QStringLiteral("--clear-groups"), QStringLiteral("--")};
    return user;
}

void GiveTree(const QString& root, uid_t uid, gid_t gid)
{
    const auto own = [&](const QString& path) { ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, gid), 0); };
    own(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}

TPassableAbove::TPassableAbove(const QString& path)
{
    for (QString dir = QFileInfo(path).absolutePath(); !dir.isEmpty() && dir != QStringLiteral("/");
         dir = QFileInfo(dir).absolutePath()) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(dir);
        if (::stat(name.constData(), &st) == 0 && (st.st_mode & S_IXOTH) == 0
            && ::chmod(name.constData(), (st.st_mode & 07777) | S_IXOTH) == 0)
            FChanged.append({name, st.st_mode & 07777});
    }
}

TPassableAbove::~TPassableAbove()
{
    for (const auto& [name, mode] : FChanged)
        ::chmod(name.constData(), mode);
}

} // namespace qm::test
