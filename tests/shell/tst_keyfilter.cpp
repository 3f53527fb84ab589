/*
 * Sends key events through an application-wide event filter and checks where each one ends up: in
 * the handler's key buffer, in the focused field, in an action or in the main window's slots.
 * init() builds a form with two line fields, makes it the current form of a screen handler and
 * enters that handler in the global list, where the filter's lookup finds it; cleanup() takes this
 * apart in a fixed order. Spontaneous events play the user's typing, events sent with sendEvent()
 * play the replay of buffered keys. The outcome depends on the form's state, on whether it waits
 * for a response and on the focus.
 */
#include "TestMain.h"

#include "Action.h"
#include "AiAssistantPanel.h"
#include "ApplicationKeyFilter.h"
#include "Context.h"
#include "FglForm.h"
#include "LineEdit.h"
#include "MainFrame.h"
#include "RingMenu.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "StderrCapture.h"
#include "UniversalSearch.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDomDocument>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>
#include <QAbstractItemView>

#include <memory>

namespace {

// Stands for the main window: counts the global shortcuts it is asked to serve.
class ShortcutTarget : public QObject
{
    Q_OBJECT

public:
    // The fixture keeps one target for the whole run, so cleanup() sets both counters back to zero
    // and each test counts from there.
    int searches = 0;
    int navigators = 0;

public slots:
    void showUniversalSearch() { ++searches; }
    void toggleWindowNavigator() { ++navigators; }
};

// What the window system delivers: a spontaneous key event.
bool sendSpontaneous(QWidget *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                     const QString &text = QString(), bool autoRepeat = false, quint32 nativeKey = 0)
{
    // This longer constructor is needed because it takes the native virtual key, by which the
    // tests tell the two Shift keys apart. Scan code and native modifiers stay 0.
    QKeyEvent event(type, key, modifiers, 0, nativeKey, 0, text, autoRepeat);
    // QCoreApplication::sendEvent() clears the spontaneous flag, so the flag is set by hand and
    // the event goes straight to notify(), which still runs the application's event filters.
    QSpontaneKeyEvent::setSpontaneous(&event);
    return qApp->notify(target, &event);
}

// Polls until the widget has the focus or the time is up.
bool waitForFocus(QWidget *widget, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // Each round handles events for at most about 20 ms, so the deadline is looked at often even
    // while events keep coming.
    while (QApplication::focusWidget() != widget && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Compared once more, because the focus may have arrived in the very round in which the time
    // ran out.
    return QApplication::focusWidget() == widget;
}

// Joins the texts in list order, so that one string comparison checks content and order together.
// The list keeps its events; the caller still has to delete them.
QString keyTexts(const QList<QKeyEvent *> &events)
{
    QString result;
    for (const QKeyEvent *event : events)
        result += event->text();
    return result;
}

} // namespace

// The fixture. QtTest runs init() and cleanup() around each test function and around each row of a
// _data function, so no row sees the form, handler or buffer of another.
class tst_KeyFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typedKeysBufferedInOrder();
    void replayedCopiesReachTheField();
    void keyTrace();
    void notBuffered_data();
    void notBuffered();
    void rightShiftAloneIsBuffered();
    void globalShortcuts();
    void searchVisibleTakesKeys();
    void heldKeys_data();
    void heldKeys();
    void releaseWithRingMenuOnlyClearsFlag();
    void openComboListGetsReturn();
    void functionKeyTriggersFormAction_data();
    void functionKeyTriggersFormAction();
    void menuShortcutTriggersNamedAction();
    void noHandlerTakesNothing();
    void keyContext();

private:
    // Takes an int because the data tables carry the form states as plain numbers.
    void setState(int state);
    QList<QKeyEvent *> takeBuffer();

    // Declared before m_filter, which has it as parent: members are destroyed in reverse order, so
    // the filter goes first and is not deleted a second time by its parent.
    ShortcutTarget m_target;
    std::unique_ptr<ApplicationKeyFilter> m_filter;
    std::unique_ptr<ScreenHandler> m_handler;
    std::unique_ptr<FglForm> m_form;
    // Both fields belong to the widget tree of m_form. The pointers are good from init() until
    // cleanup() deletes the form.
    LineEdit *m_edit = nullptr;
    LineEdit *m_other = nullptr;
};

void tst_KeyFilter::initTestCase()
{
    // Read once per process, so before the first key.
    qputenv("TESK_KEYTRACE", "1");
}

