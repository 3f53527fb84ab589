#include "TestMain.h"

#include "ClientSocket.h"
#include "ClientTcp.h"
#include "FakeRuntime.h"
#include "Incidents.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "ProcessMemory.h"
#include "ProtocolHandler.h"
#include "StderrCapture.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>

#include <memory>

namespace {

const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";

QStringList incidentFiles(const QString &kind)
{
    return QDir(TESK::pendingIncidentDir()).entryList({kind + QLatin1Char('*')}, QDir::Files);
}

// The incident directory lies beside the test programs and other tests of this folder write
// to it at the same time: only files that were not there before count.
int newIncidents(const QString &kind, const QStringList &before)
{
    int count = 0;
    for (const QString &name : incidentFiles(kind))
        count += before.contains(name) ? 0 : 1;
    return count;
}

// `levels` elements named `tag`, each inside the one before, with `inner` at the bottom.
QByteArray nest(const QByteArray &tag, int levels, const QByteArray &inner = QByteArray())
{
    QByteArray open = '<' + tag + '>';
    QByteArray close = "</" + tag + '>';
    return open.repeated(levels) + inner + close.repeated(levels);
}

} // namespace

// A broken runtime or an attacker on the client's port: the client must refuse what it cannot
// take and go on answering the same connection.
class tst_HostileInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deepNestingIsRefused_data();
    void deepNestingIsRefused();
    void garbageCostsOnlyItself_data();
    void garbageCostsOnlyItself();
    void lineWithoutFeedIsBounded();

private:
    quint16 port() const { return m_mainFrame->clientTcp()->serverPort(); }
    bool versionAnswered(FakeRuntime &runtime, int pid);
    // Connects and returns the client's side of the connection.
    QPointer<ClientSocket> connectRuntime(FakeRuntime &runtime);
    // Closes the connection and waits until the client let go of it.
    void endConnection(FakeRuntime &runtime, QPointer<ClientSocket> &socket);
    std::unique_ptr<MainFrame> m_mainFrame;
    std::unique_ptr<FakeRuntime> m_runtime;
    QPointer<ClientSocket> m_socket;
};

void tst_HostileInput::init()
{
    m_mainFrame = std::make_unique<MainFrame>();
    QVERIFY(m_mainFrame->listenToPort(0));
    m_runtime = std::make_unique<FakeRuntime>();
}

void tst_HostileInput::cleanup()
{
    // The client lets go of the connection before its main window goes, also after a failure.
    if (m_runtime)
        endConnection(*m_runtime, m_socket);
    m_runtime.reset();
    releaseMainFrame(m_mainFrame);
    ProtocolHandler::s_maxUnframedBytes = qsizetype(256) * 1024 * 1024;
}

bool tst_HostileInput::versionAnswered(FakeRuntime &runtime, int pid)
{
    runtime.sendEnvelope(1, pid, versionCall);
    return runtime.readReply(20000).contains("<SV>tesk5</SV>");
}

QPointer<ClientSocket> tst_HostileInput::connectRuntime(FakeRuntime &runtime)
{
    if (!runtime.connectToClient(port()))
        return nullptr;
    QDeadlineTimer deadline(5000);
    while (!m_mainFrame->clientTcp()->currentSocket() && !deadline.hasExpired())
        QTest::qWait(10);
    return m_mainFrame->clientTcp()->currentSocket();
}

void tst_HostileInput::endConnection(FakeRuntime &runtime, QPointer<ClientSocket> &socket)
{
    runtime.disconnectFromClient();
    QDeadlineTimer deadline(20000);
    while (socket && !deadline.hasExpired())
        QTest::qWait(10);
    QVERIFY(socket.isNull());
}

void tst_HostileInput::deepNestingIsRefused_data()
{
    QTest::addColumn<QByteArray>("command");

    constexpr int levels = 20000;
    QTest::newRow("EVENTS in INPUT")
        << "<INPUT>" + nest("EVENTS", levels, "<ONKEY_EVENT KEY=\"1\" ID=\"1\"/>") + "</INPUT>";
    QTest::newRow("MENU") << nest("MENU", levels, "<MENUCOMMAND TEXT=\"x\" ID=\"1\"/>");
    QTest::newRow("INPUT") << nest("INPUT", levels, "<FIELD NAME=\"f\"/>");
    QTest::newRow("CONSTRUCT") << nest("CONSTRUCT", levels, "<FIELD NAME=\"f\"/>");
    QTest::newRow("EVENTS in CONSTRUCT")
        << "<CONSTRUCT>" + nest("EVENTS", levels) + "</CONSTRUCT>";
}

