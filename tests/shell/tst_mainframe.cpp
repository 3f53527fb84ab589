/*
 * Checks the main window's work around screen handlers: creating and deleting them, also on
 * request from another thread, linking a new program to the one that started it, and finding the
 * handler that should have the focus. Further tests cover the command line, the listener, the
 * settings read at start, the delayed quit and the self-test report. Each test gets a fresh
 * MainFrame from init(), but the handler list, the pending run and the debug mode are static and
 * outlive it, so cleanup() resets them. Links between programs are checked through the handlers'
 * getters and through the lines added to mdi.log.
 */
#include "TestMain.h"

#include "ClientTcp.h"
#include "FglForm.h"
#include "MainFrame.h"
#include "NotificationManager.h"
#include "ProtocolHandler.h"
#include "ScopedHome.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Screenshot.h"
#include "Settings.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_mainframe {

namespace {

// Filled by collect() while teskdebug() has it installed as the message handler; init() empties it
// for each test.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

// Shows that a handler took the focus (activeFocus): with a current form that is not the
// active window it posts itself the event that puts the focus back into the field.
class FocusRequests : public QObject
{
public:
    // The form is named after the process id, "w_300" for process 300, and is not shown, so it
    // cannot be the active window. That is the condition for the handler to post itself the event.
    explicit FocusRequests(ScreenHandler *handler)
        : m_form(QStringLiteral("w_%1").arg(handler->processId()), 0, 0)
    {
        ScreenHandlerTestAccess(handler).setCurrForm(&m_form);
        // Watches the handler itself, because the event is posted to the handler and not to the
        // form.
        handler->installEventFilter(this);
    }
    int count() const { return m_count; }
    void reset() { m_count = 0; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Type(1337))
            ++m_count;
        // Counting must not change anything, so the event goes on to the handler.
        return false;
    }

private:
    FglForm m_form;
    int m_count = 0;
};

// Lines appended to mdi.log since the object was made.
class MdiLogTail
{
public:
    MdiLogTail()
        : m_path(TESK::getTemplateDir() + QStringLiteral("/mdi.log"))
        , m_start(QFileInfo(m_path).size())
    {
    }
    QStringList lines() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Skips what was there before, so lines of earlier tests or of the setup do not count.
        file.seek(m_start);
        QStringList result;
        // Cuts off the prefix up to and including the first "] ", which leaves the message itself
        // for the comparisons.
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            result.append(line.mid(line.indexOf(QLatin1String("] ")) + 2));
        return result;
    }

private:
    // Has to stay before m_start: members are initialised in this order, and the size is read from
    // the path.
    QString m_path;
    qint64 m_start;
};

// A shown form window of the handler named `window`, with one line field.
FglForm *giveForm(ScreenHandler *handler, const QString &window, bool show = true)
{
    // The form has no parent and belongs to the caller. The tests put it into m_forms, from where
    // resetForms() deletes it.
    auto *form = new FglForm(window, 0, 0);
    auto *central = new QWidget(form);
    auto *field = new QLineEdit(central);
    field->setObjectName(window + QStringLiteral("_field"));
    (new QVBoxLayout(central))->addWidget(field);
    form->setCentralWidget(central);
    // Makes it the handler's current form even when it is not shown, which pendingRunParent()
    // relies on.
    ScreenHandlerTestAccess(handler).setCurrForm(form);
    if (show)
        form->show();
    return form;
}

void focusField(FglForm *form)
{
    // activateWindow() asks the window system, setActiveWindow() sets Qt's own idea of the active
    // window, so the field can get the focus even if the window system does not answer.
    form->activateWindow();
    QApplication::setActiveWindow(form);
    auto *field = form->findChild<QLineEdit *>();
    field->setFocus();
    // A failure here leaves this helper and marks the test as failed, but the calling test
    // function goes on.
    QTRY_COMPARE(QApplication::focusWidget(), field);
}

QString hex(const void *pointer)
{
    // Hexadecimal without a leading 0x, the form in which the log lines and the report write a
    // handler's address.
    return QString::number(quintptr(pointer), 16);
}

} // namespace

// The fixture. A test that needs to see the MainFrame constructor at work drops the one made by
// init() and builds its own.
class tst_MainFrame : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void init();
    void cleanup();

    void requestFromProtocolThread();
    void deleteScreenHandler_data();
    void deleteScreenHandler();
    void teskdebug_data();
    void teskdebug();
    void listenAddress_data();
    void listenAddress();
    void portInUse();
    void quitWaitsForSettingsUpload();

    void requestGivesUpWhenSessionEnds();
    void commandLine_data();
    void commandLine();
    void pendingRunParent_data();
    void pendingRunParent();
    void activeOrigin_data();
    void activeOrigin();
    void checkNewPids_data();
    void checkNewPids();
    void focusedHandlerPrefersVisibleForm();
    void setFocusOnFollowsRunChain();
    void trayClick_data();
    void trayClick();
    void selfTestReport();
    void firstStartEmptiesSettingsOnce_data();
    void firstStartEmptiesSettingsOnce();
    void savedDebugFlag_data();
    void savedDebugFlag();
    void otherListenErrorFails();
    void cleanUpClosesTheListener();
    void selfTestShortcutFromAnyWindow();

