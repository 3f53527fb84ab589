// A front call's round trip over loopback, one call at a time on one connection, against a bare
// echo server that answers each line with the same reply text, measured in the same run. Also
// the client's memory growth over the calls. The figures are for reading, not gating.

#include "BenchSize.h"
#include "ClientTcp.h"
#include "MainFrame.h"
#include "ProcessMemory.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int warmUpCalls = benchSize(500, 20);
const int measuredCalls = benchSize(20000, 200);

const QByteArray versionEnvelope =
    "<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" "
    "EXPECT=\"1\"><VS/></FRONTCALL></COMMANDS></ENVELOPE>\n";
const QByteArray replyEnd = "</TRIGGERED>\n";

// The runtime's side: blocking socket on its own thread, so the client's GUI thread runs freely.
struct Caller
{
    quint16 port = 0;
    QByteArray reply;            // the last reply received
    std::vector<qint64> nanos;   // per measured call
    qint64 rssBefore = 0;
    qint64 rssAfter = 0;
    bool ok = true;

    bool call(QTcpSocket &socket, QByteArray *received)
    {
        socket.write(versionEnvelope);
        if (!socket.waitForBytesWritten(5000))
            return false;
        received->clear();
        while (!received->endsWith(replyEnd)) {
            if (!socket.waitForReadyRead(5000))
                return false;
            *received += socket.readAll();
        }
        return true;
    }

    void run()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000)) {
            ok = false;
            return;
        }
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray received;
        for (int i = 0; i < warmUpCalls && ok; ++i)
            ok = call(socket, &received);
        rssBefore = residentKiB();
        nanos.reserve(measuredCalls);
        QElapsedTimer timer;
        for (int i = 0; i < measuredCalls && ok; ++i) {
            timer.start();
            ok = call(socket, &received);
            nanos.push_back(timer.nsecsElapsed());
        }
        rssAfter = residentKiB();
        reply = received;
    }
};

// Answers every line with the reply text, as fast as Qt on loopback can.
class EchoServer : public QTcpServer
{
public:
    QByteArray answer;

protected:
    void incomingConnection(qintptr descriptor) override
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
};

double median(std::vector<qint64> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1000.0;
}

double percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(double(values.size() - 1) * p)] / 1000.0;
}

// Runs the caller on its own thread while this (GUI) thread serves.
Caller measure(quint16 port)
{
    Caller caller;
    caller.port = port;
    QThread *thread = QThread::create([&caller] { caller.run(); });
    thread->start();
    while (!thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    thread->wait();
    delete thread;
    return caller;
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
    if (!mainFrame.listenToPort(0)) {
        std::printf("cannot listen\n");
        return 1;
    }
    const Caller client = measure(mainFrame.clientTcp()->serverPort());
    if (!client.ok) {
        std::printf("the client did not answer\n");
        return 1;
    }

    EchoServer echo;
    echo.answer = client.reply;
    echo.listen(QHostAddress::LocalHost);
    const Caller bare = measure(echo.serverPort());

    const double clientUs = median(client.nanos);
    const double bareUs = median(bare.nanos);
    std::printf("front calls          : %d measured after %d, one at a time on one connection\n",
                measuredCalls, warmUpCalls);
    std::printf("client round trip    : median %.1f us, 90%% %.1f us\n", clientUs, percentile(client.nanos, 0.9));
    std::printf("bare echo round trip : median %.1f us, 90%% %.1f us (%lld reply bytes)\n", bareUs,
                percentile(bare.nanos, 0.9), static_cast<long long>(client.reply.size()));
    std::printf("ratio client / echo  : %.2f\n", bareUs > 0 ? clientUs / bareUs : 0.0);
    std::printf("client memory        : %+lld KiB over the calls (%.0f B per call)\n",
                static_cast<long long>(client.rssAfter - client.rssBefore),
                (client.rssAfter - client.rssBefore) * 1024.0 / measuredCalls);
    std::printf("echo memory          : %+lld KiB over the calls\n",
                static_cast<long long>(bare.rssAfter - bare.rssBefore));
    return 0;
}
