// Time from process start to the listening port of the real client, median of 10 starts, next
// to two floors: a bare Qt program that only opens a listening socket, and a QApplication that
// shows a window and listens. Then the private memory of each when idle, the shared objects it
// maps and which of the libraries it loads late (web engine, QML, OpenGL, Qt Charts, Qt Pdf, Qt
// Multimedia and its own modules) it maps before any web view exists, and after the first one (a
// chart window the runtime asks for).
// The platform is QT_QPA_PLATFORM when set (xcb under an X server shows the GL libraries),
// else offscreen. The figures are for reading.
//
//   bench_startup [PATH]   PATH: another build of tesk5 to measure instead of this one

#include "BenchSize.h"
#include "FakeRuntime.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSet>
#include <QThread>
#include <QWidget>
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

const int starts = benchSize(10, 1);

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// What a process holds when idle.
struct Idle
{
    qint64 privateKiB = -1;   // Private_Clean + Private_Dirty
    qint64 programKiB = 0;    // of the program's own file, in memory
    int sharedObjects = 0;    // distinct .so files mapped
    QStringList heavy;        // the libraries loaded late among them
};

Idle idleOf(qint64 pid)
{
    Idle idle;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        idle.privateKiB = 0;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Private_"))
                idle.privateKiB += line.simplified().split(' ').value(1).toLongLong();
        }
    }
    // The program's own pages: the start-up order of its code keeps them few.
    const QByteArray program = QFile::encodeName(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget());
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!program.isEmpty() && smaps.open(QIODevice::ReadOnly)) {
        bool own = false;
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            // A mapping's first line starts with its address range, its fields with a name.
            if (line.left(line.indexOf(' ')).contains('-'))
                own = line.endsWith(program);
            else if (own && line.startsWith("Rss:"))
                idle.programKiB += line.simplified().split(' ').value(1).toLongLong();
        }
    }
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QByteArray> objects;
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash >= 0 && line.contains(".so"))
                objects.insert(line.mid(slash));
        }
    }
    idle.sharedObjects = int(objects.size());
    static const char *const heavyNames[] = {"libQt6WebEngine", "libQt6Qml",        "libQt6Quick", "libQt6OpenGL",
                                             "libLLVM",         "_mesa",            "_dri.so",     "libgallium",
                                             "libQt6Charts",    "libQt6Pdf",        "libQt6Multimedia", "libpulse",
                                             "libtesk_"};
    for (const QByteArray &object : std::as_const(objects)) {
        for (const char *name : heavyNames) {
            if (object.contains(name)) {
                idle.heavy.append(QString::fromLocal8Bit(object.mid(object.lastIndexOf('/') + 1)));
                break;
            }
        }
    }
    idle.heavy.sort();
    return idle;
}

// The late libraries of a client after a runtime asked it for a chart window,
// its first web view; "(no chart)" when it did not answer.
QString heavyAfterFirstWebView(const QString &program)
{
    QFile data(QDir::temp().filePath(QStringLiteral("bench-chart.dat")));
    if (!data.open(QIODevice::WriteOnly) || data.write("T|\nJan|1\n") < 0)
        return QStringLiteral("(no data file)");
    data.close();
    QProcess client;
    const quint16 port = FakeRuntime::freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESK_INCIDENT_URLS"), QString());
    FakeRuntime runtime;
    QString result = QStringLiteral("(no chart)");
    if (FakeRuntime::startClient(client, program, port, {}, env) && runtime.connectToClient(port)) {
        runtime.sendEnvelope(1, 4743,
                             "<PROGRAMSTARTUP PROGRAMNAME=\"./bench\"/><FRONTCALL MODULE=\"INTERNAL\" "
                             "NAME=\"ui.tesk.openchartwindow\" EXPECT=\"1\"><VS><V>bar</V><V>bench-chart.dat</V></VS>"
                             "</FRONTCALL><WAITFOREVENT/>");
        if (runtime.readReply(20000).contains("<SV>0</SV>")) {
            const QStringList heavy = idleOf(client.processId()).heavy;
            result = heavy.isEmpty() ? QStringLiteral("none") : heavy.join(QStringLiteral(", "));
        }
    }
    FakeRuntime::stopClient(client);
    return result;
}