private:
    void resetForms();
    // Guarded pointers, because a form may be deleted elsewhere before resetForms() gets to it.
    // Such an entry reads as null, and deleting null does nothing.
    QList<QPointer<FglForm>> m_forms;
    std::unique_ptr<MainFrame> m_mainFrame;
};

void tst_MainFrame::init()
{
    m_mainFrame = std::make_unique<MainFrame>();
    // The static pointer has to follow the newest main window. cleanup() checks the other half,
    // that it is null again once the window is gone.
    QCOMPARE(MainFrame::lastmainframe, m_mainFrame.get());
    g_messages.clear();
}

void tst_MainFrame::resetForms()
{
    for (const QPointer<FglForm> &form : std::as_const(m_forms))
        delete form.data();
    m_forms.clear();
    // The pending run is static and would otherwise link the first handler of the next test to a
    // parent that no longer exists.
    ScreenHandler::clearPendingRun();
}

void tst_MainFrame::cleanup()
{
    // Forms go first, then the main window, then the handlers. The handlers are left for last
    // because both of the others may still refer to them while being destroyed.
    resetForms();
    m_mainFrame.reset();
    QVERIFY(!MainFrame::lastmainframe);
    // No event loop runs between the tests, so objects waiting for deleteLater() are destroyed
    // here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
    // qDeleteAll() leaves the pointers in the list, so the list is cleared right after it, under
    // the same lock.
    qDeleteAll(MainFrame::ql_screenhandler);
    MainFrame::ql_screenhandler.clear();
    MainFrame::b_debugmodus = false;
    qunsetenv("TESK_LISTEN_ADDRESS");
}

void tst_MainFrame::requestFromProtocolThread()
{
    QObject session;
    ScreenHandler *handler = nullptr;
    // The worker writes the variable and this thread reads it after the worker has finished, so
    // the two do not meet.
    std::unique_ptr<QThread> worker(QThread::create([&] { handler = m_mainFrame->requestScreenHandler(3, 44, &session); }));
    // The protocol thread waits while the GUI thread makes the handler.
    worker->start();
    // QTRY_VERIFY keeps the event loop running, and the GUI thread has to process the request for
    // the worker to get its handler. A plain wait() here would hold up the very thread that is
    // needed.
    QTRY_VERIFY(worker->isFinished());
    QVERIFY(handler);
    // Although asked for by the worker, the handler lives in the GUI thread, where it can work
    // with widgets.
    QCOMPARE(handler->thread(), m_mainFrame->thread());
    QCOMPARE(handler->envelopeId(), 3);
    QCOMPARE(handler->processId(), 44);
    QCOMPARE(MainFrame::screenHandlerSnapshot(), QList<ScreenHandler *>{handler});
    QCOMPARE(MainFrame::screenHandlerSession(handler), &session);
    // Cuts the tie between handler and session, so that a lookup afterwards gives null and not a
    // pointer to a session that may be gone.
    MainFrame::forgetScreenHandlerSession(&session);
    QCOMPARE(MainFrame::screenHandlerSession(handler), nullptr);
}

void tst_MainFrame::deleteScreenHandler_data()
{
    QTest::addColumn<bool>("onlyOne");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("ppid");
    QTest::addColumn<int>("left");

    // The test starts with three handlers: two for the pair 1/10 and one for 2/20. Without a
    // handler given, both of the pair go, 3 - 2 = 1.
    QTest::newRow("pair removes every handler of it") << false << 1 << 10 << 1;
    QTest::newRow("with the handler only that one") << true << 1 << 10 << 2;
    QTest::newRow("unknown pair changes nothing") << false << 9 << 9 << 3;
}

void tst_MainFrame::deleteScreenHandler()
{
    QFETCH(bool, onlyOne);
    QFETCH(int, pid);
    QFETCH(int, ppid);
    QFETCH(int, left);

    QObject a;
    QObject b;
    // Guarded pointers, so that the test can see which of the handlers were really destroyed and
    // not just taken off the list.
    QPointer<ScreenHandler> first = m_mainFrame->requestScreenHandler(1, 10, &a);
    QPointer<ScreenHandler> second = m_mainFrame->requestScreenHandler(1, 10, &b);
    QPointer<ScreenHandler> other = m_mainFrame->requestScreenHandler(2, 20, &a);

    // Called by name through a queued connection, as a caller in another thread would do it. The
    // slot runs when the QTRY checks below process events.
    if (onlyOne)
        QVERIFY(QMetaObject::invokeMethod(m_mainFrame.get(), "deleteScreenHandler", Qt::QueuedConnection,
                                          Q_ARG(int, pid), Q_ARG(int, ppid), Q_ARG(QObject *, second.data())));
    else
        QVERIFY(QMetaObject::invokeMethod(m_mainFrame.get(), "deleteScreenHandler", Qt::QueuedConnection,
                                          Q_ARG(int, pid), Q_ARG(int, ppid)));
    QTRY_COMPARE(MainFrame::screenHandlerSnapshot().size(), left);
    QVERIFY(!other.isNull());
    // The first handler goes in the first row alone, where the whole pair is removed.
    QTRY_COMPARE(first.isNull(), !onlyOne && left == 1);
    // The second handler goes in the first two rows, which leave 1 and 2. With 3 left nothing
    // matched.
    QTRY_COMPARE(second.isNull(), left < 3);
}

