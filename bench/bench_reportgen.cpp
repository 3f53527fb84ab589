// Generating a spreadsheet report of 2,000 positions with three level-2 lines each (and ten times
// as many, to see how it grows; TESK_BENCH_SMALL=1: 100 positions, once), beside a bare-Qt floor
// over the same result: a QDomDocument parse and save of its content.xml and a plain QuaZip
// pack of its package files. The figures are for reading, not gating.

#include "BenchSize.h"
#include "OfficeFixture.h"
#include "ReportGenerator.h"
#include "TestEnvironment.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

// The template, the data and the result all live in the temporary directory. The generator is
// given bare file names, while main() looks for its result here, so both have to mean the same
// directory.
QString transfer(const QString &name)
{
    return QDir::tempPath() + QLatin1Char('/') + name;
}

// Writes one header record, seven records per position and one closing sum. Position 1 gives
// 1ARTNR, then 1_1MENGE and 1_1TEXT up to 1_3MENGE and 1_3TEXT, so 2,000 positions make 14,002
// records. Opening with WriteOnly truncates the file, so nothing of a previous size is left in it.
void writeData(int positions)
{
    QByteArray text = "@KUNDE%/Meier & Söhne GmbH@#\n";
    for (int p = 1; p <= positions; ++p) {
        const QByteArray n = QByteArray::number(p);
        text += "@" + n + "ARTNR%/A-" + n + "@#\n";
        // The middle line of each position carries the format "R" between the percent sign and the
        // slash, the other two an empty format, so both kinds of record occur.
        for (int i = 1; i <= 3; ++i) {
            const QByteArray line = n + "_" + QByteArray::number(i);
            text += "@" + line + "MENGE%" + (i == 2 ? "R" : "") + "/ 1.234,50@#\n@" + line + "TEXT%/Schraube M" + n + "@#\n";
        }
    }
    text += "@SUMME%/ 99.999,00@#\n";
    QFile file(transfer(QStringLiteral("daten.sed")));
    file.open(QIODevice::WriteOnly);
    file.write(text);
}

// The time covers the construction of the generator and its start(), but not its destruction,
// which follows after the return value is computed. A failed report gives -1, which no real time
// can be.
qint64 generate()
{
    QElapsedTimer timer;
    timer.start();
    ReportGenerator generator(QStringLiteral("vorlage.ods"), QStringLiteral("daten.sed"), QStringLiteral("bericht.ods"));
    if (!generator.start())
        return -1;
    return timer.nsecsElapsed();
}

// The floor: what any report of this size costs at least with Qt alone.
qint64 floor(const QByteArray &content, const QByteArray &styles, const QByteArray &manifest)
{
    QElapsedTimer timer;
    timer.start();
    QDomDocument document;
    document.setContent(content);
    // An indent of -1 makes Qt add no whitespace at all, so the saved text is not blown up by line
    // breaks and indentation.
    const QByteArray saved = document.toByteArray(-1);
    QuaZip zip(transfer(QStringLiteral("floor.ods")));
    zip.open(QuaZip::mdCreate);
    // The order of the list is the order in the package: an OpenDocument package has its mimetype
    // entry first.
    const QList<std::pair<QString, QByteArray>> entries{
        {QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.spreadsheet")},
        {QStringLiteral("content.xml"), saved},
        {QStringLiteral("styles.xml"), styles},
        {QStringLiteral("META-INF/manifest.xml"), manifest}};
    for (const auto &entry : entries) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first));
        file.write(entry.second);
        // The archive can write one entry at a time, so each is closed before the next is opened
        // and before the archive itself is closed.
        file.close();
    }
    // Closing writes the central directory of the archive, which belongs to the cost, so the timer
    // is read after it.
    zip.close();
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    silenceDiagnostics(false);

    using OfficeFixture::row;
    const QByteArray styles = "<style:style style:name=\"ce3\" style:family=\"table-cell\">"
                              "<style:table-cell-properties fo:border=\"none\"/></style:style>";
    // The level-2 block lies inside the level-1 block, as the lines belong to a position. The
    // placeholders are the keys of the data without their numbers: @ARTNR stands for 1ARTNR,
    // 2ARTNR and so on, @MENGE for 1_1MENGE, 1_2MENGE and so on.
    const QByteArray body = "<table:table table:name=\"T\">" + row({"Kunde", "@KUNDE"}) + row({"[P1[", "@ARTNR"})
                            + row({"[P2[", "@MENGE", "@TEXT", "]P2]"}) + row({"]P1]"}) + row({"Summe", "@SUMME"})
                            + "</table:table>";
    if (!OfficeFixture::writePackage(transfer(QStringLiteral("vorlage.ods")), QStringLiteral("ods"), body, styles)) {
        std::printf("bench_reportgen: cannot write the template\n");
        return 1;
    }

    const QList<int> sizes = benchSmall() ? QList<int>{100} : QList<int>{2000, 20000};
    const int runs = benchSmall() ? 1 : 3;
    QList<qint64> ours;
    std::printf("bench_reportgen: positions with 3 level-2 lines each\n");
    for (const int positions : sizes) {
        // The data file is written once per size, outside the timing; the template written above
        // serves all sizes.
        writeData(positions);
        qint64 best = -1;
        for (int run = 0; run < runs; ++run) {
            const qint64 ns = generate();
            if (ns < 0) {
                std::printf("bench_reportgen: the report failed\n");
                return 1;
            }
            best = best < 0 ? ns : std::min(best, ns);
        }
        const QString package = transfer(QStringLiteral("bericht.ods"));
        // The floor works on the entries of the report just generated, so it parses and packs the
        // same amount of content. They must be read after the runs and before the next size
        // replaces the package.
        const QByteArray content = OfficeFixture::packageEntry(package, QStringLiteral("content.xml"));
        const QByteArray stylesXml = OfficeFixture::packageEntry(package, QStringLiteral("styles.xml"));
        const QByteArray manifest = OfficeFixture::packageEntry(package, QStringLiteral("META-INF/manifest.xml"));
        qint64 bare = -1;
        for (int run = 0; run < runs; ++run) {
            const qint64 ns = floor(content, stylesXml, manifest);
            bare = bare < 0 ? ns : std::min(bare, ns);
        }
        ours.append(best);
        std::printf("  %6d positions: ReportGenerator %9.2f ms, bare QDomDocument + QuaZip %8.2f ms, ratio %.2fx"
                    " (goal <= 4x), content.xml %lld KiB\n",
                    positions, best / 1e6, bare / 1e6, double(best) / double(std::max<qint64>(bare, 1)),
                    static_cast<long long>(content.size() / 1024));
    }
    // Both sizes are there in the full run alone; the small run has one entry and no growth to
    // show. With 1.0 s for 2,000 and 10.5 s for 20,000 positions this prints 10.50x.
    if (ours.size() == 2)
        std::printf("  10x the positions: %.2fx the time (goal <= 11x)\n", double(ours[1]) / double(std::max<qint64>(ours[0], 1)));
    return 0;
}