// Milliseconds until a connection to the port succeeds; -1 when it never does. With `idle`,
// what the process holds once it has been left alone a moment after that.
double timeToPort(const QString &program, const QStringList &arguments, quint16 port, Idle *idle = nullptr)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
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
    if (idle && result >= 0) {
        QThread::msleep(benchSmall() ? 300 : 2000);
        *idle = idleOf(process.processId());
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
    if (argc == 3 && qstrcmp(argv[1], "--window-floor") == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(400, 300);
        window.show();
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, quint16(QByteArray(argv[2]).toUInt())))
            return 1;
        return app.exec();
    }
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // A private installation: the client's working directory is then below TMPDIR. Another
    // build of the client may be named to compare with.
    const QString source = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TESK5_PROGRAM);
    const QString program = environment.tmp() + QStringLiteral("/inst/bin/tesk5");
    QDir().mkpath(environment.tmp() + QStringLiteral("/inst/bin"));
    if (!QFile::copy(source, program)) {
        std::printf("bench_startup: cannot copy %s\n", qPrintable(source));
        return 1;
    }
    QFile::setPermissions(program, QFile::permissions(source));
    // The floors run from a copy of their own too: run from this benchmark's file, which this
    // process maps as well, their program's pages counted as shared and the client's as private.
    const QString floorProgram = environment.tmp() + QStringLiteral("/inst/bin/bench_startup_floor");
    if (!QFile::copy(QCoreApplication::applicationFilePath(), floorProgram)) {
        std::printf("bench_startup: cannot copy %s\n", qPrintable(QCoreApplication::applicationFilePath()));
        return 1;
    }
    QFile::setPermissions(floorProgram, QFile::permissions(QCoreApplication::applicationFilePath()));
    // Written back first: pages of a file just written count as dirty in the process mapping them.
    for (const QString &copied : {program, floorProgram}) {
        QFile file(copied);
        if (file.open(QIODevice::ReadOnly))
            ::fsync(file.handle());
    }
    // The modules sit next to the program, as in an installation; this build's where the other
    // build has none.
    for (const char *name : {"libtesk_webviews.so", "libtesk_charts.so", "libtesk_pdfviews.so", "libtesk_sounds.so"}) {
        const QString module = QFileInfo(source).dir().filePath(QString::fromLatin1(name));
        QFile::copy(QFileInfo::exists(module) ? module : QFileInfo(QStringLiteral(TESK5_PROGRAM)).dir().filePath(QString::fromLatin1(name)),
                    environment.tmp() + QStringLiteral("/inst/bin/") + QString::fromLatin1(name));
    }

    const double client = median(program, {}, false);
    const double floor = median(floorProgram, {QStringLiteral("--floor")}, true);
    const double windowFloor = median(floorProgram, {QStringLiteral("--window-floor")}, true);
    std::printf("start to listening port, median of %d starts: tesk5 %.1f ms, bare Qt listener %.1f ms", starts,
                client, floor);
    if (client > 0 && floor > 0)
        std::printf(", ratio %.1f", client / floor);
    std::printf("; QApplication with a window %.1f ms", windowFloor);
    if (client > 0 && windowFloor > 0)
        std::printf(", ratio %.1f", client / windowFloor);
    std::printf("\n");

    Idle clientIdle;
    Idle floorIdle;
    const quint16 clientPort = freePort();
    timeToPort(program, {}, clientPort, &clientIdle);
    const quint16 floorPort = freePort();
    timeToPort(floorProgram, {QStringLiteral("--window-floor"), QString::number(floorPort)}, floorPort, &floorIdle);
    std::printf("private memory when idle: tesk5 %.1f MiB, QApplication with a window %.1f MiB", clientIdle.privateKiB / 1024.0,
                floorIdle.privateKiB / 1024.0);
    if (clientIdle.privateKiB > 0 && floorIdle.privateKiB > 0)
        std::printf(", ratio %.1f", double(clientIdle.privateKiB) / double(floorIdle.privateKiB));
    std::printf("\nprogram file in memory when idle: tesk5 %lld KiB, QApplication with a window %lld KiB",
                static_cast<long long>(clientIdle.programKiB), static_cast<long long>(floorIdle.programKiB));
    std::printf("\nshared objects mapped when idle: tesk5 %d, QApplication with a window %d\n", clientIdle.sharedObjects,
                floorIdle.sharedObjects);
    std::printf("late libraries mapped by tesk5 when idle: %s\n",
                clientIdle.heavy.isEmpty() ? "none" : qPrintable(clientIdle.heavy.join(QStringLiteral(", "))));
    std::printf("late libraries mapped by tesk5 after its first web view: %s\n",
                qPrintable(heavyAfterFirstWebView(program)));
    // A client that never listens is a failure to start, not a figure.
    return client > 0 ? 0 : 1;
}