void tst_MainFrame::teskdebug_data()
{
    QTest::addColumn<bool>("debugMode");
    QTest::addColumn<bool>("qstringOverload");
    QTest::newRow("debug mode, char overload") << true << false;
    QTest::newRow("debug mode, QString overload") << true << true;
    QTest::newRow("quiet otherwise") << false << false;
}

void tst_MainFrame::teskdebug()
{
    QFETCH(bool, debugMode);
    QFETCH(bool, qstringOverload);
    MainFrame::b_debugmodus = debugMode;
    // The previous handler is kept and put back before the comparison, so that a failure is
    // reported in the normal way and not collected.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    if (qstringOverload)
        MainFrame::teskdebug(QStringLiteral("ClientTcp"), QStringLiteral("socketError"), QStringLiteral("Host not found"));
    else
        MainFrame::teskdebug("ClientTcp", "socketError", "Host not found");
    qInstallMessageHandler(previous);
    // The debug stream quotes the line.
    QCOMPARE(g_messages, debugMode ? QStringList{"\"ClientTcp::socketError(Host not found)\""} : QStringList());
}

void tst_MainFrame::listenAddress_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QHostAddress>("address");
    // An empty setting means that the variable is not set, see the test below; cleanup() removes
    // it after each row.
    QTest::newRow("loopback by default") << QByteArray() << QHostAddress(QHostAddress::LocalHost);
    QTest::newRow("widened on purpose") << QByteArray("0.0.0.0") << QHostAddress(QStringLiteral("0.0.0.0"));
    QTest::newRow("any") << QByteArray("any") << QHostAddress(QHostAddress::Any);
    // A value that cannot be read as an address must not open the listener further than the
    // default does.
    QTest::newRow("no address stays on loopback") << QByteArray("not-an-address")
                                                  << QHostAddress(QHostAddress::LocalHost);
}

void tst_MainFrame::listenAddress()
{
    QFETCH(QByteArray, setting);
    QFETCH(QHostAddress, address);
    if (!setting.isEmpty())
        qputenv("TESK_LISTEN_ADDRESS", setting);
    // Port 0 lets the system pick a free port, so the test does not depend on which ports are in
    // use on the machine.
    QVERIFY(m_mainFrame->listenToPort(0));
    QCOMPARE(m_mainFrame->clientTcp()->serverAddress(), address);
    // Out of debug mode no debug window is built.
    QVERIFY(!m_mainFrame->clientTcp()->debugWindow());
}

void tst_MainFrame::portInUse()
{
    QTcpServer taken;
    // The other server takes a port picked by the system and stays open until the end of the test,
    // so the main window's attempt has to fail.
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    QVERIFY(!m_mainFrame->listenToPort(taken.serverPort()));
}

void tst_MainFrame::quitWaitsForSettingsUpload()
{
    // Without an upload there is nothing to wait for: the answer is false, and the caller goes on
    // quitting by itself. The null method shows that it is not called in this case.
    QVERIFY(!m_mainFrame->deferQuitForSettingsUpload(static_cast<void (MainFrame::*)()>(nullptr)));

    // Any member of the main window will do; hiding shows when it ran.
    void (MainFrame::*method)() = &QWidget::hide;
    // The window has to be visible first, otherwise the later hide() would leave no trace.
    m_mainFrame->show();

    ProtocolHandler session;
    session.setSettingsUploadActive(true);
    QVERIFY(ProtocolHandler::settingsUploadInProgress());
    QVERIFY(m_mainFrame->deferQuitForSettingsUpload(method));
    QVERIFY(m_mainFrame->deferQuitForSettingsUpload(method)); // a second request joins the first
    // Waits half a second for something that must not happen: the method may not run while the
    // upload is active.
    QVERIFY(!QTest::qWaitFor([this] { return !m_mainFrame->isVisible(); }, 500));
    session.setSettingsUploadActive(false);
    QTRY_VERIFY(!m_mainFrame->isVisible());
    // With the upload over, a new request is not put off any more and gets the same answer as the
    // one at the start.
    QVERIFY(!m_mainFrame->deferQuitForSettingsUpload(method));
}