void tst_KeyFilter::init()
{
    // The filter calls its parent's slots; the stand-in main window counts them.
    m_filter.reset(new ApplicationKeyFilter(&m_target));
    // Installed on the application, so the filter sees the events of every widget in the GUI
    // thread, whichever window they are for.
    qApp->installEventFilter(m_filter.get());

    m_form = std::make_unique<FglForm>(QStringLiteral("w_keys"), 0, 0);
    auto *central = new QWidget(m_form.get());
    auto *layout = new QVBoxLayout(central);
    m_edit = new LineEdit(central);
    m_edit->setObjectName(QStringLiteral("name"));
    m_other = new LineEdit(central);
    m_other->setObjectName(QStringLiteral("city"));
    layout->addWidget(m_edit);
    layout->addWidget(m_other);
    m_form->setCentralWidget(central);
    // The starting point for the tests that do not call setState(): a form in INPUT state with the
    // focus in its first field.
    m_form->setState(Fgl::INPUT);

    m_handler = std::make_unique<ScreenHandler>();
    ScreenHandlerTestAccess(m_handler).setCurrForm(m_form.get());
    {
        // The list is shared under this mutex. The inner block lets go of the lock before the
        // window is shown and events are processed, so code that looks up a handler in the
        // meantime can take it. The contains() check keeps the handler from standing in the list
        // twice.
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        if (!MainFrame::ql_screenhandler.contains(m_handler.get()))
            MainFrame::ql_screenhandler.append(m_handler.get());
    }
    m_form->show();
    QApplication::setActiveWindow(m_form.get());
    // If the window does not become active, the init fails here and QtTest skips the test
    // function, instead of letting it send keys to a form without the focus.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_edit);
}

void tst_KeyFilter::cleanup()
{
    // The filter is taken off first, so that no event raised by the teardown still passes through
    // it. After that the handler leaves the global list while it is still alive, so a lookup
    // cannot find a deleted one.
    qApp->removeEventFilter(m_filter.get());
    {
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.removeAll(m_handler.get());
    }
    // Keys that a test left in the buffer are deleted here, while the handler that holds them
    // still exists.
    qDeleteAll(takeBuffer());
    // The handler lets go of the form before the form is deleted, so it does not keep a pointer to
    // it in between.
    ScreenHandlerTestAccess(m_handler).setCurrForm(nullptr);
    m_form.reset();
    m_handler.reset();
    m_filter.reset();
    m_target.searches = m_target.navigators = 0;
}

void tst_KeyFilter::setState(int state)
{
    // init() has already put the form into INPUT. That state is taken back before the new one is
    // set, so the test runs with the requested state and not with one placed on top of the other.
    m_form->revertState(m_form->currentState());
    m_form->setState(Fgl::State(state));
}

QList<QKeyEvent *> tst_KeyFilter::takeBuffer()
{
    // The events come out of the handler and belong to the caller, which deletes them. keyBuffer()
    // in contrast just looks, and leaves them where they are.
    return m_handler ? ScreenHandlerTestAccess(m_handler).releaseKeyBuffer() : QList<QKeyEvent *>();
}

void tst_KeyFilter::typedKeysBufferedInOrder()
{
    // The program is busy: what the user types goes into the handler's buffer, not the field.
    QTest::keyClicks(m_edit, QStringLiteral("aB1"));
    QVERIFY(m_edit->text().isEmpty());
    const QList<QKeyEvent *> buffered = takeBuffer();
    // Three characters give three entries: the presses are stored, the releases that keyClicks()
    // sends as well are not.
    QCOMPARE(buffered.size(), 3);
    QCOMPARE(keyTexts(buffered), QStringLiteral("aB1"));
    // Qt's key codes do not know letter case, so "a" has Key_A. The case is kept in the event's
    // text, which the comparison above covers.
    QCOMPARE(buffered.at(0)->key(), int(Qt::Key_A));
    QCOMPARE(buffered.at(1)->key(), int(Qt::Key_B));
    QCOMPARE(buffered.at(2)->type(), QEvent::KeyPress);
    // A key waiting in the buffer also marks the form as having a user action pending.
    QVERIFY(m_form->userActionPending());
    qDeleteAll(buffered);
}

