/*
 * Drives the client's transport layer over real loopback sockets, with FakeRuntime playing the
 * program side. Bytes written by the fake runtime reach a ClientSocket, whose session thread cuts
 * them into batches and envelopes, binds a ScreenHandler for each program id and sends replies
 * either through the GUI thread or by itself. The tests check framing, encoding, reply order,
 * thread lifetime, teardown and error reporting. Each test gets its own MainFrame and listener,
 * whereas slot recording is a static switch: tests that turn it off must turn it on again.
 */
#include "TestMain.h"

#include "ClientSocket.h"
#include "ClientTcp.h"
#include "DebugWindow.h"
#include "FakeRuntime.h"
#include "HandOverCounter.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "ProtocolHandler.h"
#include "ProtocolTrace.h"
#include "ScreenHandler.h"
#include "StderrCapture.h"
#include "WorkingDirectory.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

// A front call that opens no window and has a fixed answer, "<SV>tesk5</SV>", which the tests look
// for as the sign that an envelope was processed.
const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";

// The pid selects the program: a session binds one handler for each pid, so repeated calls with
// the same pid reuse the handler and a new pid makes another. The line feed completes the line;
// without it the input would stay buffered.
QByteArray versionEnvelope(int pid)
{
    return FakeRuntime::envelope(1, pid, versionCall) + '\n';
}

QString startupLog()
{
    QFile file(TESK::getTemplateDir() + QStringLiteral("/startup.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Counts the calls queued to the application object: the road of every hand-over from a
// session's thread to the GUI thread.
QList<QMessageBox *> openBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A closed box can remain among the top-level widgets until it is deleted, hence the
        // visibility test.
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

} // namespace

class tst_Transport : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void init();
    void cleanup();

    void handshakeOverLoopback();
    void linesOfOneSegmentAreOneBatch();
    void partialLineWaitsForItsEnd();
    void envelopeFraming_data();
    void envelopeFraming();
    void replyEncodingFollowsDbLocale();
    void connectionsKeepTheirOwnHandlers();
    void sessionThreadLivesWithItsConnection();
    void frontCallIsOneHandOver_data();
    void frontCallIsOneHandOver();
    void windowlessFrontCallIsAnsweredWithoutTheGuiThread();
    void repliesKeepTheirOrderAcrossRoads_data();
    void repliesKeepTheirOrderAcrossRoads();
    void handlerDeletedWhileEnvelopesArrive();
    void disconnectedSocketsLeaveTheList();
    void endWhileBatchRuns_data();
    void endWhileBatchRuns();
    void closeDuringHandlerRequestIsNoWarning();
    void proxySocketHoldsAndWritesWithoutLineFeed();
    void socketErrorTexts_data();
    void socketErrorTexts();
    void socketErrorReportsToUser();
    void passwordOnProxyRoadStaysOffTheRecords();

private:
    quint16 port() const { return m_mainFrame->clientTcp()->serverPort(); }
    // Made anew by init() for each test. port() reads through it, so it must not be called after
    // the frame was released.
    std::unique_ptr<MainFrame> m_mainFrame;
};

void tst_Transport::init()
{
    m_mainFrame = std::make_unique<MainFrame>();
    // Port 0 lets the system pick a free port, so parallel runs do not collide; port() asks the
    // listener for the number. The second check pins the listener to the loopback address.
    QVERIFY(m_mainFrame->listenToPort(0));
    QCOMPARE(m_mainFrame->clientTcp()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

void tst_Transport::cleanup()
{
    for (QMessageBox *box : openBoxes())
        box->close();
    // endWhileBatchRuns() may have released the frame already, so this call must also cope with a
    // pointer that has been through it before.
    releaseMainFrame(m_mainFrame);
}

void tst_Transport::handshakeOverLoopback()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
    QCOMPARE(runtime.unread(), QByteArray());
    // A listener connection has no login data of its own: empty answers, one line each.
    runtime.sendLine("USER?");
    // Waiting first tells an empty line from no answer: once a line has arrived, an empty
    // readLine() means the client really sent an empty one.
    QVERIFY(runtime.waitForLine());
    QCOMPARE(runtime.readLine(), QByteArray());
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
    QCOMPARE(runtime.ask("TIMEOUT"), QByteArray("100"));
    QCOMPARE(m_mainFrame->clientTcp()->acceptedCount(), 1);
    // Four questions, four replies: PROTOCOL? twice, USER? and TIMEOUT. The empty answer to USER?
    // counts like the others.
    QCOMPARE(m_mainFrame->clientTcp()->replyCount(), 4);
}

void tst_Transport::linesOfOneSegmentAreOneBatch()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    // Both questions in one read form one batch, which is no handshake keyword: no answer.
    runtime.sendRaw("PROTOCOL?\nPROTOCOL?\n");
    QVERIFY(runtime.expectSilence(400));
    // The two lines wait in the session's buffer; the next envelope completes nothing of them
    // and is cut with them in front, so it fails to parse: the session goes on afterwards.
    runtime.sendRaw("</ENVELOPE>\n");
    QVERIFY(runtime.expectSilence(200));
    runtime.sendRaw(versionEnvelope(5));
    QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
}

void tst_Transport::partialLineWaitsForItsEnd()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    runtime.sendRaw("PROTO");
    // The pause lets the first half arrive on its own. Sent back to back, both halves could be
    // joined into one read and the buffering would go untested.
    QVERIFY(runtime.expectSilence(300));
    runtime.sendRaw("COL?\n");
    QCOMPARE(runtime.readLine(), QByteArray("UIVERSION 1.0"));
}