void tst_MainFrame::requestGivesUpWhenSessionEnds()
{
    ProtocolHandler session;
    // A value that is neither null nor a real handler. If the request never returned anything, the
    // comparison with null below would notice.
    ScreenHandler *handler = reinterpret_cast<ScreenHandler *>(quintptr(1));
    std::unique_ptr<QThread> worker(QThread::create([&] { handler = m_mainFrame->requestScreenHandler(5, 55, &session); }));
    worker->start();
    // The GUI thread is busy here (as when a connection is torn down): the request must not
    // wait for it once the session ends.
    session.cancelBlockingWaits();
    // wait() blocks the GUI thread without processing events, so the request cannot be served. The
    // worker can end within the 5 seconds only because the session was cancelled.
    QVERIFY(worker->wait(5000));
    QCOMPARE(handler, nullptr);
    // Now the request that was left behind gets its turn. It must not create a handler that nobody
    // is waiting for.
    QCoreApplication::processEvents();
    QVERIFY(MainFrame::screenHandlerSnapshot().isEmpty());
}

void tst_MainFrame::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("debug");

    QTest::newRow("none") << QStringList{"tesk5"} << 1350 << false;
    // Without a usable -p the port is 1350. A value that is no number gives 0 instead, with which
    // the system picks the port.
    QTest::newRow("-p 4000") << QStringList{"tesk5", "-p", "4000"} << 4000 << false;
    QTest::newRow("-p as the last argument is ignored") << QStringList{"tesk5", "-p"} << 1350 << false;
    QTest::newRow("-p word: the system picks") << QStringList{"tesk5", "-p", "abc"} << 0 << false;
    QTest::newRow("-D anywhere") << QStringList{"tesk5", "-x", "-D", "-p", "4001"} << 4001 << true;
    // -D is used up as the value of -p here, so it gives port 0 and does not switch on the debug
    // mode.
    QTest::newRow("-D as the port of -p") << QStringList{"tesk5", "-p", "-D"} << 0 << false;
    QTest::newRow("program path is no switch") << QStringList{"-D"} << 1350 << true;
}

void tst_MainFrame::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    QFETCH(bool, debug);
    // Starts as false, so a true can only come from the function.
    bool seen = false;
    QCOMPARE(int(MainFrame::commandLinePort(arguments, &seen)), port);
    QCOMPARE(seen, debug);
}

void tst_MainFrame::pendingRunParent_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("parentWindow");
    // Tells how many of the three children get the parent; they are linked from the first one on.
    QTest::addColumn<int>("linked");
    QTest::addColumn<bool>("pendingKept");

    QTest::newRow("mode 2 links every child and stays") << 2 << "w_kunden" << 3 << true;
    QTest::newRow("other mode links the first child only") << 1 << "w_kunden" << 1 << false;
    QTest::newRow("placeholder form links nobody") << 1 << "dummy_brisel" << 0 << true;
}

void tst_MainFrame::pendingRunParent()
{
    QFETCH(int, mode);
    QFETCH(QString, parentWindow);
    QFETCH(int, linked);
    QFETCH(bool, pendingKept);

    ScreenHandler *parent = m_mainFrame->requestScreenHandler(1, 100, nullptr);
    // Not shown, so the parent cannot be found as the active program either. In the placeholder
    // row this leads to "active origin -> none" in the log.
    m_forms << giveForm(parent, parentWindow, false);
    ScreenHandler::setPendingRun(parent, mode);

    // Made after the parent, so the first line it returns belongs to the first child.
    MdiLogTail log;
    QList<ScreenHandler *> children;
    for (int i = 0; i < 3; ++i)
        children << m_mainFrame->requestScreenHandler(1, 201 + i, nullptr);

    for (int i = 0; i < 3; ++i) {
        // With linked = 1 this holds for the first child, with 3 for every child and with 0 for
        // none.
        const bool expected = i < linked;
        QCOMPARE(children.at(i)->runParentHandler(), expected ? parent : nullptr);
        QCOMPARE(children.at(i)->containerParentFallback(), expected ? parent : nullptr);
        if (expected) {
            QCOMPARE(children.at(i)->runParentMode(), mode);
            QVERIFY(!children.at(i)->runParentViaActiveOrigin());
        }
    }
    // In mode 2 the pending run stays for further children. In the other mode the first child uses
    // it up, which is why the second one finds no parent.
    QCOMPARE(ScreenHandler::pendingRunParent(), pendingKept ? parent : nullptr);
    QCOMPARE(log.lines().value(0),
             linked ? QStringLiteral("REQUEST captured runParent at construction handler=%1 pid=1 processPid=201 parent=%2 "
                                     "parentProcessPid=100 mode=%3")
                          .arg(hex(children.first()), hex(parent))
                          .arg(mode)
                    : QStringLiteral("REQUEST active origin -> none"));
}

