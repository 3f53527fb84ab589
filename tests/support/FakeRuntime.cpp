#include "FakeRuntime.h"

#include <csignal>
#include <memory>
#include <vector>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QEventLoop>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace {

// A test program that links the web module turns the web engine's sandbox off for itself when it
// runs as root, at load. Its clients must not inherit that: a user's start does not set it, and
// the client's own handling of root is what the tests check.
void dropSandboxSwitchOfTheTest(QProcessEnvironment &environment)
{
    static const bool startedWithIt = [] {
        QFile file(QStringLiteral("/proc/self/environ"));
        if (!file.open(QIODevice::ReadOnly))
            return true;
        const QByteArray initial = file.readAll();
        return initial.startsWith("QTWEBENGINE_DISABLE_SANDBOX=")
               || initial.contains(QByteArrayLiteral("\0QTWEBENGINE_DISABLE_SANDBOX="));
    }();
    if (!startedWithIt)
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
}

} // namespace

FakeRuntime::FakeRuntime() = default;

FakeRuntime::~FakeRuntime()
{
    m_socket.abort();
}

bool FakeRuntime::waitForData(int timeoutMs, const std::function<bool()> &done)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_buffer.append(m_socket.readAll());
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        // Wake on new bytes, a disconnect or the deadline, serving the caller's other events.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QIODevice::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
        timer.start(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 50))));
        loop.exec();
    }
}

bool FakeRuntime::connectToClient(quint16 port, int timeoutMs, const QHostAddress &host)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        m_socket.abort();
        m_socket.connectToHost(host, port);
        bool finished = false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QAbstractSocket::connected, &loop, [&] { finished = true; loop.quit(); });
        QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, &loop, [&] { loop.quit(); });
        timer.start(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 1000))));
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            loop.exec();
        if (finished || m_socket.state() == QAbstractSocket::ConnectedState) {
            m_buffer.clear();
            return true;
        }
        // Not listening yet: try again shortly.
        QEventLoop pause;
        QTimer::singleShot(50, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return false;
}

bool FakeRuntime::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void FakeRuntime::disconnectFromClient()
{
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        waitForDisconnected(2000);
}

bool FakeRuntime::waitForDisconnected(int timeoutMs)
{
    return waitForData(timeoutMs, [this] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
}

void FakeRuntime::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
    // Push the bytes out before the caller goes on, so one call is one segment in practice.
    m_socket.waitForBytesWritten(2000);
}

void FakeRuntime::sendLine(const QByteArray &line)
{
    sendRaw(line + '\n');
}

QByteArray FakeRuntime::ask(const QByteArray &question, int timeoutMs)
{
    sendLine(question);
    return readLine(timeoutMs);
}

QByteArray FakeRuntime::envelope(int id, int pid, const QByteArray &commands)
{
    return "<ENVELOPE ID=\"" + QByteArray::number(id) + "\" PID=\"" + QByteArray::number(pid)
           + "\"><COMMANDS>" + commands + "</COMMANDS></ENVELOPE>";
}

void FakeRuntime::sendEnvelope(int id, int pid, const QByteArray &commands)
{
    sendRaw(envelope(id, pid, commands) + '\n');
}

QByteArray FakeRuntime::readLine(int timeoutMs)
{
    if (!waitForData(timeoutMs, [this] { return m_buffer.contains('\n'); }))
        return QByteArray();
    const qsizetype end = m_buffer.indexOf('\n');
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    return line;
}

bool FakeRuntime::waitForLine(int timeoutMs)
{
    return waitForData(timeoutMs, [this] { return m_buffer.contains('\n'); });
}

qsizetype FakeRuntime::replyEnd() const
{
    qsizetype start = 0;
    while (start < m_buffer.size() && (m_buffer.at(start) == ' ' || m_buffer.at(start) == '\t'
                                       || m_buffer.at(start) == '\r' || m_buffer.at(start) == '\n'))
        ++start;
    if (start >= m_buffer.size())
        return -1;
    qsizetype elementEnd = -1;
    if (m_buffer.at(start) == '<') {
        qsizetype nameEnd = start + 1;
        while (nameEnd < m_buffer.size() && !strchr(" \t\r\n/>", m_buffer.at(nameEnd)))
            ++nameEnd;
        if (nameEnd >= m_buffer.size())
            return -1;
        const QByteArray name = m_buffer.mid(start + 1, nameEnd - start - 1);
        const qsizetype tagEnd = m_buffer.indexOf('>', nameEnd);
        if (tagEnd < 0)
            return -1;
        if (m_buffer.at(tagEnd - 1) == '/') {
            elementEnd = tagEnd + 1;
        } else {
            const QByteArray close = "</" + name + ">";
            const qsizetype at = m_buffer.indexOf(close, tagEnd);
            if (at < 0)
                return -1;
            elementEnd = at + close.size();
        }
    } else {
        elementEnd = start;
    }
    // The rest of the element's last line belongs to it.
    return m_buffer.indexOf('\n', elementEnd);
}

QByteArray FakeRuntime::readReply(int timeoutMs)
{
    if (!waitForData(timeoutMs, [this] { return replyEnd() >= 0; }))
        return QByteArray();
    const qsizetype end = replyEnd();
    QByteArray reply = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    return reply;
}

bool FakeRuntime::expectSilence(int quietMs)
{
    const qsizetype before = m_buffer.size();
    waitForData(quietMs, [this, before] { return m_buffer.size() > before; });
    return m_buffer.size() == before;
}

quint16 FakeRuntime::freePort()
{
    // Below the kernel's range for outgoing connections and port 0, so no connection of a test
    // running beside takes the port before its listener does; a lock file per port, held until
    // this program ends, keeps two programs from being handed the same one.
    constexpr int first = 20000;
    constexpr int count = 12000;
    static std::vector<std::unique_ptr<QLockFile>> held;
    const QString folder = QStringLiteral("/tmp/tesk5-test-ports-%1").arg(getuid());
    if (!QDir().mkpath(folder))
        return 0;
    const int start = int(QRandomGenerator::global()->bounded(count));
    for (int i = 0; i < count; ++i) {
        const auto port = quint16(first + (start + i) % count);
        auto lock = std::make_unique<QLockFile>(QStringLiteral("%1/%2.lock").arg(folder).arg(port));
        // Only a holder that is no longer running frees a port, however long it held it.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue;
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, port))
            continue;
        held.push_back(std::move(lock));
        return port;
    }
    return 0;
}

bool FakeRuntime::startClient(QProcess &process, const QString &program, quint16 port,
                              const QStringList &extraArguments, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("TESK_LISTEN_PORT"), QString::number(port));
    const QString log = environment.value(QStringLiteral("HOME"), QDir::homePath())
                        + QStringLiteral("/.local/share/TESK5/logs/tesk5.log");
    if (!QFileInfo(log).isFile())
        QDir().mkpath(log);
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    dropSandboxSwitchOfTheTest(environment);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The client ends with the test that started it, even when the test is killed: a test
    // stopped by a timeout must not leave clients listening.
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
    });
    process.start(program, QStringList{QStringLiteral("-p"), QString::number(port)} + extraArguments);
    return process.waitForStarted(10000);
}

void FakeRuntime::stopClient(QProcess &process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(timeoutMs);
    }
}
