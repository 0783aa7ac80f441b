#include "platform/net/IpLiteral.h"

#include <arpa/inet.h>

#include <cstring>

namespace qm {
namespace {

bool IsIpHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int IpDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// One part of a classic IPv4 address at *p: decimal, octal after a leading
// "0", hexadecimal after "0x". Moves p past it; false when there is no
// number or it does not fit in 32 bits.
bool ReadIpv4Part(const char*& p, std::uint64_t& value)
{
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (!IsIpHexDigit(p[2]))
            return false;
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    const char* start = p;
    value = 0;
    while (*p && IsIpHexDigit(*p) && IpDigitValue(*p) < base) {
        value = value * std::uint64_t(base) + std::uint64_t(IpDigitValue(*p));
        if (value > 0xffffffffULL)
            return false;
        ++p;
    }
    return p != start;
}

bool ParseClassicIpv4(const char* p, std::uint32_t& address)
{
    address = 0;
    for (int dots = 0; dots < 4; ++dots) {
        std::uint64_t x = 0;
        if (!ReadIpv4Part(p, x))
            return false;
        const bool last = *p != '.' || dots == 3;
        if (!last) {
            if (x > 0xff)
                return false;
            address = (address << 8) | std::uint32_t(x);
            ++p;
            continue;
        }
        if (*p != '\0')
            return false;
        // The last part fills the bytes the earlier ones left.
        const int freeBits = 8 * (4 - dots);
        if (freeBits < 32 && (x >> freeBits) != 0)
            return false;
        address = freeBits == 32 ? std::uint32_t(x) : (address << freeBits) | std::uint32_t(x);
        return true;
    }
    return false;
}

bool IsMappedIpv4(const std::array<std::uint8_t, 16>& b)
{
    for (int i = 0; i < 10; ++i)
        if (b[i] != 0)
            return false;
    return b[10] == 0xff && b[11] == 0xff;
}

void AppendDottedIpv4(QString& out, const std::uint8_t* b)
{
    out += QString::number(b[0]) + QLatin1Char('.') + QString::number(b[1]) + QLatin1Char('.') +
           QString::number(b[2]) + QLatin1Char('.') + QString::number(b[3]);
}

} // namespace

bool TIpLiteral::IsLoopback() const
{
    if (Family == ipfV4)
        return Bytes[0] == 127;
    if (Family != ipfV6)
        return false;
    if (IsMappedIpv4(Bytes))
        return Bytes[12] == 127;
    for (int i = 0; i < 15; ++i)
        if (Bytes[i] != 0)
            return false;
    return Bytes[15] == 1;
}

QString TIpLiteral::ToString() const
{
    QString out;
    if (Family == ipfV4) {
        AppendDottedIpv4(out, Bytes.data());
        return out;
    }
    if (Family != ipfV6)
        return out;
    const std::array<std::uint8_t, 16>& b = Bytes;
    bool ipv4Tail = false;
    bool firstTenZero = true;
    for (int i = 0; i < 10; ++i)
        firstTenZero = firstTenZero && b[i] == 0;
    if (firstTenZero) {
        if (b[10] == 0xff && b[11] == 0xff)
            ipv4Tail = true;
        else if (b[10] == 0 && b[11] == 0 && (b[12] != 0 || b[13] != 0 || b[14] != 0))
            ipv4Tail = true; // "::a.b.c.d"; "::" and "::1" stay as they are
    }
    // The longest run of zero groups (the first of equal ones), if two or more.
    int runStart = -1;
    int runLength = 0;
    for (int i = 0; i < 8;) {
        if (b[2 * i] != 0 || b[2 * i + 1] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && b[2 * j] == 0 && b[2 * j + 1] == 0)
            ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j;
    }
    if (runLength < 2)
        runStart = -1;
    else if (runStart == 0)
        out += QLatin1Char(':');
    for (int i = 0; i < 8; ++i) {
        if (i == runStart) {
            out += QLatin1Char(':');
            i += runLength - 1;
            continue;
        }
        if (i == 6 && ipv4Tail) {
            AppendDottedIpv4(out, b.data() + 12);
            break;
        }
        out += QString::number((unsigned(b[2 * i]) << 8) | b[2 * i + 1], 16);
        if (i != 7)
            out += QLatin1Char(':');
    }
    if (!Zone.isEmpty())
        out += QLatin1Char('%') + Zone;
    return out;
}

TIpLiteral ParseIpLiteral(const QString& text)
{
    TIpLiteral out;
    // Nothing but the address: a blank or a sign ("+127.0.0.1") would make
    // the system's resolver read the text as a name to look up, not as this
    // address.
    const QString& t = text;
    if (t.isEmpty())
        return out;
    for (const QChar c : t)
        if (c.unicode() > 0x7e || c.unicode() <= 0x20 || c == QLatin1Char('+') || c == QLatin1Char('-'))
            return out;

    if (t.contains(QLatin1Char(':'))) {
        const qsizetype percent = t.lastIndexOf(QLatin1Char('%'));
        const QByteArray address = (percent < 0 ? t : t.left(percent)).toLatin1();
        in6_addr a6{};
        if (!address.isEmpty() && !address.contains('%') && inet_pton(AF_INET6, address.constData(), &a6) == 1) {
            out.Family = ipfV6;
            std::memcpy(out.Bytes.data(), &a6, 16);
            if (percent >= 0)
                out.Zone = t.mid(percent + 1);
        }
        return out;
    }

    const QByteArray ascii = t.toLatin1();
    std::uint32_t a4 = 0;
    if (ParseClassicIpv4(ascii.constData(), a4)) {
        out.Family = ipfV4;
        out.Bytes[0] = std::uint8_t(a4 >> 24);
        out.Bytes[1] = std::uint8_t(a4 >> 16);
        out.Bytes[2] = std::uint8_t(a4 >> 8);
        out.Bytes[3] = std::uint8_t(a4);
    }
    return out;
}

} // namespace qm