void tst_MainFrame::activeOrigin_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("runInfo");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<bool>("linked");

    // The two master rows have the run information set, so it is the name that rules the origin
    // out. The spellings "MASTER" and "Master" show that letter case does not matter.
    QTest::newRow("master by program name") << "p_MASTER_menu" << "w_haupt" << true
                                            << "REQUEST active origin skipped master handler=%1 processPid=100 program=p_MASTER_menu"
                                            << false;
    QTest::newRow("master by window name") << "p_start" << "W_Master_1" << true
                                           << "REQUEST active origin skipped master handler=%1 processPid=100 program=p_start"
                                           << false;
    QTest::newRow("origin without RUN") << "p_kunden" << "w_kunden" << false
                                        << "REQUEST active origin skipped non-run handler=%1 processPid=100 program=p_kunden window=w_kunden"
                                        << false;
    // The row that links differs from the one before it in the run flag alone.
    QTest::newRow("origin that runs a program") << "p_kunden" << "w_kunden" << true
                                                << "REQUEST active origin handler=%1 processPid=100 program=p_kunden window=w_kunden"
                                                << true;
}

void tst_MainFrame::activeOrigin()
{
    QFETCH(QString, program);
    QFETCH(QString, window);
    QFETCH(bool, runInfo);
    QFETCH(QString, firstLine);
    QFETCH(bool, linked);

    ScreenHandler *origin = m_mainFrame->requestScreenHandler(1, 100, nullptr);
    ScreenHandlerTestAccess(origin).setProgrammName(program);
    ScreenHandlerTestAccess(origin).setRunning(runInfo);
    // The child takes this mode over when it is linked, which is checked below as runParentMode().
    ScreenHandlerTestAccess(origin).setRunMode(1);
    FglForm *form = giveForm(origin, window);
    m_forms << form;
    // Having the focus is what makes this handler the active origin. No pending run is set, so
    // this is the path the request takes.
    focusField(form);

    MdiLogTail log;
    ScreenHandler *child = m_mainFrame->requestScreenHandler(1, 300, nullptr);
    const QStringList lines = log.lines();
    // The rows cannot know the handler's address and have %1 in its place; it is filled in here.
    QCOMPARE(lines.value(0), firstLine.arg(hex(origin)));
    QCOMPARE(child->runParentHandler(), linked ? origin : nullptr);
    if (linked) {
        // This flag tells the two ways of linking apart: it is set here and must not be set in
        // pendingRunParent().
        QVERIFY(child->runParentViaActiveOrigin());
        QCOMPARE(child->runParentMode(), 1);
        QVERIFY(lines.value(1).startsWith(QStringLiteral("REQUEST captured runParent via active-origin handler=")));
    } else {
        // A skipped origin leaves a second line that names no parent for the new handler.
        QCOMPARE(lines.value(1), QStringLiteral("REQUEST new handler=%1 pid=1 processPid=300 fallbackContainerParent=none")
                                     .arg(hex(child)));
    }
}

void tst_MainFrame::checkNewPids_data()
{
    QTest::addColumn<QString>("childProgram");
    QTest::addColumn<bool>("linked");

    // The parent looks for "p_artikel" followed by a dot. Text in front of it, such as a path, and
    // the ending behind the dot do not matter, but letter case does.
    QTest::newRow("run name with dot") << "p_artikel.4ge" << true;
    QTest::newRow("text before the run name") << "/opt/bin/p_artikel.42r" << true;
    QTest::newRow("no dot after the name") << "p_artikel" << false;
    QTest::newRow("other letter case") << "P_ARTIKEL.4ge" << false;
}

void tst_MainFrame::checkNewPids()
{
    QFETCH(QString, childProgram);
    QFETCH(bool, linked);

    ScreenHandler *parent = m_mainFrame->requestScreenHandler(1, 100, nullptr);
    ScreenHandlerTestAccess(parent).setProgrammName(QStringLiteral("p_kunden"));
    ScreenHandlerTestAccess(parent).setRunning(true);
    // This is the name the parent is waiting for; the child's own program name is compared with
    // it.
    ScreenHandlerTestAccess(parent).setRunProgramName(QStringLiteral("p_artikel"));
    ScreenHandler *child = m_mainFrame->requestScreenHandler(1, 200, nullptr);
    ScreenHandlerTestAccess(child).setProgrammName(childProgram);

    MainFrame::check_new_pids();
    // The link is the child's process id stored in the parent. 0 means that no child was found.
    QCOMPARE(parent->runChildPid(), linked ? 200 : 0);

    // Linked, the child takes the focus back when the parent's handler goes away.
    FocusRequests focus(child);
    m_mainFrame->deleteScreenHandler(1, 100);
    // Two steps: first the parent's handler is really destroyed, then the events posted to the
    // child are delivered, where the filter can count them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(child);
    // What matters is whether the child was asked at all, not how often.
    QCOMPARE(focus.count() > 0, linked);
}

