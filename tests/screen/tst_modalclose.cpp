#include "TestMain.h"

#include "ClientTcp.h"
#include "FakeRuntime.h"
#include "FglForm.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "ModalScope.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_modalclose {

namespace {

const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";

QByteArray openWindow(const QByteArray &name)
{
    return "<CREATEWINDOW NAME=\"" + name + "\" ID=\"1\" STYLE=\"main\" X=\"1\" Y=\"1\" H=\"20\" W=\"78\" SOURCE=\"f\"/>";
}

// The program's modals that are still on screen.
QList<QDialog *> openModals()
{
    QList<QDialog *> open;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal())
            open << dialog;
    }
    return open;
}

} // namespace

// A program's modal dialog runs a nested event loop; the server closes what it stands on
// meanwhile. The client must survive, cancel the modal, free the closed objects afterwards,
// and go on serving the other programs.
class tst_ModalClose : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serverClosesUnderAModal_data();
    void serverClosesUnderAModal();
    void modalsOfTwoProgramsNested();
    void fileDialogsOwnBoxGoesWithIt();
    void cancelledLoopsReturnBeforeTheNextModal();
    void modalForAnEndedProgram_data();
    void modalForAnEndedProgram();

private:
    ScreenHandler *startProgram(FakeRuntime &runtime, int programId, const QString &name);

    std::unique_ptr<MainFrame> m_mainFrame;
};

void tst_ModalClose::init()
{
    ScreenHandler::setRecording(false);
    m_mainFrame = std::make_unique<MainFrame>();
    QVERIFY(m_mainFrame->listenToPort(0));
}

void tst_ModalClose::cleanup()
{
    for (QDialog *dialog : openModals())
        dialog->reject();
    releaseMainFrame(m_mainFrame);
}

ScreenHandler *tst_ModalClose::startProgram(FakeRuntime &runtime, int programId, const QString &name)
{
    if (!runtime.connectToClient(m_mainFrame->clientTcp()->serverPort()))
        return nullptr;
    runtime.sendEnvelope(1, programId,
                         "<PROGRAMSTARTUP PROGRAMNAME=\"./" + name.toUtf8() + "\"/>" + openWindow("w_" + name.toUtf8()));
    // Its own window, not the placeholder that is current until the CREATEWINDOW is applied.
    const QString window = QStringLiteral("w_") + name;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        for (ScreenHandler *handler : MainFrame::screenHandlerSnapshot()) {
            if (handler->processId() == programId && handler->currForm() && handler->guiThreadProgramName() == name
                && handler->currForm()->windowName() == window) {
                runtime.sendEnvelope(1, programId, "<WAITFOREVENT/>");
                return handler;
            }
        }
        QTest::qWait(10);
    }
    return nullptr;
}

void tst_ModalClose::serverClosesUnderAModal_data()
{
    QTest::addColumn<QByteArray>("modal");
    QTest::addColumn<QString>("closer");
    // The answer the program hears when only its window went (empty: none expected).
    QTest::addColumn<QByteArray>("cancelAnswer");
    // A box that awaits no answer stays for the user to read; what it stands on goes once
    // the user closed it.
    QTest::addColumn<bool>("informs");

    const QByteArray box = "<WINQUESTION TITLE=\"Delete?\" TEXT=\"The order goes.\" ICON=\"question\" "
                           "POS=\"Yes|No\" DEFAULT=\"Yes\"/>";
    const QByteArray openFile = "<CALL><F>openfile</F><P>/</P><N>Text</N><T>*.txt</T><C>Pick</C></CALL>";
    const QByteArray saveFile = "<CALL><F>savefile</F><P>/</P><N>Text</N><T>*.txt</T><C>Save</C></CALL>";
    const QByteArray openDir = "<CALL><F>opendir</F><P>/</P><N></N><T></T><C>Dir</C></CALL>";
    const QByteArray cancelledBox = "<TRIGGERED ID=\"CANCEL\" ENVELOPEID=\"1\"/>";
    const QByteArray cancelledPath = "<SV></SV>";
    // "abc" in Base64: no XML, so a protocol error box over the resource handler's work.
    const QByteArray colours = "<FILE NAME=\"area.4cf\">YWJj</FILE>";
    const QByteArray actions = "<FILE NAME=\"x.4ad\">YWJj</FILE>";
    const QByteArray styles = "<FILE NAME=\"x.4st\">YWJj</FILE>";

    QTest::newRow("box, window closed") << box << "closewindow" << cancelledBox << false;
    QTest::newRow("box, program stopped") << box << "programstop" << QByteArray() << false;
    QTest::newRow("box, connection dropped") << box << "disconnect" << QByteArray() << false;
    QTest::newRow("open file, window closed") << openFile << "closewindow" << cancelledPath << false;
    QTest::newRow("open file, program stopped") << openFile << "programstop" << QByteArray() << false;
    QTest::newRow("open file, connection dropped") << openFile << "disconnect" << QByteArray() << false;
    QTest::newRow("save file, window closed") << saveFile << "closewindow" << cancelledPath << false;
    QTest::newRow("save file, program stopped") << saveFile << "programstop" << QByteArray() << false;
    QTest::newRow("directory, connection dropped") << openDir << "disconnect" << QByteArray() << false;
    QTest::newRow("colour file error, connection dropped") << colours << "disconnect" << QByteArray() << true;
    QTest::newRow("colour file error, window closed") << colours << "closewindow" << QByteArray() << true;
    QTest::newRow("action file error, program stopped") << actions << "programstop" << QByteArray() << true;
    QTest::newRow("style file error, program stopped") << styles << "programstop" << QByteArray() << true;
}