void tst_Transport::envelopeFraming_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<int>("replies");

    const QByteArray one = versionEnvelope(7);
    // The cuts fall after byte 20 and byte 50: left(20) takes 0 to 19, mid(20, 30) takes 20 to 49
    // and mid(50) the rest, so the pieces join to exactly one envelope.
    QTest::newRow("split across three reads") << QList<QByteArray>{one.left(20), one.mid(20, 30), one.mid(50)} << 1;
    QTest::newRow("three in one read") << QList<QByteArray>{one + one + one} << 3;
    QTest::newRow("half left for the next read")
        << QList<QByteArray>{one + one + one.left(40), one.mid(40)} << 3;
    // A line feed inside an envelope ends a line but not the envelope: the first piece ends with a
    // complete line and must still wait for the closing tag.
    QTest::newRow("line break inside the envelope")
        << QList<QByteArray>{"<ENVELOPE ID=\"1\" PID=\"7\">\n<COMMANDS>\n", versionCall + "\n</COMMANDS></ENVELOPE>\n"}
        << 1;
}

void tst_Transport::envelopeFraming()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(int, replies);

    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    // The pieces are written without a pause, so TCP may join some of them. The expected number of
    // replies holds for either way they arrive.
    for (const QByteArray &read : reads)
        runtime.sendRaw(read);
    for (int i = 0; i < replies; ++i) {
        const QByteArray reply = runtime.readReply();
        QVERIFY2(reply.startsWith("<TRIGGERED ID=\"-123\""), reply.constData());
        QVERIFY(reply.contains("<SV>tesk5</SV>"));
    }
    // The loop read as many replies as the row expects; silence afterwards shows that no envelope
    // was answered twice.
    QVERIFY(runtime.expectSilence(200));
}

