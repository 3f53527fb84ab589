/*
 * Checks when the client answers a program and what its form shows in between, with handler, form
 * and fake runtime all reachable from the test. Each test opens the window with envelope 1, then
 * sends numbered envelopes itself and checks either the reply text or the state of the handler and
 * form. An envelope takes effect only once the event loop has run, so the tests poll with the QTRY
 * macros before they read state. A form answers while it waits for input, and a reply uses that
 * wait up.
 */
#include "TestMain.h"

#include "FakeRuntime.h"
#include "FglForm.h"
#include "LoopbackSession.h"
#include "MainFrame.h"
#include "ScreenHandler.h"

#include <QDomDocument>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_loopback {

namespace {

// Makes the client produce a reply without any user action, which is why the tests of reply timing
// use it.
const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";
const QByteArray openWindow = "<CREATEWINDOW NAME=\"w_cust\" ID=\"1\" STYLE=\"main\" X=\"1\" Y=\"1\" H=\"20\" "
                              "W=\"78\" SOURCE=\"cust\"/>";
constexpr int programId = 4711;

// Text that does not parse gives a null element, whose attributes read as empty strings, so a
// missing or broken line fails in the comparison that follows.
QDomElement root(const QByteArray &text)
{
    QDomDocument doc;
    if (!doc.setContent(text))
        return QDomElement();
    return doc.documentElement();
}

// Collects the bar's message and the text of all labels below it, so the tests do not depend on
// which of them shows a text. An empty message and one label give "|Order saved.".
QString statusText(FglForm *form)
{
    QStringList texts{form->statusBar()->currentMessage()};
    for (const QLabel *label : form->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

// The screen handler behind the real listener and protocol session, driven by a fake runtime
// over loopback.
class tst_Loopback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frontCallReplyWaitsForTheNextInputWait();
    void batchOfThreeHandlerIds();
    void waitingForServerNotice();
    void questionAnsweredWithReturn();
    void messageAndErrorLines();

private:
    ScreenHandler *startProgram();

    LoopbackSession m_session;
    // Borrowed from m_session: set after its start() and cleared before its stop(), never deleted
    // here.
    FakeRuntime *m_runtime = nullptr;
};

// Qt Test runs this before each test function, so every test begins with a newly started session
// and counts its envelopes from 1 again.
void tst_Loopback::init()
{
    ScreenHandler::setRecording(false);
    QVERIFY(m_session.start());
    m_runtime = m_session.runtime();
}

void tst_Loopback::cleanup()
{
    m_runtime = nullptr;
    m_session.stop();
}

// The first envelope opens a window; its ID is the program's ENVELOPEID from then on.
ScreenHandler *tst_Loopback::startProgram()
{
    return m_session.startProgram(QStringLiteral("demo"), 1, programId, openWindow);
}

// Follows one result through the held state: the count goes from 0 to 1 while no wait is open and
// back to 0 once a wait lets the result out.
void tst_Loopback::frontCallReplyWaitsForTheNextInputWait()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    QCOMPARE(handler->envelopeId(), 1);

    // The window exists but the program has not waited for input yet: the result waits.
    m_runtime->sendEnvelope(2, programId, versionCall);
    // Waiting for the count first gives the next check its meaning: an empty buffer alone could
    // just mean that the envelope was not handled yet.
    QTRY_COMPARE(handler->heldReplyCount(), 1);
    QVERIFY(m_runtime->unread().isEmpty());

    m_runtime->sendEnvelope(3, programId, "<WAITFOREVENT/>");
    const QByteArray result = m_runtime->readReply();
    QVERIFY2(result.startsWith("<TRIGGERED ID=\"-123\""), result.constData());
    QVERIFY(result.contains("<SV>tesk5</SV>"));
    QCOMPARE(handler->heldReplyCount(), 0);

    // The next wait arms the form and shows the window; a result then leaves at once.
    m_runtime->sendEnvelope(4, programId, "<WAITFOREVENT/>");
    QTRY_VERIFY(handler->currForm()->isWaitingForResponse());
    QTRY_VERIFY(handler->currForm()->isVisible());
    m_runtime->sendEnvelope(5, programId, versionCall);
    QVERIFY(m_runtime->readReply().contains("<SV>tesk5</SV>"));
    // The reply has used up the wait, so the program has to send another WAITFOREVENT before the
    // form is armed again.
    QVERIFY(!handler->currForm()->isWaitingForResponse());
}

void tst_Loopback::batchOfThreeHandlerIds()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    m_runtime->sendEnvelope(2, programId, "<WAITFOREVENT/>");
    FglForm *form = handler->currForm();
    QTRY_VERIFY(form->isWaitingForResponse());

