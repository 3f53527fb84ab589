/*
 * Feeds envelopes to a ProtocolHandler running as its own thread and compares, as text, the calls
 * it makes on a recording ISessionHost. The session blocks while its handler is made on the GUI
 * thread, so runBatch keeps delivering that request until the session ends. A host reaches a
 * session through setSessionHost or through the installed pointer, which cleanup clears after each
 * test. Handlers made by the host sit in the registry list and live until cleanup deletes them.
 * The listener tests check the usage reports of ClientTcp in the same way.
 */
#include "TestMain.h"

#include "ClientTcp.h"
#include "ISessionHost.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "ScreenHandlerRegistry.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>

#include <memory>
#include <mutex>

namespace {

// The main window's side as a session sees it: handlers made and registered on the GUI thread
// as the main window makes them, every other call written down.
class RecordingHost : public ISessionHost
{
public:
    // May be read on the session's thread without a lock, so set it before the session starts.
    bool debugMode = false;

    // Writes the request down first, then makes the handler on the application's thread and
    // returns once it is registered. m_made only remembers the address for which(); cleanup
    // deletes the handler through the registry list.
    ScreenHandler *requestScreenHandler(int envelopeId, int programId, QObject *) override
    {
        record(QStringLiteral("request %1 %2").arg(envelopeId).arg(programId));
        ScreenHandler *handler = nullptr;
        // Capturing handler by reference works because both ways of running this lambda finish
        // before the method goes on.
        const auto make = [&handler, envelopeId, programId] {
            handler = new ScreenHandler();
            handler->setEnvelopeIds(envelopeId, programId);
            std::lock_guard<std::recursive_mutex> locker(ScreenHandlerRegistry::mutex);
            ScreenHandlerRegistry::handlers.append(handler);
        };
        // A blocking queued call to the caller's own thread would deadlock, so the GUI thread runs
        // the lambda directly. From a session's thread the call returns only after the GUI thread
        // has delivered it, which runBatch sees to.
        if (QThread::currentThread() == qApp->thread())
            make();
        else
            QMetaObject::invokeMethod(qApp, make, Qt::BlockingQueuedConnection);
        QMutexLocker locker(&m_mutex);
        m_made.append(handler);
        return handler;
    }
    void deleteScreenHandler(int envelopeId, int programId, QObject *handler) override
    {
        // which() is evaluated before record() is entered, so the two never hold the non-recursive
        // m_mutex at once. The handler itself stays alive.
        record(QStringLiteral("delete %1 %2 %3").arg(envelopeId).arg(programId).arg(which(handler)));
    }
    void deleteScreenHandlerNow(int envelopeId, int programId, QObject *handler) override
    {
        record(QStringLiteral("deleteNow %1 %2 %3").arg(envelopeId).arg(programId).arg(which(handler)));
    }
    void checkNewPids() override { record(QStringLiteral("checkNewPids")); }
    bool showsDebugText() override { return debugMode; }
    void debugText(const QString &text) override { record(QStringLiteral("debug ") + text); }
    void reportUsage(const QString &connectionType) override { record(QStringLiteral("usage ") + connectionType); }

    QStringList calls() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }

private:
    void record(const QString &call)
    {
        QMutexLocker locker(&m_mutex);
        m_calls.append(call);
    }
    // "made" for a handler this host made, so a call about another one shows.
    QString which(QObject *handler)
    {
        QMutexLocker locker(&m_mutex);
        // Only addresses are compared; nothing is read through the handler.
        for (ScreenHandler *made : std::as_const(m_made)) {
            if (static_cast<QObject *>(made) == handler)
                return QStringLiteral("made");
        }
        return QStringLiteral("other");
    }

    // Guards m_calls and m_made, which the session's thread and the test's thread both reach. It
    // is mutable so that the const calls() can lock it.
    mutable QMutex m_mutex;
    QStringList m_calls;
    QList<ScreenHandler *> m_made;
};

} // namespace