void tst_Transport::replyEncodingFollowsDbLocale()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    runtime.sendRaw(versionEnvelope(9));
    // Reading the reply does two things: it proves that the program's handler exists for the
    // snapshot below, and it takes the line off the stream so the next readLine() sees the encoded
    // text.
    QVERIFY(!runtime.readReply().isEmpty());
    ScreenHandler *handler = MainFrame::screenHandlerSnapshot().value(0);
    QVERIFY(handler);

    // "UTF-8" is no locale name: Latin-1 on the wire.
    handler->makeFglFormResponse(QStringLiteral("Gr\u00fc\u00dfe"));
    // The literal is split before "e" because a hex escape takes every hex digit that follows:
    // "\xdfe" would be one escape, not the byte DF and a letter.
    QCOMPARE(runtime.readLine(), QByteArray("Gr\xfc\xdf" "e"));

    runtime.sendEnvelope(1, 9, "<PROGRAMSTARTUP PROGRAMNAME=\"demo\"><ENV NAME=\"DB_LOCALE\" VALUE=\"de_DE.UTF8@euro\"/>"
                               "</PROGRAMSTARTUP>");
    // Seeing setProgramName among the recorded slots means that the startup envelope has been
    // worked on. Without this wait the next reply could still go out in Latin-1, as one byte FC
    // for the u umlaut instead of C3 BC.
    QTRY_VERIFY(handler->invokedSlots().contains(QStringLiteral("setProgramName")));
    handler->makeFglFormResponse(QStringLiteral("Gr\u00fc\u00dfe"));
    QCOMPARE(runtime.readLine(), QByteArray("Gr\xc3\xbc\xc3\x9f" "e"));
}

void tst_Transport::sessionThreadLivesWithItsConnection()
{
    // One thread per connection for all its batches, not one per batch; it ends with the
    // connection.
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    QTRY_VERIFY(m_mainFrame->clientTcp()->currentSocket());
    // The socket goes away by itself after the disconnect, so a QPointer is needed: it turns null
    // then, which the last check waits for.
    QPointer<ClientSocket> socket = m_mainFrame->clientTcp()->currentSocket();
    runtime.sendRaw(versionEnvelope(21));
    QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    QTRY_VERIFY(socket->isSessionIdle());
    // Idle and running at once: the batch is done, yet the thread stays and waits for the next
    // one. The same pair of checks after twenty more envelopes shows that it is still alive.
    QVERIFY(socket->session.isRunning());
    for (int i = 0; i < 20; ++i) {
        runtime.sendRaw(versionEnvelope(21));
        QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    }
    QTRY_VERIFY(socket->isSessionIdle());
    QVERIFY(socket->session.isRunning());
    runtime.disconnectFromClient();
    QTRY_VERIFY_WITH_TIMEOUT(socket.isNull(), 10000);
}

void tst_Transport::frontCallIsOneHandOver_data()
{
    QTest::addColumn<int>("perRead");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("four in one read") << 4;
}

void tst_Transport::frontCallIsOneHandOver()
{
    // Once the program's handler exists, an envelope's own work (the protocol timer stopped)
    // and its front call's answer reach the GUI thread together: at most one wake-up per call,
    // and the calls of one read may share one.
    QFETCH(int, perRead);
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    runtime.sendRaw(versionEnvelope(31));
    QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    QTRY_VERIFY(m_mainFrame->clientTcp()->currentSocket());
    QPointer<ClientSocket> socket = m_mainFrame->clientTcp()->currentSocket();
    // The first envelope creates the handler and causes hand-overs of its own. They must be over
    // before the counter is installed, or they would be counted with the rounds.
    QTRY_VERIFY(socket->isSessionIdle());

    HandOverCounter counter;
    qApp->installEventFilter(&counter);
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        runtime.sendRaw(versionEnvelope(31).repeated(perRead));
        // All answers of a round are read before the next is sent, so two rounds cannot share a
        // wake-up. That gives the lower bound of one per round.
        for (int i = 0; i < perRead; ++i)
            QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    }
    QTRY_VERIFY(socket->isSessionIdle());
    qApp->removeEventFilter(&counter);
    // With one call per read the range is 5 to 5, so exactly one wake-up each; with four per read
    // it is 5 to 20, depending on how many calls share one.
    QVERIFY2(counter.count >= rounds && counter.count <= rounds * perRead, qPrintable(QString::number(counter.count)));
    ScreenHandler *handler = socket->session.boundScreenHandlers().value(0);
    QVERIFY(handler);
    // Both still ran: the stop once per batch at least.
    const QStringList ran = handler->invokedSlots();
    // The leading 1 is the envelope sent before counting began: 6 answers for one call per read,
    // 21 for four.
    QCOMPARE(ran.count(QStringLiteral("sendDirect")), 1 + rounds * perRead);
    QVERIFY(ran.count(QStringLiteral("stopProtocolTimer")) >= 1 + rounds);
}

