// Replays every file of the fuzz corpus (and the crash inputs kept beside it) through the
// same path as the fuzzer, so an input that crashed the engine once stays a test.
//
//   fuzz_replay [--rounds N] <corpus directory>...
//
// With --rounds the directories are replayed N times and the resident memory after each round
// is printed: the fuzzer's state is reset per input, so it should not grow round by round.
#include "ConnectionFuzzer.h"
#include "ProcessMemory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cstdio>

int main(int argc, char *argv[])
{
    ConnectionFuzzer::prepareEnvironment();
    // Made before the application, so it runs once the application is gone.
    const auto removeEnvironment = qScopeGuard([] { ConnectionFuzzer::removeEnvironment(); });
    QApplication app(argc, argv);
    QStringList dirs = app.arguments().mid(1);
    int rounds = 1;
    if (dirs.size() >= 2 && dirs.first() == QLatin1String("--rounds")) {
        rounds = qMax(1, dirs.at(1).toInt());
        dirs = dirs.mid(2);
    }
    if (dirs.isEmpty()) {
        std::fprintf(stderr, "usage: fuzz_replay [--rounds N] <corpus directory>...\n");
        return 2;
    }
    // Standard error stays open: a crash report must be seen. The traces go.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    QList<QPair<QString, QByteArray>> inputs;
    for (const QString &dir : dirs) {
        const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            QFile file(QDir(dir).filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "fuzz_replay: cannot read %s\n", qPrintable(file.fileName()));
                return 1;
            }
            inputs.append({name, file.readAll()});
        }
    }
    ConnectionFuzzer fuzzer;
    for (int round = 1; round <= rounds; ++round) {
        for (const auto &input : std::as_const(inputs)) {
            if (rounds == 1) {
                std::fprintf(stdout, "fuzz_replay: %s\n", qPrintable(input.first));
                std::fflush(stdout);
            }
            fuzzer.feed(input.second);
        }
        if (rounds > 1) {
            std::fprintf(stdout, "fuzz_replay: round %d, RSS %lld KiB\n", round, static_cast<long long>(residentKiB()));
            std::fflush(stdout);
        }
    }
    std::fprintf(stdout, "fuzz_replay: %d inputs replayed without a crash\n", int(inputs.size()) * rounds);
    return inputs.isEmpty() ? 1 : 0;
}
