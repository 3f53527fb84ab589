/*
 * Checks how a screen handler talks to the user outside of forms: message boxes, prompts, the
 * status line and the window title. Message boxes block their caller, so a helper schedules a
 * timer beforehand that inspects and answers the box from inside its own event loop. Replies to
 * the program are caught with a signal spy. Windows are created only by the tests that need them,
 * so the others also show that no form is required.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "Prompt.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Screenshot.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_messages {

namespace {

// Whatever the status line shows: its message and its labels.
QString statusText(FglForm *form)
{
    QStringList texts{form->statusBar()->currentMessage()};
    // The search includes nested labels, so a text counts wherever the status bar places it, not
    // only as its temporary message.
    for (const QLabel *label : form->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

// Holds copies of what the box showed, because the box is examined while it runs and the checks
// come only after it has closed. If found stays false, the other fields still have their defaults
// and mean nothing.
struct BoxSeen
{
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString informativeText;
    bool found = false;
};

// Looks at the modal box once it runs, then answers it: a click on `click`, or Return.
void answerBox(BoxSeen *seen, QMessageBox::StandardButton click)
{
    // Must be scheduled before the box is opened: the zero timer fires once the modal event loop
    // runs. The lambda writes through the given pointer, so the BoxSeen has to live until the box
    // has returned.
    QTimer::singleShot(0, [seen, click]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->found = true;
        seen->buttons = box->standardButtons();
        // A box without a default button returns null here, which is recorded as NoButton.
        seen->defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        seen->icon = box->icon();
        seen->text = box->text();
        seen->informativeText = box->informativeText();
        // Tests without data rows have no data tag, so the function name is used for the picture
        // instead.
        const QString tag = QString::fromUtf8(QTest::currentDataTag() ? QTest::currentDataTag() : QTest::currentTestFunction());
        // Turns the tag into a plain file name: each run of other characters becomes one hyphen,
        // so "error logo, cancel" ends as "error-logo-cancel".
        saveScreenshot(box, QStringLiteral("screen-message-box-")
                                + tag.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-")));
        // Return is also the way out when the wanted button is missing; the box would otherwise
        // stay open and block the test.
        if (click != QMessageBox::NoButton && box->button(click))
            box->button(click)->click();
        else
            QTest::keyClick(box, Qt::Key_Return);
    });
}

} // namespace

class tst_Messages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messageBox_data();
    void messageBox();
    void messageBoxWithoutReplyAnswersNothing();
    void promptAnswerWaitsForTheNextInputWait();
    void errorAndMessageLines();
    void interfaceTextRetitlesEveryWindow();

private:
    // Created in init() and deleted in cleanup(), without a window; tests that need one create it
    // themselves.
    ScreenHandler *handler = nullptr;
};

void tst_Messages::init()
{
    ScreenHandler::setRecording(false);
    handler = new ScreenHandler;
    // A fixed envelope id lets the tests compare the complete reply text.
    ScreenHandlerTestAccess(handler).setEnvelopeId(17);
}

void tst_Messages::cleanup()
{
    delete handler;
    handler = nullptr;
}

// Buttons are recognised by the words contained in the text, whatever their case and whether a
// bar, a comma or a blank separates them. A click value of NoButton makes the helper press Return,
// which then has to send the default button.
void tst_Messages::messageBox_data()
{
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("defButton");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<int>("click"); // NoButton: press Return
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("answer");

    QTest::newRow("yes and no in lower case, no is the default, Yes clicked")
        << "yes|no" << "no" << "question" << int(QMessageBox::Yes) << int(QMessageBox::Yes | QMessageBox::No)
        << int(QMessageBox::No) << int(QMessageBox::Question) << "YES";
    QTest::newRow("WINQUESTION answered with Return sends the default")
        << "YES,NO" << "yes" << "QUESTION" << int(QMessageBox::NoButton) << int(QMessageBox::Yes | QMessageBox::No)
        << int(QMessageBox::Yes) << int(QMessageBox::Question) << "YES";
    QTest::newRow("retry wins as default; a word holding none of the texts adds nothing")
        << "ABORT RETRY MAYBE" << "ABORT,RETRY" << "Information" << int(QMessageBox::NoButton)
        << int(QMessageBox::Abort | QMessageBox::Retry) << int(QMessageBox::Retry) << int(QMessageBox::Information)
        << "RETRY";
    QTest::newRow("any text holding NO adds No; a logo only beginning with INFO gives no icon")
        << "OK NONE" << "" << "INFOS" << int(QMessageBox::No) << int(QMessageBox::Ok | QMessageBox::No)
        << int(QMessageBox::NoButton) << int(QMessageBox::NoIcon) << "NO";
    QTest::newRow("error logo, cancel") << "ok cancel" << "cancel" << "error" << int(QMessageBox::Cancel)
                                        << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Cancel)
                                        << int(QMessageBox::Critical) << "CANCEL";
}

void tst_Messages::messageBox()
{
    QFETCH(QString, buttons);
    QFETCH(QString, defButton);
    QFETCH(QString, logo);
    QFETCH(int, click);
    QFETCH(int, shown);
    QFETCH(int, defaultButton);
    QFETCH(int, icon);
    QFETCH(QString, answer);
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    BoxSeen seen;
    // Comes before MsgBox(), which returns only after the box has been answered.
    answerBox(&seen, QMessageBox::StandardButton(click));
    // The final 1 asks for a reply to the program; the next test passes 0 and expects none.
    handler->MsgBox("Sure?", "Delete the order.", logo, buttons, defButton, 1);
    QVERIFY(seen.found);
    QCOMPARE(int(seen.buttons), shown);
    QCOMPARE(int(seen.defaultButton), defaultButton);
    QCOMPARE(int(seen.icon), icon);
    QCOMPARE(seen.text, QStringLiteral("Sure?"));
    QCOMPARE(seen.informativeText, QStringLiteral("Delete the order."));
    QCOMPARE(replies.count(), 1);
    // The reply names the pressed button in upper case and carries the envelope id, so a click on
    // Yes gives the id YES with envelope 17.
    QCOMPARE(replies.first().first().toString(),
             QStringLiteral("<TRIGGERED ID=\"%1\" ENVELOPEID=\"17\"/>").arg(answer));
}

void tst_Messages::messageBoxWithoutReplyAnswersNothing()
{
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    // Set beforehand so that the last check can notice a box that resets the waiting state.
    handler->currForm()->setWaitingForResponse(true);
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    BoxSeen seen;
    answerBox(&seen, QMessageBox::Ok);
    handler->MsgBox("Program stopped", "", "Warning", "Ok", "Ok", 0);
    QVERIFY(seen.found);
    QCOMPARE(replies.count(), 0);
    // The input state of the program is not touched.
    QVERIFY(handler->currForm()->isWaitingForResponse());
}

void tst_Messages::promptAnswerWaitsForTheNextInputWait()
{
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    handler->createPrompt("Name?", 0, -1, "");
    QPointer<Prompt> prompt = handler->prompt();
    QVERIFY(prompt && prompt->isVisible());
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    // Emitted while the program is not waiting for input, so the handler must hold the answer.
    // waitForEvent() then sends it, exactly once.
    emit prompt->sendDirect("<TRIGGERED ID=\"ACCEPT\"/>");
    QCOMPARE(replies.count(), 0);
    QCOMPARE(handler->heldReplyCount(), 1);
    handler->waitForEvent();
    QCOMPARE(replies.count(), 1);
    QCOMPARE(replies.first().first().toString(), QStringLiteral("<TRIGGERED ID=\"ACCEPT\"/>"));
    // It was sent instead of arming the form for input.
    QVERIFY(!handler->currForm()->isWaitingForResponse());

    // A second prompt replaces the pointer; the first one stays open.
    handler->createPrompt("Again?", 1, -1, "");
    // The guarded pointer is still set, which proves that creating the second prompt did not
    // destroy the first.
    QVERIFY(prompt);
    QVERIFY(handler->prompt() != prompt);
    // The handler now refers to the second prompt only, so the test removes the first one itself.
    delete prompt.data();
}

void tst_Messages::errorAndMessageLines()
{
    // Without a window there is no status line to write to, and the call must simply return.
    handler->displayError("no window: nothing");
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    FglForm *form = handler->currForm();
    handler->waitForEvent(); // shows the new window
    QTRY_VERIFY(form->isVisible());

    handler->displayMessage("Saved.");
    QVERIFY2(statusText(form).contains("Saved."), qPrintable(statusText(form)));
    handler->displayError("Field required.");
    QVERIFY2(statusText(form).contains("Field required."), qPrintable(statusText(form)));
    saveScreenshot(form, QStringLiteral("screen-error-line"));
    // An empty message must not wipe the error that is still being shown.
    handler->displayMessage(QString());
    QVERIFY(statusText(form).contains("Field required."));

    // A hidden window does not get the error on its status line (it becomes a toast).
    handler->createWindow("U", "", 0, 0, 0, 0, "w2", "2");
    // No input wait follows the second createWindow(), so this window is current but has not been
    // shown.
    FglForm *hidden = handler->currForm();
    QVERIFY(!hidden->isVisible());
    handler->displayError("Not for the status line.");
    QVERIFY(!statusText(hidden).contains("Not for the status line."));
}

void tst_Messages::interfaceTextRetitlesEveryWindow()
{
    for (const char *name : {"a", "b", "c"})
        handler->createWindow("old", "", 0, 0, 0, 0, name, "1");
    // One call has to reach all three windows, not just the current one. The titles are polled
    // below, so a change that arrives with a later event also passes.
    handler->setInterfaceText("Orders");
    QCOMPARE(handler->interfaceText(), QStringLiteral("Orders"));
    for (const QPointer<FglForm> &form : handler->forms())
        QTRY_COMPARE(form->windowTitle(), QStringLiteral("Orders"));
}

TESK_TEST_MAIN(tst_Messages)
} // namespace tst_messages

#include "tst_messages.moc"
