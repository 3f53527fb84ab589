// Framing, repair, parse and dispatch of one large batch, against a bare DOM parse of the same
// frames. Prints the time per envelope and the ratio; the figures are for reading, not gating.

#include "BenchSize.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

namespace {

const int envelopeCount = benchSize(10000, 500);

QByteArray envelope(int i)
{
    return "<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><MESSAGE TEXT=\"line " + QByteArray::number(i)
           + " &amp; more\"/></COMMANDS></ENVELOPE>\n";
}

// The session asks the GUI thread for its screen handler and waits for the answer, so the GUI
// thread must run its event loop until the batch is through, not block in QThread::wait.
void runBatch(ProtocolHandler &session)
{
    QEventLoop loop;
    QObject::connect(&session, &QThread::finished, &loop, &QEventLoop::quit);
    session.start();
    loop.exec();
    session.wait();
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenceDiagnostics(false);

    QByteArray batch;
    QList<QString> frames;
    for (int i = 0; i < envelopeCount; ++i) {
        const QByteArray one = envelope(i);
        batch += one;
        frames.append(QString::fromUtf8(one));
    }

    MainFrame mainFrame;
    ProtocolHandler session;
    // Bind the handler first, so the run measures the steady state of a running program.
    session.appendInput(envelope(-1));
    runBatch(session);

    QElapsedTimer timer;
    timer.start();
    session.appendInput(batch);
    runBatch(session);
    const qint64 sessionNs = timer.nsecsElapsed();

    timer.restart();
    int parsed = 0;
    for (const QString &frame : std::as_const(frames)) {
        QDomDocument document;
        parsed += document.setContent(frame) ? 1 : 0;
    }
    const qint64 domNs = timer.nsecsElapsed();

    const double sessionUs = sessionNs / 1000.0 / envelopeCount;
    const double domUs = domNs / 1000.0 / envelopeCount;
    std::printf("envelopes            : %d in one batch of %lld bytes\n", envelopeCount,
                static_cast<long long>(batch.size()));
    std::printf("bytes to dispatch    : %.2f us per envelope (%.1f ms total)\n", sessionUs, sessionNs / 1e6);
    std::printf("bare setContent      : %.2f us per envelope (%.1f ms total, %d parsed)\n", domUs, domNs / 1e6,
                parsed);
    std::printf("ratio session / DOM  : %.2f\n", domUs > 0 ? sessionUs / domUs : 0.0);
    std::printf("left in input buffer : %lld bytes\n", static_cast<long long>(session.pendingInput().size()));
    return 0;
}
