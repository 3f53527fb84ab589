/*
 * Drives a ScreenHandler's input watchdog, loading bar and launch animation through a clock the
 * test sets by hand, so that long waits take no real time. For the watchdog, a test makes the form
 * look busy, steps the clock with tick(), and looks at the toast, the key buffer and the incident
 * files written to disk. Every test gets a new handler with one window from init(), and cleanup()
 * deletes it. The incident directory outlives the handler, so it is cleared both before and after
 * each test.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "Incidents.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>

namespace {

QStringList incidents(const QString &kind)
{
    // The underscore after the kind keeps the two kinds apart: "inputfreeze" does not match a file
    // starting with "inputfreezefollowup_".
    return QDir(TESK::pendingIncidentDir()).entryList({kind + QStringLiteral("_*.log")}, QDir::Files);
}

void removeIncidents()
{
    const QDir dir(TESK::pendingIncidentDir());
    // Without the underscore, the pattern catches the follow-up incidents as well.
    for (const QString &name : dir.entryList({QStringLiteral("inputfreeze*.log")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

QString readIncident(const QString &name)
{
    QFile file(QDir(TESK::pendingIncidentDir()).filePath(name));
    // A file that cannot be opened yields an empty string, so the callers' content checks fail
    // instead of passing unnoticed.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_Watchdog : public QObject
{
    Q_OBJECT

public:
    tst_Watchdog() { qputenv("TESK_INCIDENT_URLS", ""); }

private slots:
    void init();
    void cleanup();

    void heldKeysWarnOnceThenRecover();
    void aReplyAfterTheWarningRecoversNothing();
    void aShrinkingBufferRestartsTheTiming();
    void aUserActionWithoutKeysWaitsAMinute();
    void followUpAfterRecovery_data();
    void followUpAfterRecovery();
    void aRunningChildStandsTheWatchdogDown();
    void focusInAnotherWindowStandsItDown();
    void loadingBarAfterAShortBusyTime();
    void launchAnimationRestartsInsteadOfStacking();

private:
    void tick(qint64 at);
    void holdKeys(int count);

    // Milliseconds, read by the handler through the lambda given to setClock(). init() does not
    // reset it, so a test sets its own time, through tick() or directly.
    qint64 m_now = 1000000;
    ScreenHandler *handler = nullptr;
    FglForm *form = nullptr;
};

void tst_Watchdog::init()
{
    removeIncidents();
    ScreenHandler::setRecording(false);
    handler = new ScreenHandler;
    handler->setClock([this]() { return m_now; });
    handler->createWindow("T", "", 0, 0, 0, 0, "w_watch", "1");
    form = handler->currForm();
    form->setFormName(QStringLiteral("w_watch"));
    QVERIFY(form);
}

void tst_Watchdog::cleanup()
{
    delete handler;
    handler = nullptr;
    removeIncidents();
}

// Moves the clock to a point counted from the fixed base, not from the previous call, and runs one
// watchdog pass there. tick(4000) after tick(2000) means 4000 ms after tick(0).
void tst_Watchdog::tick(qint64 at)
{
    m_now = 1000000 + at;
    handler->checkInputWatchdog();
}

// Buffers count different letters starting with A; holdKeys(3) gives the A,B,C that the incident
// text lists.
void tst_Watchdog::holdKeys(int count)
{
    for (int i = 0; i < count; ++i)
        handler->bufferKey(new QKeyEvent(QEvent::KeyPress, Qt::Key_A + i, Qt::NoModifier,
                                               QString(QChar(QLatin1Char('a' + i)))));
}

void tst_Watchdog::heldKeysWarnOnceThenRecover()
{
    holdKeys(3);
    // The first pass that finds the keys held starts the timing, so later offsets equal the time
    // stuck.
    tick(0);
    tick(2000);
    QVERIFY(!handler->waitToastShown());
    tick(4000);
    QVERIFY(handler->waitToastShown());
    tick(6000);
    QVERIFY(handler->waitToastShown());
    tick(8000);
    QVERIFY(incidents("inputfreeze").isEmpty());

    // At 10000 ms the recovery does everything in one pass: the form waits for input again, the
    // held keys are dropped, the toast goes and a single incident is written.
    tick(10000);
    QVERIFY(form->isWaitingForResponse());
    QVERIFY(handler->keyBuffer().isEmpty());
    QVERIFY(!handler->waitToastShown());
    QCOMPARE(handler->recoveredAt(), m_now);
    QCOMPARE(handler->recoveredStuckMs(), 10000);
    const QStringList files = incidents("inputfreeze");
    QCOMPARE(files.size(), 1);
    const QString text = readIncident(files.first());
    QVERIFY2(text.startsWith("TESK5 INPUT WATCHDOG INCIDENT\n"), qPrintable(text));
    QVERIFY(text.contains("tesk_version  : 5.1.166\n"));
    QVERIFY(text.contains("form         : w_watch\n"));
    QVERIFY(text.contains("b_getch_swin : false (stuck 10000 ms)\n"));
    QVERIFY(text.contains("keybuffer    : 3 keys held [A,B,C]\n"));
    QVERIFY(text.contains("----- recent protocol exchanges (newest last) -----\n"));
}

void tst_Watchdog::aReplyAfterTheWarningRecoversNothing()
{
    holdKeys(2);
    tick(0);
    tick(4000);
    QVERIFY(handler->waitToastShown());
    form->setWaitingForResponse(true); // the program answered and waits again
    tick(6000);
    QVERIFY(!handler->waitToastShown());
    // Zero means that no timing is running. The held keys stay in the buffer, as only a recovery
    // discards them here.
    QCOMPARE(handler->stuckSince(), 0);
    tick(30000);
    QVERIFY(incidents("inputfreeze").isEmpty());
    QCOMPARE(handler->keyBuffer().size(), 2);
}

void tst_Watchdog::aShrinkingBufferRestartsTheTiming()
{
    holdKeys(3);
    tick(0);
    tick(9000);
    ScreenHandlerTestAccess(handler).takeFirstBufferedKey();
    tick(9500); // restarts the timing here
    // Only 8500 ms after the restart at 9500, though 18000 ms after the first pass; a timing that
    // had not restarted would have recovered by now. The 10000 ms are complete at 19500.
    tick(18000);
    QVERIFY(incidents("inputfreeze").isEmpty());
    tick(19500);
    QCOMPARE(incidents("inputfreeze").size(), 1);
}

// A sent menu command with no key held also counts as stuck, but shows no toast at 10000 ms and
// recovers only at 60000 ms.
void tst_Watchdog::aUserActionWithoutKeysWaitsAMinute()
{
    form->setMenuCommandSent(true);
    tick(0);
    tick(10000);
    QVERIFY(!handler->waitToastShown());
    tick(59000);
    QVERIFY(incidents("inputfreeze").isEmpty());
    tick(60000);
    QCOMPARE(incidents("inputfreeze").size(), 1);
    QVERIFY(form->isWaitingForResponse());
}

void tst_Watchdog::followUpAfterRecovery_data()
{
    QTest::addColumn<qint64>("answeredAfter");
    QTest::addColumn<QString>("verdict"); // empty: no follow-up incident
    QTest::newRow("soon: slow server")
        << qint64(2000) << "4GL answered shortly after recovery -> SLOW OP (server latency), not a client hang";
    QTest::newRow("late: a fresh action") << qint64(20000) << "no prompt 4GL answer -> a fresh user action or a true hang";
    // One millisecond more than the 600000 ms in ten minutes.
    QTest::newRow("beyond ten minutes: none") << qint64(600001) << "";
}

void tst_Watchdog::followUpAfterRecovery()
{
    QFETCH(qint64, answeredAfter);
    QFETCH(QString, verdict);
    holdKeys(1);
    tick(0);
    tick(10000);
    QVERIFY(form->isWaitingForResponse());
    // The clock moves on without a watchdog pass, so the answer processed below is the next thing
    // the handler sees after the recovery.
    m_now += answeredAfter;
    Fgl::Event event;
    event.id = QStringLiteral("4");
    form->dialogInput().enqueue({event});
    handler->processResponse();
    // The answer uses up the recovery even when it comes too late for a follow-up, so a later
    // answer is not measured against it.
    QCOMPARE(handler->recoveredAt(), 0);
    const QStringList files = incidents("inputfreezefollowup");
    if (verdict.isEmpty()) {
        QVERIFY(files.isEmpty());
        return;
    }
    QCOMPARE(files.size(), 1);
    const QString text = readIncident(files.first());
    QVERIFY2(text.contains("answeredAfterMs: " + QString::number(answeredAfter) + "\n"), qPrintable(text));
    QVERIFY(text.contains("orig_stuck_ms  : 10000\n"));
    QVERIFY(text.contains("verdict        : " + verdict + "\n"));
}

void tst_Watchdog::aRunningChildStandsTheWatchdogDown()
{
    ScreenHandler child;
    ScreenHandlerTestAccess(child).setProcessId(77);
    ScreenHandlerTestAccess(handler).setRunning(true);
    // The same number as the child's process id, which ties the child to this handler.
    handler->setRunChildPid(77);
    {
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler << handler << &child;
    }
    holdKeys(2);
    tick(0);
    tick(4000);
    tick(20000);
    {
        // Both pointers leave the shared list before the checks, because a failing QVERIFY returns
        // at once and would leave the list pointing to the destroyed child and to the handler that
        // cleanup() deletes.
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.removeAll(handler);
        MainFrame::ql_screenhandler.removeAll(&child);
    }
    QVERIFY(!handler->waitToastShown());
    QVERIFY(incidents("inputfreeze").isEmpty());
    QCOMPARE(handler->keyBuffer().size(), 2);
}

void tst_Watchdog::focusInAnotherWindowStandsItDown()
{
    QMainWindow other;
    auto *edit = new QLineEdit(&other);
    other.setCentralWidget(edit);
    other.show();
    other.activateWindow();
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Keyboard focus has to be in the other window before the first pass, or the handler would be
    // judged in the wrong situation.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    holdKeys(2);
    tick(0);
    tick(4000);
    tick(20000);
    QVERIFY(!handler->waitToastShown());
    QVERIFY(incidents("inputfreeze").isEmpty());
    // The two checks are 1000 ms apart, well over the 450 ms after which
    // loadingBarAfterAShortBusyTime() expects the bar, so elapsed time is not what keeps it
    // hidden.
    m_now = 30000;
    handler->checkLoadingBar();
    m_now = 31000;
    handler->checkLoadingBar();
    QVERIFY(!handler->loadingBarShown());
}

void tst_Watchdog::loadingBarAfterAShortBusyTime()
{
    form->setMenuCommandSent(true);
    m_now = 5000;
    // The first check that finds the form busy starts the count at 5000. The bar is still hidden
    // after 449 ms and appears at exactly 450 ms.
    handler->checkLoadingBar();
    m_now = 5449;
    handler->checkLoadingBar();
    QVERIFY(!handler->loadingBarShown());
    m_now = 5450;
    handler->checkLoadingBar();
    QVERIFY(handler->loadingBarShown());
    QCOMPARE(handler->loadingBarForm(), form);

    form->setWaitingForResponse(true);
    // The clock has not moved: the bar goes as soon as a check finds the form waiting, and
    // busySince() returns to 0, meaning not busy.
    handler->checkLoadingBar();
    QVERIFY(!handler->loadingBarShown());
    QVERIFY(!handler->loadingBarForm());
    QCOMPARE(handler->busySince(), 0);
}

void tst_Watchdog::launchAnimationRestartsInsteadOfStacking()
{
    m_now = 100;
    handler->startLaunchAnimation();
    QVERIFY(handler->launchAnimRunning());
    QCOMPARE(ScreenHandler::launchAnimHandler(), handler);
    m_now = 300;
    handler->startLaunchAnimation();
    // The second start keeps the first start time, and a single stop is enough to end the
    // animation.
    QCOMPARE(handler->launchAnimStart(), 100);
    handler->stopLaunchAnimation();
    QVERIFY(!handler->launchAnimRunning());
    QVERIFY(!ScreenHandler::launchAnimHandler());

    // The 15 s limit ends an animation nobody stopped.
    ScreenHandler::Timing timing;
    // Shortened so that the limit falls within the time QTRY_VERIFY waits. The test clock stands
    // still at 300 meanwhile, so the limit has to run out in real time.
    timing.launchAnimLimitMs = 10;
    handler->setTiming(timing);
    handler->startLaunchAnimation();
    QTRY_VERIFY(!handler->launchAnimRunning());

    // No window was created for this handler, so starting the animation has no effect.
    ScreenHandler empty;
    empty.startLaunchAnimation();
    QVERIFY(!empty.launchAnimRunning());
}

TESK_TEST_MAIN(tst_Watchdog)
#include "tst_watchdog.moc"