// The engine reaches the main window only through its session host: each call the session
// makes of it, and a session without one that makes none and goes on.
class tst_SessionHost : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void sessionAsksItsHost_data();
    void sessionAsksItsHost();
    void repliesAndCloseReachTheHost();
    void sessionWithoutHostMakesNothing();
    void sessionTakesTheInstalledHost();
    void listenerReportsEachConnection_data();
    void listenerReportsEachConnection();

private:
    static bool runBatch(ProtocolHandler &session, const QByteArray &bytes);
};

// Test hosts live on the stack and are already gone here, so the installed pointer must be cleared
// before another test creates a session or listener. The handlers are deleted under the registry's
// lock, and the list is emptied so that no dead pointer stays in it.
void tst_SessionHost::cleanup()
{
    ISessionHost::install(nullptr);
    std::lock_guard<std::recursive_mutex> locker(ScreenHandlerRegistry::mutex);
    qDeleteAll(ScreenHandlerRegistry::handlers);
    ScreenHandlerRegistry::handlers.clear();
}

// Runs the session over the given bytes and returns true if it ended within ten seconds. The input
// is queued before the thread starts, so the session finds the whole batch waiting.
bool tst_SessionHost::runBatch(ProtocolHandler &session, const QByteArray &bytes)
{
    session.appendInput(bytes);
    session.start();
    // The host makes the handler on this thread while the session waits: keep serving that.
    // The deadline only bounds a session that never ends.
    QDeadlineTimer deadline(10000);
    // Each round waits up to 5 ms for the session, then delivers only the queued calls addressed
    // to the application object. Without that delivery the session would hang in
    // requestScreenHandler until the deadline.
    while (!session.wait(5) && !deadline.hasExpired())
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    return session.isFinished();
}

void tst_SessionHost::sessionAsksItsHost_data()
{
    QTest::addColumn<bool>("debugMode");
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QStringList>("calls");

    const QByteArray first = "<ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS/></ENVELOPE>";
    QTest::newRow("a program's handler is asked for once") << false << first + first << QStringList{"request 1 10"};
    // Both envelopes carry ID 1, so it is the differing PID that leads to a second request.
    QTest::newRow("two programs, two handlers")
        << false << first + "<ENVELOPE ID=\"1\" PID=\"11\"><COMMANDS/></ENVELOPE>"
        << QStringList{"request 1 10", "request 1 11"};
    QTest::newRow("a program start links the run children")
        << false << QByteArray("<ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS><PROGRAMSTARTUP PROGRAMNAME=\"p_host\"/>"
                               "</COMMANDS></ENVELOPE>")
        << QStringList{"request 1 10", "checkNewPids"};
    // The stop arrives in envelope 2, yet the delete must name 1, the ID of the envelope that
    // caused the handler to be made.
    QTest::newRow("a stop deletes the handler by the ID it was made with")
        << false << first + "<ENVELOPE ID=\"2\" PID=\"10\"><COMMANDS><PROGRAMSTOP EXITCODE=\"0\"/></COMMANDS></ENVELOPE>"
        << QStringList{"request 1 10", "delete 1 10 made"};
    QTest::newRow("debug mode shows each frame before it runs")
        << true << first << QStringList{"debug << " + QString::fromUtf8(first), "request 1 10"};
}

void tst_SessionHost::sessionAsksItsHost()
{
    QFETCH(bool, debugMode);
    QFETCH(QByteArray, batch);
    QFETCH(QStringList, calls);

    RecordingHost host;
    host.debugMode = debugMode;
    ProtocolHandler session;
    session.setSessionHost(&host);
    QVERIFY(runBatch(session, batch));
    // The whole list is compared, so an additional, missing or reordered call fails the row.
    QCOMPARE(host.calls(), calls);
    QVERIFY(session.pendingInput().isEmpty());
}

