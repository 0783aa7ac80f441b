#include "platform/InstanceGuard.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

TInstanceGuard::TInstanceGuard(const QString& name)
    : FPath(QDir(RuntimeFolder()).filePath(name))
{
}

TInstanceGuard::~TInstanceGuard()
{
    if (FFd >= 0)
        ::close(FFd); // closing releases the lock; the file itself stays
}

QString TInstanceGuard::RuntimeFolder()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists()) {
        // No session runtime folder: a private folder under /tmp named by uid.
        dir = QStringLiteral("/tmp/quillmere-%1").arg(::getuid());
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    return dir;
}

bool TInstanceGuard::Acquire()
{
    if (FFd >= 0)
        return FOwned;
    const QByteArray path = QFile::encodeName(FPath);
    FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FFd < 0)
        throw std::runtime_error(std::string("Cannot create the instance lock ") + path.constData() + ": "
                                 + std::strerror(errno));
    ::fchmod(FFd, 0600);
    FOwned = ::flock(FFd, LOCK_EX | LOCK_NB) == 0;
    if (!FOwned && errno != EWOULDBLOCK)
        throw std::runtime_error(std::string("Cannot lock ") + path.constData() + ": " + std::strerror(errno));
    return FOwned;
}

} // namespace qm
