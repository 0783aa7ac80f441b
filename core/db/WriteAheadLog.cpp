#include "core/db/WriteAheadLog.h"
#include "platform/DurableFiles.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace qm::WriteAheadLog {
namespace {

constexpr int kHeaderSize = 32;
constexpr int kFrameHeaderSize = 24;
constexpr quint32 kMagic = 0x377f0682; // the low bit set: checksums of big-endian words

quint32 Be32(const unsigned char* p) { return qFromBigEndian<quint32>(p); }

// SQLite's running checksum of the log: over pairs of 32-bit words, read in
// the byte order the header's magic names.
struct TChecksum {
    quint32 S0 = 0, S1 = 0;
    bool BigEndian = true;
    void Add(const unsigned char* data, size_t size)
    {
        for (size_t i = 0; i + 8 <= size; i += 8) {
            const quint32 a = BigEndian ? qFromBigEndian<quint32>(data + i) : qFromLittleEndian<quint32>(data + i);
            const quint32 b = BigEndian ? qFromBigEndian<quint32>(data + i + 4) : qFromLittleEndian<quint32>(data + i + 4);
            S0 += a + S1;
            S1 += b + S0;
        }
    }
};

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The whole of a read that may come in parts: the number of bytes read, or
// -1 with errno set.
ssize_t ReadAt(int fd, void* buffer, size_t size, off_t at)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// The log read frame by frame; Where gives, for each page up to the last
// commit, the offset of its last frame's bytes (0: none).
struct TScan {
    TContents Contents;
    std::vector<off_t> Where; // index: page number
};

TScan Scan(const QString& logPath)
{
    TScan scan;
    TContents& c = scan.Contents;
    const int fd = ::open(QFile::encodeName(logPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        c.Error = SystemError(errno);
        return scan;
    }
    unsigned char header[kHeaderSize];
    const ssize_t got = ReadAt(fd, header, sizeof header, 0);
    if (got < 0)
        c.Error = SystemError(errno);
    if (got != kHeaderSize || (Be32(header) & ~1u) != kMagic || Be32(header + 4) != 3007000) {
        ::close(fd);
        return scan;
    }
    const quint32 pageSize = Be32(header + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        ::close(fd);
        return scan;
    }
    TChecksum sum;
    sum.BigEndian = (Be32(header) & 1) != 0;
    sum.Add(header, 24);
    if (sum.S0 != Be32(header + 24) || sum.S1 != Be32(header + 28)) {
        ::close(fd);
        return scan;
    }
    c.HasHeader = true;
    c.PageSize = int(pageSize);
    const quint32 salt1 = Be32(header + 16), salt2 = Be32(header + 20);

    // Every frame up to the first that does not hold; the pages as of the
    // last commit.
    std::vector<off_t> where;     // as of the frame read last
    std::vector<off_t> committed; // as of the last commit
    std::vector<unsigned char> frame(kFrameHeaderSize + pageSize);
    for (off_t at = kHeaderSize;; at += off_t(frame.size())) {
        const ssize_t n = ReadAt(fd, frame.data(), frame.size(), at);
        if (n < 0) {
            c.Error = SystemError(errno);
            break;
        }
        if (size_t(n) != frame.size())
            break;
        const unsigned char* fh = frame.data();
        const quint32 page = Be32(fh);
        if (page == 0 || Be32(fh + 8) != salt1 || Be32(fh + 12) != salt2)
            break;
        TChecksum next = sum;
        next.Add(fh, 8);
        next.Add(fh + kFrameHeaderSize, pageSize);
        if (next.S0 != Be32(fh + 16) || next.S1 != Be32(fh + 20))
            break;
        sum = next;
        ++c.ValidFrames;
        if (where.size() <= page)
            where.resize(size_t(page) + 1, 0);
        where[page] = at + kFrameHeaderSize;
        const quint32 databasePages = Be32(fh + 4);
        if (databasePages != 0) {
            c.CommitFrame = c.ValidFrames;
            c.DatabasePages = databasePages;
            committed = where;
        }
    }
    ::close(fd);
    committed.resize(size_t(c.DatabasePages) + 1, 0);
    for (quint32 page = 1; page <= c.DatabasePages; ++page) {
        if (committed[page] != 0)
            ++c.PagesHeld;
        else if (c.FirstPageMissing == 0)
            c.FirstPageMissing = page;
    }
    scan.Where = std::move(committed);
    return scan;
}

} // namespace

TContents Read(const QString& logPath) { return Scan(logPath).Contents; }

bool HoldsPages(const QString& logPath, quint32 first, quint32 last)
{
    if (first > last)
        return true;
    const TScan scan = Scan(logPath);
    if (!scan.Contents.Error.isEmpty() || last > scan.Contents.DatabasePages)
        return false;
    for (quint32 page = first; page <= last; ++page)
        if (scan.Where[page] == 0)
            return false;
    return true;
}

QString Rebuild(const QString& logPath, const QString& target)
{
    const TScan scan = Scan(logPath);
    const TContents& c = scan.Contents;
    if (!c.Error.isEmpty())
        return c.Error;
    if (!c.IsWhole())
        return QStringLiteral("the log does not hold the whole database");
    const int in = ::open(QFile::encodeName(logPath).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return SystemError(errno);
    const QByteArray targetName = QFile::encodeName(target);
    const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return SystemError(error);
    }
    int error = 0;
    QByteArray page(c.PageSize, Qt::Uninitialized);
    for (quint32 number = 1; number <= c.DatabasePages && !error; ++number) {
        const ssize_t n = ReadAt(in, page.data(), size_t(page.size()), scan.Where[number]);
        if (n != page.size()) {
            error = n < 0 ? errno : EIO;
            break;
        }
        error = WriteAll(out, page.constData(), size_t(page.size()));
    }
    if (!error && ::fsync(out) != 0)
        error = errno ? errno : EIO;
    if (::close(out) != 0 && !error)
        error = errno ? errno : EIO;
    ::close(in);
    if (error) {
        ::unlink(targetName.constData());
        return SystemError(error);
    }
    return {};
}

} // namespace qm::WriteAheadLog
