// libFuzzer entry: every input is the byte stream of one runtime connection.
#include "ConnectionFuzzer.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QApplication *s_app = nullptr;
ConnectionFuzzer *s_fuzzer = nullptr;

// libFuzzer ends the process with exit(). The main window, its listener, sessions and screen
// handlers go first, then the application, whose post routines tear down the web engine's
// GL context: all while Qt's own globals (made with the application, so destroyed after
// this) still exist. A function-static application was destroyed among them instead.
void tearDown()
{
    delete s_fuzzer;
    s_fuzzer = nullptr;
    delete s_app;
    s_app = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ConnectionFuzzer::prepareEnvironment();
    s_app = new QApplication(*argc, *argv);
    // The engine's traces would only cost time.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    s_fuzzer = new ConnectionFuzzer;
    std::atexit(tearDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    s_fuzzer->feed(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
