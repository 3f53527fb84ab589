/*
 * Checks how the main window ends the client, or keeps it running, without ending the test
 * process. init() puts recordExit() in the place of the process end and builds a fresh MainFrame;
 * a test then adds forms through formFor() where it needs them and calls closeAction(),
 * closeTESK() or close(). The outcome is read from g_exits, from openDialog() and from the saved
 * settings. cleanup() removes forms and a dialog left open before it releases the main frame.
 */
#include "TestMain.h"

#include "Action.h"
#include "ClientSocket.h"
#include "ClientTcp.h"
#include "Dialog.h"
#include "FakeRuntime.h"
#include "FglForm.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "NotificationManager.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Screenshot.h"
#include "Settings.h"

#include <QPointer>

#include <memory>

namespace {

// One status for each call of recordExit(). An empty list means that the client would still be
// running, and two entries that it was ended twice.
QList<int> g_exits;
// Bytes still waiting in the client's sockets when the process would have ended.
qint64 g_unsentAtExit = -1;

// Returns to its caller, so the quit path runs on after the point where a process would be gone.
// The count of unsent bytes goes from -1 (no exit yet) to 0 and then grows by what each client
// socket still holds, which keeps "nothing left" apart from "never called".
void recordExit(int status)
{
    g_exits.append(status);
    g_unsentAtExit = 0;
    if (MainFrame::lastmainframe && MainFrame::lastmainframe->clientTcp()) {
        for (ClientSocket *socket : MainFrame::lastmainframe->clientTcp()->sockets())
            g_unsentAtExit += socket->bytesToWrite();
    }
}

// Only a visible dialog counts, so one that is already dismissed but not yet deleted reads as
// closed. Gives null when there is none.
Dialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class tst_QuitPaths : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void init();
    void cleanup();

    void exitWithoutVisibleForm_data();
    void exitWithoutVisibleForm();
    void exitWithVisibleFormAsks();
    void yesAnswersEveryProgramNewestFirst();
    void quitDuringUploadWaitsOnce();
    void closingTheWindowDoesNotQuit();

private:
    // Makes a form the current one of the handler directly, with no protocol traffic to build it.
    // The form is noted in m_windows, so cleanup() deletes it.
    FglForm *formFor(ScreenHandler *handler, const QString &name, bool show);

    std::unique_ptr<MainFrame> m_mainFrame;
    // A QPointer turns null when its widget is deleted elsewhere, so cleanup() cannot delete a
    // form twice.
    QList<QPointer<QWidget>> m_windows;
};

void tst_QuitPaths::init()
{
    g_exits.clear();
    g_unsentAtExit = -1;
    // The hook is static and so are the two records above; they outlive a single MainFrame and are
    // set again before each test.
    MainFrame::s_endProcess = recordExit;
    m_mainFrame = std::make_unique<MainFrame>();
}

void tst_QuitPaths::cleanup()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
    m_windows.clear();
    if (Dialog *dialog = openDialog())
        delete dialog;
    releaseMainFrame(m_mainFrame);
}

FglForm *tst_QuitPaths::formFor(ScreenHandler *handler, const QString &name, bool show)
{
    auto *form = new FglForm(name, 0, 0);
    ScreenHandlerTestAccess(handler).setCurrForm(form);
    m_windows << form;
    if (show)
        form->show();
    return form;
}

void tst_QuitPaths::exitWithoutVisibleForm_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no program") << QString() << false;
    // This form is visible and still must not lead to the question: the placeholder does not count
    // as a program window.
    QTest::newRow("placeholder form only") << "dummy_brisel" << true;
    QTest::newRow("hidden form only") << "w_kunden" << false;
}

