#include "core/cipher/Base64.h"

#include <array>

namespace qm {
namespace {

std::array<std::uint8_t, 256> BuildInverse()
{
    std::array<std::uint8_t, 256> table;
    table.fill(255);
    for (int i = 0; i < 64; ++i)
        table[static_cast<std::uint8_t>(Base64Chars[i])] = static_cast<std::uint8_t>(i);
    return table;
}

const std::array<std::uint8_t, 256> gInverse = BuildInverse();

} // namespace

const std::uint8_t* Inverse_Base64Chars()
{
    return gInverse.data();
}

QString Bytes_to_Base64(const std::uint8_t* data, std::size_t length, const QString& transform)
{
    const QString alphabet = transform.isEmpty() ? QString::fromLatin1(Base64Chars) : transform;
    QString result;
    result.resize(static_cast<qsizetype>(4 * ((length + 2) / 3)));
    QChar* out = result.data();
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        *out++ = alphabet[(v >> 18) & 63];
        *out++ = alphabet[(v >> 12) & 63];
        *out++ = alphabet[(v >> 6) & 63];
        *out++ = alphabet[v & 63];
    }
    const std::size_t rest = length - i;
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16;
        *out++ = alphabet[(v >> 18) & 63];
        *out++ = alphabet[(v >> 12) & 63];
        *out++ = QLatin1Char('=');
        *out++ = QLatin1Char('=');
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
        *out++ = alphabet[(v >> 18) & 63];
        *out++ = alphabet[(v >> 12) & 63];
        *out++ = alphabet[(v >> 6) & 63];
        *out++ = QLatin1Char('=');
    }
    return result;
}

QString Stream_to_Base64(const TMemoryStream& source, const QString& transform)
{
    return Bytes_to_Base64(source.Memory(), static_cast<std::size_t>(source.Size()), transform);
}

void CustomBase64_to_stream(const QString& base64, TStream& destin, const std::uint8_t* inverseTransform)
{
    const qsizetype groups = base64.size() / 4;
    if (groups == 0)
        return;
    const char16_t* in = reinterpret_cast<const char16_t*>(base64.constData());
    TSecureBytes out(static_cast<std::size_t>(groups) * 3);
    std::uint8_t* o = out.data();
    for (qsizetype g = 0; g < groups; ++g, in += 4) {
        std::uint8_t b0 = 0, b1 = 0, b2 = 0;
        int produced = 3;
        for (int k = 0; k < 4; ++k) {
            const char16_t ch = in[k];
            if (ch == u'=') {
                produced = k >= 2 ? k - 1 : 0;
                break;
            }
            // Characters beyond code 255 never occur in our texts; they
            // count as outside the alphabet.
            const std::uint8_t v = ch < 256 ? inverseTransform[ch] : 255;
            switch (k) {
            case 0:
                b0 = static_cast<std::uint8_t>(b0 + (v << 2));
                break;
            case 1:
                b0 = static_cast<std::uint8_t>(b0 + (v >> 4));
                b1 = static_cast<std::uint8_t>(b1 + (v << 4));
                break;
            case 2:
                b1 = static_cast<std::uint8_t>(b1 + (v >> 2));
                b2 = static_cast<std::uint8_t>(b2 + (v << 6));
                break;
            default:
                b2 = static_cast<std::uint8_t>(b2 + v);
                break;
            }
        }
        if (produced > 0)
            *o++ = b0;
        if (produced > 1)
            *o++ = b1;
        if (produced > 2)
            *o++ = b2;
    }
    destin.WriteBuffer(out.data(), o - out.data());
}

void Base64_to_stream(const QString& base64, TStream& destin)
{
    CustomBase64_to_stream(base64, destin, Inverse_Base64Chars());
}

} // namespace qm
