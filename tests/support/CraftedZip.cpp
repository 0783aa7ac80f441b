/*
 * Builds zip archives byte by byte for tests, and patches fields of archives already built. Both
 * public deflaters feed one streaming routine that makes raw deflate in chunks and takes the
 * CRC-32 of the uncompressed bytes. LayOutZip calls them once per entry and writes each local
 * header with its stream. It then writes the central directory, which repeats each entry's CRC,
 * size and offset, and then the end record. WithMethod and WithDeclaredSize copy the archive and
 * rewrite fields in the headers that ForEachHeader finds by searching the bytes for header
 * signatures.
 */
#include "CraftedZip.h"

#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>
#include <zlib.h>

namespace qm::test {

namespace {

// Calls change(at, central) for each local (PK\3\4) and central (PK\1\2)
// header of the entry named name, of every entry when name is empty; at is
// where the header's signature stands.
void ForEachHeader(const QByteArray& zip, const QByteArray& name, const std::function<void(qsizetype, bool)>& change)
{
    for (const QByteArray& signature : {QByteArray("PK\x01\x02", 4), QByteArray("PK\x03\x04", 4)}) {
        const bool central = signature[2] == 1;
        // 46 and 30 are the fixed lengths of a central and a local header; the name begins right
        // after them.
        const int nameAt = central ? 46 : 30; // the name's length stands at 28 or 26
        // The search resumes past the signature just found, so no match is reported twice.
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            if (at + nameAt > zip.size())
                break;
            const quint16 length = qFromLittleEndian<quint16>(zip.constData() + at + nameAt - 18);
            if (name.isEmpty() || zip.mid(at + nameAt, length) == name)
                change(at, central);
        }
    }
}

// Deflates `total` bytes handed out by next (each call fills up to the
// buffer it is given and says how much it filled).
TDeflated DeflateStream(qint64 total, const std::function<qint64(char*, qint64)>& next)
{
    z_stream z{};
    // Window bits of -15 give a raw deflate stream, with no zlib header or trailer, which is how
    // an entry of method 8 stores its data.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // Input passes through a 1 MiB buffer, so gigabytes of zeros are never held whole; only the
    // compressed output grows.
    QByteArray in(1 << 20, Qt::Uninitialized);
    QByteArray out(1 << 16, Qt::Uninitialized);
    TDeflated result;
    uLong crc = crc32(0, nullptr, 0);
    qint64 left = total;
    for (;;) {
        const qint64 n = next(in.data(), std::min<qint64>(left, in.size()));
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(n);
        // The CRC is taken over the uncompressed input, as the zip headers record it.
        crc = crc32(crc, z.next_in, uInt(n));
        left -= n;
        // The chunk that brings left to zero ends the stream: 3 MiB of input makes three chunks,
        // and the third uses Z_FINISH. With total 0, the first call hands over nothing and ends
        // the stream at once.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        // deflate runs again while it fills the whole output buffer, since more may be waiting;
        // when finishing, it also runs until it reports Z_STREAM_END.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            rc = deflate(&z, flush);
            // Only the bytes deflate wrote are kept: the buffer size less avail_out.
            result.Data.append(out.constData(), out.size() - int(z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    result.Crc = quint32(crc);
    return result;
}

} // namespace

TDeflated DeflatedZeros(qint64 inflated)
{
    return DeflateStream(inflated, [](char* buffer, qint64 n) {
        std::memset(buffer, 0, size_t(n));
        return n;
    });
}

TDeflated Deflated(const QByteArray& data)
{
    qint64 at = 0;
    // at is how far into data the earlier chunks reached; each request is at most the bytes left,
    // so the copy stays inside data.
    return DeflateStream(data.size(), [&data, &at](char* buffer, qint64 n) {
        std::memcpy(buffer, data.constData() + at, size_t(n));
        at += n;
        return n;
    });
}

QByteArray LayOutZip(const QList<TLaidOutEntry>& entries, bool shareOneStream)
{
    QByteArray zip;
    auto u16 = [](QByteArray& b, quint32 v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&u16](QByteArray& b, quint32 v) {
        u16(b, v & 0xffff);
        u16(b, v >> 16);
    };
    // Index 0 without a name becomes bomb1.bin.
    const auto name = [&entries](qsizetype i) {
        return entries[i].Name.isEmpty() ? QByteArray("bomb") + QByteArray::number(i + 1) + ".bin" : entries[i].Name;
    };
    // What the central header repeats of each local one: where the local header starts, its CRC
    // and its compressed size.
    struct TLocal {
        quint32 Offset, Crc, Size;
    };
    QList<TLocal> locals;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Later entries get no local header or data of their own and reuse the first entry's
        // record, so every central header points at the same local header and stream, which
        // carries the first entry's name.
        if (shareOneStream && i > 0) {
            locals << locals.first();
            continue;
        }
        const TDeflated stream =
            entries[i].Data.isEmpty() ? DeflatedZeros(entries[i].Inflated) : Deflated(entries[i].Data);
        // The offset is taken before the header is written, so it points at the signature.
        locals << TLocal{quint32(zip.size()), stream.Crc, quint32(stream.Data.size())};
        u32(zip, 0x04034b50);
        u16(zip, 20); // version 2.0
        u16(zip, 0);  // no flags
        u16(zip, 8);  // deflated
        u16(zip, 0);
        u16(zip, 0x21); // 1 January 1980
        u32(zip, stream.Crc);
        u32(zip, quint32(stream.Data.size()));
        // The uncompressed size written is the declared one, not what the stream inflates to.
        u32(zip, quint32(entries[i].Declared));
        u16(zip, quint32(name(i).size()));
        u16(zip, 0);
        // With no extra field and flags 0 (no data descriptor), the data follows the name
        // directly.
        zip += name(i) + stream.Data;
    }
    const quint32 directoryAt = quint32(zip.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        u32(zip, 0x02014b50);
        u16(zip, 20);
        u16(zip, 20);
        u16(zip, 0);
        u16(zip, 8);
        u16(zip, 0);
        u16(zip, 0x21);
        u32(zip, locals[i].Crc);
        u32(zip, locals[i].Size);
        u32(zip, quint32(entries[i].Declared));
        u16(zip, quint32(name(i).size()));
        for (int k = 0; k < 4; ++k)
            u16(zip, 0); // extra, comment, disk, internal attributes
        u32(zip, 0);     // external attributes
        u32(zip, locals[i].Offset);
        zip += name(i);
    }
    const quint32 directorySize = quint32(zip.size()) - directoryAt;
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, quint32(entries.size()));
    u16(zip, quint32(entries.size()));
    u32(zip, directorySize);
    u32(zip, directoryAt);
    u16(zip, 0);
    return zip;
}

QByteArray WithMethod(QByteArray zip, quint16 method, quint16 flags, const QByteArray& name)
{
    ForEachHeader(zip, name, [&zip, method, flags](qsizetype at, bool central) {
        char* flagsAt = zip.data() + at + (central ? 8 : 6); // the method follows
        // The flags are or'ed into the existing ones, so bits can be added but never cleared; the
        // method, two bytes after the flags, is replaced outright.
        qToLittleEndian<quint16>(quint16(qFromLittleEndian<quint16>(flagsAt) | flags), flagsAt);
        qToLittleEndian<quint16>(method, flagsAt + 2);
    });
    return zip;
}

QByteArray WithDeclaredSize(QByteArray zip, const QByteArray& name, quint32 declared)
{
    ForEachHeader(zip, name, [&zip, declared](qsizetype at, bool central) {
        // The uncompressed size lies at 24 in a central header and at 22 in a local one.
        qToLittleEndian<quint32>(declared, zip.data() + at + (central ? 24 : 22));
    });
    return zip;
}

} // namespace qm::test