void tst_Transport::windowlessFrontCallIsAnsweredWithoutTheGuiThread()
{
    // A program without a window needs no widget for a front call's answer: its session writes
    // it. The GUI thread, once it has read the envelope, waits on the runtime's socket alone;
    // the answer still comes.
    ScreenHandler::setRecording(false);
    // The switch is static and a failed QVERIFY returns at once, so the guard restores it on every
    // way out for the tests that follow.
    const auto recordAgain = qScopeGuard([] { ScreenHandler::setRecording(true); });
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    runtime.sendRaw(versionEnvelope(41));
    QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    QTRY_VERIFY(m_mainFrame->clientTcp()->currentSocket());
    QPointer<ClientSocket> socket = m_mainFrame->clientTcp()->currentSocket();
    QTRY_VERIFY(socket->isSessionIdle());
    const int repliesBefore = m_mainFrame->clientTcp()->replyCount();

    bool held = false;
    bool answered = false;
    // Connected after the client's own readyRead connection, and slots run in the order they were
    // connected, so the envelope has been read by the time this one runs. waitForReadyRead() then
    // blocks the GUI thread without serving its event queue: an answer that needed this thread
    // could not arrive. The connection is cut first so that later envelopes are not held up.
    QMetaObject::Connection hold = connect(socket.data(), &QIODevice::readyRead, this, [&] {
        QObject::disconnect(hold);
        held = true;
        answered = runtime.socket()->waitForReadyRead(FakeRuntime::kPatienceMs);
    });
    runtime.sendRaw(versionEnvelope(41));
    QTRY_VERIFY(held);
    QVERIFY(answered);
    QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    QTRY_VERIFY(socket->isSessionIdle());

    // Once its protocol timer is stopped, such a call does not wake the GUI thread at all.
    ScreenHandler *handler = socket->session.boundScreenHandlers().value(0);
    QVERIFY(handler);
    // Stopping the timer is itself a hand-over to the GUI thread, so counting starts after it has
    // been stopped.
    QTRY_VERIFY(!handler->isProtocolTimerActive());
    HandOverCounter counter;
    qApp->installEventFilter(&counter);
    const auto uninstall = qScopeGuard([&counter] { qApp->removeEventFilter(&counter); });
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        runtime.sendRaw(versionEnvelope(41));
        QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
        // Idle again before the next envelope, so that each round is a batch of its own.
        QTRY_VERIFY(socket->isSessionIdle());
    }
    QCOMPARE(counter.count, 0);
    // One reply from the held call and five from the rounds: repliesBefore + 6.
    QCOMPARE(m_mainFrame->clientTcp()->replyCount(), repliesBefore + 1 + rounds);
}

void tst_Transport::repliesKeepTheirOrderAcrossRoads_data()
{
    // Program and front call of each envelope; the call "ui.tesk.odftopdf" is answered on the
    // GUI thread, the others by the session where it may.
    QTest::addColumn<QList<int>>("programs");
    // Runs parallel to "programs": entry i of both lists describes envelope i, so the two must
    // have the same length.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("oneRead");
    const QString version = QStringLiteral("ui.tesk.version");
    const QString device = QStringLiteral("ui.tesk.getdevice");
    const QString handedOver = QStringLiteral("ui.tesk.odftopdf");
    for (const bool oneRead : {true, false}) {
        const char *how = oneRead ? "in one read" : "a read each";
        QTest::addRow("handed over, then the session's, %s", how)
            << QList<int>{61, 61} << QStringList{handedOver, version} << oneRead;
        QTest::addRow("the session's around one handed over, %s", how)
            << QList<int>{62, 62, 62, 62} << QStringList{version, handedOver, device, version} << oneRead;
        // Both programs share one connection, so the order has to hold between two handlers and
        // not just within one.
        QTest::addRow("two programs, %s", how)
            << QList<int>{63, 64, 63, 64} << QStringList{version, handedOver, device, handedOver} << oneRead;
    }
}