void tst_QuitPaths::exitWithoutVisibleForm()
{
    QFETCH(QString, window);
    QFETCH(bool, shown);
    // An empty name requests no screen handler at all, which gives the case of a client without
    // programs.
    if (!window.isEmpty())
        formFor(m_mainFrame->requestScreenHandler(1, 100, nullptr), window, shown);
    // Large enough for the login window it holds.
    m_mainFrame->setGeometry(140, 90, 420, 600);
    m_mainFrame->show();

    m_mainFrame->closeAction();
    // Compared without waiting: with nothing to ask, the exit has to happen inside closeAction()
    // itself.
    QCOMPARE(g_exits, QList<int>{0});
    QCOMPARE(m_mainFrame->i_closing.loadAcquire(), 1);
    QVERIFY(!openDialog());
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(QStringLiteral("Brisel AG"));
    // The position is compared with what the window reports and not with 140 and 90, because a
    // window manager may place the window elsewhere. The size is compared with the fixed numbers.
    QCOMPARE(saved.value(QStringLiteral("posX")), QString::number(m_mainFrame->pos().x()));
    QCOMPARE(saved.value(QStringLiteral("posY")), QString::number(m_mainFrame->pos().y()));
    QCOMPARE(saved.value(QStringLiteral("width")), QStringLiteral("420"));
    QCOMPARE(saved.value(QStringLiteral("height")), QStringLiteral("600"));
}

void tst_QuitPaths::exitWithVisibleFormAsks()
{
    formFor(m_mainFrame->requestScreenHandler(1, 100, nullptr), QStringLiteral("w_kunden"), true);
    m_mainFrame->setGeometry(200, 120, 420, 600);
    m_mainFrame->show();

    m_mainFrame->closeAction();
    QVERIFY(g_exits.isEmpty());
    Dialog *dialog = openDialog();
    QVERIFY(dialog);
    // The dialog is placed from the saved position, so closeAction() must have stored it before
    // showing the question. With 200 and 120 saved, the dialog belongs at 250, 170.
    const int posX = TESK::readSettingsFromIni(QStringLiteral("Brisel AG"), QStringLiteral("posX")).toInt();
    const int posY = TESK::readSettingsFromIni(QStringLiteral("Brisel AG"), QStringLiteral("posY")).toInt();
    QCOMPARE(dialog->pos(), QPoint(posX + 50, posY + 50));
    saveScreenshot(dialog, QStringLiteral("quit-question"));

    // Escape answers No: the dialog goes, the client stays; Exit asks again.
    auto *no = qobject_cast<Action *>(dialog->getAction(QStringLiteral("NO")));
    QVERIFY(no);
    QCOMPARE(no->shortcut(), QKeySequence(Qt::Key_Escape));
    // A window shortcut fires only in the active window, so the key is sent after the activation
    // has taken effect.
    QApplication::setActiveWindow(dialog);
    QTRY_COMPARE(QApplication::activeWindow(), dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!openDialog());
    QVERIFY(g_exits.isEmpty());

    m_mainFrame->closeAction();
    // The dialog is looked up afresh, since the pointer from the first question may be dangling by
    // now.
    dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->getAction(QStringLiteral("yes")));
    QCOMPARE(dialog->getAction(QStringLiteral("yes"))->shortcut(), QKeySequence(Qt::Key_F12));
    QApplication::setActiveWindow(dialog);
    QTRY_COMPARE(QApplication::activeWindow(), dialog);
    QTest::keyClick(dialog, Qt::Key_F12);
    QTRY_COMPARE(g_exits, QList<int>{0});
}

