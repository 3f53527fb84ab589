/*
 * Drives ProtocolHandler from raw bytes to the slots that run on a ScreenHandler: handshake,
 * cutting of envelopes, repair and parsing, binding of handlers, replies, recording and replay.
 * Most tests feed bytes through runBatch, which runs the session's thread to its end, and then
 * compare the leftover input, the handler's invocations, captured stderr or collected log
 * messages. Screen handlers are made on the test's thread, so a session waits until that thread
 * serves its posted calls. The main window, the message list, the trace and the input bound
 * outlive a single session; init and cleanup renew them.
 */
#include "TestMain.h"
#include "MainFrameTeardown.h"
#include "StderrCapture.h"

#include "Incidents.h"
#include "LogCategories.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "ProtocolTrace.h"
#include "ScreenHandler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>

namespace {

// Filled by collectMessages for the whole process and emptied by init before each test.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;
// Keeps a copy and passes the message on, so collecting comes on top of the usual output.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Records the slots a screen handler ran, in order.
QStringList *recordSlots(ScreenHandler *handler, QObject *context)
{
    // The list belongs to the context and is deleted with it. The tests pass the test object, so
    // the pointer stays good for the whole test function. Slots that ran before this call are not
    // in the list.
    auto *names = new QStringList;
    QObject::connect(handler, &ScreenHandler::invoked, context, [names](const QString &name) { names->append(name); });
    QObject::connect(context, &QObject::destroyed, [names] { delete names; });
    return names;
}

// A tunnel as the session sees it: something with a sendData(QString) slot.
class FakeTunnel : public QObject
{
    Q_OBJECT
public:
    QStringList lines;
public slots:
    void sendData(QString line) { lines.append(line); }
};

} // namespace

class tst_Session : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handshake_data();
    void handshake();
    void cutEnvelopes_data();
    void cutEnvelopes();
    void garbageBeyondTheBoundBeforeAnEnvelopeIsDropped();
    void halfEnvelopeCompletesWithNextBatch();
    void protocolTimerStopsOncePerBatch();
    void inputWhileBatchRuns_data();
    void inputWhileBatchRuns();
    void envelopeFedByteByByte();
    void unframedInputBeyondBoundIsDropped();
    void envelopesBindHandlerPerSession();
    void programStopEndsCommandLoop_data();
    void programStopEndsCommandLoop();
    void unparsableFrameIsSkipped();
    void repairedFrameIsDispatched();
    void declarationStaysWithItsFrame();
    void frameTextAsDispatched_data();
    void frameTextAsDispatched();
    void noMainWindowDropsRestOfBatch();
    void replyRoad_data();
    void replyRoad();
    void callsAndRepliesKeepTheirOrder_data();
    void callsAndRepliesKeepTheirOrder();
    void passwordNeverLogged();
    void recordReplayOptions_data();
    void recordReplayOptions();
    void recordAndReplay();

private:
    void runBatch(ProtocolHandler &session, const QByteArray &bytes);
    // New for each test. noMainWindowDropsRestOfBatch resets it early, so cleanup can hand
    // releaseMainFrame an empty pointer.
    std::unique_ptr<MainFrame> m_mainFrame;
    // Holds the file of recordAndReplay. The next init replaces the object, which removes the old
    // directory from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Session::initTestCase()
{
    // Trace switches are read once; the password test wants every trace on.
    qputenv("TESK_PROTOTRACE", "1");
    TESK::applyTraceLoggingRules();
    // Stays installed for the whole run; init only clears the list.
    g_previousHandler = qInstallMessageHandler(collectMessages);
}

void tst_Session::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_mainFrame = std::make_unique<MainFrame>();
    g_messages.clear();
    ProtocolTrace::clear();
    // A static flag that passwordNeverLogged turns on and leaves on.
    MainFrame::b_debugmodus = false;
}

void tst_Session::cleanup()
{
    releaseMainFrame(m_mainFrame);
    // Back to 256 MiB. unframedInputBeyondBoundIsDropped lowers this static bound and leaves
    // restoring it to cleanup, which also runs after a failed check.
    ProtocolHandler::s_maxUnframedBytes = qsizetype(256) * 1024 * 1024;
}

// Feeds one piece of input and returns when the session's thread has ended, so the caller can read
// the session's state without racing it. The slots of the screen handler have as a rule not run by
// then; callers wait for them with QTRY macros.
void tst_Session::runBatch(ProtocolHandler &session, const QByteArray &bytes)
{
    session.appendInput(bytes);
    session.start();
    // The session waits for its handler to be made on this thread: keep serving that.
    QDeadlineTimer deadline(10000);
    // Waits in steps of 5 ms and in between delivers the queued calls of the main window alone, so
    // calls posted to a screen handler stay queued for the caller's own event loop. With no main
    // window the receiver is null, and Qt then serves the queued calls of all objects of this
    // thread.
    while (!session.wait(5) && !deadline.hasExpired())
        QCoreApplication::sendPostedEvents(m_mainFrame.get(), QEvent::MetaCall);
    // Turns a session that hangs for 10 seconds into a failure. QVERIFY returns from runBatch
    // only, so the calling test still runs on.
    QVERIFY(session.isFinished());
}

