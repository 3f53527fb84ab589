// libFuzzer entry: every input is the byte stream of one runtime connection.
#include "ConnectionFuzzer.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

namespace {
ConnectionFuzzer *s_fuzzer = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ConnectionFuzzer::prepareEnvironment();
    // The application lives as long as the process; the engine's traces would only cost time.
    static QApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    s_fuzzer = new ConnectionFuzzer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    s_fuzzer->feed(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
