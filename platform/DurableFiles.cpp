/*
 * Writes and copies files so that their bytes are on the disk before success is reported, and
 * syncs a folder's entries, all through raw POSIX descriptors. WriteFileDurably and CopyDurably
 * both push their bytes through the WriteAll loop, then fsync and close, and return the first
 * error met. A caller that needs the new name itself to survive a crash calls SyncFolder on its
 * folder afterwards.
 */
#include "platform/DurableFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qm {

int WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 && errno ? errno : ENOSPC;
        done += std::size_t(n);
    }
    return 0;
}

ssize_t ReadAllAt(int fd, void* buffer, std::size_t size, off_t at)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // A zero read means end of file, so the count returned falls short of size; for example,
        // 100 bytes asked at offset 950 of a 1000-byte file returns 50.
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

int WriteFileDurably(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno ? errno : EIO;
    int error = WriteAll(fd, bytes.constData(), std::size_t(bytes.size()));
    if (!error && ::fsync(fd) != 0)
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && !error)
        error = errno ? errno : EIO;
    return error;
}

int CopyDurably(const QString& source, const QString& target)
{
    const QByteArray targetName = QFile::encodeName(target);
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno ? errno : EIO;
    // O_EXCL makes the copy fail with EEXIST rather than overwrite an existing target, so the
    // unlink at the end only ever removes a file this call created.
    const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int error = errno ? errno : EIO;
        ::close(in);
        return error;
    }
    int error = 0;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                error = errno ? errno : EIO;
            break;
        }
        if ((error = WriteAll(out, chunk.constData(), size_t(n))) != 0)
            break;
    }
    if (!error && ::fsync(out) != 0)
        error = errno ? errno : EIO;
    if (::close(out) != 0 && !error)
        error = errno ? errno : EIO;
    ::close(in);
    if (error)
        ::unlink(targetName.constData());
    return error;
}

bool SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace qm