void tst_Session::handshake_data()
{
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QStringList>("replies");
    // Title of the one message box expected, empty for none.
    QTest::addColumn<QString>("boxTitle");
    // Whether the pending input is empty after the batch.
    QTest::addColumn<bool>("consumed");

    QTest::newRow("PROTOCOL? between blanks and CR LF") << QByteArray("  PROTOCOL?  \r\n") << QStringList{"UIVERSION 1.0"}
                                                        << QString() << true;
    QTest::newRow("USER?") << QByteArray("USER?\n") << QStringList{"anna"} << QString() << true;
    QTest::newRow("PROGRAMNAME?") << QByteArray("PROGRAMNAME?\n") << QStringList{"fibu"} << QString() << true;
    QTest::newRow("PASSWORD?") << QByteArray("PASSWORD?\n") << QStringList{"s3cret"} << QString() << true;
    QTest::newRow("TIMEOUT answers 100 and reports") << QByteArray("TIMEOUT\n") << QStringList{"100"} << "Timeout" << true;
    QTest::newRow("START is silent") << QByteArray("START\n") << QStringList() << QString() << true;
    QTest::newRow("FAILED TO START") << QByteArray("FAILED TO START\n") << QStringList() << "Start failed" << true;
    QTest::newRow("AUTHFAILED") << QByteArray("AUTHFAILED\n") << QStringList() << "Authentication failed" << true;
    // Not recognised as a question, so the bytes stay pending like the start of any other input.
    QTest::newRow("keywords are case-sensitive") << QByteArray("protocol?\n") << QStringList() << QString() << false;
    // A keyword counts only when it is the whole batch: here neither question is answered and both
    // lines stay pending.
    QTest::newRow("two keywords in one batch are no keyword") << QByteArray("USER?\nPASSWORD?\n") << QStringList()
                                                              << QString() << false;
}

void tst_Session::handshake()
{
    QFETCH(QByteArray, batch);
    QFETCH(QStringList, replies);
    QFETCH(QString, boxTitle);
    QFETCH(bool, consumed);

    ProtocolHandler session;
    session.setHandshakeAnswers(QStringLiteral("anna"), QStringLiteral("s3cret"), QStringLiteral("fibu"));
    // QSignalSpy connects directly, so an emission on the session's thread is recorded there
    // without an event loop. The thread has ended before the spies are read.
    QSignalSpy responses(&session, &ProtocolHandler::makeResponse);
    QSignalSpy boxes(&session, &ProtocolHandler::MsgBox);
    runBatch(session, batch);

    QStringList actual;
    for (const QList<QVariant> &arguments : responses)
        actual.append(arguments.at(0).toString());
    QCOMPARE(actual, replies);
    QCOMPARE(boxes.size(), boxTitle.isEmpty() ? 0 : 1);
    if (!boxTitle.isEmpty()) {
        QCOMPARE(boxes.at(0).at(0).toString(), boxTitle);
        // The sixth argument is 0 for a box whose button sends nothing to the runtime.
        QCOMPARE(boxes.at(0).at(5).toInt(), 0);
    }
    QCOMPARE(session.pendingInput().isEmpty(), consumed);
    QCOMPARE(session.encodingName(), QStringLiteral("UTF-8"));
}

void tst_Session::cutEnvelopes_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QList<QByteArray>>("frames");
    // What has to stay in the buffer for the next batch.
    QTest::addColumn<QByteArray>("rest");

    // The cut goes by the text of the tags, not by XML structure: the self-closed start tag
    // changes nothing, and the frame ends at the first </ENVELOPE>. The line break between the
    // envelopes goes to the second frame.
    QTest::newRow("two and a half")
        << QByteArray("<ENVELOPE ID=\"1\"/>x</ENVELOPE>\n<ENVELOPE>b</ENVELOPE><ENVELOPE>c")
        << QList<QByteArray>{"<ENVELOPE ID=\"1\"/>x</ENVELOPE>", "\n<ENVELOPE>b</ENVELOPE>"} << QByteArray("<ENVELOPE>c");
    QTest::newRow("nothing complete") << QByteArray("<ENVELOPE><COMMANDS>") << QList<QByteArray>()
                                      << QByteArray("<ENVELOPE><COMMANDS>");
    // The end tag alone makes a frame; no envelope start has to come before it.
    QTest::newRow("leading line breaks stay in the frame") << QByteArray("\r\n\r\n<E></ENVELOPE>")
                                                           << QList<QByteArray>{"\r\n\r\n<E></ENVELOPE>"} << QByteArray();
    // The piece "</ENVEL" must stay in the buffer, or the next batch could not complete the tag.
    QTest::newRow("end tag split") << QByteArray("<E></ENVEL") << QList<QByteArray>() << QByteArray("<E></ENVEL");
    // Split off, the garbage costs only itself when it fails to parse; unparsableFrameIsSkipped
    // follows such a line through a session.
    QTest::newRow("garbage before an envelope is a frame of its own")
        << QByteArray("x<y\n<ENVELOPE ID=\"2\">b</ENVELOPE>")
        << QList<QByteArray>{"x<y\n", "<ENVELOPE ID=\"2\">b</ENVELOPE>"} << QByteArray();
    // The first envelope has no end, so the next start serves as its boundary. Cut at the end tag
    // only, both would form one frame that can't be parsed, and the good envelope would be lost
    // too.
    QTest::newRow("an envelope that never closed is cut off at the next start")
        << QByteArray("<ENVELOPE ID=\"1\"><COMMANDS><ENVELOPE>b</ENVELOPE>")
        << QList<QByteArray>{"<ENVELOPE ID=\"1\"><COMMANDS>", "<ENVELOPE>b</ENVELOPE>"} << QByteArray();
    // "<ENVELOPES" begins with the same characters as "<ENVELOPE", so the character behind the
    // name has to decide.
    QTest::newRow("a longer tag name is no envelope start")
        << QByteArray("<ENVELOPE><ENVELOPES/></ENVELOPE>") << QList<QByteArray>{"<ENVELOPE><ENVELOPES/></ENVELOPE>"}
        << QByteArray();
}

