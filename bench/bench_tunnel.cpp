// Front-call replies through the SSH road beside the TCP road: the same calls, one at a time on
// one connection, once through the reverse forward of a login session to a real OpenSSH server
// on loopback (the caller connects to the forwarded port on the server as the runtime does:
// sshd -> tunnel thread -> protocol session), once straight to the client's listener, taking
// turns, and a bare echo server as the floor. The figures are for reading, not gating.
// TESK_BENCH_SMALL=1: a few calls only.

#include "BenchSize.h"
#include "ClientTcp.h"
#include "FrontCallCaller.h"
#include "MainFrame.h"
#include "SshServer.h"
#include "TSSH.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <cstdio>
#include <functional>
#include <vector>

namespace {


constexpr int warmUpCalls = 20;
constexpr int turnCalls = 50;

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

void print(const char *road, const FrontCallCaller &caller)
{
    const qint64 nanos = caller.totalNanos();
    std::printf("  %-22s %9.1f ms  %8.1f us per reply (median %.1f us)\n", road, nanos / 1e6,
                caller.calls ? double(nanos) / caller.calls / 1000.0 : 0.0,
                FrontCallCaller::medianMicros(caller.nanos));
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("SSH_AUTH_SOCK");
    QApplication app(argc, argv);
    silenceDiagnostics(true);

    const int calls = benchSize(20000, 200);
    const int rounds = benchSize(10, 2);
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

    // The roads take turns of a few calls within each round, so that a spell of load on the
    // machine does not fall on one only: with a round's calls of one road and then the other's,
    // a round's ratio followed what the load did between its halves (one round's TCP median
    // 96 us beside 115-197 us in the others).
    const auto [tunnel, tcp] = FrontCallCaller::measureAlternating(forwarded, mainFrame.clientTcp()->serverPort(),
                                                                   warmUpCalls, calls, rounds, turnCalls);
    if (!tunnel.ok || !tcp.ok) {
        std::printf("bench_tunnel: the client did not answer (tunnel %d, tcp %d)\n", tunnel.ok, tcp.ok);
        return 1;
    }
    FrontCallEchoServer echo;
    echo.answer = tcp.reply;
    echo.listen(QHostAddress::LocalHost);
    const FrontCallCaller bare = FrontCallCaller::measure(echo.serverPort(), warmUpCalls, calls);

    std::printf("%d front-call replies, one at a time on one connection per road, in %d turns\n", tcp.calls, rounds);
    print("SSH tunnel road", tunnel);
    print("TCP road", tcp);
    print("bare echo floor", bare);
    const qint64 tcpNanos = tcp.totalNanos();
    std::printf("  tunnel / TCP           %9.2f (goal at most 3)\n",
                tcpNanos ? double(tunnel.totalNanos()) / tcpNanos : 0.0);
    const double tcpMedian = FrontCallCaller::medianMicros(tcp.nanos);
    std::printf("  tunnel / TCP medians   %9.2f\n", tcpMedian > 0 ? FrontCallCaller::medianMicros(tunnel.nanos) / tcpMedian : 0.0);
    // Each turn on its own: the goal holds for every one, not only for the whole run.
    const size_t perRound = size_t(tcp.calls / rounds);
    int over = 0;
    for (int round = 0; round < rounds && perRound > 0; ++round) {
        const auto slice = [&](const FrontCallCaller &caller) {
            const auto from = caller.nanos.begin() + std::ptrdiff_t(size_t(round) * perRound);
            return std::vector<qint64>(from, from + std::ptrdiff_t(perRound));
        };
        if (tunnel.nanos.size() < size_t(round + 1) * perRound || tcp.nanos.size() < size_t(round + 1) * perRound)
            break;
        const double tunnelUs = FrontCallCaller::medianMicros(slice(tunnel));
        const double tcpUs = FrontCallCaller::medianMicros(slice(tcp));
        const double ratio = tcpUs > 0 ? tunnelUs / tcpUs : 0.0;
        over += ratio > 3.0;
        std::printf("  turn %2d: tunnel median %8.1f us, TCP %8.1f us, ratio %5.2f\n", round + 1, tunnelUs, tcpUs, ratio);
    }
    std::printf("  turns over 3           %9d of %d\n", over, rounds);

    session.cancelExecute();
    session.deleteThread();
    waitFor([&] { return session.isFinished(); }, 30000);
    return 0;
}
