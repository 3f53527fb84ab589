#pragma once

#include <QtGlobal>

#include <cstdio>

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

// The engine's debug lines (and with `standardErrorToo` its direct writes to standard error) go
// nowhere: a benchmark measures the engine, not the terminal.
inline void silenceDiagnostics(bool standardErrorToo)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (standardErrorToo && !std::freopen("/dev/null", "w", stderr))
        std::printf("(standard error stays open)\n");
}
