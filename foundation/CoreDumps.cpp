/*
 * Turns core dumps off through two process settings; the second is tried even when the first is
 * refused.
 */
#include "CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace TESK {

bool disableCoreDumps()
{
    bool done = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = 0;
        done = setrlimit(RLIMIT_CORE, &limit) == 0 && done;
    } else {
        done = false;
    }
    return done;
}

} // namespace TESK
