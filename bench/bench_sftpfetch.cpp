// One file fetched over SFTP from a real OpenSSH server on loopback: the client's fetcher beside
// OpenSSH's own sftp client on the same server and file, and a plain local copy of the file as
// the floor. Port 22 in a network namespace of this program's own. The figures are for reading,
// not gating. TESK_BENCH_SMALL=1: one small run.

#include "BenchSize.h"
#include "PrivateNetwork.h"
#include "ScpConnector.h"
#include "SshServer.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace {


// A MiB is 1,048,576 bytes: 64 MiB in half a second give 128. A time of 0 gives 0 rather than a
// division by it.
double mibPerSecond(qint64 bytes, qint64 nanos)
{
    return nanos > 0 ? double(bytes) / 1048576.0 / (double(nanos) / 1e9) : 0.0;
}

// The outcome is read straight after initialise(), so the timing relies on that call returning
// only when the fetch is over. The byte count is compared too, since a short file would look like
// a fast fetch.
qint64 timeFetcher(const SshServer &server, qint64 size, QString *error)
{
    ScpConnector fetcher(SshServer::user(), SshServer::password(), server.host(), QStringLiteral("bench.bin"));
    QElapsedTimer timer;
    timer.start();
    fetcher.initialise();
    const qint64 nanos = timer.nsecsElapsed();
    if (fetcher.exitCode() != 0 || fetcher.bytesReceived() != size)
        *error = fetcher.errorText();
    return nanos;
}

// The time includes starting the sftp program, the connection and the login, not just the
// transfer.
qint64 timeOpenSsh(const SshServer &server, const QString &target, QString *error)
{
    QProcess sftp;
    // Error output is merged into the normal output, so the readAll() below also returns what sftp
    // had to say about a failure.
    sftp.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    // BatchMode forbids any prompt, so a missing key or an unknown host key ends in an error
    // instead of a wait for input. The known hosts and the key are named explicitly, under the
    // home directory in force at this moment.
    sftp.start(QStringLiteral("sftp"),
               {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
                QStringLiteral("UserKnownHostsFile=%1/.ssh/known_hosts").arg(QDir::homePath()), QStringLiteral("-i"),
                QDir::homePath() + QStringLiteral("/.ssh/id_ed25519"),
                QStringLiteral("%1@%2:/opt/brisel/ECHT/tesk/bench.bin").arg(SshServer::user(), server.host()), target});
    // Ten minutes at most. The wait also fails if the program could not be started.
    if (!sftp.waitForFinished(600000) || sftp.exitCode() != 0)
        *error = QString::fromLocal8Bit(sftp.readAll());
    return timer.nsecsElapsed();
}

qint64 timeLocalCopy(const QString &from, const QString &to)
{
    // QFile::copy() does not overwrite, so the copy of the previous run has to go first; this
    // happens before the timer starts.
    QFile::remove(to);
    QElapsedTimer timer;
    timer.start();
    QFile::copy(from, to);
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QString networkError;
    // Comes before anything opens a socket, because a socket stays in the network namespace in
    // which it was created. Server, fetcher and sftp must all be in the same one to reach each
    // other on port 22.
    if (!enterPrivateNetwork(&networkError)) {
        std::fprintf(stderr, "bench_sftpfetch: %s\n", qPrintable(networkError));
        return 1;
    }
    TestEnvironment environment;
    setClientApplicationNames();
    QCoreApplication app(argc, argv);
    // The child processes inherit the environment; without this variable sftp finds no running
    // agent and signs in with the key file it is given.
    qunsetenv("SSH_AUTH_SOCK");

    const qint64 size = benchSmall() ? qint64(1) << 20 : qint64(64) << 20;
    const int runs = benchSmall() ? 1 : 3;

    SshServer server;
    SshServer::Options options;
    options.port = 22;
    // Both methods are on because the fetcher is handed a password, while sftp in batch mode can
    // use only the key.
    options.methods = SshServer::Password | SshServer::PublicKey;
    if (!server.start(options) || !server.trustHostKey() || !server.installClientKey()) {
        std::fprintf(stderr, "bench_sftpfetch: no SSH server: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString source = server.serverDirectory() + QStringLiteral("/bench.bin");
    {
        // The inner block closes the file, so all of it is flushed out before the first fetch is
        // timed.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_sftpfetch: cannot write %s\n", qPrintable(source));
            return 1;
        }
        QByteArray block(1 << 20, Qt::Uninitialized);
        // Fills the block with changing bytes instead of one repeated value. The factor is
        // unsigned, so the product wraps around instead of overflowing an int: i = 1 gives
        // 2654435761 >> 13 = 324027, whose low byte is 187.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 13);
        // Both sizes are whole multiples of the 1 MiB block, so 1 or 64 passes hit the size
        // exactly, which timeFetcher() checks.
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block);
    }
    const QString openSshTarget = QDir::tempPath() + QStringLiteral("/bench-openssh.bin");
    const QString copyTarget = QDir::tempPath() + QStringLiteral("/bench-copy.bin");

    qint64 fetcherBest = -1;
    qint64 openSshBest = -1;
    qint64 copyBest = -1;
    QString error;
    // The first round with an error is the last, and the best times gathered so far are then not
    // printed.
    for (int run = 0; run < runs && error.isEmpty(); ++run) {
        const qint64 fetcher = timeFetcher(server, size, &error);
        const qint64 openSsh = timeOpenSsh(server, openSshTarget, &error);
        const qint64 copy = timeLocalCopy(source, copyTarget);
        fetcherBest = fetcherBest < 0 ? fetcher : qMin(fetcherBest, fetcher);
        openSshBest = openSshBest < 0 ? openSsh : qMin(openSshBest, openSsh);
        copyBest = copyBest < 0 ? copy : qMin(copyBest, copy);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_sftpfetch: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("SFTP fetch of %lld MiB, best of %d runs\n", static_cast<long long>(size >> 20), runs);
    std::printf("  ScpConnector      %8.1f ms  %7.1f MiB/s\n", fetcherBest / 1e6, mibPerSecond(size, fetcherBest));
    std::printf("  OpenSSH sftp      %8.1f ms  %7.1f MiB/s\n", openSshBest / 1e6, mibPerSecond(size, openSshBest));
    std::printf("  local copy floor  %8.1f ms  %7.1f MiB/s\n", copyBest / 1e6, mibPerSecond(size, copyBest));
    // Below 1 the fetcher is the faster one; 900 ms against 600 ms give 1.50, just within the
    // goal.
    std::printf("  fetcher / sftp    %8.2f (goal at most 1.5)\n", double(fetcherBest) / double(openSshBest));
    return 0;
}
