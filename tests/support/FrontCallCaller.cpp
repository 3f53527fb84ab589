#include "FrontCallCaller.h"

#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <numeric>

namespace {

const QByteArray versionEnvelope =
    "<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" "
    "EXPECT=\"1\"><VS/></FRONTCALL></COMMANDS></ENVELOPE>\n";
const QByteArray replyEnd = "</TRIGGERED>\n";

bool call(QTcpSocket &socket, QByteArray *received)
{
    socket.write(versionEnvelope);
    if (!socket.waitForBytesWritten(10000))
        return false;
    received->clear();
    while (!received->endsWith(replyEnd)) {
        if (!socket.waitForReadyRead(10000))
            return false;
        *received += socket.readAll();
    }
    return true;
}

} // namespace

void FrontCallCaller::run()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) {
        ok = false;
        return;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QByteArray received;
    for (int i = 0; i < warmUpCalls && ok; ++i)
        ok = call(socket, &received);
    rssBefore = residentKiB();
    nanos.reserve(size_t(calls));
    QElapsedTimer timer;
    for (int i = 0; i < calls && ok; ++i) {
        timer.start();
        ok = call(socket, &received);
        nanos.push_back(timer.nsecsElapsed());
    }
    rssAfter = residentKiB();
    reply = received;
}

FrontCallCaller FrontCallCaller::measure(quint16 port, int warmUpCalls, int calls)
{
    FrontCallCaller caller;
    caller.port = port;
    caller.warmUpCalls = warmUpCalls;
    caller.calls = calls;
    QThread *thread = QThread::create([&caller] { caller.run(); });
    thread->start();
    while (!thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    thread->wait();
    delete thread;
    return caller;
}

qint64 FrontCallCaller::totalNanos() const
{
    return std::accumulate(nanos.begin(), nanos.end(), qint64(0));
}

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
    return values[size_t(double(values.size() - 1) * p)] / 1000.0;
}

void FrontCallEchoServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        while (socket->canReadLine()) {
            socket->readLine();
            socket->write(answer);
        }
    });
}