void tst_Transport::repliesKeepTheirOrderAcrossRoads()
{
    // Replies the GUI thread writes and replies the session writes itself leave in the order
    // of their envelopes, however the envelopes come.
    QFETCH(QList<int>, programs);
    QFETCH(QStringList, calls);
    QFETCH(bool, oneRead);
    ScreenHandler::setRecording(false);
    const auto recordAgain = qScopeGuard([] { ScreenHandler::setRecording(true); });
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    // The programs' handlers first: a new one is always bound on the GUI thread.
    for (const int program : QSet<int>(programs.cbegin(), programs.cend())) {
        runtime.sendRaw(versionEnvelope(program));
        QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    }
    // Each of the three calls has a different answer, so a swapped pair shows up as a wrong text.
    const auto answerOf = [](const QString &call) -> QByteArray {
        if (call == QLatin1String("ui.tesk.version"))
            return "<SV>tesk5</SV>";
        if (call == QLatin1String("ui.tesk.getdevice"))
            return "<SV>desktop</SV>";
        return "<SV>0</SV>";
    };
    const int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        QByteArray all;
        for (int i = 0; i < calls.size(); ++i) {
            const QByteArray envelope =
                FakeRuntime::envelope(i + 1, programs.at(i),
                                      "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"" + calls.at(i).toLatin1()
                                          + "\" EXPECT=\"1\"><VS/></FRONTCALL>")
                + '\n';
            // Either all envelopes of the round are gathered and written at once, or each is
            // written by itself; the expected order of replies is the same.
            if (oneRead)
                all += envelope;
            else
                runtime.sendRaw(envelope);
        }
        if (oneRead)
            runtime.sendRaw(all);
        for (const QString &call : std::as_const(calls)) {
            const QByteArray reply = runtime.readReply();
            QVERIFY2(reply.contains(answerOf(call)), qPrintable(QStringLiteral("round %1, %2: %3")
                                                                     .arg(round)
                                                                     .arg(call, QString::fromLatin1(reply))));
        }
    }
    QVERIFY(runtime.expectSilence(100));
}

// The GUI thread deletes the program's handler again and again while its envelopes wait at the
// connection: the binding goes with the handler, the waiting envelopes bind a new one, and the
// client goes on answering.
void tst_Transport::handlerDeletedWhileEnvelopesArrive()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    QTRY_VERIFY(m_mainFrame->clientTcp()->currentSocket());
    QPointer<ClientSocket> socket = m_mainFrame->clientTcp()->currentSocket();
    runtime.sendRaw(versionEnvelope(31));
    QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));

    int deleted = 0;
    for (int round = 0; round < 20; ++round) {
        QTRY_VERIFY(socket->isSessionIdle());
        // While the socket is held, arriving bytes stay in its buffer. It is held only when the
        // session is idle, so no batch is using the handler that is about to be deleted.
        socket->hold();
        runtime.sendRaw(versionEnvelope(31).repeated(8));
        // All eight must be in the buffer before the deletion; otherwise some could arrive after
        // release() and the round would not test waiting envelopes.
        QTRY_COMPARE(socket->pendingBytes().count("</ENVELOPE>"), 8);
        const QList<ScreenHandler *> bound = socket->session.boundScreenHandlers();
        QCOMPARE(bound.size(), 1);
        QPointer<ScreenHandler> guard = bound.first();
        m_mainFrame->deleteScreenHandler(guard->envelopeId(), guard->processId(), guard.data());
        // The deletion need not be finished when the call returns, so the test waits for it before
        // it checks that the binding for 31 is gone.
        QTRY_VERIFY(guard.isNull());
        ++deleted;
        QVERIFY(!socket->session.boundScreenHandler(31));
        socket->release();
        QByteArray replies;
        // The macro evaluates its expression repeatedly, and the += inside gathers what has
        // arrived so far, so the count grows until all eight answers are there.
        QTRY_COMPARE((replies += runtime.socket()->readAll()).count("<SV>tesk5</SV>"), 8);
    }
    QCOMPARE(deleted, 20);
    QCOMPARE(socket->session.boundScreenHandlers().size(), 1);
}