void tst_MainFrame::focusedHandlerPrefersVisibleForm()
{
    // One module container holds the forms of two programs; only the earlier one shows.
    QWidget container;
    auto *layout = new QVBoxLayout(&container);
    ScreenHandler *first = m_mainFrame->requestScreenHandler(1, 100, nullptr);
    ScreenHandler *second = m_mainFrame->requestScreenHandler(1, 200, nullptr);
    for (ScreenHandler *handler : {first, second}) {
        auto *form = new FglForm(QStringLiteral("w_%1").arg(handler->processId()), 0, 0);
        // Qt::Widget drops the window flag, so the form becomes a part of the container and not a
        // window of its own.
        form->setParent(&container, Qt::Widget);
        layout->addWidget(form);
        ScreenHandlerTestAccess(handler).setCurrForm(form);
    }
    container.show();
    // The later handler's form is hidden. A search that just took the newest handler in the
    // container would therefore give the wrong one.
    second->currForm()->hide();
    QApplication::setActiveWindow(&container);
    QTRY_COMPARE(QApplication::activeWindow(), &container);
    // No widget has the focus, so the handler has to be found through the active window.
    QCOMPARE(QApplication::focusWidget(), nullptr);
    QCOMPARE(MainFrame::findFocusedScreenHandler(), first);

    container.hide();
    QApplication::setActiveWindow(nullptr);
    // With the container hidden and no active window there is nothing to go by, and the answer is
    // null.
    QCOMPARE(MainFrame::findFocusedScreenHandler(), nullptr);
}

void tst_MainFrame::setFocusOnFollowsRunChain()
{
    ScreenHandler *top = m_mainFrame->requestScreenHandler(1, 100, nullptr);
    ScreenHandler *middle = m_mainFrame->requestScreenHandler(1, 200, nullptr);
    ScreenHandler *deepest = m_mainFrame->requestScreenHandler(1, 300, nullptr);
    // Builds the chain 100 -> 200 -> 300: each parent is marked as running a program and knows the
    // process id of its child.
    ScreenHandlerTestAccess(top).setRunning(true);
    top->setRunChildPid(200);
    ScreenHandlerTestAccess(middle).setRunning(true);
    middle->setRunChildPid(300);

    FocusRequests topFocus(top);
    FocusRequests middleFocus(middle);
    FocusRequests deepestFocus(deepest);
    // Delivers the events posted to the three handlers, returns the counts in the order top,
    // middle, deepest and sets them back to zero, so each call covers just the step before it.
    const auto delivered = [&] {
        for (ScreenHandler *handler : {top, middle, deepest})
            QCoreApplication::sendPostedEvents(handler);
        const QList<int> counts{topFocus.count(), middleFocus.count(), deepestFocus.count()};
        for (FocusRequests *focus : {&topFocus, &middleFocus, &deepestFocus})
            focus->reset();
        return counts;
    };
    QVERIFY(m_mainFrame->setFocusOn(100));
    // The request names process 100, but the focus goes to the end of the chain, process 300.
    QCOMPARE(delivered(), (QList<int>{0, 0, 1}));

    // A program whose parent keeps running (mode 2) takes the focus itself.
    ScreenHandlerTestAccess(middle).setRunMode(2);
    QVERIFY(m_mainFrame->setFocusOn(100));
    QCOMPARE(delivered(), (QList<int>{0, 1, 0}));

    // Neither a negative process id nor one without a handler can be given the focus, and the
    // caller learns this from the false.
    QVERIFY(!m_mainFrame->setFocusOn(-1));
    QVERIFY(!m_mainFrame->setFocusOn(999));
    // A loop in the chain ends the walk.
    ScreenHandlerTestAccess(middle).setRunMode(0);
    // Closes the ring 100 -> 200 -> 300 -> 100. The middle's mode is set back to 0 before this,
    // since with mode 2 the walk would stop there and not reach the loop.
    ScreenHandlerTestAccess(deepest).setRunning(true);
    deepest->setRunChildPid(100);
    QVERIFY(!m_mainFrame->setFocusOn(100));
}

void tst_MainFrame::trayClick_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
}

