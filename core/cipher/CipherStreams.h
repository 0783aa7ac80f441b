#pragma once
#include "core/cipher/SecureBytes.h"

#include <QString>

#include <cstdint>

namespace qm {

class TMemoryStream;

// The byte streams the cipher classes read and write.
class TStream {
public:
    virtual ~TStream() = default;
    // Copies up to count bytes from the current position; returns the count read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes at the current position; returns the count accepted.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Size() const = 0;
    virtual void SetSize(std::int64_t size) = 0;
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Seek(std::int64_t position) = 0;
    // Writes all bytes or throws.
    void WriteBuffer(const void* buffer, std::int64_t count);
    // The stream itself when its bytes lie in memory.
    virtual TMemoryStream* AsMemoryStream() { return nullptr; }
};

// A stream over memory that wipes its bytes whenever it lets them go.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::int64_t size) : FBytes(static_cast<std::size_t>(size)) {}
    TMemoryStream(const void* data, std::int64_t size);
    ~TMemoryStream() override = default; // its buffer wipes itself when freed
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(FBytes.size()); }
    void SetSize(std::int64_t size) override;
    std::int64_t Position() const override { return FPosition; }
    std::int64_t Seek(std::int64_t position) override;
    // Room for size bytes, so that writing up to them moves nothing.
    void Reserve(std::int64_t size);
    TMemoryStream* AsMemoryStream() override { return this; }

    std::uint8_t* Memory() { return FBytes.data(); }
    const std::uint8_t* Memory() const { return FBytes.data(); }
    TSecureBytes& Bytes() { return FBytes; }
    const TSecureBytes& Bytes() const { return FBytes; }
    // Zeroes the contents and empties the stream.
    void Burn();

private:
    TSecureBytes FBytes;
    std::int64_t FPosition = 0;
};

// A stream that turns the bytes written to it into something else as they
// come: it counts them (its size and position), gives none back to read and
// cannot be moved in.
class TWriteOnlyStream : public TStream {
public:
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Size() const override { return FCount; }
    void SetSize(std::int64_t) override {}
    std::int64_t Position() const override { return FCount; }
    std::int64_t Seek(std::int64_t) override { return FCount; }

protected:
    std::int64_t FCount = 0; // the bytes written
};

// Swallows the first SaltVolume bytes written to it and passes the rest on
// to the target stream (not owned).
class TDesalinationWriteStream : public TStream {
public:
    TDesalinationWriteStream(TStream* freshwater, std::int64_t saltVolume)
        : FFreshwaterStream(freshwater), FSaltVolume(saltVolume) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Size() const override { return 0; }
    void SetSize(std::int64_t) override {}
    std::int64_t Position() const override;
    std::int64_t Seek(std::int64_t position) override;
    std::int64_t SaltVolume() const { return FSaltVolume; }
    void SetSaltVolume(std::int64_t value) { FSaltVolume = value; }
    TStream* FreshwaterStream() const { return FFreshwaterStream; }
    void SetFreshwaterStream(TStream* stream) { FFreshwaterStream = stream; }

private:
    TStream* FFreshwaterStream;
    std::int64_t FSaltVolume;
};

// Stream routines. Memory streams are handled at their memory, whatever
// their position.
void ZeroFillStream(TMemoryStream& stream);
void BurnMemoryStream(TMemoryStream* stream);
void RandomFillStream(TMemoryStream& stream);
std::unique_ptr<TMemoryStream> CloneMemoryStream(const TMemoryStream& source);
void CopyMemoryStream(const TMemoryStream& source, TMemoryStream& destination);
bool CompareMemoryStreams(const TMemoryStream& s1, const TMemoryStream& s2);
// Dest[i] ^= Srce[i] below the smaller size.
void XOR_Streams2(TMemoryStream& dest, const TMemoryStream& srce);
// Dest[i] = SrceA[i] ^ SrceB[i] below the smallest of the three sizes.
void XOR_Streams3(TMemoryStream& dest, const TMemoryStream& srceA, const TMemoryStream& srceB);

// The size of an existing file opened for reading; 0 when it is missing or
// cannot be opened.
std::int64_t FileSize(const QString& fileName);
// Reads up to countBytes from the source's position into the destination's
// bytes from destinationOffset on; gives the count read. The destination
// keeps its size: bytes that would fall beyond it are not read, and an
// offset outside it reads nothing.
std::int64_t ReadMem(TStream& source, TMemoryStream& destination, std::int64_t destinationOffset,
                     std::int64_t countBytes);
// Zeroes countBytes of the stream from offset on, when countBytes > 0; the
// part of the range beyond the stream's size is left out.
void ClearMemory(TMemoryStream& stream, std::int64_t offset, std::int64_t countBytes);
// value mod 4 = 0: an address or a size a 32-bit word may start at.
constexpr bool isAligned32(std::uint64_t value)
{
    return value % 4 == 0;
}

// Byte order helpers.
std::uint32_t SwapEndien_u32(std::uint32_t value);
std::uint64_t SwapEndien_u64(std::uint64_t value);
std::int64_t SwapEndien_s64(std::int64_t value);
std::uint32_t RotateLeft1Bit_u32(std::uint32_t value);

} // namespace qm
