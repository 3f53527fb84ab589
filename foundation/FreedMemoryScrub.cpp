#include "FreedMemoryScrub.h"

// First: through it the C library's headers define __GLIBC__, tested below.
#include <mutex>

#include <QString>
#include <QtGlobal>

#ifdef __GLIBC__
#include <malloc.h>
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
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (--s_depth == 0 && s_active) {
        mallopt(M_PERTURB, 0);
        s_active = false;
    }
#endif
}
