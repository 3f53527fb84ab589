/*
 * Puts FormLifecycleManager::requestClose through its cases on one real window and checks the
 * returned answer, the decision line on stderr and what the program receives. Before each test a
 * fresh screen handler opens w_cust, startDialog() brings the program into a dialog that waits,
 * and the test then asks for the close. An answer for the program either leaves at once through
 * fglFormResponse or stays in the form's event queue until the next waitForEvent(). The lifecycle,
 * container and notification managers are singletons that outlive each handler, so settings made
 * there carry over to later tests unless they are set again.
 */
#include "TestMain.h"

#include "ContainerManager.h"
#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "ModuleContainer.h"
#include "NotificationManager.h"
#include "RingMenu.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "StderrCapture.h"

#include <QLoggingCategory>
#include <QPushButton>

#include <memory>

// A user's close of a 4GL window: the decision table, the grace time after the window appeared,
// the cancel click, the interrupt with its reply, a repeated request and the master-menu block,
// on real screen handlers, forms and ring menus.
namespace {

// Counts replies, not occurrences: a reply whose first argument holds the text twice still adds
// one. value(0) on an empty argument list gives an invalid QVariant, whose string is empty, so
// such a reply is no match rather than an error.
int countOf(const QList<QList<QVariant>> &replies, const QString &needle)
{
    int n = 0;
    for (const QList<QVariant> &reply : replies)
        n += reply.value(0).toString().contains(needle) ? 1 : 0;
    return n;
}

// Keeps order and duplicates. Comparing the result with a one-element list therefore proves both
// the wording and that a request was decided exactly once.
QStringList decisionLines(const QStringList &lines)
{
    QStringList decisions;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("  -> ")))
            decisions << line;
    }
    return decisions;
}

} // namespace

// Fixture with one program and one window per test. Qt Test calls init() and cleanup() around each
// test function and around each data row, so no row sees the queue or the pending close of the row
// before it.
class tst_FormClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decision_data();
    void decision();
    void cancelButtonIsClickedAfterTheCurrentEvent();
    void repeatedRequestWaitsForTheProgram();
    void displayArraySendsAfterInputBeforeInterrupt();
    void programApprovedCloseIsAllowed();
    void unregisteredFormMayClose();
    void masterMenuIsBlockedWhileModulesRun_data();
    void masterMenuIsBlockedWhileModulesRun();

private:
    // An empty menuOption gives a MENU without any button; for the other dialog types the argument
    // is ignored.
    void startDialog(const QString &type, const QString &menuOption = QString());

    std::unique_ptr<ScreenHandler> m_handler;
    // Does not own the form. It turns null when the form is destroyed, so a stale window shows up
    // as a failed check instead of a dangling pointer.
    QPointer<FglForm> m_form;
    // The manager's time in milliseconds. Only decision() moves it, and only forward; it is not
    // reset between rows, so tests must rely on differences and not on absolute values.
    qint64 m_now = 1000;
};

void tst_FormClose::initTestCase()
{
    ContainerManager::instance()->setMdiEnabled(false);
    // The lambda reads m_now afresh on each call, so adding to m_now ages a window without any
    // waiting. It captures this, so the manager must not ask for the time after the fixture is
    // gone.
    FormLifecycleManager::instance()->setClock([this] { return m_now; });
    // The close decisions looked for are debug lines of "tesk.windows", off by default.
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.windows.debug=true"));
}

void tst_FormClose::init()
{
    ScreenHandler::setRecording(false);
    // The master-menu test switches container mode on, and a failed check there returns before its
    // last line switches it off again. Setting it here keeps such a failure from spreading to the
    // next test.
    ContainerManager::instance()->setMdiEnabled(false);
    m_handler = std::make_unique<ScreenHandler>();
    ScreenHandlerTestAccess(m_handler).setEnvelopeId(41);
    m_handler->setProgramName(QStringLiteral("custedit"));
    m_handler->createWindow("w_cust", "", 0, 0, 0, 0, "1", "1");
    m_form = m_handler->currForm();
    // A failed check in init() makes Qt Test skip the test function, so the tests can use m_form
    // without checking it again.
    QVERIFY(m_form);
    QVERIFY(FormLifecycleManager::instance()->isFormRegistered(m_form));
}

// Runs after a failed test too. By then the test function has returned, so its local signal spies
// are gone before the handler they watch is destroyed.
void tst_FormClose::cleanup()
{
    m_handler.reset();
}