void tst_Session::cutEnvelopes()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QByteArray, rest);

    // The buffer is changed in place: the returned frames are taken out of it. That is why it is
    // compared only after the call.
    QCOMPARE(ProtocolHandler::cutEnvelopes(buffer), frames);
    QCOMPARE(buffer, rest);
}

void tst_Session::garbageBeyondTheBoundBeforeAnEnvelopeIsDropped()
{
    // Cut in one batch with the envelope behind it, it is said as a batch without the envelope
    // would say it, and the envelope is still served.
    const qsizetype bound = ProtocolHandler::s_maxUnframedBytes;
    // The bound is static, so it goes back even when a check below returns early.
    const auto restore = qScopeGuard([bound] { ProtocolHandler::s_maxUnframedBytes = bound; });
    ProtocolHandler::s_maxUnframedBytes = 16;
    // 40 letters and the line break make the 41 bytes of the message, above the limit of 16. The
    // envelope has 29 bytes and exceeds 16 as well, but it is complete and so passes.
    QByteArray buffer = QByteArray(40, 'z') + "\n<ENVELOPE ID=\"2\">b</ENVELOPE>";
    StderrCapture capture;
    const QList<QByteArray> frames = ProtocolHandler::cutEnvelopes(buffer);
    capture.restore();
    QCOMPARE(frames, QList<QByteArray>{"<ENVELOPE ID=\"2\">b</ENVELOPE>"});
    QVERIFY(buffer.isEmpty());
    QVERIFY2(capture.text().contains(QLatin1String("41 bytes without </ENVELOPE> dropped (limit 16)")),
             qPrintable(capture.text()));
}

void tst_Session::halfEnvelopeCompletesWithNextBatch()
{
    ProtocolHandler session;
    // Two whole envelopes and the first part of a third, broken off inside the name COMMANDS.
    const QByteArray first = "<ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS><MESSAGE TEXT=\"one\"/></COMMANDS></ENVELOPE>"
                             "<ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS><MESSAGE TEXT=\"two\"/></COMMANDS></ENVELOPE>"
                             "<ENVELOPE ID=\"1\" PID=\"10\"><COMM";
    runBatch(session, first);
    QCOMPARE(session.pendingInput(), QByteArray("<ENVELOPE ID=\"1\" PID=\"10\"><COMM"));
    QCOMPARE(session.boundScreenHandlers().size(), 1);
    ScreenHandler *handler = session.boundScreenHandlers().first();
    // Connecting this late still catches both messages: runBatch served only the main window, so
    // the handler's own calls are queued until the QTRY loop below.
    QStringList *ran = recordSlots(handler, this);
    QTRY_COMPARE(ran->count(QStringLiteral("displayMessage")), 2);

    // Completes "<COMM" to "<COMMANDS>". The line break behind the end tag belongs to no finished
    // envelope and stays pending.
    runBatch(session, "ANDS><MESSAGE TEXT=\"three\"/></COMMANDS></ENVELOPE>\n");
    QTRY_COMPARE(ran->count(QStringLiteral("displayMessage")), 3);
    QCOMPARE(session.pendingInput(), QByteArray("\n"));
    // Both batches reach the same handler, so its invocations hold all three texts in the order
    // sent.
    const QStringList texts = [&] {
        QStringList list;
        for (const ScreenHandler::Invocation &invocation : handler->invocations())
            if (invocation.slot == QLatin1String("displayMessage"))
                list.append(invocation.arguments.value(0));
        return list;
    }();
    QCOMPARE(texts, (QStringList{"one", "two", "three"}));
}

void tst_Session::protocolTimerStopsOncePerBatch()
{
    ProtocolHandler session;
    const QByteArray one = "<ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS><MESSAGE TEXT=\"m\"/></COMMANDS></ENVELOPE>";
    // Three envelopes in one batch must stop the timer once, not three times.
    runBatch(session, one + one + one);
    ScreenHandler *handler = session.boundScreenHandlers().value(0);
    QVERIFY(handler);
    QTRY_COMPARE(handler->invokedSlots().count(QStringLiteral("displayMessage")), 3);
    QCOMPARE(handler->invokedSlots().count(QStringLiteral("stopProtocolTimer")), 1);
    // It still comes first, before the commands of the batch.
    QCOMPARE(handler->invokedSlots().value(0), QStringLiteral("stopProtocolTimer"));

    // A second batch stops it again: 1 + 1 = 2, while the messages go from 3 to 4.
    runBatch(session, one);
    QTRY_COMPARE(handler->invokedSlots().count(QStringLiteral("displayMessage")), 4);
    QCOMPARE(handler->invokedSlots().count(QStringLiteral("stopProtocolTimer")), 2);
}

void tst_Session::inputWhileBatchRuns_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    const QByteArray one = "<ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS><MESSAGE TEXT=\"one\"/></COMMANDS></ENVELOPE>\n";
    const QByteArray two = "<ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS><MESSAGE TEXT=\"two\"/></COMMANDS></ENVELOPE>\n";
    QTest::newRow("a whole envelope") << one << two;
    // The first 30 bytes end inside the second envelope's COMMANDS tag, at "<COM", so the running
    // batch leaves a true half behind.
    QTest::newRow("the rest of a half envelope") << one + two.left(30) << two.mid(30);
    // 41 line breaks, the envelope's own included, stand in front of the second envelope.
    QTest::newRow("behind blank lines") << one + QByteArray(40, '\n') << two;
}

