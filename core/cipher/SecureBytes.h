#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qm {

#if !(defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 25)))
// memset reached through a pointer the compiler must read anew at each
// call: it cannot know the call is a memset, so it cannot drop it.
inline void* (*const volatile BurnMemset)(void*, int, std::size_t) = std::memset;
#endif

// Zeroes a buffer in a way the compiler cannot drop. glibc's explicit_bzero
// runs at memset's speed.
inline void BurnMemory(void* buffer, std::size_t length)
{
    if (buffer && length) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 25))
        explicit_bzero(buffer, length);
#else
        BurnMemset(buffer, 0, length);
#endif
    }
}

// Allocator that overwrites memory with zeros before handing it back, so a
// growing or freed buffer leaves no copy of a key or a plain text behind.
template <typename T>
struct TSecureAllocator {
    using value_type = T;
    TSecureAllocator() noexcept = default;
    template <typename U>
    TSecureAllocator(const TSecureAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        BurnMemory(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const TSecureAllocator<U>&) const noexcept { return true; }
};

using TSecureBytes = std::vector<std::uint8_t, TSecureAllocator<std::uint8_t>>;


// Zeroes the bytes and empties the buffer.
inline void BurnBytes(TSecureBytes& bytes)
{
    BurnMemory(bytes.data(), bytes.size());
    bytes.clear();
}

} // namespace qm
