#pragma once

#include <QtGlobal>

// TESK_BENCH_SMALL=1 (as CI sets it) runs a benchmark once with a small size, so that a hang or a
// crash shows within seconds; its figures are then only a smoke check.
inline bool benchSmall()
{
    return qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
}

// The size to run with: `full` normally, `small` under TESK_BENCH_SMALL=1.
inline int benchSize(int full, int small)
{
    return benchSmall() ? small : full;
}
