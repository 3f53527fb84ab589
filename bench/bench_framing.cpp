// Framing, repair, parse and dispatch of one large batch, against a bare DOM parse of the same
// frames. Prints the time per envelope and the ratio; the figures are for reading, not gating.
// Both are measured in alternating rounds after a warm-up round, and the medians compared: a
// single pair of runs swung between 1.3 and 3.3 with the load on the machine.

#include "BenchSize.h"
#include "HandOverCounter.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

// Many short rounds rather than a few long ones: the load of the machine then falls on both sides
// alike, and the medians hold still.
const int envelopeCount = benchSize(4000, 500);
const int rounds = benchSize(19, 2);

QByteArray envelope(int i)
{
    return "<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><MESSAGE TEXT=\"line " + QByteArray::number(i)
           + " &amp; more\"/></COMMANDS></ENVELOPE>\n";
}

// The session asks the GUI thread for its screen handler and waits for the answer, so the GUI
// thread must run its event loop until the batch is through, not block in QThread::wait.
qint64 threadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Returns the session thread's CPU time for the batch: what the load on the machine does to
// the wall time, it does much less to this.
qint64 runBatch(ProtocolHandler &session)
{
    std::atomic<qint64> begin{0};
    std::atomic<qint64> cpu{0};
    QEventLoop loop;
    const QMetaObject::Connection started =
        QObject::connect(&session, &QThread::started, &session, [&] { begin = threadCpuNanos(); }, Qt::DirectConnection);
    const QMetaObject::Connection finished = QObject::connect(
        &session, &QThread::finished, &session, [&] { cpu = threadCpuNanos() - begin; }, Qt::DirectConnection);
    QObject::connect(&session, &QThread::finished, &loop, &QEventLoop::quit);
    session.start();
    loop.exec();
    session.wait();
    QObject::disconnect(started);
    QObject::disconnect(finished);
    return cpu;
}

// The handler's slots for the batch run on the GUI thread: done before the next round starts,
// so that no round pays for the one before.
void drainGuiThread()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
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
    // The floor parses the same bytes the session receives, not text decoded ahead of the clock.
    QList<QByteArray> frames;
    for (int i = 0; i < envelopeCount; ++i) {
        const QByteArray one = envelope(i);
        batch += one;
        frames.append(one);
    }

    MainFrame mainFrame;
    ProtocolHandler session;
    // Bind the handler first, so the run measures the steady state of a running program.
    session.appendInput(envelope(-1));
    runBatch(session);

    QList<double> sessionRounds;
    QList<double> domRounds;
    QList<double> ratios;
    QList<double> cpuRatios;
    int parsed = 0;
    HandOverCounter handOvers;
    app.installEventFilter(&handOvers);
    // Round 0 warms both up and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        session.appendInput(batch);
        const qint64 sessionCpuNs = runBatch(session);
        const qint64 sessionNs = timer.nsecsElapsed();
        drainGuiThread();

        timer.restart();
        const qint64 domCpuBefore = threadCpuNanos();
        parsed = 0;
        for (const QByteArray &frame : std::as_const(frames)) {
            QDomDocument document;
            parsed += document.setContent(frame) ? 1 : 0;
        }
        const qint64 domNs = timer.nsecsElapsed();
        const qint64 domCpuNs = threadCpuNanos() - domCpuBefore;
        if (round == 0)
            continue;
        sessionRounds.append(sessionNs / 1000.0 / envelopeCount);
        domRounds.append(domNs / 1000.0 / envelopeCount);
        ratios.append(domNs > 0 ? double(sessionNs) / double(domNs) : 0.0);
        cpuRatios.append(domCpuNs > 0 ? double(sessionCpuNs) / double(domCpuNs) : 0.0);
    }

    app.removeEventFilter(&handOvers);
    const double sessionUs = median(sessionRounds);
    const double domUs = median(domRounds);
    std::printf("envelopes            : %d in one batch of %lld bytes, %d rounds after a warm-up\n", envelopeCount,
                static_cast<long long>(batch.size()), rounds);
    std::printf("bytes to dispatch    : %.2f us per envelope (median)\n", sessionUs);
    std::printf("bare setContent      : %.2f us per envelope (median, %d parsed)\n", domUs, parsed);
    std::printf("ratio session / DOM  : %.2f (rounds %.2f to %.2f)\n", domUs > 0 ? sessionUs / domUs : 0.0,
                *std::min_element(ratios.cbegin(), ratios.cend()), *std::max_element(ratios.cbegin(), ratios.cend()));
    std::printf("CPU session / DOM    : %.2f (session thread against the parsing thread, rounds %.2f to %.2f)\n",
                median(cpuRatios), *std::min_element(cpuRatios.cbegin(), cpuRatios.cend()),
                *std::max_element(cpuRatios.cbegin(), cpuRatios.cend()));
    std::printf("hand-overs to GUI    : %.3f per envelope\n",
                double(handOvers.count) / double(qint64(envelopeCount) * (rounds + 1)));
    std::printf("left in input buffer : %lld bytes\n", static_cast<long long>(session.pendingInput().size()));
    return 0;
}
