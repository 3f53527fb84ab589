// Front calls of the screen handler end to end: a fake runtime on loopback sends them through
// the real listener and protocol session and reads what the program would read.
#include "TestMain.h"

#include "ComboBox.h"
#include "FakeRuntime.h"
#include "FglForm.h"
#include "LoopbackSession.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "StderrCapture.h"

#include <QDomDocument>
#include <QFileDialog>
#include <QTimer>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_frontcallloopback {

namespace {

// Used both to start the program and in the later envelopes, so that they address the same
// program.
constexpr int programId = 4712;
const QByteArray openWindow = "<CREATEWINDOW NAME=\"w_combo\" ID=\"1\" STYLE=\"main\" X=\"1\" Y=\"1\" H=\"20\" "
                              "W=\"78\" SOURCE=\"combo\"/>";
// The form has a single field with fieldId 0, the number the combo box front calls pass as their
// first value. An id such as 7 therefore matches nothing.
const char *const comboForm = R"xml(<Form name="combo" width="40" height="4"><Grid>
<FormField name="t.state" colName="state" sqlTabName="t" sqlType="CHAR(2)" fieldId="0" tabIndex="1">
 <ComboBox width="12" posX="0" posY="0" gridWidth="12"/></FormField>
</Grid></Form>)xml";

// Values are escaped here, so callers pass plain text: "a<b&c" travels as "a&lt;b&amp;c". With
// expect 0 a call gets no reply, and the test must not try to read one for it.
QByteArray frontCall(const char *name, int expect, const QStringList &values)
{
    QByteArray vs;
    for (const QString &value : values)
        vs += "<V>" + value.toHtmlEscaped().toUtf8() + "</V>";
    return "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"" + QByteArray(name) + "\" EXPECT=\"" + QByteArray::number(expect)
           + "\"><VS>" + vs + "</VS></FRONTCALL>";
}

// Unlike frontCall, this inserts the value as it is, so the caller writes it already escaped. It
// holds exactly one SV; a reply with several values has to be spelled out.
QByteArray answer(const QByteArray &value)
{
    return "<TRIGGERED ID=\"-123\"><SVS><SV>" + value + "</SV></SVS></TRIGGERED>";
}

} // namespace

// Each test gets a newly started session. startProgram opens the program's window with the first
// envelope, further envelopes carry the calls, and the replies are read back in the order of the
// calls.
class tst_FrontCallLoopback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void comboBoxAnswers();
    void soundOfMissingFile();
    void browsersAreNumbered();
    void saveDialogCancelledForMissingFile();
    void attachmentLeadingOutsideIsRefused();

private:
    ScreenHandler *startProgram();

    LoopbackSession m_session;
    FakeRuntime *m_runtime = nullptr;
    int m_envelope = 1;
};

void tst_FrontCallLoopback::init()
{
    // The recording switch belongs to the class, not to a handler, so it would otherwise carry
    // over from one test to the next.
    ScreenHandler::setRecording(false);
    m_envelope = 1;
    QVERIFY(m_session.start());
    m_runtime = m_session.runtime();
}

void tst_FrontCallLoopback::cleanup()
{
    // The runtime is borrowed from the session, so the pointer is dropped before the session
    // stops.
    m_runtime = nullptr;
    m_session.stop();
}

// Takes the first envelope number, so the calls a test sends afterwards start at 2. Callers check
// the result for null before going on.
ScreenHandler *tst_FrontCallLoopback::startProgram()
{
    return m_session.startProgram(QStringLiteral("demo"), m_envelope++, programId, openWindow);
}

