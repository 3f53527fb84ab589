#include "HeapRelease.h"

// First: through it the C library's headers define __GLIBC__, tested below.
#include <mutex>

#include <cstdlib>
#include <vector>

#include <QtGlobal>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace TESK {

void limitHeapRetention()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsEmpty("GLIBC_TUNABLES") || !qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX")
            || !qEnvironmentVariableIsEmpty("MALLOC_MMAP_THRESHOLD_"))
            return;
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_ARENA_MAX, 4);
    });
#endif
}

void reserveThreadHeap(unsigned long bytes)
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [bytes] {
        // Below the client's mmap threshold and glibc's first one alike: each block comes from the heap.
        const std::size_t block = 120 * 1024;
        std::vector<void *> blocks;
        blocks.reserve(bytes / block + 1);
        for (unsigned long taken = 0; taken < bytes; taken += block)
            blocks.push_back(std::malloc(block));
        for (void *taken : blocks)
            std::free(taken);
    });
#else
    static_cast<void>(bytes);
#endif
}

void releaseFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace TESK