// A kept thread takes lines while its batch runs: the batch cuts its envelope and waits for
// this thread to make the handler, and what comes meanwhile is served after it, in order.
void tst_Session::inputWhileBatchRuns()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    ProtocolHandler session;
    session.setKeepThread(true);
    session.appendInput(first);
    session.startBatch();
    QDeadlineTimer deadline(10000);
    // The end tag disappears from the pending input once the batch has cut its envelope. Yielding
    // delivers no events, so the handler can't be made yet and the second input arrives while the
    // batch still waits.
    while (session.pendingInput().contains("</ENVELOPE>") && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(!session.pendingInput().contains("</ENVELOPE>"));
    // Still busy, as its handler can only be made when this thread serves events again.
    QVERIFY(session.batchBusy());
    session.appendInput(second);
    // A start during a running batch must not get lost: the new input has to be served when the
    // first envelope is through.
    session.startBatch();

    // The waiting loop of QTRY serves this thread's events for the first time since the start,
    // which lets the handler be made.
    QTRY_COMPARE(session.boundScreenHandlers().size(), 1);
    ScreenHandler *handler = session.boundScreenHandlers().first();
    QTRY_COMPARE(handler->invokedSlots().count(QStringLiteral("displayMessage")), 2);
    QStringList texts;
    for (const ScreenHandler::Invocation &invocation : handler->invocations())
        if (invocation.slot == QLatin1String("displayMessage"))
            texts.append(invocation.arguments.value(0));
    QCOMPARE(texts, (QStringList{"one", "two"}));
    QTRY_VERIFY(!session.batchBusy());
    // Line breaks may remain, a piece of an envelope may not.
    QVERIFY(!session.pendingInput().contains("ENVELOPE"));
}

void tst_Session::envelopeFedByteByByte()
{
    // Every batch boundary falls somewhere, the end tag's included; the frame is cut exactly
    // once it is complete, and what follows it waits for the next batch.
    ProtocolHandler session;
    // The trailing "<E" shows that bytes behind the frame are kept and not dropped with it.
    const QByteArray bytes = "<ENVELOPE ID=\"2\" PID=\"20\"><COMMANDS><MESSAGE TEXT=\"bit\"/></COMMANDS></ENVELOPE><E";
    // 11 is the length of "</ENVELOPE>", so frameEnd is the index just behind the frame.
    const qsizetype frameEnd = bytes.indexOf("</ENVELOPE>") + 11;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        runBatch(session, bytes.mid(i, 1));
        // Until the frame is complete, all i + 1 bytes fed so far must be pending. From then on
        // only those behind it: none at i = frameEnd - 1, "<" at the next byte, "<E" at the last.
        if (i + 1 < frameEnd)
            QCOMPARE(session.pendingInput(), bytes.left(i + 1));
        else
            QCOMPARE(session.pendingInput(), bytes.mid(frameEnd, i + 1 - frameEnd));
    }
    QCOMPARE(session.boundScreenHandlers().size(), 1);
    ScreenHandler *handler = session.boundScreenHandlers().first();
    QTRY_VERIFY(handler->invokedSlots().contains(QStringLiteral("displayMessage")));
}

void tst_Session::unframedInputBeyondBoundIsDropped()
{
    ProtocolHandler::s_maxUnframedBytes = 1000;
    const QString incidents = TESK::pendingIncidentDir();
    const auto framelimitFiles = [&] { return QDir(incidents).entryList({"framelimit*"}, QDir::Files); };
    // Files of an earlier run would upset the counts below.
    for (const QString &name : framelimitFiles())
        QFile::remove(incidents + "/" + name);

    ProtocolHandler session;
    // Below the bound the tail waits for its end.
    runBatch(session, "<ENVELOPE><COMMANDS>" + QByteArray(500, 'x'));
    // 20 bytes of tags and 500 letters, under the bound of 1000.
    QCOMPARE(session.pendingInput().size(), 520);
    QVERIFY(framelimitFiles().isEmpty());

    StderrCapture capture;
    // The bound applies to the sum over batches: 520 pending and 600 new bytes make 1120, above
    // 1000. The whole tail goes, the older part included, and one framelimit file is written.
    runBatch(session, QByteArray(600, 'y'));
    capture.restore();
    QVERIFY(session.pendingInput().isEmpty());
    QVERIFY2(capture.text().contains("1120 bytes without </ENVELOPE> dropped"), qPrintable(capture.text()));
    QCOMPARE(framelimitFiles().size(), 1);

    // The session goes on with the next envelope.
    runBatch(session, "<ENVELOPE ID=\"3\" PID=\"4\"><COMMANDS/></ENVELOPE>");
    QCOMPARE(session.boundScreenHandlers().size(), 1);
    for (const QString &name : framelimitFiles())
        QFile::remove(incidents + "/" + name);
}

