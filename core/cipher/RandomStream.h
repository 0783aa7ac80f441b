#pragma once
#include "core/cipher/CipherStreams.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qm {

// Random bytes for nonces and salt. The process-wide instance draws every
// byte from the system's cryptographic source (RAND_bytes; short draws
// through a per-thread store of such bytes, renewed after a fork) and may
// be used from any number of threads at once. A generator given a seed instead
// hands out the reproducible sequence of a 64-bit linear congruential
// generator (state * 6364136223846793005 + 1), lowest byte first; it is for
// tests and is never used for the cipher's nonces.
class TRandomStream : public TStream {
public:
    static TRandomStream& Instance();

    // A reproducible generator whose first 8 bytes are the seed, little-endian.
    explicit TRandomStream(std::uint64_t seed);

    // Fills count bytes; throws TCipherError when the system source fails.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void*, std::int64_t count) override { return count; } // discarded
    std::int64_t Size() const override { return 0; }
    void SetSize(std::int64_t) override {}
    std::int64_t Position() const override { return 0; }
    std::int64_t Seek(std::int64_t) override { return 0; }

    // Switches this generator to the reproducible sequence of the seed.
    // Refused on the process-wide instance.
    void SetSeed(std::uint64_t value);

    // For checks of the stored format: while a scope lives, the shared
    // source hands the thread that made it the given bytes, over and over,
    // instead of drawing from the system (so a nonce can be chosen). Scopes
    // nest; other threads are not touched.
    class TFixedBytesScope {
    public:
        explicit TFixedBytesScope(const std::uint8_t* bytes, std::size_t count);
        ~TFixedBytesScope();
        TFixedBytesScope(const TFixedBytesScope&) = delete;
        TFixedBytesScope& operator=(const TFixedBytesScope&) = delete;

    private:
        friend class TRandomStream;
        const std::uint8_t* FBytes;
        std::size_t FCount;
        std::size_t FAt = 0;
        TFixedBytesScope* FOuter;
    };

private:
    TRandomStream() = default;
    void Crunch();

    std::mutex FLock;
    bool FSeeded = false;
    std::uint64_t FValue = 0;
    std::uint64_t FBuffer = 0;
    int FAvail = 0;
};

} // namespace qm