void tst_KeyFilter::replayedCopiesReachTheField()
{
    // Tab between the letters: the copies re-create the very events, in order, and being sent
    // by the application they pass the filter.
    QTest::keyClicks(m_edit, QStringLiteral("ab"));
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTest::keyClicks(m_edit, QStringLiteral("c"));
    const QList<QKeyEvent *> buffered = takeBuffer();
    // Four presses: a, b, Tab, c. Tab stands at index 2 and has not moved the focus yet, as it
    // went into the buffer like the letters.
    QCOMPARE(buffered.size(), 4);
    QCOMPARE(buffered.at(2)->key(), int(Qt::Key_Tab));

    // They are replayed once the program waits again: the form is armed, its dialog holds both
    // fields and it watches them, as its layout does.
    auto *context = new Context(m_form.get());
    context->addField(m_edit);
    context->addField(m_other);
    m_form->setContext(context);
    m_edit->installEventFilter(m_form.get());
    m_other->installEventFilter(m_form.get());
    m_form->setCurrentWidget(m_edit);
    m_form->setWaitingForResponse(true);
    for (QKeyEvent *copy : buffered) {
        // The receiver is looked up anew for each copy. After the Tab it is the second field, so
        // "c" lands there and not behind "ab".
        QApplication::sendEvent(QApplication::focusWidget(), copy);
        // The form moves the focus through the event loop.
        if (copy->key() == Qt::Key_Tab)
            QTRY_COMPARE(QApplication::focusWidget(), m_other);
    }
    QCOMPARE(m_edit->text(), QStringLiteral("ab"));
    QCOMPARE(m_other->text(), QStringLiteral("c"));
    QCOMPARE(QApplication::focusWidget(), m_other);
    // Had the filter treated the copies as typing, they would be back in the buffer now and the
    // fields would be empty.
    QVERIFY(m_handler->keyBuffer().isEmpty());
    qDeleteAll(buffered);
}

void tst_KeyFilter::keyTrace()
{
    // The trace prints this as getch=0 in both lines.
    m_form->setWaitingForResponse(false);
    StderrCapture capture;
    QTest::keyClick(m_edit, Qt::Key_X);
    QTest::keyClick(m_edit, Qt::Key_Y);
    // Other output on stderr is left out. Two clicks make four events but two lines, since the
    // trace is written for the presses.
    const QStringList lines = capture.lines().filter(QStringLiteral("KEYTRACE"));
    QCOMPARE(lines.size(), 2);
    // The comparison stops at "t=", because the time behind it differs from run to run. 0x58 is
    // Qt::Key_X, and buf=1 shows that the count already includes the key being traced.
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("KEYTRACE buffered key=0x58 getch=0 buf=1 focus=LineEdit/'name' t=")),
             qPrintable(lines.at(0)));
    QVERIFY(lines.at(1).contains(QStringLiteral("key=0x59 getch=0 buf=2 ")));
}

void tst_KeyFilter::notBuffered_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("key");
    // Kept as int, like state and key, because these columns need no metatype of their own; the
    // test converts the value back to Qt::KeyboardModifiers.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("nativeKey");
    QTest::addColumn<bool>("inUtility");

    QTest::newRow("MENU state") << int(Fgl::MENU) << int(Qt::Key_A) << 0 << 0u << false;
    QTest::newRow("Shift+Return") << int(Fgl::INPUT) << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0u << false;
    // Left and right Shift share Qt::Key_Shift and differ in the native key alone. This one passes
    // by the buffer, while rightShiftAloneIsBuffered() sends 0xFFE2 and finds it stored.
    QTest::newRow("left Shift key") << int(Fgl::INPUT) << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 0xFFE1u << false;
    // State and key are those of ordinary buffered typing; what makes the difference is that the
    // focus is inside the panel.
    QTest::newRow("AI panel in the form") << int(Fgl::INPUT) << int(Qt::Key_A) << 0 << 0u << true;
}

void tst_KeyFilter::notBuffered()
{
    QFETCH(int, state);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint32, nativeKey);
    QFETCH(bool, inUtility);

    setState(state);
    QWidget *target = m_edit;
    if (inUtility) {
        // The panel is a child of the form's central widget, so its input lies inside the active
        // form and still must not be treated as one of the form's fields.
        auto *panel = new AiAssistantPanel(m_form->centralWidget());
        auto *input = new QLineEdit(panel);
        panel->show();
        input->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), input);
        target = input;
    }
    // The return value is fetched and set aside: the rows are judged by the buffer and by the text
    // that arrives.
    const bool taken = sendSpontaneous(target, QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers),
                                       key == Qt::Key_A ? QStringLiteral("a") : QString(), false, nativeKey);
    Q_UNUSED(taken);
    QVERIFY(m_handler->keyBuffer().isEmpty());
    // An empty buffer alone could also mean that the key was swallowed. For the letter rows the
    // text in the target shows that it got through.
    if (key == Qt::Key_A)
        QCOMPARE(qobject_cast<QLineEdit *>(target)->text(), QStringLiteral("a"));
}