void tst_Session::envelopesBindHandlerPerSession()
{
    ProtocolHandler first;
    ProtocolHandler second;
    const QByteArray envelope = "<ENVELOPE ID=\"5\" PID=\"77\"><COMMANDS/></ENVELOPE>";
    // The same ID and PID twice on one session share a handler; the same pair on another session
    // gets a handler of its own.
    runBatch(first, envelope);
    runBatch(first, envelope);
    runBatch(second, envelope);

    QCOMPARE(first.boundScreenHandlers().size(), 1);
    QCOMPARE(second.boundScreenHandlers().size(), 1);
    ScreenHandler *a = first.boundScreenHandlers().first();
    ScreenHandler *b = second.boundScreenHandlers().first();
    QVERIFY(a != b);
    QCOMPARE(MainFrame::screenHandlerSnapshot().size(), 2);
    QCOMPARE(a->envelopeId(), 5);
    QCOMPARE(a->processId(), 77);
    QCOMPARE(MainFrame::screenHandlerSession(a), &first);
    QCOMPARE(MainFrame::screenHandlerSession(b), &second);
    // The session's thread asks for the handler, but the object lives on the main window's thread,
    // where its queued calls run.
    QCOMPARE(a->thread(), m_mainFrame->thread());

    // Without ID and PID the pair is 0, 0.
    ProtocolHandler third;
    runBatch(third, "<ENVELOPE><COMMANDS/></ENVELOPE>");
    QCOMPARE(third.boundScreenHandlers().size(), 1);
    QCOMPARE(third.boundScreenHandlers().first()->envelopeId(), 0);
    QCOMPARE(third.boundScreenHandlers().first()->processId(), 0);
}

void tst_Session::programStopEndsCommandLoop_data()
{
    QTest::addColumn<int>("stopId");
    QTest::newRow("stop with the program's first ID") << 5;
    // The handler is bound by PID; a stop under another envelope ID still ends it.
    QTest::newRow("stop with another envelope ID") << 9;
}

void tst_Session::programStopEndsCommandLoop()
{
    QFETCH(int, stopId);
    ProtocolHandler first;
    ProtocolHandler second;
    const QByteArray open = "<ENVELOPE ID=\"5\" PID=\"77\"><COMMANDS><MESSAGE TEXT=\"hello\"/></COMMANDS></ENVELOPE>";
    runBatch(first, open);
    runBatch(second, open);
    // A QPointer turns null when its object is deleted. That shows the end of the first handler
    // and the survival of the second.
    QPointer<ScreenHandler> a = first.boundScreenHandlers().first();
    QPointer<ScreenHandler> b = second.boundScreenHandlers().first();
    QStringList *ranOnA = recordSlots(a, this);
    QTRY_VERIFY(ranOnA->contains(QStringLiteral("displayMessage")));
    // Forgets the "hello", so a displayMessage found later can only come from behind the stop.
    ranOnA->clear();

    StderrCapture capture;
    // The MESSAGE stands behind the stop in the same envelope and must no longer reach the
    // handler. Only the ID varies with the row; the PID stays 77.
    runBatch(first, QStringLiteral("<ENVELOPE ID=\"%1\" PID=\"77\"><COMMANDS><PROGRAMSTOP EXITCODE=\"0\"/>"
                                   "<MESSAGE TEXT=\"after stop\"/></COMMANDS></ENVELOPE>")
                        .arg(stopId)
                        .toUtf8());
    capture.restore();
    QVERIFY(capture.text().contains(
        QStringLiteral("ProtocolHandler: PROGRAMSTOP pid=%1 p_pid=77, cleaning up ScreenHandler").arg(stopId)));
    // By the end of the batch the session has let go of the handler. The object itself may be
    // deleted later through the event loop, so that is awaited.
    QVERIFY(first.screenHandlers.isEmpty());
    QTRY_VERIFY(a.isNull());
    QVERIFY2(!ranOnA->contains(QStringLiteral("displayMessage")), qPrintable(ranOnA->join(',')));

    // The other connection's handler for the same pair lives on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletions have been delivered by now, so this handler would be gone if the stop had
    // caught it as well.
    QVERIFY(!b.isNull());
    QCOMPARE(MainFrame::screenHandlerSnapshot(), QList<ScreenHandler *>{b.data()});

    // A later envelope of the stopped program asks for a new handler.
    runBatch(first, open);
    QCOMPARE(first.boundScreenHandlers().size(), 1);
    QVERIFY(first.boundScreenHandlers().first() != b.data());
}

void tst_Session::unparsableFrameIsSkipped()
{
    ProtocolHandler session;
    StderrCapture capture;
    // START would be a handshake keyword if it were the whole batch. With envelopes behind it, it
    // is cut as a frame of its own and fails to parse.
    runBatch(session, "START\n<ENVELOPE ID=\"1\" PID=\"2\"><COMMANDS/></ENVELOPE>"
                      "<ENVELOPE ID=\"1\" PID=\"2\"><COMMANDS><MESSAGE TEXT=\"ok\"/></COMMANDS></ENVELOPE>");
    capture.restore();
    const QString errors = capture.text();
    QVERIFY2(errors.contains(QStringLiteral("ProtocolHandler: XML parse error '")), qPrintable(errors));
    // The line before the envelope costs only itself: both envelopes are processed.
    QVERIFY(errors.contains(QStringLiteral("\u2014 frame skipped:\nSTART\n")));
    // Would match if START had been cut together with the first envelope.
    QVERIFY(!errors.contains(QStringLiteral("frame skipped:\nSTART\n<ENVELOPE")));
    QVERIFY(g_messages.filter(QStringLiteral("MISSMATCH : START")).size() == 1);
    QCOMPARE(session.boundScreenHandlers().size(), 1);
    QTRY_VERIFY(session.boundScreenHandlers().first()->invokedSlots().contains(QStringLiteral("displayMessage")));
}