void tst_QuitPaths::yesAnswersEveryProgramNewestFirst()
{
    // Port 0 lets the system choose a free port, which is then read back from the server.
    QVERIFY(m_mainFrame->listenToPort(0));
    const quint16 port = m_mainFrame->clientTcp()->serverPort();
    FakeRuntime older;
    FakeRuntime newer;
    QVERIFY(older.connectToClient(port));
    older.sendEnvelope(7, 100, "<PROGRAMSTARTUP PROGRAMNAME=\"p_kunden\"/>");
    // Waiting for the first handler before the second program connects fixes their age; otherwise
    // the two could register in either order.
    QTRY_COMPARE(MainFrame::screenHandlerSnapshot().size(), 1);
    QVERIFY(newer.connectToClient(port));
    newer.sendEnvelope(8, 200, "<PROGRAMSTARTUP PROGRAMNAME=\"p_artikel\"/>");
    QTRY_COMPARE(MainFrame::screenHandlerSnapshot().size(), 2);

    // What a program with a window answers when the client goes away; big enough that it is
    // still in the socket when the quit path ends.
    QStringList order;
    const QByteArray padding(64 * 1024, 'x');
    for (ScreenHandler *handler : MainFrame::screenHandlerSnapshot()) {
        formFor(handler, QStringLiteral("w_%1").arg(handler->processId()), true);
        // Other invocations pass by unanswered; only the close request is noted in order and
        // replied to. The padding makes each reply larger than 65536 bytes.
        connect(handler, &ScreenHandler::invoked, this, [handler, &order, padding](const QString &slot) {
            if (slot != QLatin1String("closeProgramm"))
                return;
            order << QString::number(handler->processId());
            handler->makeFglFormResponse(
                QStringLiteral("<TRIGGERED ID=\"-999\" ENVELOPEID=\"%1\" PAD=\"%2\"/>").arg(handler->envelopeId()).arg(QString::fromLatin1(padding)));
        });
    }

    m_mainFrame->closeTESK();
    // Process 200 started last and is therefore asked first.
    QCOMPARE(order, (QStringList{"200", "100"}));
    // Two programs were closed, but the process end is called once.
    QCOMPARE(g_exits, QList<int>{0});
    // Zero says that both large replies had left the client's sockets before the exit; -1 would
    // mean that recordExit() never ran.
    QCOMPARE(g_unsentAtExit, 0);
    QVERIFY(newer.readReply().startsWith("<TRIGGERED ID=\"-999\" ENVELOPEID=\"8\""));
    QVERIFY(older.readReply().startsWith("<TRIGGERED ID=\"-999\" ENVELOPEID=\"7\""));
}

void tst_QuitPaths::quitDuringUploadWaitsOnce()
{
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    // closeAction() is not handed this session, so it has to find the running upload by itself.
    ProtocolHandler session;
    session.setSettingsUploadActive(true);
    // Both calls must return while the upload is still active, because this same thread clears the
    // flag further down.
    m_mainFrame->closeAction();
    m_mainFrame->closeAction(); // joins the first
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first(), (QVariantList{QStringLiteral("Please wait - settings upload in progress..."), 3, 30000}));
    // qWaitFor() gives false when its time runs out, so the negated check passes only if no exit
    // came within 450 ms.
    QVERIFY(!QTest::qWaitFor([] { return !g_exits.isEmpty(); }, 450));
    session.setSettingsUploadActive(false);
    // Two requests were made during the upload, yet exactly one exit may follow.
    QTRY_COMPARE(g_exits, QList<int>{0});
    // The upload is over: a later Exit goes straight through, without a second toast.
    m_mainFrame->closeAction();
    QCOMPARE(g_exits, (QList<int>{0, 0}));
    QCOMPARE(toasts.size(), 1);
}

void tst_QuitPaths::closingTheWindowDoesNotQuit()
{
    m_mainFrame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_mainFrame.get()));
    // No tray here: the window stays reachable, minimised, and the client runs on.
    m_mainFrame->close();
    QVERIFY(g_exits.isEmpty());
    // The window system reports the minimised state later, hence the retry.
    QTRY_VERIFY(m_mainFrame->isMinimized());

    // An icon that says it is shown does not make a tray: without one the window is minimised,
    // never hidden.
    m_mainFrame->showNormal();
    QTRY_VERIFY(!m_mainFrame->isMinimized());
    // A precondition: on a desktop with a tray the close below would be free to take another path.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    m_mainFrame->trayIcon()->setVisible(true);
    QVERIFY(m_mainFrame->trayIcon()->isVisible());
    m_mainFrame->close();
    // Qt still calls a minimised window visible, whereas a hidden one is not, so this check tells
    // the two apart.
    QVERIFY(m_mainFrame->isVisible());
    QTRY_VERIFY(m_mainFrame->isMinimized());
    QVERIFY(g_exits.isEmpty());
    m_mainFrame->trayIcon()->setVisible(false);
}

TESK_TEST_MAIN(tst_QuitPaths)
#include "tst_quitpaths.moc"
