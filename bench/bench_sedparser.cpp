// Reading a SED data file of 100,000 records (TESK_BENCH_SMALL=1: 2,000) with SedParser the way a
// report reads it (header, every position group, footer), beside a bare Qt loop over the same
// file that does the reader's own work: each line decoded from UTF-8, lines joined up to the
// record's "@#", and the record split into its key, format and value. The figures are for
// reading, not gating.

#include "BenchSize.h"
#include "SedParser.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    silenceDiagnostics(false);
    const int records = benchSize(100000, 2000);

    // Five records per position: the article, two level-2 lines of two values each; every
    // tenth position has a note over two physical lines.
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("daten.sed")));
        file.open(QIODevice::WriteOnly);
        QByteArray text = "@KUNDE%/Meier & Söhne GmbH@#\n@DATUM%/01.02.2026@#\n";
        int written = 2;
        for (int p = 1; written < records - 1; ++p) {
            const QByteArray n = QByteArray::number(p);
            text += "@" + n + "ARTNR%/A-" + n + "@#\n";
            text += "@" + n + "_1MENGE%R/ 1.234,50@#\n@" + n + "_1TEXT%/Schraube M" + n + "@#\n";
            text += "@" + n + "_2MENGE%/ 12@#\n";
            text += p % 10 == 0 ? "@" + n + "_2TEXT%/Mutter\nverzinkt@#\n" : "@" + n + "_2TEXT%/Mutter@#\n";
            written += 5;
        }
        text += "@SUMME%/ 99.999,00@#\n";
        file.write(text);
    }
    const QString path = dir.filePath(QStringLiteral("daten.sed"));

    auto bare = [&path]() {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QHash<QString, QString> values;
        QString record;
        qint64 count = 0;
        while (!file.atEnd()) {
            QString line = QString::fromUtf8(file.readLine());
            if (line.endsWith(QLatin1Char('\n')))
                line.chop(1);
            record += line;
            if (!record.endsWith(QLatin1String("@#"))) {
                record += QLatin1Char(' ');
                continue;
            }
            const qsizetype percent = record.indexOf(QLatin1Char('%'));
            const qsizetype slash = record.indexOf(QLatin1Char('/'), percent + 1);
            if (percent > 1 && slash > percent) {
                const QString format = record.mid(percent + 1, slash - percent - 1);
                values.insert(record.mid(1, percent - 1), record.mid(slash + 1, record.size() - slash - 3));
                count += format.size() >= 0 ? 1 : 0;
            }
            record.clear();
        }
        return count;
    };
    auto ours = [&dir]() {
        SedParser parser(dir.path(), QStringLiteral("daten.sed"));
        qint64 values = 0;
        parser.readKopfFromSed(QStringLiteral("ods"));
        // The level copies ask for the line count of every position.
        while (parser.readPosFromSed(QStringLiteral("ods"))) {
            if (parser.count(parser.currentPosition(), 0, 0, 0) > 0)
                values += parser.positionValues().size();
        }
        parser.readKopfFromSed(QStringLiteral("ods"));
        return values + parser.headerValues().size();
    };

    // Best of a few runs, the file warm in the page cache for both.
    const int runs = benchSmall() ? 1 : 5;
    qint64 bareNs = -1;
    qint64 oursNs = -1;
    qint64 lines = 0;
    qint64 values = 0;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        timer.start();
        lines = bare();
        bareNs = bareNs < 0 ? timer.nsecsElapsed() : std::min(bareNs, timer.nsecsElapsed());
        timer.start();
        values = ours();
        oursNs = oursNs < 0 ? timer.nsecsElapsed() : std::min(oursNs, timer.nsecsElapsed());
    }

    std::printf("bench_sedparser: %d records, %lld split by the bare loop\n", records, static_cast<long long>(lines));
    std::printf("  SedParser, header + positions + footer %8.2f ms  (%lld values)\n", oursNs / 1e6,
                static_cast<long long>(values));
    std::printf("  bare Qt: decode, join and split       %8.2f ms\n", bareNs / 1e6);
    std::printf("  ratio %.2fx (goal <= 4x)\n", double(oursNs) / double(std::max<qint64>(bareNs, 1)));
    return values >= records - 10 ? 0 : 1;
}
