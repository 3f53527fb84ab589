#include "TestMain.h"

#include "ClientSocket.h"
#include "ClientTcp.h"
#include "FakeRuntime.h"
#include "HeapRelease.h"
#include "Incidents.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "ProcessMemory.h"
#include "ProtocolHandler.h"
#include "StderrCapture.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_hostileinput {

namespace {

const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";

// Each file's name and when it was written.
QHash<QString, QDateTime> incidentFiles(const QString &kind)
{
    QHash<QString, QDateTime> files;
    const QDir dir(TESK::pendingIncidentDir());
    for (const QFileInfo &file : dir.entryInfoList({kind + QLatin1Char('*')}, QDir::Files))
        files.insert(file.fileName(), file.lastModified());
    return files;
}

// The incident directory lies beside the test programs and other tests of this folder write
// to it at the same time: only files that were not there before count, or that were written
// again since (a name tells the second only, and a fast case reports within the same one).
int newIncidents(const QString &kind, const QHash<QString, QDateTime> &before)
{
    int count = 0;
    const QHash<QString, QDateTime> now = incidentFiles(kind);
    for (auto file = now.cbegin(); file != now.cend(); ++file)
        count += before.value(file.key()) == file.value() ? 0 : 1;
    return count;
}

// `levels` elements named `tag`, each inside the one before, with `inner` at the bottom.
QByteArray nest(const QByteArray &tag, int levels, const QByteArray &inner = QByteArray())
{
    QByteArray open = '<' + tag + '>';
    QByteArray close = "</" + tag + '>';
    return open.repeated(levels) + inner + close.repeated(levels);
}

// Serves events until `done` holds, for at most `timeoutMs`: woken by every event (the sockets'
// among them) and a timer every few milliseconds, not only every 50 ms as QTRY_ checks.
template<typename Done>
bool serveUntil(Done done, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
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
    void unframedStreamIsBounded_data();
    void unframedStreamIsBounded();
    void garbageBelowTheBoundCostsItsHead_data();
    void garbageBelowTheBoundCostsItsHead();

private:
    quint16 port() const { return m_mainFrame->clientTcp()->serverPort(); }
    bool versionAnswered(FakeRuntime &runtime, int pid, int timeoutMs = 20000);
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
    // The heap as the client sets it at its start: the growth bounds below were measured so.
    TESK::limitHeapRetention();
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

bool tst_HostileInput::versionAnswered(FakeRuntime &runtime, int pid, int timeoutMs)
{
    runtime.sendEnvelope(1, pid, versionCall);
    return runtime.readReply(timeoutMs).contains("<SV>tesk5</SV>");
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
    const QHash<QString, QDateTime> before = incidentFiles(QStringLiteral("xmldepth"));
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

void tst_HostileInput::unframedStreamIsBounded_data()
{
    QTest::addColumn<qsizetype>("bound");
    QTest::addColumn<bool>("lineFeeds");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("incident");
    QTest::addColumn<bool>("endInOneRead");
    QTest::addColumn<qint64>("allowedKiB");

    constexpr qsizetype lowered = 1024 * 1024;
    constexpr qsizetype real = qsizetype(256) * 1024 * 1024;
    // Past the 128 MiB at which a doubling buffer is built anew.
    constexpr qsizetype pastDoubling = qsizetype(160) * 1024 * 1024;
    const QString lineDropped = QStringLiteral("bytes without a line feed dropped, and the rest of the line (limit %1)");
    const QString frameDropped = QStringLiteral("bytes without </ENVELOPE> dropped (limit %1)");
    // What the bound lets in, held once, half that again for what waits in the socket and the
    // hand-over to the session meanwhile, and a few MiB besides.
    const auto streamed = [](qsizetype bound) { return qint64(3 * bound / 2 / 1024 + 24 * 1024); };
    // Taken a chunk at a time, the line is held once and a few MiB besides: a copy made while it
    // grows or as it ends is more.
    const auto heldOnce = [](qsizetype bound) { return qint64(bound / 1024 + 24 * 1024); };
    QTest::newRow("line without feed, lowered bound") << lowered << false << lineDropped.arg(lowered)
                                                      << QStringLiteral("linelimit") << false << streamed(lowered);
    QTest::newRow("line without feed, real bound") << real << false << lineDropped.arg(real)
                                                   << QStringLiteral("linelimit") << false << streamed(real);
    QTest::newRow("lines without an envelope end, real bound") << real << true << frameDropped.arg(real)
                                                               << QStringLiteral("framelimit") << false
                                                               << streamed(real);
    for (const qsizetype bound : {lowered, pastDoubling, real}) {
        QTest::addRow("line ending past the bound in one read, bound %lld MiB", qlonglong(bound >> 20))
            << bound << false << lineDropped.arg(bound) << QStringLiteral("linelimit") << true << heldOnce(bound);
    }
}

// A peer that streams without ever ending a line or an envelope: the client drops what lies
// beyond the bound, says so once, keeps its memory near the bound and goes on answering.
void tst_HostileInput::unframedStreamIsBounded()
{
    QFETCH(qsizetype, bound);
    QFETCH(bool, lineFeeds);
    QFETCH(QString, line);
    QFETCH(QString, incident);
    QFETCH(bool, endInOneRead);
    QFETCH(qint64, allowedKiB);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    if (bound > 64 * 1024 * 1024)
        QSKIP("a sanitizer's shadow memory makes the resident size no measure of the client's own");
#endif
    ProtocolHandler::s_maxUnframedBytes = bound;
    const QHash<QString, QDateTime> earlier = incidentFiles(incident);
    FakeRuntime &runtime = *m_runtime;
    m_socket = connectRuntime(runtime);
    QVERIFY(m_socket);
    QVERIFY(versionAnswered(runtime, 9));

    const qint64 before = residentKiB();
    resetPeakResidentKiB();
    StderrCapture capture;
    if (endInOneRead) {
        // The client takes the line a chunk at a time to just short of the bound; then, as to a
        // client slow to read, the bytes that take it past come in one read with its line feed.
        constexpr qsizetype past = 32 * 1024;
        const qsizetype head = bound - past / 2;
        for (qsizetype sent = 0; sent < head;) {
            const QByteArray chunk(qMin<qsizetype>(1024 * 1024, head - sent), 'z');
            // Written and served, like the streamed chunks below (sendRaw() would block this
            // thread, the client's, until the socket's buffer has room).
            runtime.socket()->write(chunk);
            sent += chunk.size();
            QVERIFY2(serveUntil([&] { return m_socket && m_socket->partialLineBytes() == sent; }),
                     qPrintable(QStringLiteral("%1 of %2 bytes taken").arg(m_socket ? m_socket->partialLineBytes() : -1).arg(sent)));
        }
        runtime.sendRaw(QByteArray(past, 'z') + '\n');
    } else {
        // A few MiB more than the bound, streamed: never all of it in memory on this side.
        QByteArray chunk(1024 * 1024, 'z');
        if (lineFeeds)
            chunk[chunk.size() - 1] = '\n';
        const qsizetype chunks = bound / chunk.size() + 4;
        for (qsizetype i = 0; i < chunks; ++i) {
            // Written and served here, not sent with sendRaw(), whose blocking wait for the
            // written bytes kept the client (in this thread) from reading them for up to 2 s.
            runtime.socket()->write(chunk);
            // The sender's own buffer must not count: let each chunk leave before the next.
            QVERIFY(serveUntil([&] { return runtime.socket()->bytesToWrite() == 0; }));
        }
        runtime.sendRaw("\n");
    }
    // The session may still be working through the stream on a loaded machine.
    QVERIFY(versionAnswered(runtime, 9, 90000));
    capture.restore();
    const qint64 peak = peakResidentKiB();
    QVERIFY2(peak - before < allowedKiB,
             qPrintable(QStringLiteral("grew by %1 KiB, allowed %2 KiB").arg(peak - before).arg(allowedKiB)));
    QVERIFY2(capture.text().contains(line), qPrintable(capture.text().left(2000)));
    QCOMPARE(capture.text().count(line.section(QLatin1Char('('), 0, 0).trimmed()), 1);
    QVERIFY(newIncidents(incident, earlier) >= 1);
}

void tst_HostileInput::garbageBelowTheBoundCostsItsHead_data()
{
    QTest::addColumn<qsizetype>("bound");
    QTest::addColumn<qsizetype>("garbage");

    QTest::newRow("lowered bound") << qsizetype(1024 * 1024) << qsizetype(900 * 1024);
    QTest::newRow("real bound") << qsizetype(256) * 1024 * 1024 << qsizetype(200) * 1024 * 1024;
}

// Lines of garbage that stay below the bound until an envelope follows them become a frame of
// their own: it is reported by its head, never converted, parsed or printed whole.
void tst_HostileInput::garbageBelowTheBoundCostsItsHead()
{
    QFETCH(qsizetype, bound);
    QFETCH(qsizetype, garbage);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    if (garbage > 64 * 1024 * 1024)
        QSKIP("a sanitizer's shadow memory makes the resident size no measure of the client's own");
#endif
    ProtocolHandler::s_maxUnframedBytes = bound;
    FakeRuntime &runtime = *m_runtime;
    m_socket = connectRuntime(runtime);
    QVERIFY(m_socket);
    QVERIFY(versionAnswered(runtime, 9));

    const qint64 before = residentKiB();
    resetPeakResidentKiB();
    StderrCapture capture;
    QByteArray line(qMin<qsizetype>(garbage, 1024 * 1024), 'z');
    line[line.size() - 1] = '\n';
    for (qsizetype sent = 0; sent < garbage; sent += line.size()) {
        runtime.socket()->write(line);
        QVERIFY(serveUntil([&] { return runtime.socket()->bytesToWrite() == 0; }));
    }
    QVERIFY(versionAnswered(runtime, 9, 90000));
    capture.restore();
    const qint64 peak = peakResidentKiB();
    // The garbage held in the session and, for a while, where it arrives, and a few MiB
    // besides; converting or printing it whole would cost several times more.
    const qint64 allowedKiB = 5 * garbage / 2 / 1024 + 24 * 1024;
    QVERIFY2(peak - before < allowedKiB,
             qPrintable(QStringLiteral("grew by %1 KiB, allowed %2 KiB").arg(peak - before).arg(allowedKiB)));
    QVERIFY2(capture.text().size() < 256 * 1024, qPrintable(QString::number(capture.text().size())));
    QVERIFY(capture.text().contains(QStringLiteral("XML parse error")));
}

TESK_TEST_MAIN(tst_HostileInput)
} // namespace tst_hostileinput

#include "tst_hostileinput.moc"
