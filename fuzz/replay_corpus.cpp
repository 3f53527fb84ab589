// Replays every file of the fuzz corpus (and the crash inputs kept beside it) through the
// same path as the fuzzer, so an input that crashed the engine once stays a test.
#include "ConnectionFuzzer.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    ConnectionFuzzer::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList dirs = app.arguments().mid(1);
    if (dirs.isEmpty()) {
        std::fprintf(stderr, "usage: fuzz_replay <corpus directory>...\n");
        return 2;
    }
    // Standard error stays open: a crash report must be seen. The traces go.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    ConnectionFuzzer fuzzer;
    int replayed = 0;
    for (const QString &dir : dirs) {
        const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            QFile file(QDir(dir).filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "fuzz_replay: cannot read %s\n", qPrintable(file.fileName()));
                return 1;
            }
            std::fprintf(stdout, "fuzz_replay: %s\n", qPrintable(name));
            std::fflush(stdout);
            fuzzer.feed(file.readAll());
            ++replayed;
        }
    }
    std::fprintf(stdout, "fuzz_replay: %d inputs replayed without a crash\n", replayed);
    return replayed > 0 ? 0 : 1;
}