void tst_Transport::connectionsKeepTheirOwnHandlers()
{
    FakeRuntime first;
    FakeRuntime second;
    QVERIFY(first.connectToClient(port()));
    QVERIFY(second.connectToClient(port()));
    // The same pid on both connections, on purpose: handlers belong to a connection and a pid, so
    // two must exist and stopping one program must leave the other alone.
    first.sendRaw(versionEnvelope(42));
    second.sendRaw(versionEnvelope(42));
    QVERIFY(!first.readReply().isEmpty());
    QVERIFY(!second.readReply().isEmpty());
    QCOMPARE(MainFrame::screenHandlerSnapshot().size(), 2);
    const QList<ClientSocket *> sockets = m_mainFrame->clientTcp()->sockets();
    QCOMPARE(sockets.size(), 2);
    // The list follows the order of connecting, so index 1 is the second runtime. Its handler is
    // kept to show later that the same object, not a replacement, still answers.
    QPointer<ScreenHandler> kept = sockets.at(1)->session.boundScreenHandlers().value(0);
    QVERIFY(kept);

    first.sendEnvelope(1, 42, "<PROGRAMSTOP EXITCODE=\"0\"/>" + versionCall);
    QVERIFY(first.expectSilence(300)); // the loop ended with PROGRAMSTOP
    QTRY_COMPARE(MainFrame::screenHandlerSnapshot().size(), 1);
    QCOMPARE(MainFrame::screenHandlerSnapshot().first(), kept.data());
    second.sendRaw(versionEnvelope(42));
    QVERIFY(!second.readReply().isEmpty());
    QCOMPARE(sockets.at(1)->session.boundScreenHandlers().value(0), kept.data());
}

void tst_Transport::disconnectedSocketsLeaveTheList()
{
    FakeRuntime first;
    FakeRuntime second;
    QVERIFY(first.connectToClient(port()));
    QVERIFY(second.connectToClient(port()));
    QTRY_COMPARE(m_mainFrame->clientTcp()->sockets().size(), 2);
    QVERIFY(m_mainFrame->clientTcp()->currentSocket());
    first.sendRaw(versionEnvelope(3));
    QVERIFY(!first.readReply().isEmpty());

    first.disconnectFromClient();
    QTRY_COMPARE(m_mainFrame->clientTcp()->sockets().size(), 1);
    // The second connection is still open, yet it does not become the current socket: losing the
    // current one leaves none.
    QVERIFY(!m_mainFrame->clientTcp()->currentSocket());
    // Its session's handler went with it; the log tells.
    QTRY_VERIFY(MainFrame::screenHandlerSnapshot().isEmpty());
    QVERIFY(startupLog().contains(QStringLiteral("SESSION socket disconnected")));
    QCOMPARE(second.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
}

void tst_Transport::endWhileBatchRuns_data()
{
    QTest::addColumn<bool>("mainWindowGoes");
    QTest::newRow("the runtime disconnects") << false;
    // The test teardown: the batch still uses the program's handler on the session's thread,
    // so the handler must outlive the batch.
    QTest::newRow("the main window goes") << true;
}

void tst_Transport::endWhileBatchRuns()
{
    QFETCH(bool, mainWindowGoes);
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port()));
    QByteArray many;
    // 3000 messages and a single line feed at the end: they form one long batch, so that the end
    // of the connection or the window falls while it is being worked on.
    for (int i = 0; i < 3000; ++i)
        many += FakeRuntime::envelope(1, 11, "<MESSAGE TEXT=\"m\"/>");
    runtime.sendRaw(many + '\n');
    QTRY_VERIFY(!m_mainFrame->clientTcp()->sockets().isEmpty());
    QPointer<ClientSocket> socket = m_mainFrame->clientTcp()->sockets().first();
    // A bound handler shows that the batch has begun.
    QTRY_VERIFY(!socket->session.boundScreenHandlers().isEmpty());
    if (mainWindowGoes) {
        QVERIFY(socket->session.isRunning());
        releaseMainFrame(m_mainFrame);
        // Checked without waiting: when releaseMainFrame() returns, the socket and the handlers
        // must already be gone, because no event loop follows a real teardown.
        QVERIFY(socket.isNull());
        QVERIFY(MainFrame::screenHandlerSnapshot().isEmpty());
        return;
    }
    runtime.disconnectFromClient();
    QTRY_VERIFY_WITH_TIMEOUT(socket.isNull(), 20000);
    QTRY_VERIFY(MainFrame::screenHandlerSnapshot().isEmpty());
}

