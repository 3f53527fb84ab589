// Unpacking an update package of 150 MB (TESK_BENCH_SMALL=1: 6 MB) with ZipUnzip, beside bare
// QuaZip streaming the same entries and the unzip tool, and the resident memory it adds at its
// peak. The figures are for reading, not gating.

#include "ProcessMemory.h"
#include "TestEnvironment.h"
#include "ZipUnzip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>

#include <cstdio>

namespace {

// Half random, half repeated text: deflate has work to do and the archive stays large.
void writeEntryFile(const QString &path, qint64 size, quint32 seed)
{
    // The first half of each block is random and the second half repeats a short text. The caller
    // passes a different seed per entry, so entries differ from one another but are the same on
    // each run.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QRandomGenerator generator(seed);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        // The count is in 32-bit words: 1048576 / 8 = 131072 words, or 524288 bytes, which is
        // exactly the first half of the block.
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 8);
        // The text is 21 characters long, so the index modulo 21 runs through it without reaching
        // the terminating zero.
        for (int i = block.size() / 2; i < block.size(); ++i)
            block[i] = "TESK5 update package "[i % 21];
        // Cuts the last block to what is left. The sizes used here are whole MiB, so the full
        // block is written each time.
        file.write(block.constData(), qMin<qint64>(block.size(), size - written));
    }
}

// The floor for the comparison: streams each entry through one reused 1 MiB buffer. Returns false
// when the archive, an entry or an output file cannot be opened.
bool bareQuaZip(const QString &archive, const QString &target)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString path = target + QLatin1Char('/') + zip.getCurrentFileName();
        // For a directory entry such as "lib/" the absolute path is the directory itself, so this
        // creates it and the check below can move on to the next entry.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (path.endsWith(QLatin1Char('/')))
            continue;
        // Reads whichever entry the archive is positioned on, so it has to be made after the step
        // to that entry.
        QuaZipFile entry(&zip);
        QFile out(path);
        if (!entry.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        for (qint64 n; (n = entry.read(buffer.data(), buffer.size())) > 0;)
            out.write(buffer.constData(), n);
    }
    return true;
}

} // namespace

// The exit code tells whether all three ways of unpacking succeeded; the time and memory goals are
// printed but do not affect it.
int main(int argc, char *argv[])
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // Drops Qt's log messages, so they neither mix with the figures nor add output time to a
    // measured run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const bool small = qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
    const int entries = small ? 3 : 10;
    // 3 entries of 2 MiB make 6 MiB, 10 entries of 15 MiB make 150 MiB.
    const qint64 entrySize = small ? 2 << 20 : 15 << 20;

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    QDir().mkpath(source + QStringLiteral("/lib"));
    for (int i = 0; i < entries; ++i)
        writeEntryFile(source + QStringLiteral("/lib/part%1.so").arg(i), entrySize, quint32(i + 1));
    QProcess zip;
    // Running in the source directory stores relative names such as "lib/part0.so", which then
    // unpack below each target.
    zip.setWorkingDirectory(source);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), dir.filePath(QStringLiteral("package.zip")),
                                      QStringLiteral("lib")});
    if (!zip.waitForFinished(600000) || zip.exitCode() != 0) {
        std::fprintf(stderr, "bench_unzip: zip failed\n");
        return 1;
    }
    // Read once, so every contender finds the archive in the page cache.
    {
        QFile archive(dir.filePath(QStringLiteral("package.zip")));
        archive.open(QIODevice::ReadOnly);
        while (!archive.read(1 << 20).isEmpty()) {
        }
    }

    QElapsedTimer timer;
    // The baseline is taken just before the peak is reset, so the growth counts what this
    // unpacking adds and not what building the package used.
    const qint64 rssBefore = residentKiB();
    resetPeakResidentKiB();
    timer.start();
    const bool ours = ZipUnzip().unzipBinarieArchiv(dir.path(), QStringLiteral("package.zip"), dir.filePath(QStringLiteral("ours")));
    const qint64 oursNs = timer.nsecsElapsed();
    // Has to be read before the next contender runs, or that one's memory would count in the peak
    // as well.
    const qint64 peakGrowth = peakResidentKiB() - rssBefore;

    timer.restart();
    const bool bare = bareQuaZip(dir.filePath(QStringLiteral("package.zip")), dir.filePath(QStringLiteral("bare")));
    const qint64 bareNs = timer.nsecsElapsed();

    timer.restart();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), dir.filePath(QStringLiteral("package.zip")),
                                          QStringLiteral("-d"), dir.filePath(QStringLiteral("tool"))});
    // The tool's time includes starting its process, unlike the two in-process runs.
    const bool tool = unzip.waitForFinished(600000) && unzip.exitCode() == 0;
    const qint64 toolNs = timer.nsecsElapsed();

    const double megabytes = double(entries) * double(entrySize) / (1 << 20);
    std::printf("bench_unzip: %.0f MB in %d entries\n", megabytes, entries);
    std::printf("  ZipUnzip::unzipBinarieArchiv %8.1f ms  (%s)\n", oursNs / 1e6, ours ? "ok" : "FAILED");
    std::printf("  bare QuaZip stream           %8.1f ms  (%s)\n", bareNs / 1e6, bare ? "ok" : "FAILED");
    std::printf("  unzip -q                     %8.1f ms  (%s)\n", toolNs / 1e6, tool ? "ok" : "FAILED");
    std::printf("  ratio to bare QuaZip %.2fx (goal <= 1.3x), to unzip %.2fx\n", double(oursNs) / double(bareNs),
                double(oursNs) / double(toolNs));
    std::printf("  peak resident growth %.1f MiB (goal <= 64 MiB)\n", peakGrowth / 1024.0);
    return ours && bare && tool ? 0 : 1;
}