// The dialog the program runs, armed: the program waits for the window's next event.
void tst_FormClose::startDialog(const QString &type, const QString &menuOption)
{
    // Without a dialog there is no wait either, so an interrupt can stay in the form's queue
    // instead of being sent. That is why decision() looks in both places.
    if (type.isEmpty())
        return;
    m_handler->setFormOpts(type, true, 0);
    // The button gets id 9, which is the id the tests look for in the reply when the cancel button
    // was clicked.
    if (type == QLatin1String("MENU")) {
        m_handler->createMenu("Kunden", "", "", "");
        if (!menuOption.isEmpty())
            m_handler->createMenuButton(9, menuOption, "", {});
    }
    // Comes last, so the dialog and its menu are complete before the program can be answered.
    m_handler->waitForEvent();
}

// Each row sets up a window and names the one decision line expected for it. "closes" is the
// return value of requestClose(), "interrupts" tells whether one INTERRUPT is due. Both are false
// for a refusal and also for the cancel click, which only the line tells apart.
void tst_FormClose::decision_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("menuOption");
    QTest::addColumn<bool>("dummy");
    QTest::addColumn<int>("shownAgoMs"); // -1: never shown
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("interrupts");

    using R = FormLifecycleManager;
    QTest::newRow("server command: allowed") << int(R::ServerCommand) << "INPUT" << "" << false << 5000
                                             << "  -> AllowClose (server/shutdown)" << true << false;
    // 10 ms is well inside the grace time of 400 ms, so this row shows that a shutdown is not held
    // up by it.
    QTest::newRow("shutdown: allowed at once") << int(R::ApplicationShutdown) << "INPUT" << "" << false << 10
                                               << "  -> AllowClose (server/shutdown)" << true << false;
    // The menu button comes before the placeholder rule: it interrupts even on a placeholder,
    // while Escape and the close button let the same window close.
    QTest::newRow("menu button on the placeholder: interrupt")
        << int(R::UserRequestedMenuButton) << "INPUT" << "" << true << 5000 << "  -> SendInterrupt (menu button)"
        << false << true;
    QTest::newRow("Escape on the placeholder: allowed")
        << int(R::UserRequestedEscape) << "INPUT" << "" << true << 5000 << "  -> AllowClose (dummy)" << true << false;
    // Together with the next row this pins the limit: 399 ms is still refused, 400 ms is not, so
    // the grace time ends at exactly 400. The reason=0 in the text is the enum value of
    // UserRequestedEscape.
    QTest::newRow("Escape at 399 ms: refused")
        << int(R::UserRequestedEscape) << "INPUT" << "" << false << 399
        << "  -> DenyClose (reason=0 399 ms after the form appeared, grace=400 ms)" << false << false;
    QTest::newRow("Escape at 400 ms: interrupt")
        << int(R::UserRequestedEscape) << "INPUT" << "" << false << 400
        << "  -> SendInterrupt (input/construct/array state)" << false << true;
    // The grace check also comes before the menu button rule; at 5000 ms the same window and
    // reason give an interrupt.
    QTest::newRow("menu button at 10 ms: refused")
        << int(R::UserRequestedMenuButton) << "MENU" << "Ende" << false << 10
        << "  -> DenyClose (reason=2 10 ms after the form appeared, grace=400 ms)" << false << false;
    QTest::newRow("close button at 10 ms: no grace")
        << int(R::UserRequestedXButton) << "INPUT" << "" << false << 10
        << "  -> SendInterrupt (input/construct/array state)" << false << true;
    // With -1 decision() does not call notifyFormShown(), so the form has no time of appearance to
    // measure from.
    QTest::newRow("never shown: no grace check")
        << int(R::UserRequestedEscape) << "CONSTRUCT" << "" << false << -1
        << "  -> SendInterrupt (input/construct/array state)" << false << true;
    QTest::newRow("menu button in MENU: interrupt, not the menu's button")
        << int(R::UserRequestedMenuButton) << "MENU" << "Ende" << false << 5000 << "  -> SendInterrupt (menu button)"
        << false << true;
    QTest::newRow("close button on the placeholder: allowed")
        << int(R::UserRequestedXButton) << "INPUT" << "" << true << 5000 << "  -> AllowClose (dummy)" << true << false;
    QTest::newRow("closing container, placeholder: allowed")
        << int(R::ContainerClosing) << "" << "" << true << 5000 << "  -> AllowClose (dummy)" << true << false;
    QTest::newRow("MENU with Ende: its button")
        << int(R::UserRequestedEscape) << "MENU" << "Ende" << false << 5000 << "  -> ClickCancelButton (found in menu)"
        << false << false;
    // The options "Ende" here and "Beenden" in the master-menu test are found as cancel buttons.
    // An ampersand inside the word prevents the match, and the request falls back to the
    // interrupt.
    QTest::newRow("MENU whose Ende has its marker elsewhere: interrupt")
        << int(R::UserRequestedXButton) << "MENU" << "En&de" << false << 5000
        << "  -> SendInterrupt (MENU but no cancel button)" << false << true;
    QTest::newRow("DISPLAY ARRAY: interrupt") << int(R::ContainerClosing) << "DISPLAYARRAY" << "" << false << 5000
                                              << "  -> SendInterrupt (input/construct/array state)" << false << true;
    QTest::newRow("INPUT ARRAY: interrupt") << int(R::UserRequestedXButton) << "INPUTARRAY" << "" << false << 5000
                                            << "  -> SendInterrupt (input/construct/array state)" << false << true;
    // With an empty dialog name startDialog() does nothing, so none of the dialog rules apply and
    // the last one decides.
    QTest::newRow("no dialog: interrupt") << int(R::UserRequestedXButton) << "" << "" << false << 5000
                                          << "  -> SendInterrupt (default)" << false << true;
}

