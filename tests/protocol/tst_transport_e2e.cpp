/*
 * Starts the built client as a process of its own and talks to it over loopback TCP: handshake
 * lines, frame boundaries, faulty XML, PROGRAMSTOP, a port already taken and the death of the
 * parent process. init() starts one client on a free port for each test and cleanup() stops it.
 * The tests judge the client by its replies on the socket, its stderr and the incident files it
 * writes. Given a port in an environment variable, the same executable plays the parent that gets
 * killed.
 */
#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

#include <csignal>
#include <sys/types.h>

#include <memory>

// The running client program over real loopback TCP, driven like a 4GL runtime.
class tst_TransportE2e : public QObject
{
    Q_OBJECT

public:
    tst_TransportE2e()
    {
        // The test program run again by clientEndsWithKilledTest: it starts a client the usual
        // way and waits to be killed.
        const quint16 port = quint16(qEnvironmentVariableIntValue("TESK_E2E_CLIENT_PARENT"));
        if (port != 0)
            runClientParent(port);
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handshakeLines_data();
    void handshakeLines();
    void framing_data();
    void framing();
    void repairedFramesParseAndReportOnce();
    void unparsableFrameIsSkipped();
    void programStopEndsTheCommandLoop();
    void secondInstanceStops();
    void clientEndsWithKilledTest();

private:
    [[noreturn]] void runClientParent(quint16 port);
    QString clientStderr();
    QString incidentDir() const;
    QStringList incidentFiles() const;

    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_client;
    // All stderr output of the current client so far. The process hands out each byte only once,
    // so clientStderr() gathers it here.
    QByteArray m_stderr;
};

namespace {

// Serves as a probe: its reply shows that the frame around it was parsed and the call carried out.
const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";

bool isVersionReply(const QByteArray &reply)
{
    return reply.startsWith("<TRIGGERED ID=\"-123\">") && reply.contains("<SV>tesk5</SV>")
        && reply.endsWith("</TRIGGERED>");
}

} // namespace

void tst_TransportE2e::initTestCase()
{
    // A failure here stops the run once, with the missing path in the message, instead of in the
    // init() of each test.
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
}

void tst_TransportE2e::init()
{
    m_port = FakeRuntime::freePort();
    QVERIFY(m_port != 0);
    m_stderr.clear();
    m_client = std::make_unique<QProcess>();
    // Files left by an earlier run would spoil the count of incident files, so they go before the
    // client starts.
    for (const QString &name : incidentFiles())
        QFile::remove(incidentDir() + QLatin1Char('/') + name);
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), m_port));
}

void tst_TransportE2e::cleanup()
{
    // Stopped before the files are removed, since a running client could still write one.
    FakeRuntime::stopClient(*m_client);
    m_client.reset();
    for (const QString &name : incidentFiles())
        QFile::remove(incidentDir() + QLatin1Char('/') + name);
}

QString tst_TransportE2e::clientStderr()
{
    // Returns the whole text so far, not just the new part, so a polling check can call it
    // repeatedly and later checks still find earlier lines.
    m_stderr += m_client->readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

QString tst_TransportE2e::incidentDir() const
{
    // Derived from the directory of the client program, not from that of this test.
    return TESK::templateDirFor(QFileInfo(builtClient()).absolutePath())
           + QStringLiteral("/pending-incident");
}

QStringList tst_TransportE2e::incidentFiles() const
{
    // A directory that does not exist yet gives an empty list, so the removal loops simply do
    // nothing.
    return QDir(incidentDir()).entryList({QStringLiteral("xmlctrlchars*")}, QDir::Files);
}

void tst_TransportE2e::handshakeLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("PROTOCOL?") << QByteArray("PROTOCOL?") << QByteArray("UIVERSION 1.0");
    // Blanks and a carriage return around the question must not change the answer.
    QTest::newRow("PROTOCOL? between blanks") << QByteArray("   PROTOCOL? \r") << QByteArray("UIVERSION 1.0");
    QTest::newRow("TIMEOUT") << QByteArray("TIMEOUT") << QByteArray("100");
    // A listener connection carries no login data: the answers are empty lines.
    QTest::newRow("USER?") << QByteArray("USER?") << QByteArray("");
    QTest::newRow("PASSWORD?") << QByteArray("PASSWORD?") << QByteArray("");
    QTest::newRow("PROGRAMNAME?") << QByteArray("PROGRAMNAME?") << QByteArray("");
}

