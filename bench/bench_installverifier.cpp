// The installation check over 200 MB of installed files (TESK_BENCH_SMALL=1: 5 MB) beside
// sha256sum -c on the same manifest. The figures are for reading, not gating.

#include "InstallVerifier.h"
#include "TestEnvironment.h"
#include "WorkingDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

// Writes random files and a sha256sum manifest into a temporary install tree, then times
// InstallVerifier::run() and sha256sum -c over that same tree. The exit code depends on both
// checks succeeding, not on the ratio of their times.
int main(int argc, char *argv[])
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    const bool small = qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
    const int files = small ? 5 : 40;
    const qint64 fileSize = small ? 1 << 20 : 5 << 20;

    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("inst/bin"));
    QDir().mkpath(bin + QStringLiteral("/lib"));
    QStringList names;
    // The fixed seed gives the same file contents on every run.
    QRandomGenerator generator(3);
    QByteArray block(int(fileSize), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        // fillRange counts 32-bit words, hence the division by 4; both file sizes are multiples of
        // 4, so no byte of the uninitialized block is left unset.
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const QString name = QStringLiteral("lib/lib%1.so.6").arg(i);
        QFile file(bin + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(block);
        names << name;
    }
    QProcess sha256sum;
    sha256sum.setWorkingDirectory(bin);
    // The names in the manifest are relative to bin, so the later check has to run from the same
    // working directory.
    sha256sum.setStandardOutputFile(bin + QStringLiteral("/manifest.sha256"));
    sha256sum.start(QStringLiteral("sha256sum"), names);
    if (!sha256sum.waitForFinished(600000) || sha256sum.exitCode() != 0) {
        std::fprintf(stderr, "bench_installverifier: sha256sum failed\n");
        return 1;
    }
    TESK::setApplicationDir(bin);

    QElapsedTimer timer;
    timer.start();
    const InstallVerifier::Result result = InstallVerifier::run();
    const qint64 oursNs = timer.nsecsElapsed();

    // Restarted before the process is created, so the tool's figure includes its start-up.
    timer.restart();
    QProcess check;
    check.setWorkingDirectory(bin);
    check.start(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("--quiet"), QStringLiteral("manifest.sha256")});
    const bool toolOk = check.waitForFinished(600000) && check.exitCode() == 0;
    const qint64 toolNs = timer.nsecsElapsed();

    // Empty lists alone would also fit a run that looked at nothing; the count of checked files
    // rules that out.
    const bool ok = result.error.isEmpty() && result.missing.isEmpty() && result.mismatched.isEmpty()
                    && result.filesChecked == files;
    std::printf("bench_installverifier: %d files, %.0f MB\n", files, double(files) * double(fileSize) / (1 << 20));
    std::printf("  InstallVerifier::run  %8.1f ms  (%s)\n", oursNs / 1e6, ok ? "ok" : "FAILED");
    std::printf("  sha256sum -c          %8.1f ms  (%s)\n", toolNs / 1e6, toolOk ? "ok" : "FAILED");
    std::printf("  ratio %.2fx (goal <= 1.5x)\n", double(oursNs) / double(toolNs));
    return ok && toolOk ? 0 : 1;
}