    // What the form does when the user leaves a row: one queued event for three handlers.
    form->setState(Fgl::MENU);
    // Registers action21 to action23 with the IDs 21 to 23, so that each number in the queued list
    // has a handler. The local name hides the ScreenHandler inside the loop.
    for (int id = 21; id <= 23; ++id) {
        Fgl::Event handler;
        handler.type = Fgl::ON_ACTION;
        handler.attribute = QStringLiteral("action%1").arg(id);
        handler.id = QString::number(id);
        form->addFormEvent(handler);
    }
    Fgl::Event event;
    event.id = QStringLiteral("21,22,23");
    // Queued before the signal is emitted, so that the event is there when the response is
    // processed.
    form->dialogInput().enqueue({event});
    emit form->processResponse();
    QList<QDomElement> lines;
    for (int i = 0; i < 3; ++i)
        lines << root(m_runtime->readLine());
    // For i = 1 the line carries ID 22, CNT 2 and MAXCNT 3. ENVELOPEID stays 1 although envelope 2
    // was the last one sent, because it names the window's envelope.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(lines.at(i).attribute("ID"), QString::number(21 + i));
        QCOMPARE(lines.at(i).attribute("CNT"), QString::number(i + 1));
        QCOMPARE(lines.at(i).attribute("MAXCNT"), QStringLiteral("3"));
        QCOMPARE(lines.at(i).attribute("ENVELOPEID"), QStringLiteral("1"));
    }
}

void tst_Loopback::waitingForServerNotice()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    ScreenHandler::Timing timing;
    // Short enough for the notice to appear within the test's patience; the other timings keep
    // their defaults.
    timing.protocolTimeoutMs = 30;
    handler->setTiming(timing);
    m_runtime->sendEnvelope(2, programId, "<WAITFOREVENT/>");
    FglForm *form = handler->currForm();
    QTRY_VERIFY(form->isWaitingForResponse());

    // A reply that the program does not answer.
    m_runtime->sendEnvelope(3, programId, versionCall);
    QVERIFY(!m_runtime->readReply().isEmpty());
    QTRY_VERIFY(form->isWaitingForServer());

    // The next envelope takes it away, and a wait answered in time never shows it.
    timing.protocolTimeoutMs = 60000;
    // Raised before the next envelope, so that a slow machine cannot run into the timeout during
    // the second half.
    handler->setTiming(timing);
    m_runtime->sendEnvelope(4, programId, "<WAITFOREVENT/>");
    QTRY_VERIFY(!form->isWaitingForServer());
    QTRY_VERIFY(form->isWaitingForResponse());
    m_runtime->sendEnvelope(5, programId, versionCall);
    QVERIFY(!m_runtime->readReply().isEmpty());
    // Seeing the timer run after the reply proves that envelope 6 is what stops it; otherwise an
    // idle timer would pass the next check as well.
    QTRY_VERIFY(handler->isProtocolTimerActive());
    m_runtime->sendEnvelope(6, programId, "<WAITFOREVENT/>");
    QTRY_VERIFY(!handler->isProtocolTimerActive());
    // This is 0 although the notice was shown earlier in this test, so it is no running total of
    // notices.
    QCOMPARE(handler->protocolTimeouts(), 0);
    QVERIFY(!form->isWaitingForServer());
}

void tst_Loopback::questionAnsweredWithReturn()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    bool answered = false;
    QTimer poll;
    // The timer has to run before the question is sent, because the box is answered from inside
    // the event loop while the test waits in readReply(). The captured flag and the timer are both
    // local, so the callback cannot outlive the flag.
    connect(&poll, &QTimer::timeout, this, [&answered]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            answered = true;
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    poll.start(10);
    m_runtime->sendEnvelope(2, programId,
                            "<WINQUESTION TITLE=\"Delete?\" TEXT=\"The order goes.\" ICON=\"question\" "
                            "POS=\"Yes|No\" DEFAULT=\"Yes\"/>");
    const QByteArray reply = m_runtime->readReply();
    // Checked before the reply, so that a box that never appeared is told apart from a wrong
    // answer.
    QVERIFY(answered);
    QCOMPARE(reply, QByteArray("<TRIGGERED ID=\"YES\" ENVELOPEID=\"1\"/>"));
}

void tst_Loopback::messageAndErrorLines()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    m_runtime->sendEnvelope(2, programId, "<WAITFOREVENT/>");
    FglForm *form = handler->currForm();
    QTRY_VERIFY(form->isVisible());
    m_runtime->sendEnvelope(3, programId, "<MESSAGE TEXT=\"Order saved.\"/>");
    // Neither line is answered with a reply the test could wait for, so the status bar is read
    // anew on each poll.
    QTRY_VERIFY2(statusText(form).contains("Order saved."), qPrintable(statusText(form)));
    m_runtime->sendEnvelope(4, programId, "<ERROR TEXT=\"Customer missing.\"/>");
    QTRY_VERIFY2(statusText(form).contains("Customer missing."), qPrintable(statusText(form)));
}

TESK_TEST_MAIN(tst_Loopback)
} // namespace tst_loopback

#include "tst_loopback.moc"
