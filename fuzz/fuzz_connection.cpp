// libFuzzer entry: every input is the byte stream of one runtime connection.
#include "ConnectionFuzzer.h"

#include "ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QOpenGLContext>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

QApplication *s_app = nullptr;
ConnectionFuzzer *s_fuzzer = nullptr;
// TESK_FUZZ_MEMORY=N prints the live heap and the resident memory every N inputs: a heap that
// stays flat while the resident memory grows is the allocator's, not the client's. The speed
// since the line before and the sessions that had to be woken from a wait for the user show
// whether a worker keeps its pace. With TESK_FUZZ_MEMORY_PROFILE=1 the largest live
// allocations follow, by call stack.
long long s_memoryEvery = 0;
bool s_memoryProfile = false;
long long s_inputs = 0;
QElapsedTimer s_sinceTrace;
// Standard error as it was at the start: libFuzzer's -close_fd_mask closes the one it leaves.
FILE *s_trace = nullptr;

void traceMemory()
{
    const double seconds = qMax<qint64>(1, s_sinceTrace.restart()) / 1000.0;
    std::fprintf(s_trace,
                 "fuzz memory: %lld inputs, %.0f inputs/s, %lld woken from waits, live heap %zu MB, RSS %lld MB\n",
                 s_inputs, double(s_memoryEvery) / seconds, s_fuzzer->wokenSessions(),
                 __sanitizer_get_current_allocated_bytes() >> 20, static_cast<long long>(residentKiB() >> 10));
    std::fflush(s_trace);
    if (s_memoryProfile)
        __sanitizer_print_memory_profile(90, 10);
}

// libFuzzer ends the process with exit(). The main window, its listener, sessions and screen
// handlers go first, then the application, whose post routines tear down the web engine's
// GL context, then the throw-away HOME: all while Qt's own globals still exist. Exit destroys
// globals in the reverse order of their making, so every global this needs is made before
// this is registered.
void tearDown()
{
    delete s_fuzzer;
    s_fuzzer = nullptr;
    delete s_app;
    s_app = nullptr;
    ConnectionFuzzer::removeEnvironment();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Inputs write, rename and sync settings, received files, logs and incidents all the time:
    // in memory that waits for no disk another program keeps busy.
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    ConnectionFuzzer::prepareEnvironment();
    s_app = new QApplication(*argc, *argv);
    // The engine's traces would only cost time.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    s_fuzzer = new ConnectionFuzzer;
    // The GL context's per-thread store is made on first use; an input's form could make it
    // only after the registration below, and it would be gone when the context is destroyed.
    QOpenGLContext::currentContext();
    std::atexit(tearDown);
    s_memoryEvery = qEnvironmentVariableIntValue("TESK_FUZZ_MEMORY");
    s_memoryProfile = qEnvironmentVariableIntValue("TESK_FUZZ_MEMORY_PROFILE") != 0;
    if (s_memoryEvery > 0) {
        const int copy = dup(STDERR_FILENO);
        s_trace = copy >= 0 ? fdopen(copy, "w") : nullptr;
        if (!s_trace)
            s_memoryEvery = 0;
        s_sinceTrace.start();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    s_fuzzer->feed(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (s_memoryEvery > 0 && ++s_inputs % s_memoryEvery == 0)
        traceMemory();
    return 0;
}
