/*
 * Measures round trips over a TCP connection on this machine. A worker thread writes envelopes on
 * a blocking socket and counts the closing tags that come back, while the thread that asked waits
 * in an event loop and can serve the other end. Both share the caller object by reference, so
 * results are read only after the worker is joined. A failed connection or call clears ok, which
 * stops that caller's further calls. Times per call feed the median and percentile, process totals
 * the averages.
 */
#include "FrontCallCaller.h"

#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <numeric>

#include <sys/resource.h>

namespace {

qint64 processCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 processContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_nvcsw) + qint64(usage.ru_nivcsw);
}

const QByteArray versionEnvelope =
    "<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" "
    "EXPECT=\"1\"><VS/></FRONTCALL></COMMANDS></ENVELOPE>\n";
const QByteArray replyEnd = "</TRIGGERED>\n";

bool call(QTcpSocket &socket, const QByteArray &envelopes, int burst, QByteArray *received)
{
    socket.write(envelopes);
    if (!socket.waitForBytesWritten(10000))
        return false;
    received->clear();
    int replies = 0;
    qsizetype searched = 0;
    while (replies < burst) {
        if (!socket.waitForReadyRead(10000))
            return false;
        *received += socket.readAll();
        // The search resumes behind the last tag found, not at the end of the bytes, so a tag
        // split between two reads is still counted, and once. With a burst of 3, a read holding
        // two and a half replies gives 2, and the next one completes the third.
        for (qsizetype at = received->indexOf(replyEnd, searched); at >= 0; at = received->indexOf(replyEnd, searched)) {
            ++replies;
            searched = at + replyEnd.size();
        }
    }
    return true;
}

} // namespace

namespace {

bool connectCaller(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return false;
    // Small writes go out at once instead of waiting for earlier ones to be acknowledged, a delay
    // that would show up in the times.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

// Runs `calls` measured calls of `caller` on its connection, after `warmUpCalls` unmeasured ones.
void callTimes(FrontCallCaller &caller, QTcpSocket &socket, int warmUpCalls, int calls)
{
    const QByteArray envelopes = versionEnvelope.repeated(caller.burst);
    QByteArray received;
    for (int i = 0; i < warmUpCalls && caller.ok; ++i)
        caller.ok = call(socket, envelopes, caller.burst, &received);
    QElapsedTimer timer;
    for (int i = 0; i < calls && caller.ok; ++i) {
        timer.start();
        caller.ok = call(socket, envelopes, caller.burst, &received);
        caller.nanos.push_back(timer.nsecsElapsed());
    }
    if (!received.isEmpty())
        caller.reply = received.left(received.indexOf(replyEnd) + replyEnd.size());
}

} // namespace

std::pair<FrontCallCaller, FrontCallCaller> FrontCallCaller::measureAlternating(quint16 firstPort, quint16 secondPort,
                                                                                int warmUpCalls, int calls, int rounds,
                                                                                int turnCalls)
{
    std::pair<FrontCallCaller, FrontCallCaller> callers;
    rounds = qMax(1, rounds);
    for (FrontCallCaller *caller : {&callers.first, &callers.second}) {
        caller->warmUpCalls = warmUpCalls;
        // Whole rounds only: 1000 calls in 3 rounds become 999, 333 per round. Fewer calls than
        // rounds gives 0, and then not even the warm-up runs.
        caller->calls = calls / rounds * rounds;
    }
    callers.first.port = firstPort;
    callers.second.port = secondPort;
    const int perRound = calls / rounds;
    const int perTurn = turnCalls > 0 ? qMin(turnCalls, perRound) : perRound;
    QThread *thread = QThread::create([&callers, warmUpCalls, rounds, perRound, perTurn] {
        QTcpSocket first;
        QTcpSocket second;
        callers.first.ok = connectCaller(first, callers.first.port);
        callers.second.ok = connectCaller(second, callers.second.port);
        int warmUp = warmUpCalls;
        for (int round = 0; round < rounds && callers.first.ok && callers.second.ok; ++round) {
            for (int done = 0; done < perRound && callers.first.ok && callers.second.ok; done += perTurn) {
                const int turn = qMin(perTurn, perRound - done);
                callTimes(callers.first, first, warmUp, turn);
                callTimes(callers.second, second, warmUp, turn);
                warmUp = 0;
            }
        }
    });
    QEventLoop loop;
    // The quit is queued to this thread, so a worker that ends before exec() still stops the loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // The finished signal comes while the thread is still winding up; it must have ended before it
    // is deleted.
    thread->wait();
    delete thread;
    return callers;
}

void FrontCallCaller::run()
{
    QTcpSocket socket;
    if (!connectCaller(socket, port)) {
        ok = false;
        return;
    }
    // Warm-up alone, with no measured calls, so that memory taken by the first calls is already in
    // the first reading.
    callTimes(*this, socket, warmUpCalls, 0);
    rssBefore = residentKiB();
    nanos.reserve(size_t(calls));
    callTimes(*this, socket, 0, calls);
    rssAfter = residentKiB();
}

FrontCallCaller FrontCallCaller::measure(quint16 port, int warmUpCalls, int calls, int burst)
{
    FrontCallCaller caller;
    caller.port = port;
    caller.warmUpCalls = warmUpCalls;
    caller.calls = calls;
    caller.burst = qMax(1, burst);
    QThread *thread = QThread::create([&caller] { caller.run(); });
    // The serving thread sleeps in its event loop between calls, as a client's GUI thread does;
    // polling it would hide the cost of waking it.
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    const qint64 cpuBefore = processCpuNanos();
    const qint64 switchesBefore = processContextSwitches();
    thread->start();
    loop.exec();
    thread->wait();
    caller.cpuNanos = processCpuNanos() - cpuBefore;
    caller.contextSwitches = processContextSwitches() - switchesBefore;
    delete thread;
    return caller;
}

qint64 FrontCallCaller::totalNanos() const
{
    return std::accumulate(nanos.begin(), nanos.end(), qint64(0));
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: 1000,
// 2000, 3000 and 4000 ns give 3.0.
double FrontCallCaller::medianMicros(std::vector<qint64> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1000.0;
}

double FrontCallCaller::percentileMicros(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // p is a fraction from 0 to 1, and the position is rounded down: 200 values at 0.99 give 199 *
    // 0.99 = 197.01, so index 197.
    return values[size_t(double(values.size() - 1) * p)] / 1000.0;
}

void FrontCallEchoServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // One signal may cover several lines, so all complete ones are answered now; a partial
        // line stays buffered until its line feed comes.
        while (socket->canReadLine()) {
            socket->readLine();
            socket->write(answer);
        }
    });
}

double FrontCallCaller::cpuMicrosPerCall() const
{
    // The totals span the warm-up too, hence the sum. A burst counts as one call: 10 warm-ups, 90
    // calls and 5000000 ns come to 50 microseconds.
    const int all = warmUpCalls + calls;
    return all > 0 ? cpuNanos / 1000.0 / all : 0.0;
}

double FrontCallCaller::contextSwitchesPerCall() const
{
    const int all = warmUpCalls + calls;
    return all > 0 ? double(contextSwitches) / all : 0.0;
}
