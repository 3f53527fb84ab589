#include "FreedMemoryScrub.h"

// First: through it the C library's headers define __GLIBC__, tested below.
#include <mutex>

#include <QString>
#include <QtGlobal>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#include <string.h>
#endif

namespace {

// Freed blocks are filled with this byte (new ones with its complement until written).
constexpr int scrubByte = 0xa5;

std::mutex s_mutex;
int s_depth = 0;
bool s_active = false;

bool setByEnvironment()
{
    static const bool set = !qEnvironmentVariableIsEmpty("MALLOC_PERTURB_")
                            || qEnvironmentVariable("GLIBC_TUNABLES").contains(QLatin1String("perturb"));
    return set;
}

#ifdef __GLIBC__
// glibc keeps small freed blocks in a cache per thread without overwriting them, whatever
// M_PERTURB says: 64 sizes of blocks up to 1032 bytes, 7 of each unless a tunable says more.
constexpr std::size_t cachedSizes = 64;
constexpr std::size_t smallestCached = 24;
constexpr std::size_t cachedSizeStep = 2 * sizeof(std::size_t);
constexpr int defaultCachedPerSize = 7;
// A bound on a raised count: draining that many of each size stays a few megabytes.
constexpr int mostCachedPerSize = 256;

int cachedPerSize()
{
    static const int count = [] {
        const QString tunables = qEnvironmentVariable("GLIBC_TUNABLES");
        const QLatin1String name("glibc.malloc.tcache_count=");
        const qsizetype at = tunables.indexOf(name);
        if (at < 0)
            return defaultCachedPerSize;
        const QString value = tunables.mid(at + name.size()).section(QLatin1Char(':'), 0, 0);
        return qBound(defaultCachedPerSize, value.toInt(), mostCachedPerSize);
    }();
    return count;
}

// Takes every block out of the calling thread's cache (a block of the cached size comes from
// there first), zeroes it and frees it again: what was freed into the cache holds nothing.
void wipeThreadCache()
{
    const int perSize = cachedPerSize();
    void *blocks[mostCachedPerSize];
    for (std::size_t index = 0; index < cachedSizes; ++index) {
        const std::size_t size = smallestCached + index * cachedSizeStep;
        int taken = 0;
        for (; taken < perSize; ++taken) {
            blocks[taken] = std::malloc(size);
            if (!blocks[taken])
                break;
            explicit_bzero(blocks[taken], malloc_usable_size(blocks[taken]));
        }
        while (taken > 0)
            std::free(blocks[--taken]);
    }
}
#endif

} // namespace

FreedMemoryScrub::FreedMemoryScrub()
{
#ifdef __GLIBC__
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (s_depth++ == 0 && !setByEnvironment())
        s_active = mallopt(M_PERTURB, scrubByte) == 1;
#endif
}

FreedMemoryScrub::~FreedMemoryScrub()
{
#ifdef __GLIBC__
    wipeThreadCache();
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (--s_depth == 0 && s_active) {
        mallopt(M_PERTURB, 0);
        s_active = false;
    }
#endif
}
