// Front-call replies through the SSH road beside the TCP road: the same calls, one at a time on
// one connection, once through the reverse forward of a login session to a real OpenSSH server
// on loopback (the caller connects to the forwarded port on the server as the runtime does:
// sshd -> tunnel thread -> protocol session), once straight to the client's listener, and a bare
// echo server as the floor. The figures are for reading, not
// gating. TESK_BENCH_SMALL=1: a few calls only.

#include "ClientTcp.h"
#include "MainFrame.h"
#include "SshServer.h"
#include "TSSH.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool small()
{
    return qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
}

const QByteArray versionEnvelope =
    "<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" "
    "EXPECT=\"1\"><VS/></FRONTCALL></COMMANDS></ENVELOPE>\n";
const QByteArray replyEnd = "</TRIGGERED>\n";

// The runtime's side: a blocking socket on its own thread, so the client's GUI thread runs freely.
struct Caller
{
    quint16 port = 0;
    int calls = 0;
    QByteArray reply;
    qint64 nanos = 0;
    bool ok = true;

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

    void run()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ok = socket.waitForConnected(10000);
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray received;
        for (int i = 0; i < 20 && ok; ++i)
            ok = call(socket, &received);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < calls && ok; ++i)
            ok = call(socket, &received);
        nanos = timer.nsecsElapsed();
        reply = received;
    }
};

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

Caller measure(quint16 port, int calls)
{
    Caller caller;
    caller.port = port;
    caller.calls = calls;
    QThread *thread = QThread::create([&caller] { caller.run(); });
    thread->start();
    while (!thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    thread->wait();
    delete thread;
    return caller;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void print(const char *road, const Caller &caller)
{
    const double perCall = caller.calls ? double(caller.nanos) / caller.calls / 1000.0 : 0.0;
    std::printf("  %-22s %9.1f ms  %8.1f us per reply\n", road, caller.nanos / 1e6, perCall);
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("SSH_AUTH_SOCK");
    QApplication app(argc, argv);
    // The engine's debug lines would measure the terminal, not the engine.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    FILE *quiet = std::freopen("/dev/null", "w", stderr);
    Q_UNUSED(quiet)

    const int calls = small() ? 200 : 20000;
    MainFrame mainFrame;
    if (!mainFrame.listenToPort(0)) {
        std::printf("bench_tunnel: cannot listen\n");
        return 1;
    }

    SshServer server;
    if (!server.start() || !server.trustHostKey()) {
        std::printf("bench_tunnel: no SSH server: %s\n", qPrintable(server.error()));
        return 1;
    }
    server.setRuntimeMode(QStringLiteral("hold"));
    QSettings().setValue(QStringLiteral("port"), server.port());
    TSSH session(server.host(), SshServer::user(), SshServer::password(), QStringLiteral("tesk5"));
    bool executed = false;
    QObject::connect(&session, &TSSH::readyToLaunch, &session, [&session] { session.allowExecute(); });
    QObject::connect(&session, &TSSH::command_executed, &session, [&executed] { executed = true; });
    session.start();
    quint16 forwarded = 0;
    if (waitFor([&] { return executed; }, 60000) && server.waitForRuntimePort()) {
        const QString start = server.runtimeStarts().value(0);
        forwarded = start.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('='), 1).toUShort();
    }
    if (!forwarded) {
        std::printf("bench_tunnel: the program did not start on the server\n");
        return 1;
    }

    const Caller tunnel = measure(forwarded, calls);
    const Caller tcp = measure(mainFrame.clientTcp()->serverPort(), calls);
    if (!tunnel.ok || !tcp.ok) {
        std::printf("bench_tunnel: the client did not answer (tunnel %d, tcp %d)\n", tunnel.ok, tcp.ok);
        return 1;
    }
    EchoServer echo;
    echo.answer = tcp.reply;
    echo.listen(QHostAddress::LocalHost);
    const Caller bare = measure(echo.serverPort(), calls);

    std::printf("%d front-call replies, one at a time on one connection\n", calls);
    print("SSH tunnel road", tunnel);
    print("TCP road", tcp);
    print("bare echo floor", bare);
    std::printf("  tunnel / TCP           %9.2f (goal at most 3)\n", tcp.nanos ? double(tunnel.nanos) / tcp.nanos : 0.0);

    session.cancelExecute();
    session.deleteThread();
    waitFor([&] { return session.isFinished(); }, 30000);
    return 0;
}
