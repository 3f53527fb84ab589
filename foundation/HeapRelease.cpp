#include "HeapRelease.h"

// First: through it the C library's headers define __GLIBC__, tested below.
#include <mutex>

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

void releaseFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace TESK
