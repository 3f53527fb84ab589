// Time from process start to the listening port of the real client, median of 10 starts, next
// to a bare Qt program that only opens a listening socket. The figures are for reading.

#include "BenchSize.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int starts = benchSize(10, 1);

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Milliseconds until a connection to the port succeeds; -1 when it never does.
double timeToPort(const QString &program, const QStringList &arguments, quint16 port)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESK_LISTEN_PORT"), QString::number(port));
    env.insert(QStringLiteral("TESK_INCIDENT_URLS"), QString());
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    double result = -1;
    while (clock.elapsed() < 20000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100)) {
            result = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
        QThread::usleep(500);
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return result;
}

double median(const QString &program, const QStringList &arguments, bool portArgument)
{
    std::vector<double> times;
    for (int i = 0; i < starts; ++i) {
        const quint16 port = freePort();
        const QStringList args = portArgument ? arguments + QStringList{QString::number(port)} : arguments;
        const double ms = timeToPort(program, args, port);
        if (ms >= 0)
            times.push_back(ms);
    }
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--floor") == 0) {
        QCoreApplication app(argc, argv);
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, quint16(QByteArray(argv[2]).toUInt())))
            return 1;
        return app.exec();
    }
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // A private installation: the client's working directory is then below TMPDIR.
    const QString program = environment.tmp() + QStringLiteral("/inst/bin/tesk5");
    QDir().mkpath(environment.tmp() + QStringLiteral("/inst/bin"));
    if (!QFile::copy(QStringLiteral(TESK5_PROGRAM), program)) {
        std::printf("bench_startup: cannot copy %s\n", TESK5_PROGRAM);
        return 1;
    }
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(TESK5_PROGRAM)));

    const double client = median(program, {}, false);
    const double floor = median(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor")}, true);
    std::printf("start to listening port, median of %d starts: tesk5 %.1f ms, bare Qt listener %.1f ms", starts,
                client, floor);
    if (client > 0 && floor > 0)
        std::printf(", ratio %.1f", client / floor);
    std::printf("\n");
    // A client that never listens is a failure to start, not a figure.
    return client > 0 ? 0 : 1;
}