void tst_ModalClose::serverClosesUnderAModal()
{
    QFETCH(QByteArray, modal);
    QFETCH(QString, closer);
    QFETCH(QByteArray, cancelAnswer);
    QFETCH(bool, informs);

    FakeRuntime first;
    ScreenHandler *handler = startProgram(first, 4711, QStringLiteral("first"));
    QVERIFY(handler);
    QPointer<ScreenHandler> firstHandler(handler);
    QPointer<FglForm> firstForm(handler->currForm());
    QTRY_VERIFY(firstForm->isWaitingForResponse());

    // The modal's loop runs inside this test's waits, so the server's close and the user's
    // click come from a timer that runs inside that loop.
    QPointer<QDialog> dialog;
    bool closerSent = false;
    bool stayedOpen = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&]() {
        if (!closerSent) {
            if (openModals().size() != 1)
                return;
            dialog = openModals().first();
            closerSent = true;
            if (closer == QLatin1String("closewindow"))
                first.sendEnvelope(1, 4711, "<CLOSEWINDOW NAME=\"w_first\"/>");
            else if (closer == QLatin1String("programstop"))
                first.sendEnvelope(1, 4711, "<PROGRAMSTOP EXITCODE=\"0\"/>");
            else
                first.disconnectFromClient();
            return;
        }
        if (!informs || !dialog || !dialog->isVisible())
            return;
        const bool closed = closer == QLatin1String("closewindow")
                                ? (!firstForm || !firstForm->isVisible())
                                : !MainFrame::screenHandlerSnapshot().contains(firstHandler.data());
        if (closed) {
            stayedOpen = true;
            QTest::keyClick(dialog, Qt::Key_Return);
        }
    });
    poll.start();
    first.sendEnvelope(1, 4711, modal);
    QTRY_VERIFY(closerSent);

    // The modal goes, and what it stood on goes after it.
    QTRY_VERIFY(openModals().isEmpty());
    QTRY_VERIFY(dialog.isNull());
    QTRY_VERIFY(firstForm.isNull());
    if (closer != QLatin1String("closewindow"))
        QTRY_VERIFY(firstHandler.isNull());
    QCOMPARE(stayedOpen, informs);
    if (!cancelAnswer.isEmpty()) {
        const QByteArray answer = first.readReply();
        QVERIFY2(answer.contains(cancelAnswer), answer.constData());
    }
    poll.stop();

    // Another program is served as before.
    FakeRuntime second;
    ScreenHandler *other = startProgram(second, 4712, QStringLiteral("second"));
    QVERIFY(other);
    QTRY_VERIFY(other->currForm()->isWaitingForResponse());
    second.sendEnvelope(1, 4712, versionCall);
    const QByteArray version = second.readReply();
    QVERIFY2(version.contains("<SV>tesk5</SV>"), version.constData());
}