void tst_Session::repairedFrameIsDispatched()
{
    ProtocolHandler session;
    StderrCapture capture;
    // The text breaks XML in two ways: a bare & and two forbidden control characters, one as the
    // raw byte 1 and one as the reference &#2;. Each control character becomes one space and the &
    // survives, so the text ends in two spaces.
    runBatch(session, "<ENVELOPE ID=\"1\" PID=\"3\"><COMMANDS><MESSAGE TEXT=\"Soll & Haben\x01&#2;\"/>"
                      "</COMMANDS></ENVELOPE>");
    capture.restore();
    QVERIFY2(capture.text().contains(QStringLiteral("ProtocolHandler: 2 XML-forbidden control char(s) replaced by space")),
             qPrintable(capture.text()));
    ScreenHandler *handler = session.boundScreenHandlers().value(0);
    QVERIFY(handler);
    QTRY_VERIFY(handler->invokedSlots().contains(QStringLiteral("displayMessage")));
    for (const ScreenHandler::Invocation &invocation : handler->invocations()) {
        if (invocation.slot == QLatin1String("displayMessage"))
            QCOMPARE(invocation.arguments.value(0), QStringLiteral("Soll & Haben  "));
    }
    // The trace line shows the envelope's ID as pid and its PID as ppid, here 1 and 3.
    QVERIFY(ProtocolTrace::dump().contains(QStringLiteral("pid=1 ppid=3 MESSAGE")));
}

void tst_Session::declarationStaysWithItsFrame()
{
    // The frames of a batch are read one after the other: the defaults a document type declares
    // must not reach the elements of the next frame, nor a frame that failed keep the next one
    // from reading as sent.
    ProtocolHandler session;
    StderrCapture capture;
    // The cut falls before each "<ENVELOPE", so the document type becomes a frame of its own with
    // no root element. The unclosed quote spoils the second envelope. That makes two skipped
    // frames out of four.
    runBatch(session, "<!DOCTYPE ENVELOPE [<!ATTLIST MESSAGE TEXT CDATA \"declared\">]>"
                      "<ENVELOPE ID=\"1\" PID=\"6\"><COMMANDS><MESSAGE/></COMMANDS></ENVELOPE>"
                      "<ENVELOPE ID=\"1\" PID=\"6\"><COMMANDS><MESSAGE TEXT=\"a</COMMANDS></ENVELOPE>"
                      "<ENVELOPE ID=\"1\" PID=\"6\"><COMMANDS><MESSAGE TEXT=\"ok\"/></COMMANDS></ENVELOPE>");
    capture.restore();
    const QString errors = capture.text();
    QVERIFY2(errors.count(QStringLiteral("\u2014 frame skipped:")) == 2, qPrintable(errors));
    ScreenHandler *handler = session.boundScreenHandlers().value(0);
    QVERIFY(handler);
    QTRY_VERIFY(handler->invokedSlots().count(QStringLiteral("displayMessage")) == 2);
    QStringList messages;
    for (const ScreenHandler::Invocation &invocation : handler->invocations()) {
        if (invocation.slot == QLatin1String("displayMessage"))
            messages.append(invocation.arguments.value(0));
    }
    // The first text is empty and not "declared": the default did not reach the MESSAGE without a
    // TEXT attribute.
    QCOMPARE(messages, (QStringList{QString(), QStringLiteral("ok")}));
}

void tst_Session::frameTextAsDispatched_data()
{
    QTest::addColumn<QByteArray>("text"); // the MESSAGE's TEXT attribute as the frame carries it
    QTest::addColumn<QString>("shown");

    // The literals are split before the letter e because a hex escape takes in every hex digit
    // behind it: "\x9Fe" would be read as one number.
    QTest::newRow("UTF-8 beyond ASCII") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC") << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    // Named, hexadecimal and decimal references side by side: &#x41; is A and &#66; is B.
    QTest::newRow("references") << QByteArray("a &amp; b &#x41;&#66; &lt;&quot;") << QStringLiteral("a & b AB <\"");
    // Read as UTF-8 as ever, each byte that is none a replacement character.
    QTest::newRow("Latin-1 bytes") << QByteArray("Gr\xFC\xDF" "e") << QStringLiteral("Gr\uFFFD\uFFFD" "e");
    // The bare & makes the frame invalid as sent. Its repair must leave the two-byte character
    // behind it whole.
    QTest::newRow("bytes that need a repair") << QByteArray("S & H \xC3\xBC") << QString::fromUtf8("S & H \xC3\xBC");
}

void tst_Session::frameTextAsDispatched()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    ProtocolHandler session;
    runBatch(session, "<ENVELOPE ID=\"1\" PID=\"5\"><COMMANDS><MESSAGE TEXT=\"" + text + "\"/></COMMANDS></ENVELOPE>\n");
    ScreenHandler *handler = session.boundScreenHandlers().value(0);
    QVERIFY(handler);
    QTRY_VERIFY(handler->invokedSlots().contains(QStringLiteral("displayMessage")));
    QStringList messages;
    for (const ScreenHandler::Invocation &invocation : handler->invocations()) {
        if (invocation.slot == QLatin1String("displayMessage"))
            messages.append(invocation.arguments.value(0));
    }
    // Comparing the whole list also checks that the message was shown exactly once.
    QCOMPARE(messages, QStringList{shown});
}

