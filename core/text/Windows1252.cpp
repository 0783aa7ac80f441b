/*
 * Converts text to and from Windows-1252: code points below 0x80 and from 0xA0 to 0xFF equal their
 * byte, and only bytes 0x80 to 0x9F go through kHigh, with Reverse as its inverse when encoding.
 * Decode lets Qt widen the bytes as Latin-1 when none has its top bit set.
 */
#include "core/text/Windows1252.h"

#include <QHash>

#include <cstring>

namespace qm::Windows1252 {
namespace {

// Characters of the bytes 0x80 to 0x9F; the unused bytes keep their number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const QHash<char16_t, char>& Reverse()
{
    // Built once, on first use, from the 32 table entries.
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 32; ++i)
            t.insert(kHigh[i], char(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

QByteArray Encode(QStringView text, QString* lost)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        const auto it = Reverse().constFind(c);
        if (it != Reverse().cend()) {
            out += *it;
            continue;
        }
        // Anything else, including characters from 0x80 to 0x9F that kHigh does not hold, becomes
        // one '?'.
        out += '?';
        // A valid surrogate pair yields a single '?' and both units go to lost; a lone surrogate
        // is handled like any other character.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (lost)
                *lost += text.mid(i, 2);
            ++i;
        } else if (lost) {
            *lost += QChar(c);
        }
    }
    return out;
}

char16_t Character(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte);
}

QString Decode(const QByteArray& bytes)
{
    // Mostly ASCII (every script is): then the bytes are Latin-1 as well,
    // which Qt widens many at a time.
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    quint64 high = 0;
    qsizetype i = 0;
    // Bytes are ORed eight at a time through memcpy, which needs no alignment; the tail lands in
    // the lowest byte lane, and the mask tests bit 7 of every lane.
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, sizeof w);
        high |= w;
    }
    for (; i < n; ++i)
        high |= static_cast<unsigned char>(p[i]);
    if (n > 0 && (high & 0x8080808080808080ULL) == 0)
        return QString::fromLatin1(bytes);

    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (const char b : bytes)
        *to++ = Character(static_cast<unsigned char>(b));
    return out;
}

} // namespace qm::Windows1252
