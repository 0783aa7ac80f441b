#pragma once
// Write-ahead logs in SQLite's format made by hand: any page numbers and
// database sizes, with salts and checksums that hold, as a crafted file
// would have them; and a database file made into a log that holds all of it.
#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <vector>

namespace qm::test {

struct TLogFrame {
    quint32 Page = 1;
    quint32 Commit = 0;   // the database's size in pages when the frame ends a transaction, else 0
    QByteArray Bytes = {}; // the page, filled up with zeros to the page size
};

namespace crafted {
inline void Put32(QByteArray& bytes, qsizetype at, quint32 value) { qToBigEndian(value, bytes.data() + at); }
inline quint32 Get32(const QByteArray& bytes, qsizetype at) { return qFromBigEndian<quint32>(bytes.constData() + at); }

// SQLite's running checksum of a log (big-endian words, as the magic
// 0x377f0683 says) over the bytes from..from+size, carried on in s0, s1.
inline void Checksum(const QByteArray& bytes, qsizetype from, qsizetype size, quint32& s0, quint32& s1)
{
    for (qsizetype i = from; i + 8 <= from + size; i += 8) {
        s0 += Get32(bytes, i) + s1;
        s1 += Get32(bytes, i + 4) + s0;
    }
}
} // namespace crafted

// The bytes made a log whose header, and every whole frame's salts and
// checksums, hold: the header's magic, version and checksum set, its page
// size one of 512..65536 (one that is not is made one from its bits), every
// frame given the header's salts and its checksum. Page numbers and
// database sizes stay as the bytes have them. Bytes shorter than a header
// are left alone.
inline QByteArray MendLog(QByteArray bytes)
{
    using namespace crafted;
    if (bytes.size() < 32)
        return bytes;
    quint32 pageSize = Get32(bytes, 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        pageSize = 512u << (pageSize % 8);
    Put32(bytes, 0, 0x377f0683);
    Put32(bytes, 4, 3007000);
    Put32(bytes, 8, pageSize);
    quint32 s0 = 0, s1 = 0;
    Checksum(bytes, 0, 24, s0, s1);
    Put32(bytes, 24, s0);
    Put32(bytes, 28, s1);
    const quint32 salt1 = Get32(bytes, 16), salt2 = Get32(bytes, 20);
    const qsizetype frameSize = 24 + qsizetype(pageSize);
    for (qsizetype at = 32; at + frameSize <= bytes.size(); at += frameSize) {
        Put32(bytes, at + 8, salt1);
        Put32(bytes, at + 12, salt2);
        Checksum(bytes, at, 8, s0, s1);
        Checksum(bytes, at + 24, qsizetype(pageSize), s0, s1);
        Put32(bytes, at + 16, s0);
        Put32(bytes, at + 20, s1);
    }
    return bytes;
}

// A log of the frames, in order, with pages of pageSize bytes.
inline QByteArray CraftLog(quint32 pageSize, const std::vector<TLogFrame>& frames)
{
    using namespace crafted;
    QByteArray bytes(32, '\0');
    Put32(bytes, 8, pageSize);
    Put32(bytes, 12, 0);          // checkpoint sequence
    Put32(bytes, 16, 0x51a7f00d); // salts
    Put32(bytes, 20, 0x0badcafe);
    bytes.reserve(32 + qsizetype(frames.size()) * (24 + qsizetype(pageSize)));
    for (const TLogFrame& f : frames) {
        QByteArray header(24, '\0');
        Put32(header, 0, f.Page);
        Put32(header, 4, f.Commit);
        bytes += header;
        bytes += f.Bytes.left(qsizetype(pageSize));
        bytes += QByteArray(qsizetype(pageSize) - qMin(f.Bytes.size(), qsizetype(pageSize)), '\0');
    }
    return MendLog(bytes);
}

// The log that holds the whole of the database whose file's bytes are
// given: each page a frame, in order, the last one ending the transaction.
// Empty when the bytes are not a database's.
inline QByteArray LogOfDatabase(const QByteArray& file)
{
    if (file.size() < 100 || !file.startsWith(QByteArray("SQLite format 3\0", 16)))
        return {};
    const quint32 field = qFromBigEndian<quint16>(file.constData() + 16);
    const quint32 pageSize = field == 1 ? 65536 : field;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 || file.size() % pageSize != 0)
        return {};
    const quint32 pages = quint32(file.size() / pageSize);
    std::vector<TLogFrame> frames;
    for (quint32 page = 1; page <= pages; ++page)
        frames.push_back({page, page == pages ? pages : 0, file.mid(qsizetype(page - 1) * pageSize, pageSize)});
    return CraftLog(pageSize, frames);
}

} // namespace qm::test
