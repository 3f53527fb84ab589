// A front call's round trip over loopback, one call at a time on one connection, against a bare
// echo server that answers each line with the same reply text, measured in the same run. Also
// the client's memory growth over the calls. The figures are for reading, not gating.

#include "BenchSize.h"
#include "ClientTcp.h"
#include "FrontCallCaller.h"
#include "MainFrame.h"
#include "TestEnvironment.h"

#include <QApplication>

#include <cstdio>

namespace {

const int warmUpCalls = benchSize(500, 20);
const int measuredCalls = benchSize(20000, 200);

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
    const FrontCallCaller client =
        FrontCallCaller::measure(mainFrame.clientTcp()->serverPort(), warmUpCalls, measuredCalls);
    if (!client.ok) {
        std::printf("the client did not answer\n");
        return 1;
    }

    FrontCallEchoServer echo;
    echo.answer = client.reply;
    echo.listen(QHostAddress::LocalHost);
    const FrontCallCaller bare = FrontCallCaller::measure(echo.serverPort(), warmUpCalls, measuredCalls);

    const double clientUs = FrontCallCaller::medianMicros(client.nanos);
    const double bareUs = FrontCallCaller::medianMicros(bare.nanos);
    std::printf("front calls          : %d measured after %d, one at a time on one connection\n",
                measuredCalls, warmUpCalls);
    std::printf("client round trip    : median %.1f us, 90%% %.1f us\n", clientUs,
                FrontCallCaller::percentileMicros(client.nanos, 0.9));
    std::printf("bare echo round trip : median %.1f us, 90%% %.1f us (%lld reply bytes)\n", bareUs,
                FrontCallCaller::percentileMicros(bare.nanos, 0.9), static_cast<long long>(client.reply.size()));
    std::printf("ratio client / echo  : %.2f\n", bareUs > 0 ? clientUs / bareUs : 0.0);
    std::printf("client memory        : %+lld KiB over the calls (%.0f B per call)\n",
                static_cast<long long>(client.rssAfter - client.rssBefore),
                (client.rssAfter - client.rssBefore) * 1024.0 / measuredCalls);
    std::printf("echo memory          : %+lld KiB over the calls\n",
                static_cast<long long>(bare.rssAfter - bare.rssBefore));
    return 0;
}
