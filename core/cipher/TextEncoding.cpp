#include "core/cipher/TextEncoding.h"
#include "core/cipher/CipherError.h"

#include <QByteArray>

namespace qm {
namespace {

bool IsValidUtf8(const std::uint8_t* s, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false; // continuation byte, overlong lead (C0, C1) or F5..FF
        }
        if (i + static_cast<std::size_t>(extra) >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const std::uint8_t cc = s[i + static_cast<std::size_t>(k)];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

} // namespace

TSecureBytes StringToBytes(const QString& value, TTextEncoding encoding)
{
    TSecureBytes out;
    if (value.isEmpty())
        return out;
    if (encoding == TTextEncoding::teUTF16LE) {
        out.resize(static_cast<std::size_t>(value.size()) * 2);
        const QChar* p = value.constData();
        for (qsizetype i = 0; i < value.size(); ++i) {
            const char16_t u = p[i].unicode();
            out[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>(u & 0xFF);
            out[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::uint8_t>(u >> 8);
        }
        return out;
    }
    QByteArray utf8 = value.toUtf8();
    out.assign(reinterpret_cast<const std::uint8_t*>(utf8.constData()),
               reinterpret_cast<const std::uint8_t*>(utf8.constData()) + utf8.size());
    BurnMemory(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return out;
}

void String_to_stream(const QString& value, TStream& destin, TTextEncoding encoding)
{
    const TSecureBytes bytes = StringToBytes(value, encoding);
    destin.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

QString BytesToString(const std::uint8_t* data, std::size_t length, TTextEncoding encoding)
{
    if (length == 0)
        return {};
    if (encoding == TTextEncoding::teUTF16LE) {
        if (length % 2 != 0)
            throw TEncodingError(EncodingErrorMessage);
        QString result(static_cast<qsizetype>(length / 2), Qt::Uninitialized);
        QChar* out = result.data();
        for (std::size_t i = 0; i < length / 2; ++i)
            out[i] = QChar(static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        return result;
    }
    if (!IsValidUtf8(data, length))
        throw TEncodingError(EncodingErrorMessage);
    // A leading byte order mark is part of the text: keep it as U+FEFF.
    const bool bom = length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    const std::size_t skip = bom ? 3 : 0;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + skip), static_cast<qsizetype>(length - skip));
    if (bom)
        text.prepend(QChar(0xFEFF));
    return text;
}

QString Stream_to_string(const TMemoryStream& source, TTextEncoding encoding, std::int64_t count)
{
    const std::int64_t n = count < 0 ? source.Size() : std::min(count, source.Size());
    return BytesToString(source.Memory(), static_cast<std::size_t>(n), encoding);
}

} // namespace qm
