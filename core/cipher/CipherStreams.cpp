/*
 * Implements the memory stream, a write stream that drops a leading salt before forwarding, and
 * helpers that fill, copy, compare, XOR and clear memory streams. The memory stream keeps bytes in
 * FBytes with a separate position. Reads stop at the end, writes grow the buffer, and shrinking or
 * burning zeroes bytes before they are released.
 */
#include "core/cipher/CipherStreams.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/RandomStream.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace qm {

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    // A zero or negative count writes nothing; any short write throws TCipherError.
    if (count > 0 && Write(buffer, count) != count)
        throw TCipherError("TStream.WriteBuffer - Stream write error.");
}

TMemoryStream::TMemoryStream(const void* data, std::int64_t size)
    : FBytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size)
{
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    // For size 10, position 8 and count 5 this reads 2 bytes; a position at or past the end reads
    // 0.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, Size() - FPosition));
    if (n > 0) {
        std::memcpy(buffer, FBytes.data() + FPosition, static_cast<std::size_t>(n));
        FPosition += n;
    }
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const std::int64_t end = FPosition + count;
    if (end > Size()) {
        // Growing to at least double the capacity keeps repeated small appends from reallocating
        // each time: capacity 64 and end 70 reserve 128.
        if (static_cast<std::size_t>(end) > FBytes.capacity())
            FBytes.reserve(std::max<std::size_t>(static_cast<std::size_t>(end), FBytes.capacity() * 2));
        FBytes.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(FBytes.data() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition = end;
    return count;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    // A negative size becomes 0. When shrinking, the dropped tail is zeroed before resize releases
    // it, and the position is clamped to the new end.
    const auto newSize = static_cast<std::size_t>(std::max<std::int64_t>(0, size));
    if (newSize < FBytes.size())
        BurnMemory(FBytes.data() + newSize, FBytes.size() - newSize);
    FBytes.resize(newSize);
    FPosition = std::min(FPosition, Size());
}

void TMemoryStream::Reserve(std::int64_t size)
{
    if (size > 0 && static_cast<std::size_t>(size) > FBytes.capacity())
        FBytes.reserve(static_cast<std::size_t>(size)); // the secure allocator wipes the old buffer
}

std::int64_t TMemoryStream::Seek(std::int64_t position)
{
    // Negative positions clamp to 0, but there is no upper bound; a later Write past the end grows
    // the buffer to cover the gap.
    FPosition = std::max<std::int64_t>(0, position);
    return FPosition;
}

void TMemoryStream::Burn()
{
    BurnBytes(FBytes);
    FPosition = 0;
}

std::int64_t TDesalinationWriteStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // The first FSaltVolume bytes across all writes are dropped. With 8 salt bytes, a write of 5
    // drops all 5 and leaves 3; a following write of 10 drops 3 and forwards 7. Dropped bytes
    // count as written, so WriteBuffer does not throw on them.
    const std::int64_t dropped = std::min(count, FSaltVolume);
    FSaltVolume -= dropped;
    std::int64_t accepted = 0;
    if (count > dropped && FFreshwaterStream)
        accepted = FFreshwaterStream->Write(static_cast<const std::uint8_t*>(buffer) + dropped, count - dropped);
    return dropped + accepted;
}

std::int64_t TDesalinationWriteStream::Position() const
{
    // Positions refer to the forwarded stream, so dropped salt never counts.
    return FFreshwaterStream ? FFreshwaterStream->Position() : 0;
}

std::int64_t TDesalinationWriteStream::Seek(std::int64_t position)
{
    return FFreshwaterStream ? FFreshwaterStream->Seek(position) : 0;
}

void ZeroFillStream(TMemoryStream& stream)
{
    BurnMemory(stream.Memory(), stream.Bytes().size());
}

void BurnMemoryStream(TMemoryStream* stream)
{
    if (stream)
        stream->Burn();
}

void RandomFillStream(TMemoryStream& stream)
{
    TRandomStream::Instance().Read(stream.Memory(), stream.Size());
}

std::unique_ptr<TMemoryStream> CloneMemoryStream(const TMemoryStream& source)
{
    auto result = std::make_unique<TMemoryStream>(source.Memory(), source.Size());
    result->Seek(source.Position());
    return result;
}

void CopyMemoryStream(const TMemoryStream& source, TMemoryStream& destination)
{
    // The destination's position is kept, clamped by SetSize if the stream shrank.
    destination.SetSize(source.Size());
    if (source.Size() > 0)
        std::memcpy(destination.Memory(), source.Memory(), static_cast<std::size_t>(source.Size()));
}

bool CompareMemoryStreams(const TMemoryStream& s1, const TMemoryStream& s2)
{
    return s1.Size() == s2.Size()
        && (s1.Size() == 0 || std::memcmp(s1.Memory(), s2.Memory(), static_cast<std::size_t>(s1.Size())) == 0);
}

void XOR_Streams2(TMemoryStream& dest, const TMemoryStream& srce)
{
    // Only the shorter length is XORed; bytes of dest beyond srce stay as they are.
    const auto n = static_cast<std::size_t>(std::min(dest.Size(), srce.Size()));
    std::uint8_t* d = dest.Memory();
    const std::uint8_t* s = srce.Memory();
    for (std::size_t i = 0; i < n; ++i)
        d[i] ^= s[i];
}

void XOR_Streams3(TMemoryStream& dest, const TMemoryStream& srceA, const TMemoryStream& srceB)
{
    const auto n = static_cast<std::size_t>(std::min({dest.Size(), srceA.Size(), srceB.Size()}));
    std::uint8_t* d = dest.Memory();
    const std::uint8_t* a = srceA.Memory();
    const std::uint8_t* b = srceB.Memory();
    for (std::size_t i = 0; i < n; ++i)
        d[i] = a[i] ^ b[i];
}

std::uint32_t SwapEndien_u32(std::uint32_t value) { return __builtin_bswap32(value); }
std::uint64_t SwapEndien_u64(std::uint64_t value) { return __builtin_bswap64(value); }
std::int64_t SwapEndien_s64(std::int64_t value)
{
    return static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(value)));
}
// For example, 0x80000001 becomes 0x00000003.
std::uint32_t RotateLeft1Bit_u32(std::uint32_t value) { return (value << 1) | (value >> 31); }

std::int64_t FileSize(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened reports 0, the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.size() : 0;
}

std::int64_t ReadMem(TStream& source, TMemoryStream& destination, std::int64_t destinationOffset,
                     std::int64_t countBytes)
{
    // Reads only into bytes the destination already has and never grows it: size 10, offset 6 and
    // count 8 read at most 4. Returns the count actually read.
    if (destinationOffset < 0 || destinationOffset > destination.Size())
        return 0;
    const std::int64_t n = std::min(countBytes, destination.Size() - destinationOffset);
    return n > 0 ? source.Read(destination.Memory() + destinationOffset, n) : 0;
}

void ClearMemory(TMemoryStream& stream, std::int64_t offset, std::int64_t countBytes)
{
    if (countBytes <= 0 || offset < 0 || offset >= stream.Size())
        return;
    BurnMemory(stream.Memory() + offset, static_cast<std::size_t>(std::min(countBytes, stream.Size() - offset)));
}

} // namespace qm