void tst_HostileInput::deepNestingIsRefused()
{
    QFETCH(QByteArray, command);
    const QStringList before = incidentFiles(QStringLiteral("xmldepth"));
    FakeRuntime &runtime = *m_runtime;
    m_socket = connectRuntime(runtime);
    QVERIFY(m_socket);

    StderrCapture capture;
    // The deep command is followed by a front call in the same envelope: it still runs.
    runtime.sendEnvelope(1, 7, command + versionCall);
    const QByteArray reply = runtime.readReply(20000);
    capture.restore();
    QVERIFY2(reply.contains("<SV>tesk5</SV>"), reply.constData());
    QVERIFY2(capture.text().contains(QStringLiteral("nested deeper than 256 levels refused")),
             qPrintable(capture.text().left(2000)));
    // One refusal, one line: not one per level.
    QCOMPARE(capture.text().count(QStringLiteral("nested deeper than")), 1);
    // One report per reader and run of the client, however often it happens.
    if (QTest::currentDataTag() == QLatin1String("EVENTS in INPUT"))
        QVERIFY(newIncidents(QStringLiteral("xmldepth"), before) >= 1);

    QVERIFY(versionAnswered(runtime, 7));
}

void tst_HostileInput::garbageCostsOnlyItself_data()
{
    QTest::addColumn<QByteArray>("garbage");

    QRandomGenerator random(0x5EED);
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("1 MiB of random bytes") << noise + '\n';
    QTest::newRow("an envelope that never closes")
        << FakeRuntime::envelope(1, 8, "<MESSAGE TEXT=\"a\"/>").replace("</ENVELOPE>", "") + '\n';
    QTest::newRow("a huge frame without its end tag")
        << "<ENVELOPE ID=\"1\" PID=\"8\"><COMMANDS><FILE NAME=\"x\">" + QByteArray(8 * 1024 * 1024, 'Q') + '\n';
    QTest::newRow("a start line in the same read") << QByteArray("START\n");
    QTest::newRow("an end tag alone") << QByteArray("</ENVELOPE>\n");
}

void tst_HostileInput::garbageCostsOnlyItself()
{
    QFETCH(QByteArray, garbage);
    FakeRuntime &runtime = *m_runtime;
    m_socket = connectRuntime(runtime);
    QVERIFY(m_socket);
    StderrCapture capture;
    runtime.sendRaw(garbage + FakeRuntime::envelope(1, 8, versionCall) + '\n');
    const QByteArray reply = runtime.readReply(20000);
    capture.restore();
    QVERIFY2(reply.contains("<SV>tesk5</SV>"), reply.left(200).constData());
    QVERIFY(versionAnswered(runtime, 8));
}

void tst_HostileInput::lineWithoutFeedIsBounded()
{
    ProtocolHandler::s_maxUnframedBytes = 1024 * 1024;
    const QStringList earlier = incidentFiles(QStringLiteral("linelimit"));
    FakeRuntime &runtime = *m_runtime;
    m_socket = connectRuntime(runtime);
    QVERIFY(m_socket);
    QVERIFY(versionAnswered(runtime, 9));

    const qint64 before = residentKiB();
    StderrCapture capture;
    const QByteArray chunk(1024 * 1024, 'z');
    for (int i = 0; i < 64; ++i) {
        runtime.sendRaw(chunk);
        // The sender's own buffer must not count: let each chunk leave before the next.
        QTRY_VERIFY_WITH_TIMEOUT(runtime.socket()->bytesToWrite() == 0, 10000);
    }
    runtime.sendRaw("\n");
    QVERIFY(versionAnswered(runtime, 9));
    capture.restore();
    const qint64 grown = residentKiB() - before;
    QVERIFY2(grown < 24 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    QVERIFY2(capture.text().contains(QStringLiteral("bytes without a line feed dropped, and the rest of the line (limit 1048576)")),
             qPrintable(capture.text().left(2000)));
    QCOMPARE(capture.text().count(QStringLiteral("without a line feed dropped")), 1);
    QVERIFY(newIncidents(QStringLiteral("linelimit"), earlier) >= 1);
}

TESK_TEST_MAIN(tst_HostileInput)
#include "tst_hostileinput.moc"
