// Mutated envelopes (the fuzz test's mix of broken and deep input) through the session's road:
// repair, parse, dispatch and the stream entry, against a bare DOM parse of the same bytes.
#include "BenchSize.h"
#include "EnvelopeMutator.h"
#include "MutatedEnvelopes.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenceDiagnostics(true);

    const QDir dir(QStringLiteral(TESK_FUZZ_SEEDS));
    QList<QByteArray> seeds;
    for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            seeds.append(file.readAll());
    }
    if (seeds.isEmpty()) {
        std::printf("bench_fuzz: no seed envelopes in %s\n", TESK_FUZZ_SEEDS);
        return 1;
    }
    const int count = benchSize(3000, 200);

    QElapsedTimer timer;
    timer.start();
    const mutated::Counts counts = mutated::run(seeds, count);
    const qint64 roadNs = timer.nsecsElapsed();

    EnvelopeMutator mutator(0x7E5C5);
    QList<QByteArray> same;
    for (int i = 0; i < count; ++i)
        same.append(mutator.mutate(seeds.at(i % seeds.size())));
    timer.restart();
    int parsed = 0;
    for (const QByteArray &bytes : std::as_const(same)) {
        QDomDocument document;
        parsed += document.setContent(bytes) ? 1 : 0;
    }
    const qint64 domNs = timer.nsecsElapsed();

    std::printf("mutated envelopes    : %d (%d dispatched, %d skipped, %d not run)\n", count, counts.dispatched,
                counts.skipped, counts.fatalPath);
    std::printf("session road         : %.1f ms total, %.1f us per envelope\n", roadNs / 1e6,
                roadNs / 1e3 / count);
    std::printf("bare setContent      : %.1f ms total, %.1f us per envelope (%d parsed)\n", domNs / 1e6,
                domNs / 1e3 / count, parsed);
    std::printf("ratio road / DOM     : %.1f\n", domNs > 0 ? double(roadNs) / double(domNs) : 0.0);
    return 0;
}
