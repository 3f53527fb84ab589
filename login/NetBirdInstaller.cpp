/*
 * Controls the netbird agent through its command line: reads its state, reconnects a registered
 * peer, or runs an elevated script that installs and registers it. The text printed by "netbird
 * status" is the source of every state decision. reconnectIfOffline() and setup() both look at
 * that state before acting and remember earlier attempts in static variables, so repeated calls do
 * not start the same work again at once. Long waits are cut into short slices that let the calling
 * thread's event loop run, and their limits come from the shared timing() values.
 */
#include "NetBirdInstaller.h"

#include "Settings.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cstdio>

namespace {

void diagnostic(const QString &line)
{
    fprintf(stderr, "%s\n", line.toUtf8().constData());
    fflush(stderr);
}

// Lets the calling thread's event loop run for up to ms, without user input, so that windows
// repaint while the agent works; ends early when the process finishes.
void serviceEventsFor(int ms, QProcess *process)
{
    // A thread without an event dispatcher cannot run a QEventLoop, so it blocks on the process
    // instead; with no process to wait for, it returns at once.
    if (!QAbstractEventDispatcher::instance()) {
        if (process)
            process->waitForFinished(ms);
        return;
    }
    QEventLoop loop;
    // The timer is bound to the loop object, so it is dropped when the loop ends early.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (process) {
        // A process that has already ended will not emit finished() again, and the loop would run
        // for the full time.
        if (process->state() == QProcess::NotRunning)
            return;
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Keeps "no program found" apart from "the program did not answer", which readState() maps to
// different states.
enum class StatusRead { NoAgent, Failed, Read };

StatusRead readStatus(QString *text)
{
    const QString exe = NetBirdInstaller::netbirdExe();
    if (exe.isEmpty())
        return StatusRead::NoAgent;
    const NetBirdInstaller::Timing &timing = NetBirdInstaller::timing();
    QProcess process;
    NetBirdInstaller::startNetbirdHidden(process, exe, {QStringLiteral("status")});
    // False covers both a program that did not start and one that ran too long. The second wait
    // lets the killed process end before the QProcess object is destroyed.
    if (!process.waitForFinished(timing.statusMs)) {
        process.kill();
        process.waitForFinished(timing.killWaitMs);
        return StatusRead::Failed;
    }
    *text = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // The exit code is not looked at; the text of both output streams decides.
    return StatusRead::Read;
}

bool holds(const QString &text, const char *marker)
{
    return text.contains(QLatin1String(marker), Qt::CaseInsensitive);
}

// Only an https address with a host is handed to the agent as its management service.
bool isManagementUrl(const QString &text)
{
    const QUrl url(text);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString localSetting(const char *key)
{
    // The settings reader returns "-1" for an absent key, which becomes an empty string here.
    const QString value = TESK::readSettingsFromLocalIni(QStringLiteral("netbird"), QLatin1String(key)).trimmed();
    return value == QLatin1String("-1") ? QString() : value;
}

} // namespace

// Returns a reference to the one shared object, so a changed value applies to every later wait.
NetBirdInstaller::Timing &NetBirdInstaller::timing()
{
    static Timing s_timing;
    return s_timing;
}

void NetBirdInstaller::startNetbirdHidden(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.start(program, arguments, QIODevice::ReadWrite);
}

QString NetBirdInstaller::netbirdExe()
{
    // The search path comes first; the fixed places help when a desktop session's path does not
    // include them.
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("netbird"));
    if (!onPath.isEmpty())
        return onPath;
    for (const char *candidate : {"/usr/bin/netbird", "/usr/local/bin/netbird"}) {
        if (QFileInfo::exists(QLatin1String(candidate)))
            return QLatin1String(candidate);
    }
    return QString();
}

int NetBirdInstaller::stateOfStatus(const QString &text)
{
    // The order of the tests matters, since the markers overlap. "Management: Connected" also
    // contains "Management:", and a text with both "NeedsLogin" and "Daemon version" must give
    // NeedsLogin. "Management: Disconnected" passes the first two tests and ends as Offline.
    if (holds(text, "Management: Connected"))
        return Connected;
    if (holds(text, "NeedsLogin"))
        return NeedsLogin;
    if (holds(text, "Management:") || holds(text, "Daemon version"))
        return Offline;
    return Unknown;
}

bool NetBirdInstaller::registeredByStatus(const QString &text)
{
    if (holds(text, "Management: Connected"))
        return true;
    // Together with the test above, this is true for the same texts that stateOfStatus() calls
    // Connected or Offline; a changed marker has to be changed in both.
    return !holds(text, "NeedsLogin") && (holds(text, "Daemon version") || holds(text, "Management:"));
}

bool NetBirdInstaller::netbirdRegistered()
{
    QString text;
    // A status that could not be read counts as not registered, so setup() goes on to the install.
    return readStatus(&text) == StatusRead::Read && registeredByStatus(text);
}

int NetBirdInstaller::readState()
{
    QString text;
    switch (readStatus(&text)) {
    case StatusRead::NoAgent:
        return NoAgent;
    case StatusRead::Failed:
        return Unknown;
    case StatusRead::Read:
        break;
    }
    return stateOfStatus(text);
}

bool NetBirdInstaller::hostLikelyNeedsMesh(const QString &host)
{
    QHostAddress address;
    // A host name or an IPv6 address cannot be judged by the ranges below, so it is taken to need
    // the mesh.
    if (!address.setAddress(host.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return true;
    if (address.isInSubnet(QHostAddress(QStringLiteral("100.64.0.0")), 10))
        return true;
    const QStringList networks = localSetting("meshNetworks").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &network : networks) {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(network.trimmed());
        if (subnet.first.protocol() == QAbstractSocket::IPv4Protocol && address.isInSubnet(subnet))
            return true;
    }
    return false;
}

int NetBirdInstaller::reconnectIfOffline(const QString &host)
{
    static bool s_attempted = false;
    static QElapsedTimer s_lastAttempt;

    const QString exe = netbirdExe();
    if (exe.isEmpty() || !hostLikelyNeedsMesh(host))
        return NotApplicable;
    // Offline and Unknown both go on to the reconnect, so a status call that failed also leads to
    // an attempt.
    switch (readState()) {
    case NoAgent:
        return NotApplicable;
    case NeedsLogin:
        return LoginNeeded;
    case Connected:
        return AlreadyConnected;
    default:
        break;
    }
    const Timing &t = timing();
    // Within the gap the call reports failure without starting anything. The time counts from the
    // start of the last attempt, and the stamp is set before the launch, so an attempt that could
    // not start counts too.
    if (s_attempted && s_lastAttempt.isValid() && s_lastAttempt.elapsed() < t.reconnectGapMs)
        return ReconnectFailed;
    s_lastAttempt.start();
    s_attempted = true;
    diagnostic(QStringLiteral(">>> NetBird: registered but offline -> keyless 'netbird up' reconnect"));

    QProcess up;
    // No key is passed, so this relies on the registration the agent already has.
    startNetbirdHidden(up, exe, {QStringLiteral("up")});
    if (!up.waitForStarted(t.upStartMs)) {
        diagnostic(QStringLiteral(">>> NetBird: could not start 'netbird up' -> failed"));
        return ReconnectFailed;
    }
    QElapsedTimer run;
    run.start();
    // Each pass waits up to 100 ms in the event loop and up to 100 ms on the process, then checks
    // the time limit. How the run ended is not evaluated: even after a kill, the poll below
    // decides the result.
    while (up.state() != QProcess::NotRunning) {
        serviceEventsFor(100, &up);
        if (up.state() == QProcess::NotRunning || up.waitForFinished(100))
            break;
        if (run.elapsed() >= t.upRunMs) {
            up.kill();
            up.waitForFinished(t.upKillWaitMs);
            break;
        }
    }

    QElapsedTimer poll;
    poll.start();
    for (;;) {
        // The limit is checked between status reads, and a read has its own timeout, so the whole
        // wait can last somewhat longer than connectedPollMs.
        if (poll.elapsed() >= t.connectedPollMs) {
            diagnostic(QStringLiteral(">>> NetBird: 'netbird up' ran but peer still not Connected -> failed"));
            return ReconnectFailed;
        }
        if (readState() == Connected) {
            diagnostic(QStringLiteral(">>> NetBird: reconnected (Management: Connected)"));
            return Reconnected;
        }
        serviceEventsFor(100, nullptr);
    }
}

// The script takes the management address as $1, the install script's address as $2 and its
// SHA-256 as $3, and reads the key from the first input line. It downloads only when neither fixed
// path holds an agent and both $2 and $3 are set, and runs the download only if the sums match,
// compared in lower case. It then waits up to 30 seconds for the agent's socket. The key reaches
// the agent through a temporary file, which keeps it off the command line. The exit code of "up"
// is saved in rc because rm would replace it; 127 means no agent.
QString NetBirdInstaller::installScript()
{
    // Every value arrives as a positional parameter or on standard input, never in this text.
    return QStringLiteral(
        "key=''\n"
        "IFS= read -r key || true\n"
        "pick() {\n"
        "  if [ -x /usr/bin/netbird ]; then agent=/usr/bin/netbird\n"
        "  elif [ -x /usr/local/bin/netbird ]; then agent=/usr/local/bin/netbird\n"
        "  else agent=''; fi\n"
        "}\n"
        "pick\n"
        "if [ -z \"$agent\" ] && [ -n \"$2\" ] && [ -n \"$3\" ]; then\n"
        "  script=$(mktemp) && {\n"
        "    if curl -fsSL -o \"$script\" -- \"$2\"; then\n"
        "      sum=$(sha256sum \"$script\" | cut -d ' ' -f 1 | tr 'A-F' 'a-f')\n"
        "      want=$(printf '%s' \"$3\" | tr 'A-F' 'a-f')\n"
        "      if [ -n \"$sum\" ] && [ \"$sum\" = \"$want\" ]; then sh \"$script\"; fi\n"
        "    fi\n"
        "    rm -f \"$script\"\n"
        "  }\n"
        "  pick\n"
        "fi\n"
        "[ -n \"$agent\" ] || exit 127\n"
        "\"$agent\" service install >/dev/null 2>&1\n"
        "\"$agent\" service start >/dev/null 2>&1\n"
        "i=0\n"
        "while [ \"$i\" -lt 30 ] && [ ! -S /var/run/netbird.sock ]; do sleep 1; i=$((i + 1)); done\n"
        "keydir=$(mktemp -d) || exit 1\n"
        "(umask 077 && printf '%s\\n' \"$key\" > \"$keydir/key\")\n"
        "\"$agent\" up --management-url \"$1\" --setup-key-file \"$keydir/key\"\n"
        "rc=$?\n"
        "rm -rf \"$keydir\"\n"
        "exit \"$rc\"\n");
}

bool NetBirdInstaller::launchElevatedInstall(const QString &managementUrl, const QString &setupKey)
{
    const Timing &t = timing();
    QProcess process;
    // With "sh -c", the argument after the script text becomes $0; the second "sh" fills that
    // place so that the three values land in $1 to $3.
    process.start(QStringLiteral("pkexec"),
                  {QStringLiteral("sh"), QStringLiteral("-c"), installScript(), QStringLiteral("sh"), managementUrl,
                   localSetting("installScriptUrl"), localSetting("installScriptSha256")},
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(t.pkexecStartMs)) {
        diagnostic(QStringLiteral(">>> NetBird: could not start '%1' -> skipped").arg(QStringLiteral("pkexec")));
        return false;
    }
    // The newline completes the script's read, and closing the channel gives end of input to
    // whatever reads after it.
    process.write(setupKey.toUtf8() + '\n');
    process.closeWriteChannel();
    diagnostic(QStringLiteral(">>> NetBird: install running (synchronous) -- waiting for completion..."));

    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        serviceEventsFor(100, &process);
        if (process.state() == QProcess::NotRunning || process.waitForFinished(100))
            break;
        // The clock started with pkexec, so time the user spends on its authentication prompt
        // counts towards the limit.
        if (clock.elapsed() >= t.installMs) {
            process.kill();
            process.waitForFinished(t.installKillWaitMs);
            diagnostic(QStringLiteral(">>> NetBird: install timed out after 10 min -> aborted"));
            return false;
        }
    }
    // After a crash exitCode() is not valid, so -1 stands in and the result is false.
    const int exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    diagnostic(QStringLiteral(">>> NetBird install finished exit=%1").arg(exitCode));
    return exitCode == 0;
}

QString NetBirdInstaller::setup(QString managementUrl, QString setupKey)
{
    // Several connections may ask at once, each from its own protocol thread.
    static std::atomic<bool> s_attemptedThisRun{false};

    managementUrl = managementUrl.trimmed();
    setupKey = setupKey.trimmed();
    // An unusable address is treated like an empty one and ends in the same "error" answer.
    if (!isManagementUrl(managementUrl))
        managementUrl.clear();
    if (managementUrl.isEmpty() || setupKey.isEmpty()) {
        diagnostic(QStringLiteral(">>> NetBird: empty url/key -> error"));
        return QStringLiteral("error");
    }
    // Checked before the attempt is claimed, so a registered agent does not use up the single try.
    if (netbirdRegistered()) {
        diagnostic(QStringLiteral(">>> NetBird: agent already installed and registered -> nothing to do"));
        return QStringLiteral("already");
    }
    // exchange() sets the flag and returns its old value in one step, so of several threads
    // arriving together only one sees false. The flag is not reset, so a declined or failed
    // install is not offered again in this run.
    if (s_attemptedThisRun.exchange(true)) {
        diagnostic(QStringLiteral(">>> NetBird: already attempted this session -> skip"));
        return QStringLiteral("skipped");
    }
    diagnostic(QStringLiteral(">>> NetBird: not installed/registered -> launching elevated install + up"));
    // The launch waits for the script to end, so "started" means that it finished with exit code
    // 0.
    return launchElevatedInstall(managementUrl, setupKey) ? QStringLiteral("started") : QStringLiteral("skipped");
}
