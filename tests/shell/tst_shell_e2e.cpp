/*
 * Runs the built client as a child process and talks to it over loopback with one or more
 * FakeRuntime connections. For each test init() picks a free port and starts a client there with
 * "-D", which makes it write its trace to standard error. The tests use the version call as a
 * probe: a proper reply shows that a given connection is being served. Trace and error texts are
 * gathered through clientStderr().
 */
#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"

#include <QFileInfo>
#include <QProcess>

#include <memory>

// The running client program with several 4GL programs connected over loopback.
class tst_ShellE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyProgramGetsItsOwnHandler_data();
    void everyProgramGetsItsOwnHandler();
    void secondInstanceFindsThePortInUse();
    void portOfTheCommandLineAndOfTheEnvironment();

private:
    QString clientStderr();

    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_client;
    // Reading standard error empties the process's buffer. What was read before is kept here, so a
    // second clientStderr() call still sees the earlier text.
    QByteArray m_stderr;
};

namespace {

const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";

// Tests the start of the reply as well as the version value, so an answer of another kind holding
// the same value does not pass.
bool isVersionReply(const QByteArray &reply)
{
    return reply.startsWith("<TRIGGERED ID=\"-123\">") && reply.contains("<SV>tesk5</SV>");
}

} // namespace

void tst_ShellE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
}

void tst_ShellE2e::init()
{
    m_port = FakeRuntime::freePort();
    // Zero means that no free port was found.
    QVERIFY(m_port != 0);
    m_stderr.clear();
    m_client = std::make_unique<QProcess>();
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), m_port, {QStringLiteral("-D")}));
}

void tst_ShellE2e::cleanup()
{
    FakeRuntime::stopClient(*m_client);
    m_client.reset();
}

QString tst_ShellE2e::clientStderr()
{
    m_stderr += m_client->readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

void tst_ShellE2e::everyProgramGetsItsOwnHandler_data()
{
    QTest::addColumn<int>("secondPid");
    QTest::newRow("two processes") << 200;
    // With process id 100 on both connections, the id alone cannot tell the programs apart; the
    // client has to go by the connection as well.
    QTest::newRow("the same process id on two connections") << 100;
}

void tst_ShellE2e::everyProgramGetsItsOwnHandler()
{
    QFETCH(int, secondPid);

    FakeRuntime first;
    FakeRuntime second;
    QVERIFY(first.connectToClient(m_port));
    QVERIFY(second.connectToClient(m_port));
    // Both calls are sent before either answer is read, so an answer put on the wrong connection
    // would show.
    first.sendEnvelope(1, 100, versionCall);
    second.sendEnvelope(1, secondPid, versionCall);
    // Each answer comes from that program's own handler, on its own connection.
    QVERIFY(isVersionReply(first.readReply()));
    QVERIFY(isVersionReply(second.readReply()));
    // No further answer may turn up on the first connection, such as one meant for the second
    // program.
    QVERIFY(first.expectSilence(200));

    // The end of one program leaves the other running.
    first.sendEnvelope(1, 100, "<PROGRAMSTOP/>");
    // In the row with equal ids this also proves that the stop reached only the program on its own
    // connection.
    second.sendEnvelope(1, secondPid, versionCall);
    QVERIFY(isVersionReply(second.readReply()));
    QVERIFY(second.expectSilence(200));

    // At least one handler request per program must be in the trace. More are allowed, so the
    // check does not pin the exact number.
    QVERIFY(clientStderr().count(QStringLiteral("\"MainFrame::requestScreenHandler(int pid, int p_pid)\"")) >= 2);
    QVERIFY(!clientStderr().contains(QStringLiteral("ScreenHandler request failed")));
}

void tst_ShellE2e::secondInstanceFindsThePortInUse()
{
    FakeRuntime runtime;
    // Connected before the second instance starts, so that the end of the test can show that this
    // connection was left alone.
    QVERIFY(runtime.connectToClient(m_port));
    QProcess second;
    // Uses the port already taken by the client from init(), and leaves out "-D".
    QVERIFY(FakeRuntime::startClient(second, builtClient(), m_port));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // Exit status and code together ask for an orderly end that still reports failure to its
    // caller.
    QVERIFY(second.exitCode() != 0);
    const QString text = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(text.contains(QStringLiteral("TESK5 is already running.")), qPrintable(text));
    // Without "-D" the second one writes no trace.
    QVERIFY(!text.contains(QStringLiteral("\"MainFrame::")));
    runtime.sendEnvelope(1, 100, versionCall);
    QVERIFY(isVersionReply(runtime.readReply()));
}

void tst_ShellE2e::portOfTheCommandLineAndOfTheEnvironment()
{
    const quint16 given = FakeRuntime::freePort();
    const quint16 configured = FakeRuntime::freePort();
    // Two calls of freePort() may give the same number, and then the test would prove nothing
    // about two separate ports.
    QVERIFY(given != configured && given != 0 && configured != 0);
    // A further client beside the one from init(). It is started directly and not through
    // startClient(), so its environment and options are set here.
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESK_LISTEN_PORT"), QString::number(configured));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(environment);
    client.start(builtClient(), {QStringLiteral("-p"), QString::number(given)});
    QVERIFY(client.waitForStarted());
    // Both ports must answer: the one from "-p" does not replace the one from the environment.
    for (const quint16 port : {given, configured}) {
        FakeRuntime runtime;
        QVERIFY(runtime.connectToClient(port));
        runtime.sendEnvelope(1, 100, versionCall);
        QVERIFY2(isVersionReply(runtime.readReply()), qPrintable(QString::number(port)));
    }
    FakeRuntime::stopClient(client);
}

TESK_TEST_MAIN_CORE(tst_ShellE2e)
#include "tst_shell_e2e.moc"