// Uses a session whose thread has already ended: its handler's reply must still go out, and
// closing must use the immediate delete instead of the ordinary one.
void tst_SessionHost::repliesAndCloseReachTheHost()
{
    RecordingHost host;
    host.debugMode = true;
    ProtocolHandler session;
    session.setSessionHost(&host);
    QVERIFY(runBatch(session, "<ENVELOPE ID=\"3\" PID=\"30\"><COMMANDS/></ENVELOPE>"));
    ScreenHandler *handler = session.boundScreenHandlers().value(0);
    QVERIFY(handler);

    QSignalSpy responses(&session, &ProtocolHandler::makeResponse);
    // The reply holds an escaped ampersand, and the expected debug line shows it undone once:
    // a&amp;#x0A;b becomes a&#x0A;b, with the character reference itself left unresolved.
    handler->makeFglFormResponse(QStringLiteral("<TRIGGERED ID=\"3\"><SV>a&amp;#x0A;b</SV></TRIGGERED>"));
    QTRY_COMPARE(responses.size(), 1);
    session.closeAllScreenHandler();
    // The first two calls are the debug line of the incoming frame and the request for the
    // handler, so the comparison starts at the third.
    QCOMPARE(host.calls().mid(2), (QStringList{"debug >> <TRIGGERED ID=\"3\"><SV>a&#x0A;b</SV></TRIGGERED>",
                                               "deleteNow 3 30 made"}));
}

void tst_SessionHost::sessionWithoutHostMakesNothing()
{
    ProtocolHandler session;
    session.setSessionHost(nullptr);
    QVERIFY(runBatch(session, "<ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS><PROGRAMSTARTUP PROGRAMNAME=\"p_host\"/>"
                              "</COMMANDS></ENVELOPE><ENVELOPE ID=\"1\" PID=\"10\"><COMMANDS><PROGRAMSTOP/>"
                              "</COMMANDS></ENVELOPE>"));
    QVERIFY(session.boundScreenHandlers().isEmpty());
    QVERIFY(session.pendingInput().isEmpty());

    // A handler bound by hand still runs its program's start and replies, and is left alone.
    ScreenHandler handler;
    // Does by hand what a host's answer would lead to: PID 10 is bound to the handler, which also
    // becomes the current one. The handler is on the stack, so closing the session must not delete
    // it.
    session.rememberScreenHandler(10, &handler);
    session.p_currSH = &handler;
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral("<PROGRAMSTARTUP PROGRAMNAME=\"p_host\"/>")));
    session.outputTree(document.documentElement());
    QSignalSpy responses(&session, &ProtocolHandler::makeResponse);
    session.fglFormResponse(QStringLiteral("<TRIGGERED ID=\"1\"/>"));
    QCOMPARE(responses.size(), 1);
    session.closeAllScreenHandler();
    QCOMPARE(session.boundScreenHandler(10), &handler);
}

// A session takes the installed host when it is constructed; installing one later does not change
// a session that already exists.
void tst_SessionHost::sessionTakesTheInstalledHost()
{
    RecordingHost host;
    ProtocolHandler before;
    ISessionHost::install(&host);
    ProtocolHandler after;
    QVERIFY(!before.sessionHost());
    QCOMPARE(after.sessionHost(), static_cast<ISessionHost *>(&host));
}

void tst_SessionHost::listenerReportsEachConnection_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("with the client's host") << true;
    QTest::newRow("without a host") << false;
}

void tst_SessionHost::listenerReportsEachConnection()
{
    QFETCH(bool, installed);
    RecordingHost host;
    if (installed)
        ISessionHost::install(&host);
    auto listener = std::make_unique<ClientTcp>(nullptr);
    // Port 0 lets the system choose a free port, which serverPort() then gives to the two clients.
    QVERIFY(listener->listen(QHostAddress::LocalHost, 0));
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    second.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    QTRY_COMPARE(listener->acceptedCount(), 2);
    const QStringList reports = installed ? QStringList{"usage terminal", "usage terminal"} : QStringList();
    // There is no further waiting here, so both reports must have been made by the time the
    // accepted count reaches 2. Without an installed host the recording one must stay empty.
    QCOMPARE(host.calls(), reports);
    // Destroys the listener while both client sockets still exist; at the end of the scope the
    // sockets would go first.
    listener.reset();
}

TESK_TEST_MAIN(tst_SessionHost)
#include "tst_sessionhost.moc"