void tst_Session::noMainWindowDropsRestOfBatch()
{
    // With no main window there is nothing to make a screen handler, so the session's request has
    // to fail instead of waiting.
    m_mainFrame.reset();
    ProtocolHandler session;
    runBatch(session, "<ENVELOPE ID=\"1\" PID=\"2\"><COMMANDS/></ENVELOPE><ENVELOPE ID=\"1\" PID=\"3\"><COMMANDS/></ENVELOPE>");
    // Two envelopes but one failed request: the batch is given up at the first, and the second is
    // not kept for later either.
    QCOMPARE(g_messages.count(QStringLiteral("ScreenHandler request failed!")), 1);
    QVERIFY(session.boundScreenHandlers().isEmpty());
    QVERIFY(session.pendingInput().isEmpty());
}

void tst_Session::replyRoad_data()
{
    QTest::addColumn<bool>("viaTunnel");
    QTest::newRow("connection writer") << false;
    QTest::newRow("ssh tunnel") << true;
}

void tst_Session::replyRoad()
{
    QFETCH(bool, viaTunnel);
    ProtocolHandler session;
    FakeTunnel tunnel;
    if (viaTunnel)
        session.tunnel = &tunnel;
    runBatch(session, "<ENVELOPE ID=\"1\" PID=\"9\"><COMMANDS/></ENVELOPE>");
    ScreenHandler *handler = session.boundScreenHandlers().value(0);
    QVERIFY(handler);
    // With a tunnel the handler answers through the session itself; without one there is no direct
    // reply session.
    QCOMPARE(handler->directReplySession(), viaTunnel ? static_cast<QObject *>(&session) : nullptr);

    QSignalSpy responses(&session, &ProtocolHandler::makeResponse);
    // The value holds an escaped reference, &amp;#x0A;. It must leave as &#x0A;, with one level of
    // escaping taken back, whichever road it takes.
    handler->makeFglFormResponse(QStringLiteral("<TRIGGERED ID=\"1\"><SV>a&amp;#x0A;b</SV></TRIGGERED>"));
    const QString expected = QStringLiteral("<TRIGGERED ID=\"1\"><SV>a&#x0A;b</SV></TRIGGERED>");
    if (viaTunnel) {
        // The reply must take one road only: a makeResponse besides the tunnel's line would send
        // it twice.
        QCOMPARE(tunnel.lines, QStringList{expected});
        QCOMPARE(responses.size(), 0);
    } else {
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.at(0).at(0).toString(), expected);
    }
    QVERIFY(ProtocolTrace::dump().contains(QStringLiteral("TRIGGERED")));
}

void tst_Session::callsAndRepliesKeepTheirOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("commands"); // one envelope each
    QTest::addColumn<QStringList>("expected");

    // Answered by the parser's road, gathered with the calls around it.
    const QByteArray version = "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";
    // Half on the parser's road, the rest and the answer on the legacy dispatcher's.
    const QByteArray title = "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.window.settext\" EXPECT=\"1\">"
                             "<VS><V>1</V><V>T</V></VS></FRONTCALL>";
    // The legacy dispatcher's tile for a program without a dashboard: posted as work of its own.
    const QByteArray tile = "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.dashboard.additem\" EXPECT=\"0\">"
                            "<VS><V>act</V><V>icon</V><V>t</V><V>run</V><V>F</V><V>db</V></VS></FRONTCALL>";
    auto message = [](const char *text) { return QByteArray("<MESSAGE TEXT=\"") + text + "\"/>"; };

    // One settext call shows up as two setWindowTitle calls and an answer with no value, hence
    // "reply:" with nothing behind it.
    QTest::newRow("parser answer, legacy answer, parser answer")
        << QList<QByteArray>{version, title, version}
        << QStringList{"reply:tesk5", "setWindowTitle:T", "setWindowTitle:T", "reply:", "reply:tesk5"};
    QTest::newRow("messages between the answers")
        << QList<QByteArray>{message("1"), title, message("2"), version, message("3"), title, message("4")}
        << QStringList{"displayMessage:1", "setWindowTitle:T", "setWindowTitle:T", "reply:", "displayMessage:2",
                       "reply:tesk5", "displayMessage:3", "setWindowTitle:T", "setWindowTitle:T", "reply:",
                       "displayMessage:4"};
    // The tile is sent with EXPECT 0, so it adds a call but no reply entry.
    QTest::newRow("a tile posted another way between the answers")
        << QList<QByteArray>{version, tile, version, message("1"), tile, message("2")}
        << QStringList{"reply:tesk5", "addDashboardItem:act", "reply:tesk5", "displayMessage:1",
                       "addDashboardItem:act", "displayMessage:2"};
    // Each title adds three entries and the message one, seven in all. The second title must not
    // overtake the answer to the first.
    QTest::newRow("legacy answers back to back")
        << QList<QByteArray>{title, title, message("1")}
        << QStringList{"setWindowTitle:T", "setWindowTitle:T", "reply:", "setWindowTitle:T", "setWindowTitle:T",
                       "reply:", "displayMessage:1"};
}