void tst_TransportE2e::handshakeLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, answer);

    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    runtime.sendLine(line);
    // Some expected answers are empty, so this wait is what proves that a line came at all.
    QVERIFY(runtime.waitForLine());
    QCOMPARE(runtime.readLine(), answer);
    // Exactly one line per answer: the next question's answer follows directly.
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
    QCOMPARE(runtime.unread(), QByteArray());
    runtime.sendLine("START");
    // START gets no answer line.
    QVERIFY(runtime.expectSilence(300));
}

void tst_TransportE2e::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<int>("replies");

    const QByteArray one = FakeRuntime::envelope(1, 100, versionCall) + '\n';
    // The cuts fall after 9 and 49 bytes, inside the frame, so only the third read completes it
    // and a single reply is due.
    QTest::newRow("split across reads") << QList<QByteArray>{one.left(9), one.mid(9, 40), one.mid(49)} << 1;
    QTest::newRow("several in one read") << QList<QByteArray>{one + one + one + one} << 4;
    // The first read holds one and a half frames. The whole one can be answered at once, the half
    // must be kept until the second read completes it, which makes 2 replies.
    QTest::newRow("half left for the next batch") << QList<QByteArray>{one + one.left(one.size() / 2),
                                                                        one.mid(one.size() / 2)}
                                                  << 2;
}

void tst_TransportE2e::framing()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(int, replies);

    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    for (const QByteArray &read : reads) {
        runtime.sendRaw(read);
        // Give each read its own segment and batch.
        runtime.expectSilence(50);
    }
    for (int i = 0; i < replies; ++i) {
        const QByteArray reply = runtime.readReply();
        QVERIFY2(isVersionReply(reply), reply.constData());
    }
    // Catches a frame answered twice, which the loop above would not notice.
    QVERIFY(runtime.expectSilence(300));
}

void tst_TransportE2e::repairedFramesParseAndReportOnce()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    // Four faults in one attribute: a bare ampersand, a raw U+0001, a reference to the control
    // character 1F and an entity XML does not define. The blank after \x01 also ends the hex
    // escape in this literal.
    const QByteArray bad = "<MESSAGE TEXT=\"Soll & Haben\x01 &#x1F; &nbsp;\"/>";
    runtime.sendEnvelope(1, 200, bad + versionCall);
    QVERIFY(isVersionReply(runtime.readReply()));
    // The same fault in the same place again: repaired again, reported no more.
    runtime.sendEnvelope(1, 200, bad + versionCall);
    QVERIFY(isVersionReply(runtime.readReply()));

    // Stderr comes through a pipe of its own, so it may lag behind the reply on the socket and has
    // to be polled.
    QTRY_VERIFY(clientStderr().contains(
        QStringLiteral("ProtocolHandler: 2 XML-forbidden control char(s) replaced by space, first near:\n")));
    QTRY_COMPARE(incidentFiles().size(), 1);
    // Two faulty frames were sent, yet the whole stderr may name only one written file.
    QCOMPARE(clientStderr().count(QStringLiteral("[INCIDENT] wrote ") + incidentDir() + QStringLiteral("/xmlctrlchars")),
             1);
    QFile incident(incidentDir() + QLatin1Char('/') + incidentFiles().first());
    QVERIFY(incident.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(incident.readAll());
    QVERIFY2(text.contains(QStringLiteral("command : MESSAGE\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("count   : 2\n")));
    QVERIFY(text.contains(QStringLiteral("chars   : U+0001\n")));
}

void tst_TransportE2e::unparsableFrameIsSkipped()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    // MESSAGE is never closed, so the envelope is not well-formed and the valid call inside it is
    // lost too: no reply may come.
    runtime.sendEnvelope(1, 300, "<MESSAGE TEXT=\"unclosed\">" + versionCall);
    QVERIFY(runtime.expectSilence(300));
    QTRY_VERIFY(clientStderr().contains(QStringLiteral("ProtocolHandler: XML parse error '")));
    QVERIFY(clientStderr().contains(QStringLiteral("\u2014 frame skipped:\n<ENVELOPE ID=\"1\" PID=\"300\">")));

    // The session goes on with the next frame.
    runtime.sendEnvelope(1, 300, versionCall);
    QVERIFY(isVersionReply(runtime.readReply()));
}

void tst_TransportE2e::programStopEndsTheCommandLoop()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    runtime.sendEnvelope(1, 400, versionCall);
    QVERIFY(isVersionReply(runtime.readReply()));

    // The numbers 1 and 400 given to the envelope come back as pid and p_pid in the log line.
    runtime.sendEnvelope(1, 400, "<PROGRAMSTOP EXITCODE=\"0\"/>" + versionCall);
    QTRY_VERIFY(clientStderr().contains(QStringLiteral("ProtocolHandler: PROGRAMSTOP pid=1 p_pid=400, cleaning up ScreenHandler")));
    // The call after PROGRAMSTOP in the same envelope is not dispatched.
    QVERIFY(runtime.expectSilence(500));

    // The same pair of numbers is served again on the same connection after the stop.
    runtime.sendEnvelope(1, 400, versionCall);
    QVERIFY(isVersionReply(runtime.readReply()));
}

void tst_TransportE2e::secondInstanceStops()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    QProcess second;
    // Starting the process has to succeed even here, because the program finds the port taken only
    // once it runs.
    QVERIFY(FakeRuntime::startClient(second, builtClient(), m_port));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // Together with NormalExit this means the program gave up by itself and did not crash.
    QVERIFY(second.exitCode() != 0);
    QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("cannot listen on port")));
    // The first instance is untouched.
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
}

