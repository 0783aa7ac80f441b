#include "core/db/WriteAheadLog.h"
#include "platform/DurableFiles.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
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

// The log read frame by frame. Where holds, for a log that is whole, the
// offset of the bytes of each page's last frame up to the last commit
// (index: page number - 1); it is empty for any other log.
struct TScan {
    TContents Contents;
    std::vector<off_t> Where;
};

// A frame up to the last commit that holds a page of the database.
struct TFrame {
    quint32 Page;
    qint64 Index; // 0-based, in the log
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
    const ssize_t got = ReadAllAt(fd, header, sizeof header, 0);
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

    // Every frame up to the first that does not hold: its page, kept as a
    // number (4 bytes for each frame of at least 536 in the file).
    const off_t frameSize = off_t(kFrameHeaderSize) + off_t(pageSize);
    std::vector<quint32> pages;
    std::vector<unsigned char> frame(static_cast<size_t>(frameSize));
    for (off_t at = kHeaderSize;; at += frameSize) {
        const ssize_t n = ReadAllAt(fd, frame.data(), frame.size(), at);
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
        pages.push_back(page);
        ++c.ValidFrames;
        const quint32 databasePages = Be32(fh + 4);
        if (databasePages != 0) {
            c.CommitFrame = c.ValidFrames;
            c.DatabasePages = databasePages;
        }
    }
    ::close(fd);

    // The database as of the last commit: of the frames up to it, those of
    // its pages (a page past its size was cut off by it), each page's last.
    std::vector<TFrame> held;
    {
        size_t count = 0;
        for (qint64 i = 0; i < c.CommitFrame; ++i)
            count += pages[size_t(i)] <= c.DatabasePages;
        held.reserve(count);
        for (qint64 i = 0; i < c.CommitFrame; ++i)
            if (pages[size_t(i)] <= c.DatabasePages)
                held.push_back({pages[size_t(i)], i});
        std::vector<quint32>().swap(pages);
    }
    std::sort(held.begin(), held.end(),
              [](const TFrame& a, const TFrame& b) { return a.Page != b.Page ? a.Page < b.Page : a.Index < b.Index; });
    size_t kept = 0;
    for (const TFrame& f : held) {
        if (kept > 0 && held[kept - 1].Page == f.Page)
            held[kept - 1] = f; // a later frame of the same page
        else
            held[kept++] = f;
    }
    held.resize(kept);
    c.PagesHeld = quint32(kept);
    for (size_t i = 0; i < kept && c.FirstPageMissing == 0; ++i)
        if (held[i].Page != i + 1)
            c.FirstPageMissing = quint32(i + 1);
    if (c.FirstPageMissing == 0 && c.PagesHeld < c.DatabasePages)
        c.FirstPageMissing = c.PagesHeld + 1;
    if (c.IsWhole()) {
        scan.Where.reserve(kept);
        for (const TFrame& f : held)
            scan.Where.push_back(off_t(kHeaderSize) + off_t(f.Index) * frameSize + kFrameHeaderSize);
    }
    return scan;
}

} // namespace

TContents Read(const QString& logPath) { return Scan(logPath).Contents; }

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
    std::vector<char> page(static_cast<size_t>(c.PageSize));
    for (const off_t at : scan.Where) {
        const ssize_t n = ReadAllAt(in, page.data(), page.size(), at);
        if (n != ssize_t(page.size())) {
            error = n < 0 ? errno : EIO;
            break;
        }
        if ((error = WriteAll(out, page.data(), page.size())) != 0)
            break;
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
