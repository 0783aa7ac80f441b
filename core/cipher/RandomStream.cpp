#include "core/cipher/RandomStream.h"
#include "core/cipher/CipherError.h"

#include <openssl/rand.h>

#include <climits>

namespace qm {
namespace {
thread_local TRandomStream::TFixedBytesScope* tFixedBytes = nullptr;
} // namespace

TRandomStream::TFixedBytesScope::TFixedBytesScope(const std::uint8_t* bytes, std::size_t count)
    : FBytes(bytes), FCount(count), FOuter(tFixedBytes)
{
    tFixedBytes = this;
}

TRandomStream::TFixedBytesScope::~TFixedBytesScope()
{
    tFixedBytes = FOuter;
}

TRandomStream& TRandomStream::Instance()
{
    static TRandomStream instance;
    return instance;
}

TRandomStream::TRandomStream(std::uint64_t seed)
{
    SetSeed(seed);
}

void TRandomStream::SetSeed(std::uint64_t value)
{
    if (this == &Instance())
        throw TCipherError("TRandomStream.SetSeed - The shared source cannot be seeded.");
    std::lock_guard<std::mutex> lock(FLock);
    FSeeded = true;
    FValue = value;
    FBuffer = value;
    FAvail = 8;
}

void TRandomStream::Crunch()
{
    FValue = FValue * 6364136223846793005ULL + 1ULL;
    FBuffer = FValue;
    FAvail = 8;
}

std::int64_t TRandomStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (!FSeeded && tFixedBytes && tFixedBytes->FCount > 0 && this == &Instance()) {
        TFixedBytesScope& fixed = *tFixedBytes;
        for (std::int64_t i = 0; i < count; ++i) {
            out[i] = fixed.FBytes[fixed.FAt];
            fixed.FAt = (fixed.FAt + 1) % fixed.FCount;
        }
        return count;
    }
    if (!FSeeded) {
        // RAND_bytes is safe to call from several threads at once.
        std::int64_t done = 0;
        while (done < count) {
            const int chunk = static_cast<int>(std::min<std::int64_t>(count - done, INT_MAX));
            if (RAND_bytes(out + done, chunk) != 1)
                throw TCipherError("TRandomStream.Read - The system random source failed.");
            done += chunk;
        }
        return count;
    }
    std::lock_guard<std::mutex> lock(FLock);
    for (std::int64_t i = 0; i < count; ++i) {
        if (FAvail == 0)
            Crunch();
        out[i] = static_cast<std::uint8_t>(FBuffer & 0xFF);
        FBuffer >>= 8;
        --FAvail;
    }
    return count;
}

} // namespace qm