// The connection of a program that sent its first envelope closed before its handler was made:
// the session ends without a handler, as it should, and says nothing.
void tst_Transport::closeDuringHandlerRequestIsNoWarning()
{
    ProtocolHandler session;
    // Cancelled before the batch starts, so the session meets the closed state at its first
    // request for a handler. The warning filter also has to be set before startBatch(), as the
    // text could appear from the session's thread at once.
    session.cancelBlockingWaits();
    session.appendInput(versionEnvelope(12));
    QTest::failOnWarning("ScreenHandler request failed!");
    session.startBatch();
    QVERIFY(session.wait(20000));
    QVERIFY(MainFrame::screenHandlerSnapshot().isEmpty());
}

void tst_Transport::proxySocketHoldsAndWritesWithoutLineFeed()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto *proxy = new ClientSocket(nullptr, QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("fibu"));
    QPointer<ClientSocket> guard = proxy;
    // Held before it connects, so that not even the first question can slip through; the silence
    // below shows that the question is buffered and unanswered.
    proxy->hold();
    proxy->connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QTRY_COMPARE(proxy->state(), QAbstractSocket::ConnectedState);

    peer->write("PROGRAMNAME?\n");
    peer->flush();
    QTRY_VERIFY(!proxy->pendingBytes().isEmpty());
    QVERIFY(!peer->waitForReadyRead(300));
    proxy->release();
    QByteArray received;
    // The wait compares the whole text, so a line feed after the answer would make it fail.
    QTRY_COMPARE(received += peer->readAll(), QByteArray("fibu"));

    // Replies of the proxy road lose every line feed.
    peer->write(FakeRuntime::envelope(1, 2, "<MESSAGE TEXT=\"x\"/>") + '\n');
    peer->flush();
    QTRY_VERIFY(!proxy->session.boundScreenHandlers().isEmpty());
    // Line feeds inside the text are removed too, not just the one at the end: three lines become
    // one.
    proxy->session.boundScreenHandlers().first()->makeFglFormResponse(QStringLiteral("<A>\n<B/>\n</A>"));
    received.clear();
    QTRY_COMPARE(received += peer->readAll(), QByteArray("<A><B/></A>"));

    peer->disconnectFromHost();
    QTRY_VERIFY(guard.isNull());
}

