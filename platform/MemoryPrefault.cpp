/*
 * Asks the Linux kernel, through madvise, to make the whole pages inside a buffer present for
 * writing in one call; other systems do nothing. The result is ignored, so a refusal leaves the
 * pages to fault in as they are touched.
 */
#include "platform/MemoryPrefault.h"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qm {

void PrefaultForWriting(void* buffer, std::size_t size)
{
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it with EINVAL
#endif
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (!buffer || page == 0 || size < 4 * page)
        return;
    // Start rounds up and end rounds down: with 4096-byte pages, 20000 bytes at 0x1010 give 0x2000
    // to 0x5000.
    const std::uintptr_t start = (std::uintptr_t(buffer) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(buffer) + size) & ~(page - 1);
    if (end > start)
        (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)buffer;
    (void)size;
#endif
}

} // namespace qm