void tst_MainFrame::trayClick()
{
    QFETCH(int, reason);
    QFETCH(bool, toggles);
    m_mainFrame->show();
    // One picture is enough, so it is taken in a single row.
    if (QTest::currentDataTag() == QLatin1String("single click"))
        saveScreenshot(m_mainFrame.get(), QStringLiteral("main-window"));
    m_mainFrame->trayIconClicked(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(m_mainFrame->isVisible(), !toggles);
    // The second click brings a hidden window back. For the other reasons both clicks leave the
    // window as it is.
    m_mainFrame->trayIconClicked(QSystemTrayIcon::ActivationReason(reason));
    QVERIFY(m_mainFrame->isVisible());
}

void tst_MainFrame::selfTestReport()
{
    qputenv("TESK_INCIDENT_URLS", "");
    ScreenHandler *first = m_mainFrame->requestScreenHandler(1, 100, nullptr);
    ScreenHandler *second = m_mainFrame->requestScreenHandler(1, 200, nullptr);
    m_forms << giveForm(first, QStringLiteral("w_one")) << giveForm(second, QStringLiteral("w_two"));
    focusField(second->currForm());
    // Given to the second handler alone, so the report has to show the verdict for this one and
    // "(not evaluated yet)" for the first.
    ScreenHandlerTestAccess(second).setLastWatchdogVerdict(QStringLiteral("armed, idle"));

    const QString report = MainFrame::selfTestReport();
    const QString owner = QStringLiteral("handler %1 form='w_two'").arg(hex(second));
    // The comparison ends at "ptr=", since the address behind it changes with every run.
    QVERIFY2(report.startsWith(QStringLiteral("MANUAL SELF-TEST: immediate error reporting check from the running TESK5 "
                                              "client.\n----- input state -----\nfocusWidget : QLineEdit name='w_two_field' "
                                              "visible=yes enabled=yes ptr=")),
             qPrintable(report));
    // The owner of the focus and the handler that keys are routed to are listed separately. Here
    // both have to be the second handler.
    QVERIFY(report.contains(QStringLiteral("focus owner : ") + owner + QLatin1Char('\n')));
    QVERIFY(report.contains(QStringLiteral("routes to   : ") + owner + QLatin1Char('\n')));
    QVERIFY(report.contains(QStringLiteral("handlers    : 2\n")));
    QVERIFY(report.contains(QStringLiteral("  [0] form='w_one' armed(b_getch_swin)=NO keybuffer=0 currentField=(none)\n"
                                           "        watchdog: (not evaluated yet)  userActionPending=no\n")));
    QVERIFY(report.contains(QStringLiteral("currentField=(none)   <== focus here\n        watchdog: armed, idle")));
    QVERIFY(report.contains(QStringLiteral("----- recent protocol exchanges (newest last) -----\n")));

    const QDir incidents(TESK::getTemplateDir() + QStringLiteral("/pending-incident"));
    // Reports from earlier runs are removed first, otherwise the wait below would be satisfied by
    // an old file.
    for (const QString &name : incidents.entryList({QStringLiteral("selftest_*")}, QDir::Files))
        QFile::remove(incidents.filePath(name));
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    m_mainFrame->runSelfTest();
    // The file may turn up after the call has returned, so the test keeps looking for it while
    // events are processed.
    QTRY_VERIFY(!incidents.entryList({QStringLiteral("selftest_*")}, QDir::Files).isEmpty());
    // value(0) gives an empty list if no message was shown, so the comparison fails cleanly
    // instead of reading past the end.
    QCOMPARE(toasts.value(0), (QVariantList{QStringLiteral("Test-Bericht an BRISEL gesendet"), 3, 4000}));
    for (const QString &name : incidents.entryList({QStringLiteral("selftest_*")}, QDir::Files))
        QFile::remove(incidents.filePath(name));
}

void tst_MainFrame::firstStartEmptiesSettingsOnce_data()
{
    QTest::addColumn<QByteArray>("localIni");
    QTest::addColumn<bool>("localIsDirectory");
    QTest::addColumn<bool>("emptied");

    QTest::newRow("first start") << QByteArray() << false << true;
    QTest::newRow("later start") << QByteArray("firstStartWithNewDesign=1\n") << false << false;
    // A directory in the place of the file makes writing impossible. If the marker cannot be
    // stored, the settings are kept; otherwise they would be emptied at every start.
    QTest::newRow("settings-local.ini not writable") << QByteArray() << true << false;
}

void tst_MainFrame::firstStartEmptiesSettingsOnce()
{
    QFETCH(QByteArray, localIni);
    QFETCH(bool, localIsDirectory);
    QFETCH(bool, emptied);

    // The window made by init() has already done its start with another home directory, so it goes
    // before the new home is set up.
    m_mainFrame.reset();
    ScopedHome home;
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".tesk"))));
    // One stored setting serves as the probe: whether it is still there after the start tells if
    // the settings were emptied.
    TESK::saveSettingsToIni(QStringLiteral("orders"), QStringLiteral("sortIndicator"), QStringLiteral("ASC"));
    const QString local = home.filePath(QStringLiteral(".tesk/settings-local.ini"));
    if (localIsDirectory) {
        QVERIFY(QDir().mkpath(local));
    } else if (!localIni.isEmpty()) {
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(localIni);
    }

    m_mainFrame = std::make_unique<MainFrame>();
    QCOMPARE(TESK::readSettingsFromIni(QStringLiteral("orders"), QStringLiteral("sortIndicator")),
             emptied ? QString() : QStringLiteral("ASC"));
    // The marker has to be there after a first start as well as after a later one. In the
    // directory row there is no file it could be read from.
    if (!localIsDirectory)
        QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("firstStartWithNewDesign")), QStringLiteral("1"));

    // Only once per installation.
    TESK::saveSettingsToIni(QStringLiteral("orders"), QStringLiteral("sortIndicator"), QStringLiteral("DESC"));
    // The second start has to keep the new value in every row, also where the marker could not be
    // written.
    m_mainFrame = std::make_unique<MainFrame>();
    QCOMPARE(TESK::readSettingsFromIni(QStringLiteral("orders"), QStringLiteral("sortIndicator")), QStringLiteral("DESC"));
    // Taken down here, so that the window does not outlive the temporary home, which ends with
    // this function.
    m_mainFrame.reset();
}

void tst_MainFrame::savedDebugFlag_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("flag");
    // Without a stored value the flag is on, while a text that is no number counts as off.
    QTest::newRow("absent counts as set") << QString() << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("no number") << "yes" << false;
}