// One batch of envelopes whose answers take different roads to the GUI thread: every call and
// every answer runs in the order of the envelopes, none of a later envelope before an earlier
// one's. The GUI thread runs none of them before the whole batch is through, so whatever the
// session gathers is gathered.
void tst_Session::callsAndRepliesKeepTheirOrder()
{
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, expected);
    ProtocolHandler session;
    QByteArray batch;
    for (const QByteArray &command : std::as_const(commands))
        batch += "<ENVELOPE ID=\"1\" PID=\"12\"><COMMANDS>" + command + "</COMMANDS></ENVELOPE>\n";
    runBatch(session, batch);
    ScreenHandler *handler = session.boundScreenHandlers().value(0);
    QVERIFY(handler);

    QStringList ran;
    // The list is built anew from all invocations on each poll, so a look taken too early leaves
    // nothing behind. The test is >= and not ==, so that surplus calls end the wait and then show
    // up in the comparison.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            ran.clear();
            for (const ScreenHandler::Invocation &invocation : handler->invocations()) {
                // Sent once per batch and not tied to a single envelope, so it has no place in the
                // expected order.
                if (invocation.slot == QLatin1String("stopProtocolTimer"))
                    continue;
                const QString argument = invocation.arguments.value(0);
                // Takes the text between the first "<SV>" and the next "</SV>": an answer holding
                // <SV>tesk5</SV> becomes "reply:tesk5". An answer without that tag gives a bare
                // "reply:".
                if (invocation.slot == QLatin1String("sendDirect"))
                    ran << (argument.contains(QLatin1String("<SV>")) ? QStringLiteral("reply:") + argument.section(
                                QLatin1String("<SV>"), 1).section(QLatin1String("</SV>"), 0, 0) : QStringLiteral("reply:"));
                else
                    ran << invocation.slot + QLatin1Char(':') + argument;
            }
            return ran.size() >= expected.size();
        }(),
        10000);
    QCOMPARE(ran, expected);
}

void tst_Session::passwordNeverLogged()
{
    // Debug mode comes on top of the trace switches set in initTestCase, so as many logging paths
    // as possible run.
    MainFrame::b_debugmodus = true;
    m_mainFrame->listenToPort(0);
    ProtocolHandler session;
    session.setHandshakeAnswers(QStringLiteral("anna"), QStringLiteral("Pa55-w0rd"), QStringLiteral("fibu"));
    QSignalSpy responses(&session, &ProtocolHandler::makeResponse);
    StderrCapture capture;
    runBatch(session, "PASSWORD?\n");
    // Ordinary traffic behind the handshake gives the traces something to write.
    runBatch(session, "<ENVELOPE ID=\"1\" PID=\"2\"><COMMANDS><MESSAGE TEXT=\"x\"/></COMMANDS></ENVELOPE>");
    QCoreApplication::processEvents();
    capture.restore();

    // The password must really have been sent; without this check the searches below would also
    // pass if the question had gone unanswered.
    QCOMPARE(responses.value(0).value(0).toString(), QStringLiteral("Pa55-w0rd"));
    QVERIFY(!g_messages.isEmpty()); // the traces did run
    // Searched in three places: the log messages, stderr and the protocol trace.
    QVERIFY(!g_messages.join('\n').contains(QStringLiteral("Pa55-w0rd")));
    QVERIFY(!capture.text().contains(QStringLiteral("Pa55-w0rd")));
    QVERIFY(!ProtocolTrace::dump().contains(QStringLiteral("Pa55-w0rd")));
}

void tst_Session::recordReplayOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("replay");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("none") << QStringList{"tesk5"} << false << false << QString();
    // A switch with no name behind it falls back to a default, debug.out for -d and debug.in for
    // -r.
    QTest::newRow("-d last") << QStringList{"tesk5", "-d"} << true << false << "debug.out";
    QTest::newRow("-r last") << QStringList{"tesk5", "-r"} << false << true << "debug.in";
    // There is one file name for both switches: a.out gives way to b.in.
    QTest::newRow("-d and -r share the -r name") << QStringList{"tesk5", "-d", "a.out", "-r", "b.in"} << true << true
                                                 << "b.in";
}

void tst_Session::recordReplayOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, record);
    QFETCH(bool, replay);
    QFETCH(QString, fileName);

    ProtocolHandler session;
    // Sets both switches first, to show that a second call replaces the options and doesn't add to
    // them: with flags left over, the row "none" would fail.
    session.setRecordReplayOptions({"x", "-d", "-r"});
    session.setRecordReplayOptions(arguments);
    QCOMPARE(session.recordEnabled(), record);
    QCOMPARE(session.replayEnabled(), replay);
    // The name matters only when at least one of the switches is on.
    if (record || replay)
        QCOMPARE(session.recordReplayFileName(), fileName);
}

void tst_Session::recordAndReplay()
{
    const QString file = m_dir->filePath(QStringLiteral("session.rec"));
    const QByteArray one = "<ENVELOPE ID=\"1\" PID=\"2\"><COMMANDS><MESSAGE TEXT=\"one\"/></COMMANDS></ENVELOPE>";
    const QByteArray two = "<ENVELOPE ID=\"1\" PID=\"2\"><COMMANDS><MESSAGE TEXT=\"two\"/></COMMANDS></ENVELOPE>";
    {
        // The recorder is destroyed at the end of this scope, before the file is opened for
        // reading.
        ProtocolHandler recorder;
        recorder.setRecordReplayOptions({"tesk5", "-d", file});
        runBatch(recorder, one + "\n" + two);
        runBatch(recorder, "PROTOCOL?\n"); // handshake lines are not recorded
    }
    QFile recorded(file);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The file holds the bytes as they were fed, the line break between the envelopes included.
    QCOMPARE(recorded.readAll(), one + "\n" + two);
    recorded.close();

    ProtocolHandler player;
    player.setRecordReplayOptions({"tesk5", "-r", file});
    // The input only sets off the batch. It contains no envelope, so the two messages must come
    // from the recorded file.
    runBatch(player, "anything");
    ScreenHandler *handler = player.boundScreenHandlers().value(0);
    QVERIFY(handler);
    QTRY_COMPARE(handler->invokedSlots().count(QStringLiteral("displayMessage")), 2);
}

TESK_TEST_MAIN(tst_Session)
#include "tst_session.moc"
