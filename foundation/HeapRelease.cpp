#include "HeapRelease.h"

// First: through it the C library's headers define __GLIBC__, tested below.
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace TESK {

void keepLargeBlocksMapped()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 256 * 1024); });
#endif
}

void releaseFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace TESK