void tst_KeyFilter::rightShiftAloneIsBuffered()
{
    sendSpontaneous(m_edit, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), false, 0xFFE2);
    QCOMPARE(m_handler->keyBuffer().size(), 1);
    // The stored copy has to keep the native key too, otherwise a replay could not tell which
    // Shift was pressed.
    QCOMPARE(m_handler->keyBuffer().first()->nativeVirtualKey(), 0xFFE2u);
}

void tst_KeyFilter::globalShortcuts()
{
    // With a modifier, keyClick() first sends a press of the Control key by itself and then the
    // letter. That is why the buffer may hold Control keys afterwards.
    QTest::keyClick(m_edit, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(m_edit, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(m_target.searches, 1);
    QCOMPARE(m_target.navigators, 1);
    // Only the Control key itself went to the buffer, not K or W.
    for (const QKeyEvent *event : m_handler->keyBuffer().keys())
        QCOMPARE(event->key(), int(Qt::Key_Control));

    // From a utility window too; Ctrl+Shift+K is nothing special.
    auto *panel = new AiAssistantPanel(m_form->centralWidget());
    auto *input = new QLineEdit(panel);
    panel->show();
    input->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), input);
    QTest::keyClick(input, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(m_target.searches, 2);
    // The count stays at 2, so the modifiers have to match exactly and not just include Control.
    QTest::keyClick(input, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_target.searches, 2);
}

void tst_KeyFilter::searchVisibleTakesKeys()
{
    // Owned by this test, so the search window is gone when the function ends and the tests after
    // it start without one.
    auto search = std::make_unique<UniversalSearch>(nullptr);
    search->show();
    QVERIFY(UniversalSearch::instance() == search.get());
    QTest::keyClicks(m_edit, QStringLiteral("ab"));
    QVERIFY(m_handler->keyBuffer().isEmpty());
    QCOMPARE(m_edit->text(), QStringLiteral("ab"));
    // The navigator shortcut is served even while the search window is showing and the buffer is
    // bypassed.
    QTest::keyClick(m_edit, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(m_target.navigators, 1);
}

void tst_KeyFilter::heldKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buffered"); // of the press and two repeats

    QTest::newRow("Down repeats are buffered") << int(Qt::Key_Down) << QString() << 3;
    QTest::newRow("Tab repeats are buffered") << int(Qt::Key_Tab) << QString() << 3;
    // A held letter is stored once, for its first press; its two repeats do not reach the buffer.
    // The navigation keys above count each repeat, 1 + 2 = 3.
    QTest::newRow("letter repeats pass") << int(Qt::Key_A) << "a" << 1;
}

void tst_KeyFilter::heldKeys()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, buffered);

    setState(Fgl::INPUTARRAY);
    // The form's current field is deliberately not the one with the focus. Only then can the end
    // of the test show that the focus was moved back to it.
    m_form->setCurrentWidget(m_other);
    sendSpontaneous(m_edit, QEvent::KeyPress, key, Qt::NoModifier, text, false);
    QVERIFY(!m_filter->keyAutoRepeat());
    // Each repeat comes as a release and a press, both marked as auto-repeat. The marked release
    // must not pass for the user letting go, or the flag checked below would be off.
    for (int i = 0; i < 2; ++i) {
        sendSpontaneous(m_edit, QEvent::KeyRelease, key, Qt::NoModifier, text, true);
        sendSpontaneous(m_edit, QEvent::KeyPress, key, Qt::NoModifier, text, true);
    }
    QCOMPARE(int(m_handler->keyBuffer().size()), buffered);
    QVERIFY(m_filter->keyAutoRepeat());

    // Letting go puts the focus back on the current field, through the form.
    sendSpontaneous(m_edit, QEvent::KeyRelease, key, Qt::NoModifier, text, false);
    QVERIFY(!m_filter->keyAutoRepeat());
    QVERIFY2(waitForFocus(m_other, 1000), "the current field did not get the focus back");
}