void tst_ModalClose::modalsOfTwoProgramsNested()
{
    // The second program's box runs inside the first one's loop; the first program ends
    // while both are open. Only its own box goes, and its handler waits for the loop it is
    // in; the other program still gets its answer.
    FakeRuntime first;
    QPointer<ScreenHandler> firstHandler(startProgram(first, 4711, QStringLiteral("first")));
    QVERIFY(firstHandler);
    FakeRuntime second;
    ScreenHandler *other = startProgram(second, 4712, QStringLiteral("second"));
    QVERIFY(other);
    QTRY_VERIFY(firstHandler->currForm()->isWaitingForResponse());
    QTRY_VERIFY(other->currForm()->isWaitingForResponse());

    int stage = 0;
    QString remainingTitle;
    bool handlerWaited = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&]() {
        const QList<QDialog *> open = openModals();
        if (stage == 0 && open.size() == 1) {
            stage = 1;
            second.sendEnvelope(1, 4712, "<WINQUESTION TITLE=\"Second?\" TEXT=\"b\" ICON=\"question\" POS=\"Yes|No\"/>");
        } else if (stage == 1 && open.size() == 2) {
            stage = 2;
            first.sendEnvelope(1, 4711, "<PROGRAMSTOP EXITCODE=\"0\"/>");
        } else if (stage == 2 && open.size() == 1) {
            stage = 3;
            if (auto *box = qobject_cast<QMessageBox *>(open.first()))
                remainingTitle = box->text();
            handlerWaited = !firstHandler.isNull();
            QTest::keyClick(open.first(), Qt::Key_Escape);
        }
    });
    poll.start();
    first.sendEnvelope(1, 4711, "<WINQUESTION TITLE=\"First?\" TEXT=\"a\" ICON=\"question\" POS=\"Yes|No\"/>");
    QTRY_COMPARE(stage, 3);
    QCOMPARE(remainingTitle, QStringLiteral("Second?"));
    QVERIFY(handlerWaited);
    const QByteArray answer = second.readReply();
    QVERIFY2(answer.startsWith("<TRIGGERED ID=\"NO\"") || answer.startsWith("<TRIGGERED ID=\"CANCEL\""),
             answer.constData());
    QTRY_VERIFY(firstHandler.isNull());
    QVERIFY(openModals().isEmpty());
}

void tst_ModalClose::fileDialogsOwnBoxGoesWithIt()
{
    // The fuzzer's find: keys typed into a program's file dialog gave it a box of its own
    // ("file not found"), whose loop runs inside the dialog's. The program ended: the dialog
    // was cancelled but stayed, hidden, under a box nobody's program waited for.
    FakeRuntime first;
    QPointer<ScreenHandler> handler(startProgram(first, 4711, QStringLiteral("first")));
    QVERIFY(handler);
    QTRY_VERIFY(handler->currForm()->isWaitingForResponse());

    int stage = 0;
    bool leftOpen = false;
    QDeadlineTimer userDeadline;
    QPointer<QFileDialog> fileDialog;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&]() {
        const QList<QDialog *> open = openModals();
        if (stage == 0 && open.size() == 1 && qobject_cast<QFileDialog *>(open.first())) {
            stage = 1;
            fileDialog = qobject_cast<QFileDialog *>(open.first());
            auto *name = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(QStringLiteral("no-such-file.txt"));
            // Queued: the box's loop must not run inside this timer's own call.
            QMetaObject::invokeMethod(
                name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
        } else if (stage == 1 && open.size() == 2) {
            stage = 2;
            first.sendEnvelope(1, 4711, "<PROGRAMSTOP EXITCODE=\"0\"/>");
            userDeadline.setRemainingTime(10000);
        } else if (stage == 2 && !open.isEmpty() && userDeadline.hasExpired()) {
            // Nothing closed them: the user's click ends the loops, so the test can tell.
            leftOpen = true;
            for (QDialog *dialog : open)
                dialog->done(QDialog::Rejected);
        }
    });
    poll.start();
    first.sendEnvelope(1, 4711, "<CALL><F>openfile</F><P>/</P><N>Text</N><T>*.txt</T><C>Pick</C></CALL>");
    QTRY_COMPARE(stage, 2);
    QTRY_VERIFY(openModals().isEmpty());
    QVERIFY2(!leftOpen, "the program's file dialog and its box stayed after the program ended");
    QTRY_VERIFY(fileDialog.isNull());
    QTRY_VERIFY(handler.isNull());
}