void tst_Transport::socketErrorTexts_data()
{
    QTest::addColumn<QAbstractSocket::SocketError>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("box");

    QTest::newRow("refused") << QAbstractSocket::ConnectionRefusedError << "Connection refused" << true;
    QTest::newRow("remote closed") << QAbstractSocket::RemoteHostClosedError << "Remote host closed connection" << false;
    QTest::newRow("host not found") << QAbstractSocket::HostNotFoundError << "Host not found" << true;
    QTest::newRow("timeout") << QAbstractSocket::SocketTimeoutError << "Connection timed out" << true;
    QTest::newRow("network") << QAbstractSocket::NetworkError << "Network error (connection lost?)" << true;
    // An error without a text of its own falls back to its number; DatagramTooLargeError has the
    // value 6 in Qt's enumeration.
    QTest::newRow("other") << QAbstractSocket::DatagramTooLargeError << "Socket error 6" << false;
}

void tst_Transport::socketErrorTexts()
{
    QFETCH(QAbstractSocket::SocketError, error);
    QFETCH(QString, text);
    QFETCH(bool, box);
    // Starts as the opposite of the expected value, so the check fails if socketErrorText() leaves
    // it untouched.
    bool showBox = !box;
    QCOMPARE(ClientTcp::socketErrorText(error, &showBox), text);
    QCOMPARE(showBox, box);
}

void tst_Transport::socketErrorReportsToUser()
{
    ClientTcp *listener = m_mainFrame->clientTcp();
    {
        // The runtime's normal close is no error: no box, no error line.
        StderrCapture err;
        // The log outlives test runs in the build tree: only what this case wrote counts.
        const qsizetype logStart = startupLog().size();
        listener->socketError(QAbstractSocket::RemoteHostClosedError);
        QVERIFY(openBoxes().isEmpty());
        QVERIFY(!err.text().contains(QStringLiteral("socketError")));
        const QString written = startupLog().mid(logStart);
        QVERIFY(written.contains(QStringLiteral("SESSION closed by the runtime")));
        QVERIFY(!written.contains(QStringLiteral("SESSION socket error=Remote host closed connection")));
    }

    listener->socketError(QAbstractSocket::HostNotFoundError);
    // The box is looked for after socketError() has returned, so reporting must not block until
    // the user answers. cleanup() closes it.
    QTRY_COMPARE(openBoxes().size(), 1);
    QMessageBox *box = openBoxes().first();
    QCOMPARE(box->windowTitle(), QStringLiteral("Connection Error"));
    QCOMPARE(box->text(), QStringLiteral("Host not found\n\nThe connection to the server may have been lost.\n"
                                         "Please restart TESK if the application is unresponsive."));
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
}

void tst_Transport::passwordOnProxyRoadStaysOffTheRecords()
{
    MainFrame::b_debugmodus = true;
    QStringList messages;
    // A message handler is a plain function pointer, so the lambda cannot capture the list and
    // reaches it through this static pointer.
    static QStringList *sink = nullptr;
    sink = &messages;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (sink)
            sink->append(m);
    });

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto *proxy = new ClientSocket(nullptr, QStringLiteral("anna"), QStringLiteral("Pa55-w0rd"), QString());
    proxy->connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write("PASSWORD?\n");
    peer->flush();
    QByteArray received;
    // The password must reach the peer unchanged; the checks below concern what is kept of it
    // elsewhere.
    QTRY_COMPARE(received += peer->readAll(), QByteArray("Pa55-w0rd"));
    m_mainFrame->clientTcp()->setDebugModus(true, m_mainFrame.get());
    // Runs what is still queued while the message handler is installed, so that late debug output
    // is collected as well.
    QCoreApplication::processEvents();

    qInstallMessageHandler(previous);
    // Cleared after the previous handler is back, because the list is local and the static pointer
    // would outlive it.
    sink = nullptr;
    // An empty list would pass the next check without proving anything, so some output must have
    // been collected.
    QVERIFY(!messages.isEmpty());
    QVERIFY(!messages.join('\n').contains(QStringLiteral("Pa55-w0rd")));
    QVERIFY(!ProtocolTrace::dump().contains(QStringLiteral("Pa55-w0rd")));
    peer->disconnectFromHost();
}

TESK_TEST_MAIN(tst_Transport)
#include "tst_transport.moc"
