#include "core/cipher/RandomStream.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/SecureBytes.h"

#include "core/cipher/Libcrypto.h"

#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace qm {
namespace {
thread_local TRandomStream::TFixedBytesScope* tFixedBytes = nullptr;

// libcrypto takes about as long for 8 random bytes as for 4,096 (its
// generator is fetched and checked on every call), so short draws of the
// shared source come from a per-thread store filled 4,096 bytes at a time.
// A forked child throws away what it inherited, so parent and child never
// hand out the same bytes.
constexpr std::size_t StoreSize = 4096;
constexpr std::int64_t LargestStoredDraw = 64;
std::atomic<unsigned> gForks{0};

struct TStore {
    std::uint8_t Bytes[StoreSize];
    std::size_t Left = 0;
    unsigned Forks = 0;
    ~TStore() { BurnMemory(Bytes, sizeof Bytes); }
};
thread_local TStore tStore;

void SystemBytes(std::uint8_t* out, std::int64_t count)
{
    // RAND_bytes is safe to call from several threads at once.
    const TLibcrypto& crypto = Libcrypto();
    std::int64_t done = 0;
    while (done < count) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(count - done, INT_MAX));
        if (crypto.RandBytes(out + done, chunk) != 1)
            throw TCipherError("TRandomStream.Read - The system random source failed.");
        done += chunk;
    }
}

void StoredBytes(std::uint8_t* out, std::size_t count)
{
    static const bool watching = [] {
        pthread_atfork(nullptr, nullptr, [] { gForks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)watching;
    TStore& store = tStore;
    const unsigned forks = gForks.load(std::memory_order_relaxed);
    if (store.Forks != forks) {
        BurnMemory(store.Bytes, sizeof store.Bytes);
        store.Left = 0;
        store.Forks = forks;
    }
    if (store.Left < count) {
        SystemBytes(store.Bytes, StoreSize);
        store.Left = StoreSize;
    }
    // Handed out from the end; each byte once, and not kept after.
    store.Left -= count;
    std::memcpy(out, store.Bytes + store.Left, count);
    BurnMemory(store.Bytes + store.Left, count);
}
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
        if (count <= LargestStoredDraw)
            StoredBytes(out, std::size_t(count));
        else
            SystemBytes(out, count);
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
