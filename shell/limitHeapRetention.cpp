#include "limitHeapRetention.h"

#include <QtGlobal>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void limitHeapRetention()
{
#ifdef __GLIBC__
    if (!qEnvironmentVariableIsEmpty("GLIBC_TUNABLES") || !qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX")
        || !qEnvironmentVariableIsEmpty("MALLOC_MMAP_THRESHOLD_"))
        return;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 4);
#endif
}