void tst_ModalClose::cancelledLoopsReturnBeforeTheNextModal()
{
    // The fuzzer's find: programs ended under other programs' boxes, and each new box nested
    // above the cancelled loops, which could not return before it did. Programs that kept
    // opening boxes kept the stack growing (151 loops) and every ended program's windows alive.
    FakeRuntime first;
    QPointer<ScreenHandler> firstHandler(startProgram(first, 4711, QStringLiteral("first")));
    QVERIFY(firstHandler);
    FakeRuntime second;
    QPointer<ScreenHandler> secondHandler(startProgram(second, 4712, QStringLiteral("second")));
    QVERIFY(secondHandler);
    FakeRuntime third;
    QPointer<ScreenHandler> thirdHandler(startProgram(third, 4713, QStringLiteral("third")));
    QVERIFY(thirdHandler);
    QTRY_VERIFY(thirdHandler->currForm()->isWaitingForResponse());

    int stage = 0;
    int depthUnderThird = -1;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&]() {
        const QList<QDialog *> open = openModals();
        if (stage == 0 && open.size() == 1) {
            stage = 1;
            second.sendEnvelope(1, 4712, "<WINQUESTION TITLE=\"Second?\" TEXT=\"b\" ICON=\"question\" POS=\"Yes|No\"/>");
        } else if (stage == 1 && open.size() == 2) {
            stage = 2;
            // The first program ends under the second one's box; the second one ends and the
            // third one's box comes in the same turn of the loop.
            first.sendEnvelope(1, 4711, "<PROGRAMSTOP EXITCODE=\"0\"/>");
        } else if (stage == 2 && open.size() == 1 && !MainFrame::screenHandlerSnapshot().contains(firstHandler.data())) {
            stage = 3;
            const int envelope = secondHandler->envelopeId();
            QMetaObject::invokeMethod(m_mainFrame.get(), "deleteScreenHandler", Qt::QueuedConnection,
                                      Q_ARG(int, envelope), Q_ARG(int, 4712));
            QMetaObject::invokeMethod(thirdHandler.data(), "MsgBox", Qt::QueuedConnection, 
                                      Q_ARG(QString, QStringLiteral("Third?")), Q_ARG(QString, QStringLiteral("c")),
                                      Q_ARG(QString, QStringLiteral("question")),
                                      Q_ARG(QString, QStringLiteral("Yes|No")), Q_ARG(QString, QStringLiteral("Yes")),
                                      Q_ARG(int, 1));
        } else if (stage == 3 && open.size() == 1) {
            auto *box = qobject_cast<QMessageBox *>(open.first());
            if (!box || box->text() != QLatin1String("Third?"))
                return;
            stage = 4;
            depthUnderThird = ModalScope::depth();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    poll.start();
    first.sendEnvelope(1, 4711, "<WINQUESTION TITLE=\"First?\" TEXT=\"a\" ICON=\"question\" POS=\"Yes|No\"/>");
    QTRY_COMPARE(stage, 4);
    // The cancelled loops returned first: the third program's box is the only loop.
    QCOMPARE(depthUnderThird, 1);
    QTRY_VERIFY(firstHandler.isNull());
    QTRY_VERIFY(secondHandler.isNull());
    const QByteArray answer = third.readReply();
    QVERIFY2(answer.startsWith("<TRIGGERED ID=\"NO\"") || answer.startsWith("<TRIGGERED ID=\"CANCEL\""),
             answer.constData());
    QVERIFY(openModals().isEmpty());
    QCOMPARE(ModalScope::depth(), 0);
}

void tst_ModalClose::modalForAnEndedProgram_data()
{
    QTest::addColumn<QString>("modal");
    // Whether the user still sees it: a box that only informs.
    QTest::addColumn<bool>("shown");
    QTest::newRow("question box") << "box" << false;
    QTest::newRow("open file") << "openfile" << false;
    QTest::newRow("directory") << "opendir" << false;
    QTest::newRow("box that informs") << "inform" << true;
}

void tst_ModalClose::modalForAnEndedProgram()
{
    // A queued call reaches the handler of a program that has ended before its deletion:
    // a dialog it started then waited for an answer nobody awaits, and nothing cancelled it.
    QFETCH(QString, modal);
    QFETCH(bool, shown);

    FakeRuntime first;
    QPointer<ScreenHandler> handler(startProgram(first, 4711, QStringLiteral("first")));
    QVERIFY(handler);
    QTRY_VERIFY(handler->currForm()->isWaitingForResponse());

    bool wasShown = false;
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, this, [&]() {
        // The user closes what stays on screen; the test tells that it stayed.
        for (QDialog *dialog : openModals()) {
            wasShown = true;
            dialog->done(QDialog::Rejected);
        }
    });
    user.start();
    m_mainFrame->deleteScreenHandler(handler->envelopeId(), 4711);
    QVERIFY(handler);
    if (modal == QLatin1String("box") || modal == QLatin1String("inform"))
        handler->MsgBox(QStringLiteral("Late"), QStringLiteral("x"), QStringLiteral("question"),
                        QStringLiteral("Yes|No"), QStringLiteral("Yes"), modal == QLatin1String("box") ? 1 : 0);
    else
        handler->fileBrowser(modal, QStringLiteral("/"), QStringLiteral("Text"), QStringLiteral("*.txt"),
                             QStringLiteral("Pick"));
    QCOMPARE(wasShown, shown);
    QTRY_VERIFY(handler.isNull());
    QVERIFY(openModals().isEmpty());
    // Nothing goes to the ended program.
    QVERIFY(first.expectSilence(100));
}

TESK_TEST_MAIN(tst_ModalClose)
} // namespace tst_modalclose

#include "tst_modalclose.moc"
