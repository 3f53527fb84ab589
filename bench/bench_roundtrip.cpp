// A front call's round trip over loopback, one call at a time on one connection and pipelined
// (a burst of calls written at once), against two floors measured in the same run: a bare echo
// server that answers each line with the same reply text, and a bare Qt program that does the
// client's work (the line read on the GUI thread, parsed into a DOM on a worker thread, the reply
// built there and written back on the GUI thread). Also the client's memory growth over the
// calls. The figures are for reading, not gating.

#include "BenchSize.h"
#include "ClientTcp.h"
#include "FrontCallCaller.h"
#include "FrontCallReply.h"
#include "MainFrame.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDomDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <tuple>

namespace {

// The warm-up calls are passed to each measurement beside the measured ones, so that first-call
// costs can be kept out of the figures.
const int warmUpCalls = benchSize(500, 20);
const int measuredCalls = benchSize(20000, 200);
const int turnRounds = benchSize(20, 2);
const int burstSize = 64;
const int measuredBursts = benchSize(500, 10);

// The bare Qt program: one kept worker thread per connection, woken for each batch of lines.
class BareFrontCallServer : public QTcpServer
{
public:
    // The worker uses the mutex, the condition and the queue of this object, so it has to be
    // finished before the members go. A server that never got a connection has no worker to wait
    // for.
    ~BareFrontCallServer() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex, because a worker that has just found nothing to do but is not
            // yet asleep would otherwise miss the wake-up, and wait() would never return.
            m_end = true;
        }
        m_wake.notify_one();
        if (m_worker) {
            m_worker->wait();
            delete m_worker;
        }
    }

protected:
    // Runs on the thread of the server when the caller connects. There is one socket and one
    // worker per object, so each server here is meant for a single connection; main() makes a
    // fresh one for each measurement.
    void incomingConnection(qintptr descriptor) override
    {
        m_socket = new QTcpSocket(this);
        m_socket->setSocketDescriptor(descriptor);
        // Switches off the delay TCP may put on small packets, which would otherwise show up in
        // the round trip of these short replies.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            // One signal can stand for several lines or for a piece of one. Complete lines are
            // gathered into one batch, so a burst wakes the worker once rather than once per line;
            // an incomplete line stays in the socket's buffer until its rest arrives.
            QByteArray lines;
            while (m_socket->canReadLine())
                lines += m_socket->readLine();
            if (lines.isEmpty())
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_input.push_back(lines);
            }
            // Notified after the lock is released, so the woken worker does not run straight into
            // a mutex that is still held.
            m_wake.notify_one();
        });
        // The thread starts after m_socket is set, so the worker sees a valid pointer without
        // taking the lock for it.
        m_worker = QThread::create([this] { work(); });
        m_worker->start();
    }

private:
    // The worker's loop: take one batch, parse and answer its lines in order, then sleep until the
    // next. It runs no event loop, and it leaves only through m_end.
    void work()
    {
        for (;;) {
            QByteArray lines;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The condition is checked before sleeping and after each wake-up, so neither a
                // batch queued while the worker was busy nor a spurious wake-up does harm.
                m_wake.wait(lock, [this] { return m_end || !m_input.empty(); });
                // The end comes before waiting input: batches still in the queue at that point are
                // dropped unanswered.
                if (m_end)
                    return;
                // Only the removal from the queue happens under the lock. Parsing runs without it,
                // so the GUI thread can queue further batches meanwhile.
                lines = m_input.front();
                m_input.pop_front();
            }
            // Each line ends in a line feed, so the split leaves an empty piece at the end: two
            // lines "a" and "b" give "a", "b" and "", and the last is skipped.
            for (const QByteArray &line : lines.split('\n')) {
                if (line.isEmpty())
                    continue;
                QDomDocument document;
                if (!document.setContent(QString::fromUtf8(line)))
                    continue;
                const QDomElement call = document.documentElement()
                                             .firstChildElement(QStringLiteral("COMMANDS"))
                                             .firstChildElement(QStringLiteral("FRONTCALL"));
                // A line that is no XML, or calls anything but this one function, gets no reply,
                // so a caller waiting for one would see that as a missing answer.
                if (call.attribute(QStringLiteral("NAME")) != QLatin1String("ui.tesk.version"))
                    continue;
                const QString reply = FrontCallReply::indented({QStringLiteral("tesk5")});
                QPointer<QTcpSocket> socket = m_socket;
                // A socket may be used only on the thread it lives on, so the write is queued to
                // the thread of this object. The QPointer is checked there, at the time of
                // writing, as the socket can be gone by then.
                QMetaObject::invokeMethod(
                    this,
                    [socket, reply] {
                        if (socket)
                            socket->write((reply + QLatin1Char('\n')).toUtf8());
                    },
                    Qt::QueuedConnection);
            }
        }
    }

    QTcpSocket *m_socket = nullptr;
    QThread *m_worker = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Batches of complete lines in order of arrival, filled by the GUI thread and emptied by the
    // worker; this queue and m_end may be touched only with m_mutex held.
    std::deque<QByteArray> m_input;
    bool m_end = false;
};

