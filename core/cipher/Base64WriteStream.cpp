#include "core/cipher/Base64WriteStream.h"
#include "core/cipher/Base64.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qm {

TBase64WriteStream::TBase64WriteStream(std::size_t expectedBytes)
{
    if (expectedBytes > 0)
        FText = QString(static_cast<qsizetype>(Base64Length(expectedBytes)), Qt::Uninitialized);
}

void TBase64WriteStream::Encode(const std::uint8_t* data, std::size_t length)
{
    if (length == 0)
        return;
    const qsizetype need = FUnits + static_cast<qsizetype>(Base64Length(length));
    if (need > FText.size())
        FText.resize(std::max(need, 2 * FText.size())); // more than expected
    EncodeBase64(data, length, reinterpret_cast<char16_t*>(FText.data()) + FUnits);
    FUnits = need;
}

std::int64_t TBase64WriteStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto* p = static_cast<const std::uint8_t*>(buffer);
    auto n = static_cast<std::size_t>(count);
    FCount += count;
    if (FHeldLen + n <= sizeof FHeld) {
        std::memcpy(FHeld + FHeldLen, p, n);
        FHeldLen += n;
        return count;
    }
    // Complete the last group held (the room is a multiple of three, so it
    // is there), encode all that is held, then the whole groups written.
    const std::size_t fill = std::min((3 - FHeldLen % 3) % 3, n);
    std::memcpy(FHeld + FHeldLen, p, fill);
    FHeldLen += fill;
    p += fill;
    n -= fill;
    Encode(FHeld, FHeldLen);
    const std::size_t whole = n - n % 3;
    Encode(p, whole);
    FHeldLen = n - whole;
    std::memcpy(FHeld, p + whole, FHeldLen);
    return count;
}

QString TBase64WriteStream::Text()
{
    Encode(FHeld, FHeldLen); // the last group padded
    FHeldLen = 0;
    FCount = 0;
    if (FUnits == 0) {
        FText.clear();
        return QString(0, Qt::Uninitialized); // empty, as Bytes_to_Base64 gives it
    }
    FText.truncate(FUnits);
    FUnits = 0;
    return std::exchange(FText, QString());
}

} // namespace qm