void tst_FrontCallLoopback::comboBoxAnswers()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    QDomDocument doc;
    QVERIFY(doc.setContent(QByteArray(comboForm)));
    handler->currForm()->setFormLayout(doc);
    // Emptied first, so that the count of 1 below comes from the added item alone.
    qobject_cast<ComboBox *>(handler->currForm()->findFieldById(0))->clear();

    // Five calls share one envelope, but only four replies follow, because additem expects none.
    // The item is read back at position 1, while getindexof answers 0 for "Text". The unknown
    // field 7 is answered with -1 instead of being left without a reply.
    m_runtime->sendEnvelope(m_envelope++, programId,
                            frontCall("ui.combobox.additem", 0, {"0", "a<b&c", "Text"})
                                + frontCall("ui.combobox.getitemname", 1, {"0", "1"})
                                + frontCall("ui.combobox.getitemcount", 1, {"0"})
                                + frontCall("ui.combobox.getindexof", 1, {"0", "Text"})
                                + frontCall("ui.combobox.getitemcount", 1, {"7"}));
    QCOMPARE(m_runtime->readReply(), answer("a&lt;b&amp;c"));
    QCOMPARE(m_runtime->readReply(), answer("1"));
    QCOMPARE(m_runtime->readReply(), answer("0"));
    QCOMPARE(m_runtime->readReply(), answer("-1"));
}

void tst_FrontCallLoopback::soundOfMissingFile()
{
    QVERIFY(startProgram());
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.playsound", 1, {"no_such_sound.wav"}));
    QCOMPARE(m_runtime->readReply(), answer("0"));
    // The program reads one reply per call; a second one would be taken for the answer to its next
    // call.
    QVERIFY(m_runtime->expectSilence(200));
}

void tst_FrontCallLoopback::browsersAreNumbered()
{
    QVERIFY(startProgram());
    m_runtime->sendEnvelope(m_envelope++, programId,
                            frontCall("ui.browser.create", 1, {}) + frontCall("ui.browser.create", 1, {}));
    QCOMPARE(m_runtime->readReply(), answer("0"));
    QCOMPARE(m_runtime->readReply(), answer("1"));
    QVERIFY(m_runtime->expectSilence(200));
}

void tst_FrontCallLoopback::saveDialogCancelledForMissingFile()
{
    QVERIFY(startProgram());
    // The user cancels every file dialog that comes up.
    QTimer canceller;
    int dialogs = 0;
    // The dialog is modal, so the test cannot act on it in sequence. The repeating timer looks for
    // it while events are processed, and counts it to show that it came up just once.
    connect(&canceller, &QTimer::timeout, [&dialogs]() {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    });
    canceller.start(20);
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.filebrowser", 1, {"savefile", "gone.ods"}));
    // Two values come back although the call expects one, so answer() cannot build this text. The
    // explicit limit leaves time for the dialog to open and be cancelled.
    QCOMPARE(m_runtime->readReply(10000),
             QByteArray("<TRIGGERED ID=\"-123\"><SVS><SV>404</SV><SV>File not found on the Client.</SV></SVS></TRIGGERED>"));
    QCOMPARE(dialogs, 1);
    QVERIFY(m_runtime->expectSilence(200));
}

void tst_FrontCallLoopback::attachmentLeadingOutsideIsRefused()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    QList<QStringList> started;
    // Program and arguments are stored as one list per start, so an empty list at the end means
    // that nothing was handed to the starter.
    ScreenHandler::setProgramStarter([&started](const QString &program, const QStringList &arguments) {
        started << (QStringList{program} + arguments);
        return true;
    });
    StderrCapture err;
    QSignalSpy invoked(handler, &ScreenHandler::invoked);
    ScreenHandler::setRecording(true);
    m_runtime->sendEnvelope(m_envelope++, programId,
                            "<EXECUTE>to='a@example.org',attachment='../../etc/shadow'</EXECUTE>");
    // No reply is read for this command, so the signal marks the point from which the results can
    // be checked. The count is tested first because last() needs a non-empty list.
    QTRY_VERIFY(invoked.count() > 0 && invoked.last().first().toString() == "openEmailWithAttach");
    ScreenHandler::setRecording(false);
    ScreenHandler::setProgramStarter(nullptr);
    QVERIFY(started.isEmpty());
    QVERIFY2(err.text().contains("'../../etc/shadow' lies outside the transfer directory - refused"),
             qPrintable(err.text()));
}

TESK_TEST_MAIN(tst_FrontCallLoopback)
} // namespace tst_frontcallloopback

#include "tst_frontcallloopback.moc"