void tst_FormClose::decision()
{
    QFETCH(int, reason);
    QFETCH(QString, dialog);
    QFETCH(QString, menuOption);
    QFETCH(bool, dummy);
    QFETCH(int, shownAgoMs);
    QFETCH(QString, line);
    QFETCH(bool, closes);
    QFETCH(bool, interrupts);

    // Set before the request, since the placeholder rule reads the form's state at that moment.
    m_form->setDummy(dummy);
    startDialog(dialog, menuOption);
    FormLifecycleManager *manager = FormLifecycleManager::instance();
    // The form is stamped with the current m_now, then time moves on. Stamped at 1000 with
    // shownAgoMs 399, the request runs at 1399 and sees an age of 399 ms.
    if (shownAgoMs >= 0) {
        manager->notifyFormShown(m_form);
        m_now += shownAgoMs;
    }
    // Created after startDialog(), so replies caused by setting up the dialog are not counted.
    QSignalSpy replies(m_handler.get(), &ScreenHandler::fglFormResponse);
    QSignalSpy asked(manager, &FormLifecycleManager::formCloseRequested);

    StderrCapture capture;
    const bool result = manager->requestClose(m_form, reason, "tst_FormClose");
    const QStringList lines = capture.lines();
    QCOMPARE(decisionLines(lines), QStringList{line});
    // first() needs a non-empty list. The comparison above guarantees that, because it returns
    // from the test unless exactly one decision line was captured.
    QVERIFY2(lines.first().contains(QStringLiteral("FormLifecycleManager::requestClose form=w_cust reason=%1 "
                                                   "origin=tst_FormClose registered=1")
                                        .arg(reason)),
             qPrintable(lines.first()));
    QCOMPARE(result, closes);
    // The signal comes once per request whatever the decision, refusals included.
    QCOMPARE(asked.size(), 1);
    // Sent at once when the program waits, else with its next wait.
    int queued = 0;
    for (const Fgl::Event &event : m_form->eventQueue())
        queued += event.id == QLatin1String("INTERRUPT") ? 1 : 0;
    // The sum must be 1 wherever the interrupt ended up: one reply and an empty queue, or no reply
    // and one queued event. A sum of 2 would mean the program is interrupted twice.
    QCOMPARE(countOf(replies, QStringLiteral("ID=\"INTERRUPT\"")) + queued, interrupts ? 1 : 0);
    // A refused close leaves nothing pending; a sent interrupt waits for the program.
    QCOMPARE(manager->getFormInfo(m_form)->closeInProgress, interrupts || line.contains(QLatin1String("Click")));
}

// The request returns false and only schedules the click. The reply is the menu's own choice, so
// no interrupt may accompany it.
void tst_FormClose::cancelButtonIsClickedAfterTheCurrentEvent()
{
    startDialog(QStringLiteral("MENU"), QStringLiteral("Ende"));
    QSignalSpy replies(m_handler.get(), &ScreenHandler::fglFormResponse);
    QVERIFY(!FormLifecycleManager::instance()->requestClose(m_form, FormLifecycleManager::UserRequestedEscape, "test"));
    // Not inside the request: the program sees its own menu choice once the event is done.
    QVERIFY(replies.isEmpty());
    // QTRY_COMPARE runs the event loop until the count is right or its timeout ends; without the
    // loop the scheduled click would not happen.
    QTRY_COMPARE(countOf(replies, QStringLiteral("ID=\"9\"")), 1);
    QCOMPARE(countOf(replies, QStringLiteral("INTERRUPT")), 0);
}