void tst_TransportE2e::clientEndsWithKilledTest()
{
    // A test process that starts a client the usual way and is then killed.
    QProcess parent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const quint16 port = FakeRuntime::freePort();
    // Makes the copy of this program started below act as the client's parent instead of running
    // the tests.
    environment.insert(QStringLiteral("TESK_E2E_CLIENT_PARENT"), QString::number(port));
    parent.setProcessEnvironment(environment);
    parent.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(parent.waitForStarted(10000));
    QByteArray out;
    // The output may arrive in pieces, so each poll appends to what came before.
    QTRY_VERIFY_WITH_TIMEOUT((out += parent.readAllStandardOutput()).contains("client pid "), 20000);
    // The label "client pid " is 11 characters long; "client pid 4711" and a newline give 4711.
    const qint64 clientPid = out.mid(out.indexOf("client pid ") + 11).split('\n').value(0).trimmed().toLongLong();
    QVERIFY(clientPid > 0);
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port));
    // Shows that the client was serving before the kill, so its end can be put down to the
    // parent's.
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));

    ::kill(pid_t(parent.processId()), SIGKILL);
    QVERIFY(parent.waitForFinished(10000));
    const auto gone = [clientPid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(clientPid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        // A child that ended but is not reaped yet is as good as gone.
        const QByteArray text = stat.readAll();
        // The program name stands in parentheses and may itself hold blanks or a ')', so the state
        // letter is taken two characters after the last one: "4711 (name) Z 1" gives "Z".
        return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
    };
    QTRY_VERIFY_WITH_TIMEOUT(gone(), 10000);
    QVERIFY(runtime.waitForDisconnected(5000));
}

// Starts the client, reports its process id to clientEndsWithKilledTest() and waits for the kill.
// It ends through std::exit() on both paths, so control never returns to the constructor.
void tst_TransportE2e::runClientParent(quint16 port)
{
    auto *client = new QProcess(this);
    if (!FakeRuntime::startClient(*client, builtClient(), port)) {
        fprintf(stderr, "the client did not start\n");
        std::exit(1);
    }
    printf("client pid %lld\n", client->processId());
    // Standard output to a pipe is buffered; without the flush the waiting test would not see the
    // line in time.
    fflush(stdout);
    // The limit keeps this process from staying behind when the test that should kill it has ended
    // early.
    QTest::qWait(60000);
    std::exit(0);
}

TESK_TEST_MAIN_CORE(tst_TransportE2e)
#include "tst_transport_e2e.moc"