void tst_KeyFilter::releaseWithRingMenuOnlyClearsFlag()
{
    setState(Fgl::DISPLAYARRAY);
    auto menu = std::make_unique<RingMenu>(QStringLiteral("Menu"), m_form.get(), QString());
    m_form->setMenu(menu.get());
    m_form->setCurrentWidget(m_other);
    // Sent as a repeat right away, which is enough to raise the flag; no first press is needed.
    sendSpontaneous(m_edit, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QVERIFY(m_filter->keyAutoRepeat());
    sendSpontaneous(m_edit, QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QVERIFY(!m_filter->keyAutoRepeat());
    // Here the focus stays in m_edit although the current field is m_other. With a ring menu on
    // the form, the release does not hand the focus back as it does in heldKeys().
    QCOMPARE(QApplication::focusWidget(), m_edit);
}

void tst_KeyFilter::openComboListGetsReturn()
{
    auto *combo = new QComboBox(m_form->centralWidget());
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    combo->show();
    m_form->setCurrentWidget(combo);
    QKeyEvent closedList(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    // The event starts out as not accepted, so that isAccepted() afterwards tells what the
    // receivers did with it.
    closedList.ignore();
    QApplication::sendEvent(combo, &closedList);
    QVERIFY(!closedList.isAccepted());

    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    QKeyEvent openList(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    openList.ignore();
    // Called directly to see the filter's own answer: with the list open it takes the Return
    // override itself and accepts it.
    QVERIFY(m_filter->eventFilter(combo, &openList));
    QVERIFY(openList.isAccepted());

    // The open list takes its keys itself: Down moves in it, Escape closes it.
    QVERIFY(QApplication::activePopupWidget());
    sendSpontaneous(QApplication::activePopupWidget(), QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    sendSpontaneous(combo->view(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Neither key was buffered, although the form is in INPUT state, where typing would normally
    // be stored.
    QVERIFY(m_handler->keyBuffer().isEmpty());
    QTRY_VERIFY(!combo->view()->isVisible());
}

void tst_KeyFilter::functionKeyTriggersFormAction_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<bool>("keyAhead");
    QTest::newRow("program waits: at once") << true << false;
    // Typed in one batch with the letters before it: its event carries them, so it waits behind
    // them.
    QTest::newRow("program waits, a letter before it still buffered: after it") << true << true;
    // A program event asked for while busy would be dropped; it waits its turn behind the keys
    // typed before it.
    QTest::newRow("program busy: when it waits again") << false << false;
}

void tst_KeyFilter::functionKeyTriggersFormAction()
{
    QFETCH(bool, waiting);
    QFETCH(bool, keyAhead);
    auto *action = new Action(QStringLiteral("f5"), QStringLiteral("Refresh"), m_form.get());
    action->setShortcut(QKeySequence(Qt::Key_F5));
    m_form->addAction(action);
    m_form->addFormAction(action);
    // Makes sure that the form finds the action by its key before the filter is tested; otherwise
    // a missing trigger could have its cause here.
    QCOMPARE(m_form->enabledActionForShortcut(QKeySequence(Qt::Key_F5)), static_cast<QAction *>(action));
    QSignalSpy triggered(action, &QAction::triggered);
    m_form->setWaitingForResponse(waiting);
    // The letter's replay is queued; the function key comes before it runs.
    if (keyAhead)
        QVERIFY(sendSpontaneous(m_edit, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));

    // The override is accepted, so the key comes as a press, which triggers the action once.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F5, Qt::NoModifier);
    override.ignore();
    // The filter accepts the override but returns false, so nothing has been triggered yet. In
    // menuShortcutTriggersNamedAction() the filter returns true and triggers at this stage.
    QVERIFY(!m_filter->eventFilter(m_edit, &override));
    QVERIFY(override.isAccepted());
    QVERIFY(sendSpontaneous(m_edit, QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
    if (!waiting || keyAhead) {
        QCOMPARE(triggered.size(), 0);
        const QList<QKeyEvent *> buffered = takeBuffer();
        // With a letter ahead the buffer holds "a" and F5, otherwise F5 alone. F5 has to be last
        // in both cases.
        QCOMPARE(buffered.size(), keyAhead ? 2 : 1);
        QCOMPARE(buffered.last()->key(), int(Qt::Key_F5));
        // The copies replayed in order once the program waits: the letter is in the field
        // before the action acts.
        m_form->setWaitingForResponse(true);
        for (QKeyEvent *copy : buffered) {
            // Checked before each copy is sent: F5 is the last one, so up to that point nothing
            // may have been triggered.
            QCOMPARE(triggered.size(), 0);
            QApplication::sendEvent(m_edit, copy);
        }
        QCOMPARE(m_edit->text(), keyAhead ? QStringLiteral("a") : QString());
        qDeleteAll(buffered);
    }
    // Holds for all three rows: exactly one trigger, whether the key acted at once or through the
    // replay.
    QCOMPARE(triggered.size(), 1);
    QVERIFY(m_handler->keyBuffer().isEmpty());
}

void tst_KeyFilter::menuShortcutTriggersNamedAction()
{
    setState(Fgl::MENU);
    auto *query = new Action(QStringLiteral("query"), QStringLiteral("Query"), m_form.get());
    auto *disabled = new Action(QStringLiteral("query"), QStringLiteral("Query"), m_form.get());
    disabled->setEnabled(false);
    // The disabled action has the same name and is added first, so a search that stopped at the
    // first match would trigger nothing.
    m_form->addAction(disabled);
    m_form->addAction(query);
    // The program's shortcut list names the command by its text, in another case.
    QDomDocument list;
    QVERIFY(list.setContent(QByteArrayLiteral("<ShortcutList><Shortcut name=\"Query\" text=\"\" shortcut=\"Ctrl+Q\"/>"
                                              "</ShortcutList>")));
    m_handler->parseXmlFile(list);
    QCOMPARE(m_handler->getTextForShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)), QStringLiteral("Query"));
    QSignalSpy triggered(query, &QAction::triggered);
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
    override.ignore();
    // The shortcut is finished with the override: the filter returns true and the action has run,
    // without a key press following.
    QVERIFY(m_filter->eventFilter(m_edit, &override));
    QVERIFY(override.isAccepted());
    QCOMPARE(triggered.size(), 1);
}

void tst_KeyFilter::noHandlerTakesNothing()
{
    {
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.removeAll(m_handler.get());
    }
    // Once the handler is out of the list the lookup finds none, though handler, form and focus
    // are all still there. The keys then go to the field as if there were no filter.
    QVERIFY(!ApplicationKeyFilter::findFocusedScreenHandler());
    QTest::keyClicks(m_edit, QStringLiteral("ab"));
    QCOMPARE(m_edit->text(), QStringLiteral("ab"));
    QVERIFY(m_handler->keyBuffer().isEmpty());
}

void tst_KeyFilter::keyContext()
{
    setState(Fgl::CONSTRUCT);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier);
    // The event type is handed over separately from the event: the key event is a press, yet the
    // context reports the ShortcutOverride given here.
    KeyContext context = ApplicationKeyFilter::makeKeyContext(m_handler.get(), &key, QEvent::ShortcutOverride, true, false);
    QCOMPARE(context.key, int(Qt::Key_F5));
    QCOMPARE(context.modifiers, int(Qt::ControlModifier));
    // The context holds the type as a plain number: 51 is QEvent::ShortcutOverride, and 6 further
    // down is QEvent::KeyPress.
    QCOMPARE(context.eventType, 51);
    QCOMPARE(context.focusClass, QStringLiteral("LineEdit"));
    QVERIFY(context.focusInActiveForm);
    QVERIFY(!context.inUtilityWindow);
    QVERIFY(context.formReservesKey);
    QCOMPARE(context.formState, int(Fgl::CONSTRUCT));
    QVERIFY(!context.popupActive);

    // A ring-menu button has the focus.
    auto *menu = new RingMenu(QStringLiteral("Menu"), m_form.get(), QString(), m_form->centralWidget());
    auto *button = new QPushButton(QStringLiteral("Query"), menu);
    // A ring menu starts disabled until the form's menu is the active one.
    menu->setEnabled(true);
    menu->show();
    button->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), button);
    // Without a key event the key is reported as 0, while the focus and form details are still
    // filled in.
    context = ApplicationKeyFilter::makeKeyContext(m_handler.get(), nullptr, QEvent::KeyPress, false, false);
    QCOMPARE(context.key, 0);
    QCOMPARE(context.eventType, 6);
    QVERIFY(context.focusOnRingMenuButton);
    QVERIFY(context.focusInActiveForm);

    // Without a handler nothing about forms is known.
    context = ApplicationKeyFilter::makeKeyContext(nullptr, nullptr, QEvent::KeyPress, false, false);
    QCOMPARE(context.formState, 0);
    QVERIFY(!context.focusInActiveForm);
    // The class of the focused widget comes from the application and not from the handler, so it
    // is known here as well.
    QCOMPARE(context.focusClass, QStringLiteral("QPushButton"));
}

// The classes with Q_OBJECT are defined in this .cpp file, so the moc output has to be included at
// its end, after their definitions.
TESK_TEST_MAIN(tst_KeyFilter)
#include "tst_keyfilter.moc"