// Three requests, two interrupts: the first is sent, the second is dropped while the program is
// busy, and the third is sent because a dialog is active again.
void tst_FormClose::repeatedRequestWaitsForTheProgram()
{
    startDialog(QStringLiteral("INPUT"));
    FormLifecycleManager *manager = FormLifecycleManager::instance();
    QSignalSpy replies(m_handler.get(), &ScreenHandler::fglFormResponse);
    QVERIFY(!manager->requestClose(m_form, FormLifecycleManager::UserRequestedXButton, "first"));
    QCOMPARE(replies.size(), 1);

    // The program is busy (no dialog yet): a second click sends nothing.
    m_handler->setFormOpts("INPUT", false, 0);
    // State 0 is the precondition for the next step: the close is still pending and no dialog has
    // come back to end it.
    QCOMPARE(int(m_form->currentState()), 0);
    // Must stand before the call. Besides hiding the message, it makes the test fail if exactly
    // this text does not appear, which proves that the request took the repeated-close path.
    QTest::ignoreMessage(QtDebugMsg, "FormLifecycleManager: Close already in progress for \"w_cust\"");
    QVERIFY(!manager->requestClose(m_form, FormLifecycleManager::UserRequestedXButton, "second"));
    QCOMPARE(replies.size(), 1);

    // Back in a dialog, the next request is decided anew.
    startDialog(QStringLiteral("INPUT"));
    QVERIFY(!manager->requestClose(m_form, FormLifecycleManager::UserRequestedXButton, "third"));
    QCOMPARE(countOf(replies, QStringLiteral("ID=\"INTERRUPT\"")), 2);
}

// One close needs two waits of the program here: the current wait is answered with the AFTER_INPUT
// event, id 77, and the interrupt follows with the next. startDialog() is not used because the
// event has to be on the form before the first wait.
void tst_FormClose::displayArraySendsAfterInputBeforeInterrupt()
{
    m_handler->setFormOpts("DISPLAYARRAY", true, 0);
    Fgl::Event afterInput;
    afterInput.type = Fgl::AFTER_INPUT;
    afterInput.id = QStringLiteral("77");
    m_form->addFormEvent(afterInput);
    m_handler->waitForEvent();
    QSignalSpy replies(m_handler.get(), &ScreenHandler::fglFormResponse);
    QVERIFY(!FormLifecycleManager::instance()->requestClose(m_form, FormLifecycleManager::UserRequestedXButton, "t"));
    QCOMPARE(replies.size(), 1);
    QVERIFY2(replies.first().first().toString().contains(QLatin1String("ID=\"77\"")),
             qPrintable(replies.first().first().toString()));
    // The interrupt goes with the program's next wait, once.
    m_handler->waitForEvent();
    QCOMPARE(replies.size(), 2);
    QVERIFY2(replies.last().first().toString().contains(QLatin1String("ID=\"INTERRUPT\"")),
             qPrintable(replies.last().first().toString()));
    // A further wait sends nothing, so the interrupt was taken off the queue when it was sent.
    m_handler->waitForEvent();
    QCOMPARE(replies.size(), 2);
}

// The same MENU with "Ende" gets a cancel click in decision(). Here setAllowClose(true) wins over
// that and the request returns true.
void tst_FormClose::programApprovedCloseIsAllowed()
{
    m_handler->setProgramName(QStringLiteral("master"));
    startDialog(QStringLiteral("MENU"), QStringLiteral("Ende"));
    m_form->setAllowClose(true);
    QTest::ignoreMessage(QtDebugMsg, "FormLifecycleManager: 4GL approved close for \"w_cust\"");
    QVERIFY(FormLifecycleManager::instance()->requestClose(m_form, FormLifecycleManager::UserRequestedEscape, "t"));
    // No click scheduled, no interrupt: nothing will reach the program.
    QVERIFY(!FormLifecycleManager::instance()->getFormInfo(m_form)->closeInProgress);
    QVERIFY(m_form->eventQueue().isEmpty());
}