void tst_MainFrame::savedDebugFlag()
{
    QFETCH(QString, stored);
    QFETCH(bool, flag);
    // The flag is read by the constructor, so the value has to be stored before a new window is
    // built.
    m_mainFrame.reset();
    if (stored.isEmpty())
        TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("debugTESK"));
    else
        TESK::saveSettingsToLocalIni(QString(), QStringLiteral("debugTESK"), stored);
    m_mainFrame = std::make_unique<MainFrame>();
    QCOMPARE(m_mainFrame->b_savedDebug, flag);

    // Two clicks on the login window's check box leave the stored value as it was.
    m_mainFrame->enableDebugModus();
    // The first click stores the opposite of the flag as it was read, and the second one turns it
    // back. For the row with "yes" this means "1" and then "0".
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("debugTESK")),
             flag ? QStringLiteral("0") : QStringLiteral("1"));
    m_mainFrame->enableDebugModus();
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("debugTESK")),
             flag ? QStringLiteral("1") : QStringLiteral("0"));
    // Changing the stored flag does not switch the debug mode of the running program.
    QVERIFY(!MainFrame::b_debugmodus);
}

void tst_MainFrame::otherListenErrorFails()
{
    // An address of no interface of this machine: not "in use", and still no listener.
    qputenv("TESK_LISTEN_ADDRESS", "192.0.2.1");
    QVERIFY(!m_mainFrame->listenToPort(0));
    // Two kinds of failure are kept apart: listenToPort() is false in both, but portInUse() is
    // true just for a port that is taken, as further down.
    QVERIFY(!m_mainFrame->portInUse());
    QCOMPARE(m_mainFrame->clientTcp(), nullptr);
    // Carries out a deferred deletion of the failed listener, so the search for children below can
    // tell whether one was left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_mainFrame->findChildren<ClientTcp *>().isEmpty());

    // A listener that works stays the one the window names after a failed second attempt.
    qunsetenv("TESK_LISTEN_ADDRESS");
    QVERIFY(m_mainFrame->listenToPort(0));
    ClientTcp *working = m_mainFrame->clientTcp();
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    QVERIFY(!m_mainFrame->listenToPort(taken.serverPort()));
    QVERIFY(m_mainFrame->portInUse());
    // The failed attempt must not replace the listener that works, or the window would report a
    // port on which nothing is listening.
    QCOMPARE(m_mainFrame->clientTcp(), working);
    QVERIFY(m_mainFrame->listensOn(working->serverPort()));
    QVERIFY(!m_mainFrame->listensOn(taken.serverPort()));
}

void tst_MainFrame::cleanUpClosesTheListener()
{
    QVERIFY(m_mainFrame->listenToPort(0));
    // Read before cleanUp(), because afterwards there is no listener left to ask for its port.
    const quint16 port = m_mainFrame->clientTcp()->serverPort();
    m_mainFrame->cleanUp();
    QCOMPARE(m_mainFrame->clientTcp(), nullptr);
    QVERIFY(!m_mainFrame->listensOn(port));
    m_mainFrame->cleanUp(); // nothing left to close
}

void tst_MainFrame::selfTestShortcutFromAnyWindow()
{
    qputenv("TESK_INCIDENT_URLS", "");
    // A plain window that has nothing to do with the main window; the shortcut has to work while
    // this one is active.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    // The main window is hidden (in the tray while programs run).
    QVERIFY(!m_mainFrame->isVisible());
    // Pressed twice to show that the shortcut keeps working and that each press gives one report.
    QTest::keyClick(&other, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(&other, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    QTRY_COMPARE(toasts.size(), 2);
    QCOMPARE(toasts.first().first().toString(), QStringLiteral("Test-Bericht an BRISEL gesendet"));

    // With the main window showing, its shortcut takes the press: still one report.
    m_mainFrame->show();
    QApplication::setActiveWindow(m_mainFrame.get());
    QTRY_COMPARE(QApplication::activeWindow(), m_mainFrame.get());
    QTest::keyClick(m_mainFrame.get(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    QTRY_COMPARE(toasts.size(), 3);
    // Waits a moment for a fourth message that must not come. It would mean that the window's own
    // shortcut and the application-wide handling both answered the same press.
    QVERIFY(!QTest::qWaitFor([&toasts] { return toasts.size() > 3; }, 200));
    const QDir incidents(TESK::getTemplateDir() + QStringLiteral("/pending-incident"));
    // The reports written by the three presses are removed, so they do not stay in the folder for
    // pending incidents.
    for (const QString &name : incidents.entryList({QStringLiteral("selftest_*")}, QDir::Files))
        QFile::remove(incidents.filePath(name));
}

// Stands inside the namespace, where the class name is known. The moc output follows after the
// closing brace, because it refers to the class by its full name.
TESK_TEST_MAIN(tst_MainFrame)
} // namespace tst_mainframe

#include "tst_mainframe.moc"