// Each call of the caller is a burst, so the envelopes are calls times burst size: 500 bursts of
// 64 in 2 seconds are 16,000 per second. Without any measured time the result is 0.
double envelopesPerSecond(const FrontCallCaller &caller)
{
    const qint64 nanos = caller.totalNanos();
    return nanos > 0 ? double(caller.calls) * caller.burst * 1e9 / double(nanos) : 0.0;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenceDiagnostics(true);

    MainFrame mainFrame;
    // Port 0 lets the system choose a free port, so the number in use is read back from the server
    // below.
    if (!mainFrame.listenToPort(0)) {
        std::printf("cannot listen\n");
        return 1;
    }
    const quint16 clientPort = mainFrame.clientTcp()->serverPort();
    const FrontCallCaller client = FrontCallCaller::measure(clientPort, warmUpCalls, measuredCalls);
    if (!client.ok) {
        std::printf("the client did not answer\n");
        return 1;
    }

    FrontCallEchoServer echo;
    // The echo sends back the reply the client gave, so it carries the same number of bytes. That
    // is why the client has to be measured first.
    echo.answer = client.reply;
    echo.listen(QHostAddress::LocalHost);
    const FrontCallCaller bare = FrontCallCaller::measure(echo.serverPort(), warmUpCalls, measuredCalls);

    BareFrontCallServer qtProgram;
    qtProgram.listen(QHostAddress::LocalHost);
    const FrontCallCaller floor = FrontCallCaller::measure(qtProgram.serverPort(), warmUpCalls, measuredCalls);
    // The floor counts only if both sides do the same work, so a reply that differs in a single
    // character ends the run.
    if (!floor.ok || floor.reply != client.reply) {
        std::printf("the bare Qt program did not answer as the client does\n");
        return 1;
    }

    // The ratio from the client and the bare Qt program taking turns in short rounds: measured
    // one after the other, a change of the load on the machine in between made a run's ratio
    // swing from 1.3 to 1.6.
    FrontCallCaller clientTurns;
    FrontCallCaller floorTurns;
    {
        // The block ends this server, and with it its worker thread, before the pipelined
        // measurement starts.
        BareFrontCallServer turnProgram;
        turnProgram.listen(QHostAddress::LocalHost);
        std::tie(clientTurns, floorTurns) = FrontCallCaller::measureAlternating(
            clientPort, turnProgram.serverPort(), warmUpCalls, measuredCalls, turnRounds);
    }
    if (!clientTurns.ok || !floorTurns.ok || floorTurns.reply != clientTurns.reply) {
        std::printf("calls taking turns were not answered alike (client %d, floor %d)\n", clientTurns.ok, floorTurns.ok);
        return 1;
    }

    // Pipelined, client and floor alternating, so that both see the same load.
    FrontCallCaller clientBurst;
    FrontCallCaller floorBurst;
    {
        BareFrontCallServer burstProgram;
        burstProgram.listen(QHostAddress::LocalHost);
        // In pipelined mode the counts are bursts, not single calls: 5 bursts to warm up, then
        // measuredBursts of burstSize envelopes each.
        clientBurst = FrontCallCaller::measure(clientPort, 5, measuredBursts, burstSize);
        floorBurst = FrontCallCaller::measure(burstProgram.serverPort(), 5, measuredBursts, burstSize);
    }
    if (!clientBurst.ok || !floorBurst.ok) {
        std::printf("pipelined calls were not answered (client %d, floor %d)\n", clientBurst.ok, floorBurst.ok);
        return 1;
    }

    // Medians rather than means, so that a few calls held up by the system do not move the result.
    const double clientUs = FrontCallCaller::medianMicros(client.nanos);
    const double bareUs = FrontCallCaller::medianMicros(bare.nanos);
    const double floorUs = FrontCallCaller::medianMicros(floor.nanos);
    std::printf("front calls          : %d measured after %d, one at a time on one connection\n",
                measuredCalls, warmUpCalls);
    std::printf("client round trip    : median %.1f us, 90%% %.1f us\n", clientUs,
                FrontCallCaller::percentileMicros(client.nanos, 0.9));
    std::printf("bare echo round trip : median %.1f us, 90%% %.1f us (%lld reply bytes)\n", bareUs,
                FrontCallCaller::percentileMicros(bare.nanos, 0.9), static_cast<long long>(client.reply.size()));
    std::printf("bare Qt program      : median %.1f us, 90%% %.1f us (parse and reply on a worker thread)\n",
                floorUs, FrontCallCaller::percentileMicros(floor.nanos, 0.9));
    // Caller and server share this process, so the CPU time holds the caller's share in all three
    // figures; the differences between them say more than the values themselves.
    std::printf("CPU per call         : client %.1f us, bare Qt %.1f us, echo %.1f us (whole process)\n",
                client.cpuMicrosPerCall(), floor.cpuMicrosPerCall(), bare.cpuMicrosPerCall());
    std::printf("switches per call    : client %.2f, bare Qt %.2f, echo %.2f (whole process)\n",
                client.contextSwitchesPerCall(), floor.contextSwitchesPerCall(), bare.contextSwitchesPerCall());
    std::printf("ratio client / echo  : %.2f\n", bareUs > 0 ? clientUs / bareUs : 0.0);
    std::printf("CPU ratio client / Qt: %.2f\n",
                floor.cpuMicrosPerCall() > 0 ? client.cpuMicrosPerCall() / floor.cpuMicrosPerCall() : 0.0);
    std::printf("ratio client / Qt    : %.2f (one after the other)\n", floorUs > 0 ? clientUs / floorUs : 0.0);
    const double clientTurnUs = FrontCallCaller::medianMicros(clientTurns.nanos);
    const double floorTurnUs = FrontCallCaller::medianMicros(floorTurns.nanos);
    std::printf("taking turns         : client median %.1f us, bare Qt %.1f us (%d rounds)\n", clientTurnUs,
                floorTurnUs, turnRounds);
    std::printf("ratio client / Qt    : %.2f (taking turns)\n", floorTurnUs > 0 ? clientTurnUs / floorTurnUs : 0.0);
    const double clientRate = envelopesPerSecond(clientBurst);
    const double floorRate = envelopesPerSecond(floorBurst);
    std::printf("pipelined            : %d bursts of %d envelopes\n", measuredBursts, burstSize);
    std::printf("client pipelined     : %.0f envelopes/s\n", clientRate);
    std::printf("bare Qt pipelined    : %.0f envelopes/s\n", floorRate);
    // The rates are divided the other way round to give a ratio of times: a client at 10,000 and a
    // floor at 15,000 envelopes per second print 1.50, as the client needs one and a half times as
    // long per envelope.
    std::printf("ratio Qt / client    : %.2f (pipelined, time per envelope)\n",
                clientRate > 0 ? floorRate / clientRate : 0.0);
    // For the pipelined runs a call is a whole burst, so the printed times are divided by its
    // size: 640 us per burst of 64 are 10 us per envelope. In the ratio the size cancels out.
    std::printf("pipelined CPU ratio  : %.2f (client %.1f us, bare Qt %.1f us per envelope)\n",
                floorBurst.cpuMicrosPerCall() > 0 ? clientBurst.cpuMicrosPerCall() / floorBurst.cpuMicrosPerCall() : 0.0,
                clientBurst.cpuMicrosPerCall() / burstSize, floorBurst.cpuMicrosPerCall() / burstSize);
    // The readings are in KiB, so the growth is multiplied by 1024 for bytes per call: 200 KiB
    // over 20,000 calls print as 10 B. The figure can be negative, hence the forced sign.
    std::printf("client memory        : %+lld KiB over the calls (%.0f B per call)\n",
                static_cast<long long>(client.rssAfter - client.rssBefore),
                (client.rssAfter - client.rssBefore) * 1024.0 / measuredCalls);
    std::printf("echo memory          : %+lld KiB over the calls\n",
                static_cast<long long>(bare.rssAfter - bare.rssBefore));
    return 0;
}