void tst_FormClose::unregisteredFormMayClose()
{
    // Built directly and not through a screen handler, so the manager was not told about it. Such
    // a form may close, with a warning.
    FglForm loose(QStringLiteral("w_loose"), 0, 0);
    QTest::ignoreMessage(QtWarningMsg, "FormLifecycleManager: requestClose for unregistered form \"w_loose\"");
    QVERIFY(FormLifecycleManager::instance()->requestClose(&loose, FormLifecycleManager::UserRequestedEscape, "t"));
    // A null form is refused, unlike an unregistered one.
    QVERIFY(!FormLifecycleManager::instance()->requestClose(nullptr, FormLifecycleManager::UserRequestedEscape, "t"));
}

// The three user reasons are blocked; a closing container passes the block and goes on to the
// normal decision.
void tst_FormClose::masterMenuIsBlockedWhileModulesRun_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("Escape") << int(FormLifecycleManager::UserRequestedEscape) << true;
    QTest::newRow("close button") << int(FormLifecycleManager::UserRequestedXButton) << true;
    QTest::newRow("menu button") << int(FormLifecycleManager::UserRequestedMenuButton) << true;
    QTest::newRow("closing container") << int(FormLifecycleManager::ContainerClosing) << false;
}

// Builds a master menu and one module in a container, asks the menu to close, then removes the
// container and checks that the menu may end.
void tst_FormClose::masterMenuIsBlockedWhileModulesRun()
{
    QFETCH(int, reason);
    QFETCH(bool, blocked);

    // Container mode: the master finds its modules by the link each module form got.
    ContainerManager::instance()->setMdiEnabled(true);
    m_handler->setProgramName(QStringLiteral("master"));
    startDialog(QStringLiteral("MENU"), QStringLiteral("Beenden"));
    ScreenHandler module;
    module.setProgramName(QStringLiteral("fakt"));
    module.createWindow("w_fakt", "", 0, 0, 0, 0, "1", "1");
    // Declared after the module, so on an early return the container is destroyed before the
    // program whose window it holds.
    auto container = std::make_unique<ModuleContainer>(QStringLiteral("Verkauf"), QStringLiteral("C"));
    // Adding the window does the linking: the module's form gets the master's handler, and the
    // master's form takes over the container's company "C". The checks below make sure of both,
    // since the block depends on them.
    container->addWindow(module.currForm(), QStringLiteral("Faktura"), &module);
    FormLifecycleManager *manager = FormLifecycleManager::instance();
    QVERIFY(manager->isMasterMenuForm(m_form));
    QCOMPARE(manager->getFormInfo(module.currForm())->masterHandler.data(), m_handler.get());
    QCOMPARE(manager->getFormInfo(m_form)->companyId, QStringLiteral("C"));

    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    QSignalSpy replies(m_handler.get(), &ScreenHandler::fglFormResponse);
    StderrCapture capture;
    QVERIFY(!manager->requestClose(m_form, reason, "t"));
    const QStringList lines = capture.lines();
    if (blocked) {
        // Exactly one toast tells the user why nothing happened, and it is shown on the master's
        // own window.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("Bitte schließen Sie zuerst alle Module"));
        QCOMPARE(toasts.first().at(2).toInt(), 3000);
        QCOMPARE(NotificationManager::instance()->parentWidget(), m_form.data());
        QVERIFY(lines.contains(
            QStringLiteral("requestClose: BLOCKED - master menu closed while modules run (reason=%1)").arg(reason)));
        // Nothing clicked, nothing queued: the program hears nothing.
        QVERIFY(!manager->getFormInfo(m_form)->closeInProgress);
        QVERIFY(m_form->eventQueue().isEmpty());
        QVERIFY(replies.isEmpty());
    } else {
        QVERIFY(toasts.isEmpty());
        QVERIFY(decisionLines(lines).contains(QStringLiteral("  -> ClickCancelButton (found in menu)")));
        QTRY_COMPARE(countOf(replies, QStringLiteral("ID=\"9\"")), 1);
    }

    // With the module gone, the master menu may end.
    StderrCapture gone;
    // Only the container and its window go; the module's handler is still alive. Ending is
    // therefore tied to module windows, not to running programs.
    container.reset();
    QVERIFY(manager->isEndeAllowed(m_form));
    ContainerManager::instance()->setMdiEnabled(false);
}

TESK_TEST_MAIN(tst_FormClose)
#include "tst_formclose.moc"
