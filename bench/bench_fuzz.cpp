// Mutated envelopes (the fuzz test's mix of broken and deep input) through the session's road:
// repair, parse, dispatch and the stream entry. Two floors in the same run: a bare Qt program
// doing the same work (parse each envelope, then hand each command to a receiver as a queued
// call by name and deliver it, and parse the bytes a second time as the stream entry does), and
// the session's parse step beside a bare DOM parse of the same bytes.
#include "BenchSize.h"
#include "EnvelopeMutator.h"
#include "FrameRepair.h"
#include "MutatedEnvelopes.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>

#include <cstdio>

namespace {

// The floor's receiver: one slot by name, as a screen handler's commands are reached.
class Receiver : public QObject
{
    Q_OBJECT

public:
    int calls = 0;

public slots:
    void command(const QString &name, const QString &text)
    {
        calls += name.isEmpty() && text.isEmpty() ? 0 : 1;
    }
};

} // namespace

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
    // Bare Qt doing the road's work: parse, one queued call by name per command, delivered.
    Receiver receiver;
    timer.restart();
    int floorParsed = 0;
    for (const QByteArray &bytes : std::as_const(same)) {
        QDomDocument document;
        if (document.setContent(bytes)) {
            ++floorParsed;
            const QDomElement commands = document.documentElement().firstChildElement(QStringLiteral("COMMANDS"));
            for (QDomElement command = commands.firstChildElement(); !command.isNull();
                 command = command.nextSiblingElement())
                QMetaObject::invokeMethod(&receiver, "command", Qt::QueuedConnection, Q_ARG(QString, command.tagName()),
                                          Q_ARG(QString, command.text()));
        }
        QDomDocument stream;
        stream.setContent(bytes);
        QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
    }
    const qint64 floorNs = timer.nsecsElapsed();

    // Parse with parse: the session's repair and parse against a bare parse.
    timer.restart();
    int parsed = 0;
    for (const QByteArray &bytes : std::as_const(same)) {
        int replaced = 0;
        qint64 firstPos = -1;
        const QString frame = sanitizeXmlControlChars(sanitizeUnescapedAmp(QString::fromUtf8(bytes)), &replaced, &firstPos);
        QDomDocument document;
        parsed += document.setContent(frame) ? 1 : 0;
    }
    const qint64 sessionParseNs = timer.nsecsElapsed();
    timer.restart();
    int bareParsed = 0;
    for (const QByteArray &bytes : std::as_const(same)) {
        QDomDocument document;
        bareParsed += document.setContent(bytes) ? 1 : 0;
    }
    const qint64 domNs = timer.nsecsElapsed();

    std::printf("mutated envelopes    : %d (%d dispatched, %d skipped, %d not run)\n", count, counts.dispatched,
                counts.skipped, counts.fatalPath);
    std::printf("session road         : %.1f ms total, %.1f us per envelope\n", roadNs / 1e6,
                roadNs / 1e3 / count);
    std::printf("bare Qt, same work   : %.1f ms total, %.1f us per envelope (%d parsed, %d calls)\n", floorNs / 1e6,
                floorNs / 1e3 / count, floorParsed, receiver.calls);
    std::printf("ratio road / bare Qt : %.1f\n", floorNs > 0 ? double(roadNs) / double(floorNs) : 0.0);
    std::printf("session parse        : %.1f ms total (%d parsed after repair)\n", sessionParseNs / 1e6, parsed);
    std::printf("bare setContent      : %.1f ms total, %.1f us per envelope (%d parsed)\n", domNs / 1e6,
                domNs / 1e3 / count, bareParsed);
    std::printf("ratio parse / parse  : %.1f\n", domNs > 0 ? double(sessionParseNs) / double(domNs) : 0.0);
    return 0;
}

#include "bench_fuzz.moc"
