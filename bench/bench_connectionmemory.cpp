// The client's memory after its connections close. Rounds of many runtime connections, each
// running cycles of a window with a form, an INPUT, a front call and the window's close, then
// the program's stop and the connection's close; after each round the client's resident size
// once it has been left alone a while. Next to it the floor: this process (bare Qt) making
// and deleting the same number of plain windows with line edits, which shows what Qt and the
// allocator keep without any client code. The figures are for reading, not gating.
//
//   bench_connectionmemory [connections cycles rounds settle-seconds]   default 50 200 4 60

#include "BenchSize.h"
#include "FakeRuntime.h"
#include "ProcessMemory.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFormLayout>
#include <QLineEdit>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

QByteArray envelope(int pid, const QByteArray &commands)
{
    return "<ENVELOPE ID=\"1\" PID=\"" + QByteArray::number(pid) + "\"><COMMANDS>" + commands + "</COMMANDS></ENVELOPE>\n";
}

QByteArray windowWithForm(int cycle)
{
    const QByteArray name = "w" + QByteArray::number(cycle);
    QByteArray fields;
    for (int f = 0; f < 3; ++f) {
        const QByteArray id = QByteArray::number(f);
        fields += "<FormField name=\"formonly.f" + id + "\" colName=\"f" + id + "\" sqlTabName=\"formonly\" "
                  "sqlType=\"CHAR(20)\" fieldId=\"" + id + "\"><Edit posX=\"10\" posY=\"" + id
                  + "\" gridWidth=\"20\" width=\"20\"/></FormField><Label text=\"Feld " + id + "\" posX=\"0\" posY=\""
                  + id + "\" gridWidth=\"8\"/>";
    }
    return "<OPENWINDOWWITHFORM WINDOW=\"" + name + "\" SOURCE=\"" + name + "f\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" "
           "W=\"50\"><FORM name=\"" + name + "f\" width=\"40\" height=\"5\"><Grid>" + fields
           + "</Grid></FORM></OPENWINDOWWITHFORM><INPUT CONTEXT=\"1\"><FIELDLIST><FIELD NAME=\"f0\"/><FIELD NAME=\"f1\"/>"
             "</FIELDLIST></INPUT><WAITFOREVENT/>";
}

// One runtime connection on its own thread with blocking reads, so the client's GUI thread is
// the only one that waits on the client.
bool runProgram(quint16 port, int pid, int cycles)
{
    QTcpSocket socket;
    // A client just started may not listen yet.
    QDeadlineTimer deadline(20000);
    do {
        socket.abort();
        socket.connectToHost(QHostAddress::LocalHost, port);
    } while (!socket.waitForConnected(1000) && !deadline.hasExpired());
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    auto send = [&socket](const QByteArray &bytes) {
        socket.write(bytes);
        return socket.waitForBytesWritten(10000);
    };
    QByteArray received;
    auto awaitVersion = [&socket, &received]() {
        while (!received.contains("<SV>tesk5</SV>")) {
            if (!socket.waitForReadyRead(30000))
                return false;
            received += socket.readAll();
        }
        received.clear();
        return true;
    };
    if (!send(envelope(pid, "<PROGRAMSTARTUP PROGRAMNAME=\"./load" + QByteArray::number(pid) + "\"/>")))
        return false;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const QByteArray name = "w" + QByteArray::number(cycle);
        if (!send(envelope(pid, windowWithForm(cycle)))
            || !send(envelope(pid, "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/>"
                                   "</FRONTCALL><WAITFOREVENT/>"))
            || !awaitVersion() || !send(envelope(pid, "<CLOSEWINDOW WINDOW=\"" + name + "\"/>")))
            return false;
    }
    send(envelope(pid, "<PROGRAMSTOP EXITCODE=\"0\"/>"));
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(10000);
    return true;
}

// The floor: the same number of plain windows made and deleted by bare Qt in this process.
qint64 floorGrowthKiB(int windows)
{
    const qint64 before = residentKiB();
    for (int i = 0; i < windows; ++i) {
        auto *window = new QWidget;
        auto *layout = new QFormLayout(window);
        for (int f = 0; f < 3; ++f)
            layout->addRow(QStringLiteral("Feld %1").arg(f), new QLineEdit(window));
        window->show();
        QCoreApplication::processEvents();
        window->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::processEvents();
    return residentKiB() - before;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    auto arg = [&args](int index, int fallback) { return index < args.size() ? args.at(index).toInt() : fallback; };
    const int connections = arg(0, benchSize(50, 2));
    const int cycles = arg(1, benchSize(200, 5));
    const int rounds = arg(2, benchSize(4, 1));
    const int settleSeconds = arg(3, benchSize(60, 1));

    const qint64 floor = floorGrowthKiB(connections * cycles);

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("TESK_INCIDENT_URLS"), QString());
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    const quint16 port = FakeRuntime::freePort();
    if (!FakeRuntime::startClient(client, QStringLiteral(TESK5_PROGRAM), port, {}, env)) {
        std::fprintf(stderr, "bench_connectionmemory: the client did not start\n");
        return 1;
    }
    // The client is ready once a front call is answered.
    if (!runProgram(port, 1, 1)) {
        std::fprintf(stderr, "bench_connectionmemory: the client does not answer\n");
        FakeRuntime::stopClient(client);
        return 1;
    }
    QThread::sleep(static_cast<unsigned long>(settleSeconds));
    const qint64 start = residentKiB(client.processId());
    std::printf("client RSS at start (after one program): %lld MB\n", static_cast<long long>(start >> 10));
    bool ok = true;
    qint64 last = start;
    for (int round = 1; round <= rounds && ok; ++round) {
        std::atomic<int> failed{0};
        std::vector<std::thread> workers;
        const qint64 peakBefore = residentKiB(client.processId());
        for (int c = 0; c < connections; ++c)
            workers.emplace_back([&failed, port, c, cycles, round] {
                if (!runProgram(port, 1000 * round + c, cycles))
                    ++failed;
            });
        for (std::thread &worker : workers)
            worker.join();
        const qint64 loaded = residentKiB(client.processId());
        QThread::sleep(static_cast<unsigned long>(settleSeconds));
        last = residentKiB(client.processId());
        ok = failed == 0 && client.state() == QProcess::Running;
        std::printf("round %d: %d connections x %d cycles, %d failed; RSS %lld MB before, %lld MB when the "
                    "connections closed, %lld MB %d s later\n",
                    round, connections, cycles, int(failed), static_cast<long long>(peakBefore >> 10),
                    static_cast<long long>(loaded >> 10), static_cast<long long>(last >> 10), settleSeconds);
        std::fflush(stdout);
    }
    const double perCycle = double(last - start) * 1024.0 / double(qMax(1, rounds * connections * cycles));
    std::printf("client: %+lld MB after %d rounds (%.0f bytes kept per cycle); bare Qt floor: %+lld MB after "
                "%d plain windows\n",
                static_cast<long long>((last - start) >> 10), rounds, perCycle, static_cast<long long>(floor >> 10),
                connections * cycles);
    FakeRuntime::stopClient(client);
    return ok ? 0 : 1;
}
