/*
 * Drives a ScreenHandler and its current form directly, without a connection, through the cycle of
 * waiting for input, replying and waiting for the program. waitForEvent arms the form, or sends an
 * event that is already queued; processResponse turns queued events into a reply and disarms the
 * form. Keys typed in between go through bufferKey and replayKeyboard, and what a replay may
 * deliver depends on whether the form is armed. Replies are observed through the fglFormResponse
 * signal. Part of the work is finished by the event loop, which is why many results are awaited
 * with the QTRY macros instead of being read at once.
 */
#include "TestMain.h"

#include "Action.h"
#include "Dialog.h"
#include "FglForm.h"
#include "LineEdit.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"

#include <QDomDocument>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>

namespace {

// Text that does not parse gives a null element, whose attributes read as empty strings. A
// malformed reply therefore fails the comparison that follows instead of crashing the test.
QDomElement root(const QString &text)
{
    QDomDocument doc;
    if (!doc.setContent(text))
        return QDomElement();
    return doc.documentElement();
}

Fgl::Event fglEvent(const QString &id, const QString &inField = QString())
{
    Fgl::Event e;
    e.id = id;
    e.inField = inField;
    return e;
}

// The reply builder is a neighbour's work; until it writes documents, replies built from
// events have no text to check.
// The accelerator names of an action, whether it keeps them as fields or behind accessors.
template <typename A>
auto acceleratorNames(const A *action, int) -> decltype(QStringList{action->acceleratorName(), action->acceleratorName2()})
{
    // The trailing decltype removes this overload when the accessors cannot be called. Where they
    // can, the argument 0 matches int exactly, so this one is preferred to the long version.
    return {action->acceleratorName(), action->acceleratorName2()};
}
// The fallback for plain fields: 0 converts to long once the overload above has dropped out. The
// body is instantiated only when it is chosen, so it need not compile for an action that has
// accessors.
template <typename A>
QStringList acceleratorNames(const A *action, long)
{
    return {action->acceleratorName, action->acceleratorName2};
}

// The reply builder answers with the handlers the program registered: one per id.
void registerHandlers(FglForm *form, const QStringList &ids)
{
    // This changes the form's state as well, so a test about an INPUT has to set Fgl::INPUT after
    // calling this function, not before.
    form->setState(Fgl::MENU);
    for (const QString &id : ids) {
        Fgl::Event handler;
        handler.type = Fgl::ON_ACTION;
        handler.attribute = QStringLiteral("action") + id;
        handler.id = id;
        form->addFormEvent(handler);
    }
}

QKeyEvent *key(int code, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return new QKeyEvent(QEvent::KeyPress, code, modifiers, text);
}

} // namespace

class tst_InputWait : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void handlersAreNamedInOrderOfCreation();
    void waitingForServerNotice();
    void anEnvelopeBeforeTheTimeoutShowsNoNotice();
    void queuedEventIsSentBeforeArming();
    void batchedReplyGivesOneLinePerPart_data();
    void batchedReplyGivesOneLinePerPart();
    void unusableSingleIdKeepsTheFormArmed();
    void typeAheadIsReplayedInOrder();
    void typeAheadIsNotTypedOverByTheFieldMarking();
    void busyReplayEchoesTextOnly();
    void echoAtTheNextWait_data();
    void echoAtTheNextWait();
    void typeAheadAfterTheDialogEndsWaitsForTheNextInput_data();
    void typeAheadAfterTheDialogEndsWaitsForTheNextInput();
    void bufferDroppedWhileAKeyIsReplayed_data();
    void bufferDroppedWhileAKeyIsReplayed();
    void setEventCreatesFormActions_data();
    void setEventCreatesFormActions();
    void dyingHandlerHandsItsPendingRunOn();
    void attachedDialogIsShownInsteadOfTheForm();
    void placeholderWindowIsNeverShown();

private:
    // The current field f1 of an INPUT in the shown, active form.
    LineEdit *inputField();

    ScreenHandler *handler = nullptr;
    // Borrowed from the handler's current window and fetched again in init; cleanup deletes only
    // the handler.
    FglForm *form = nullptr;
};

void tst_InputWait::init()
{
    ScreenHandler::setRecording(false);
    handler = new ScreenHandler;
    // The tests look for this number again as ENVELOPEID in the replies.
    ScreenHandlerTestAccess(handler).setEnvelopeId(31);
    // Without a window there is no current form, so this comes before currForm().
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    form = handler->currForm();
    QVERIFY(form);
}

void tst_InputWait::cleanup()
{
    ScreenHandler::setRecording(false);
    delete handler;
    handler = nullptr;
}

LineEdit *tst_InputWait::inputField()
{
    form->setState(Fgl::INPUT);
    auto *edit = new LineEdit(form->centralWidget());
    edit->setObjectName(QStringLiteral("f1"));
    // The field joins the layout the form already has, whereas other tests replace the central
    // widget. The form must then be shown and active, because a field gets keyboard focus only in
    // the active window.
    form->centralWidget()->layout()->addWidget(edit);
    form->setCurrentWidget(edit);
    form->show();
    QApplication::setActiveWindow(form);
    return edit;
}

void tst_InputWait::handlersAreNamedInOrderOfCreation()
{
    ScreenHandler second;
    ScreenHandler third;
    // Names are compared relative to the handler from init, since the numbering may already have
    // advanced by the time this test runs.
    QCOMPARE(second.objectName().toInt(), handler->objectName().toInt() + 1);
    QCOMPARE(third.objectName().toInt(), handler->objectName().toInt() + 2);
    QCOMPARE(ScreenHandler::handlerCount(), third.objectName().toInt());
}

void tst_InputWait::waitingForServerNotice()
{
    ScreenHandler::Timing timing;
    // Short enough for the notice to appear within the test without a noticeable delay.
    timing.protocolTimeoutMs = 20;
    handler->setTiming(timing);
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);

    handler->waitForEvent();
    QVERIFY(form->isWaitingForResponse());
    // The form is armed, so the reply leaves at once and disarms it. Only then does the time
    // without an answer from the program count: once it is over, the notice shows and the counter
    // stands at 1.
    handler->sendDirect("<TRIGGERED ID=\"1\"/>");
    QCOMPARE(replies.count(), 1);
    QVERIFY(!form->isWaitingForResponse());
    QTRY_VERIFY(form->isWaitingForServer());
    QCOMPARE(handler->protocolTimeouts(), 1);

    // A second reply before the server answers does not show the notice again.
    form->setWaitingForResponse(true);
    handler->sendDirect("<TRIGGERED ID=\"2\"/>");
    QTRY_COMPARE(handler->protocolTimeouts(), 2);
    // Called directly instead of waiting for the timer; the counter goes from 2 to 3 while the
    // notice is already up.
    handler->protocolTimeout();
    QCOMPARE(handler->protocolTimeouts(), 3);

    // The next envelope takes the notice away.
    handler->stopProtocolTimer();
    // The counter is back at zero immediately, but the notice may need a turn of the event loop,
    // hence the different checks.
    QCOMPARE(handler->protocolTimeouts(), 0);
    QTRY_VERIFY(!form->isWaitingForServer());

    // A timeout met by the next envelope in the same turn of the event loop: the notice does
    // not come back once the events are through.
    form->setWaitingForResponse(true);
    handler->sendDirect("<TRIGGERED ID=\"3\"/>");
    handler->protocolTimeout();
    QVERIFY(form->isWaitingForServer());
    handler->stopProtocolTimer();
    // Lets whatever the timeout and the stop have posted run in its order; the notice must still
    // be gone afterwards.
    QCoreApplication::processEvents();
    QVERIFY(!form->isWaitingForServer());
    QCOMPARE(handler->protocolTimeouts(), 0);
}

void tst_InputWait::anEnvelopeBeforeTheTimeoutShowsNoNotice()
{
    ScreenHandler::Timing timing;
    // Far longer than the test takes, so the timer cannot fire by itself and the counter must stay
    // at 0.
    timing.protocolTimeoutMs = 60000;
    handler->setTiming(timing);
    handler->sendDirect("<TRIGGERED ID=\"1\"/>"); // held: the form is not armed
    handler->waitForEvent();                       // sends it and starts the timer
    // Both the start and the stop of the timer are awaited, not expected to have happened when the
    // call returns.
    QTRY_VERIFY(handler->isProtocolTimerActive());
    handler->stopProtocolTimer();
    QTRY_VERIFY(!handler->isProtocolTimerActive());
    QCOMPARE(handler->protocolTimeouts(), 0);
    QVERIFY(!form->isWaitingForServer());
}

void tst_InputWait::queuedEventIsSentBeforeArming()
{
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    registerHandlers(form, {"5"});
    form->dialogInput().enqueue({fglEvent("5")});
    handler->waitForEvent();
    QVERIFY(form->eventQueue().isEmpty());
    // The queued event already answers this wait, so the form ends up unarmed. Arming it as well
    // would allow a second reply to the same envelope.
    QVERIFY(!form->isWaitingForResponse());
    // The handler remembers which step took the arming away; here it must be the sending of the
    // queued event.
    QCOMPARE(handler->lastDisarm(), QStringLiteral("processResponse"));
    QCOMPARE(replies.count(), 1);
    const QDomElement reply = root(replies.first().first().toString());
    QCOMPARE(reply.attribute("ID"), QStringLiteral("5"));
    QCOMPARE(reply.attribute("ENVELOPEID"), QStringLiteral("31"));
}

// The second column serves twice: it lists the ids expected in the reply and the handlers that get
// registered. In the row with "a b" that part therefore has no handler, and only 12 is left.
void tst_InputWait::batchedReplyGivesOneLinePerPart_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("three parts") << "11,12,13" << QStringList{"11", "12", "13"};
    QTest::newRow("an empty part is skipped") << "11,,13" << QStringList{"11", "13"};
    QTest::newRow("a leading empty part") << ",12" << QStringList{"12"};
    QTest::newRow("a part the builder refuses") << "a b,12" << QStringList{"12"};
    QTest::newRow("the quit paths' own id passes") << "-999,12" << QStringList{"-999", "12"};
}

void tst_InputWait::batchedReplyGivesOneLinePerPart()
{
    QFETCH(QString, id);
    QFETCH(QStringList, sent);
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    registerHandlers(form, sent);
    // processResponse is called directly here, so the test does the arming that waitForEvent would
    // otherwise do.
    form->setWaitingForResponse(true);
    form->dialogInput().enqueue({fglEvent(id, "f")});
    handler->processResponse();
    // The client goes on, the reply left and the form waits for the program.
    QVERIFY(form->eventQueue().isEmpty());
    QVERIFY(!form->isWaitingForResponse());
    QVERIFY(form->sendFieldValues());
    // However many parts there are, they leave in a single signal, as lines of one text.
    QCOMPARE(replies.count(), 1);
    const QString text = replies.first().first().toString();
    // The part counters appear only when several parts are really sent. ",12" names two parts, but
    // with one usable it must look like a reply that was never batched.
    if (sent.size() == 1) {
        // One usable part left: an ordinary reply.
        const QDomElement reply = root(text);
        QCOMPARE(reply.attribute("ID"), sent.first());
        QVERIFY(!reply.hasAttribute("CNT"));
        QCOMPARE(reply.attribute("ENVELOPEID"), QStringLiteral("31"));
        return;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    // This also rules out a trailing line break, which would add an empty line to the split.
    QCOMPARE(lines.size(), sent.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QDomElement part = root(lines.at(i));
        QCOMPARE(part.attribute("ID"), sent.at(i));
        // Numbering happens after unusable parts are dropped. For "11,,13" the lines carry ID 11
        // with CNT 1 and ID 13 with CNT 2, both with MAXCNT 2, so there is no gap in the sequence.
        QCOMPARE(part.attribute("CNT"), QString::number(i + 1));
        QCOMPARE(part.attribute("MAXCNT"), QString::number(sent.size()));
        QCOMPARE(part.attribute("ENVELOPEID"), QStringLiteral("31"));
    }
    QCOMPARE(root(lines.last()).attribute("INFIELD"), QStringLiteral("f"));
}

void tst_InputWait::unusableSingleIdKeepsTheFormArmed()
{
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    form->setWaitingForResponse(true);
    // One id the builder refuses and one that is empty: both are taken off the queue, yet nothing
    // is sent. The form must stay armed, because the program is still waiting and the user has to
    // be able to answer.
    form->dialogInput().enqueue({fglEvent("a b"), fglEvent(QString())});
    handler->processResponse();
    QCOMPARE(replies.count(), 0);
    QVERIFY(form->eventQueue().isEmpty());
    QVERIFY(form->isWaitingForResponse());
}

void tst_InputWait::typeAheadIsReplayedInOrder()
{
    form->setState(Fgl::INPUT);
    auto *edit = new QLineEdit(form);
    form->setCentralWidget(edit);
    form->setCurrentWidget(edit);
    QString expected;
    // Of 50 keys, number 10 is Ctrl+S in place of a letter, so 49 letters are expected. The first
    // replay types a to j, which is expected.left(10), and leaves Ctrl+S and the 39 letters behind
    // it: 40 keys.
    for (int i = 0; i < 50; ++i) {
        if (i == 10) {
            // Not echoed while the program is busy: the replay stops there until the next wait.
            handler->bufferKey(key(Qt::Key_S, QStringLiteral("\x13"), Qt::ControlModifier));
            continue;
        }
        const QString letter(QChar(QLatin1Char('a' + i % 26)));
        expected += letter;
        handler->bufferKey(key(Qt::Key_A + i % 26, letter));
    }
    QVERIFY(!form->isWaitingForResponse());
    handler->replayKeyboard();
    QCOMPARE(edit->text(), expected.left(10));
    QCOMPARE(handler->keyBuffer().size(), 40);

    handler->waitForEvent();
    QVERIFY(form->isWaitingForResponse());
    // The replay follows the field's focus through the event loop.
    QTRY_VERIFY(handler->keyBuffer().isEmpty());
    // Ctrl+S was delivered in its turn but adds no text, so the letters before and after it join
    // up in typing order.
    QCOMPARE(edit->text(), expected);
    QVERIFY(!handler->replaying());
}

void tst_InputWait::typeAheadIsNotTypedOverByTheFieldMarking()
{
    // The first key comes before the field's focus and marking, which the input wait posts.
    LineEdit *edit = inputField();
    // The window must really be active first, otherwise the field would not receive the focus
    // whose marking this test is about.
    QVERIFY(QTest::qWaitForWindowActive(form));
    handler->bufferKey(key(Qt::Key_M, QStringLiteral("M")));
    handler->waitForEvent();
    QTRY_VERIFY(handler->keyBuffer().isEmpty());
    // Checking the text too early would prove nothing: the marking that could endanger the "M"
    // comes with the pending focus.
    QTRY_VERIFY(!form->focusPending());
    QCOMPARE(edit->text(), QStringLiteral("M"));
    // The next key adds to it instead of replacing a marked "M".
    handler->bufferKey(key(Qt::Key_E, QStringLiteral("e")));
    handler->replayKeyboard();
    QTRY_VERIFY(handler->keyBuffer().isEmpty());
    QCOMPARE(edit->text(), QStringLiteral("Me"));
}

namespace {

// Drops the handler's type-ahead at the first key the field gets, as the input watchdog's
// recovery does when a key runs a nested event loop.
class DropBufferOnKey : public QObject
{
public:
    explicit DropBufferOnKey(ScreenHandler *handler) : m_handler(handler) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The buffer is emptied before the field sees the key, but the key itself still gets
        // through, because the base class filter returns false.
        if (event->type() == QEvent::KeyPress && m_handler)
            m_handler->clearKeyBuffer();
        return QObject::eventFilter(watched, event);
    }

private:
    ScreenHandler *m_handler;
};

} // namespace

void tst_InputWait::bufferDroppedWhileAKeyIsReplayed_data()
{
    QTest::addColumn<bool>("armed");
    QTest::newRow("replayed at the input wait") << true;
    QTest::newRow("echoed while the program is busy") << false;
}

void tst_InputWait::bufferDroppedWhileAKeyIsReplayed()
{
    QFETCH(bool, armed);
    form->setState(Fgl::INPUT);
    auto *edit = new QLineEdit(form);
    form->setCentralWidget(edit);
    form->setCurrentWidget(edit);
    DropBufferOnKey dropper(handler);
    edit->installEventFilter(&dropper);
    // All three events have the same key code and differ only in their text, which is what a line
    // edit inserts. The result thus shows which of them arrived.
    for (const char *letter : {"x", "y", "z"})
        handler->bufferKey(key(Qt::Key_X, QString::fromLatin1(letter)));
    // Chooses the path under test: armed, the replay delivers keys as input; unarmed, it only
    // echoes them.
    form->setWaitingForResponse(armed);
    handler->replayKeyboard();
    // The key being replayed is typed; the dropped ones are gone, none twice.
    QCOMPARE(edit->text(), QStringLiteral("x"));
    QVERIFY(handler->keyBuffer().isEmpty());
    QVERIFY(!handler->replaying());
}

void tst_InputWait::busyReplayEchoesTextOnly()
{
    form->setState(Fgl::INPUT);
    auto *edit = new QLineEdit(form);
    form->setCurrentWidget(edit);
    handler->bufferKey(key(Qt::Key_X, "x"));
    handler->bufferKey(key(Qt::Key_Tab, "\t"));
    handler->bufferKey(key(Qt::Key_Y, "y"));
    // The form is not armed. "x" is echoed and Tab stops the replay, since it would leave the
    // field. The "y" behind it is plain text but must wait too, or it would overtake the Tab; both
    // stay in the buffer.
    handler->replayKeyboard();
    QCOMPARE(edit->text(), QStringLiteral("x"));
    QCOMPARE(handler->keyBuffer().size(), 2);

    // Without a current field the buffer stays as it is.
    form->setCurrentWidget(nullptr);
    handler->replayKeyboard();
    QCOMPARE(handler->keyBuffer().size(), 2);
}

// Both rows start from "Meier" with "B" echoed, which gives "MeierB". In the first, the program
// writes "Zürich", the wait types "B" again and a later "e" makes "ZürichBe". In the second, a
// queued ACCEPT covers what was shown, so the text stays "MeierB".
void tst_InputWait::echoAtTheNextWait_data()
{
    QTest::addColumn<QString>("programValue");
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QString>("text");
    // The program's value replaced the shown key; typed again, it goes onto that value.
    QTest::newRow("the program wrote the field meanwhile") << "Zürich" << QString() << "ZürichBe";
    // Accepted while busy on what the field showed: that goes, nothing is typed twice.
    QTest::newRow("a dialog end queued meanwhile") << QString() << "ACCEPT" << "MeierB";
}

void tst_InputWait::echoAtTheNextWait()
{
    QFETCH(QString, programValue);
    QFETCH(QString, queued);
    QFETCH(QString, text);
    LineEdit *edit = inputField();
    QVERIFY(QTest::qWaitForWindowActive(form));
    edit->setText(QStringLiteral("Meier"));

    // The program is busy: the key shows in the field.
    handler->bufferKey(key(Qt::Key_B, QStringLiteral("B")));
    handler->replayKeyboard();
    QCOMPARE(edit->text(), QStringLiteral("MeierB"));
    // An echoed key leaves the buffer, so the handler has to remember it separately to be able to
    // type it again at the next wait.
    QVERIFY(handler->keyBuffer().isEmpty());

    if (!programValue.isEmpty())
        edit->setText(programValue);
    if (!queued.isEmpty())
        form->dialogInput().enqueue({fglEvent(queued)});
    handler->waitForEvent();
    QTRY_VERIFY(!form->focusPending());
    QTRY_VERIFY(handler->keyBuffer().isEmpty());
    // Only where the input goes on is another key typed. It must be appended, which shows that the
    // repeated "B" was not left marked and then overwritten.
    if (queued.isEmpty()) {
        handler->bufferKey(key(Qt::Key_E, QStringLiteral("e")));
        handler->replayKeyboard();
        QTRY_VERIFY(handler->keyBuffer().isEmpty());
    }
    QCOMPARE(edit->text(), text);
}

// An ACCEPT or INTERRUPT ends the dialog, even as one part of a batch such as "5,ACCEPT". Action 5
// alone leaves the field in use, so its row is the only one where the key is echoed.
void tst_InputWait::typeAheadAfterTheDialogEndsWaitsForTheNextInput_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("echoed");
    QTest::newRow("accept") << "ACCEPT" << false;
    QTest::newRow("interrupt") << "INTERRUPT" << false;
    QTest::newRow("accept among batched parts") << "5,ACCEPT" << false;
    QTest::newRow("an action: the input goes on") << "5" << true;
}

void tst_InputWait::typeAheadAfterTheDialogEndsWaitsForTheNextInput()
{
    QFETCH(QString, reply);
    QFETCH(bool, echoed);
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    registerHandlers(form, {"5"});
    // Set after registerHandlers, which has just put the form into the MENU state.
    form->setState(Fgl::INPUT);
    auto *left = new QLineEdit(form);
    form->setCentralWidget(left);
    form->setCurrentWidget(left);
    form->setWaitingForResponse(true);
    form->dialogInput().enqueue({fglEvent(reply)});
    handler->processResponse();
    QCOMPARE(replies.count(), 1);
    QVERIFY(!form->isWaitingForResponse());

    // Typed while the program answers: the field just left still looks current.
    handler->bufferKey(key(Qt::Key_K, QStringLiteral("K")));
    handler->replayKeyboard();
    QCOMPARE(left->text(), echoed ? QStringLiteral("K") : QString());
    // A key that is not echoed must remain buffered and not be lost: the count is 1 after a dialog
    // end and 0 after the plain action.
    QCOMPARE(handler->keyBuffer().size(), echoed ? 0 : 1);
    if (echoed)
        return;

    // The program's next input takes it.
    auto *next = new QLineEdit(form);
    form->setCentralWidget(next);
    form->setCurrentWidget(next);
    handler->waitForEvent();
    QTRY_VERIFY(handler->keyBuffer().isEmpty());
    QCOMPARE(next->text(), QStringLiteral("K"));
    QCOMPARE(left->text(), QString());
}

// The attribute may be a key number or an action name: 3000 gives f1, 13 gives return with Enter
// as second accelerator, and zoom is kept as it is. The ON KEY action has the default view "no",
// the ON ACTION ones "yes".
void tst_InputWait::setEventCreatesFormActions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("accelerator");
    QTest::addColumn<QString>("accelerator2");
    QTest::addColumn<QString>("defaultView"); // empty: no action
    QTest::newRow("ON KEY F1") << "ONKEY_EVENT" << "3000" << "f1" << "" << "no";
    QTest::newRow("ON ACTION") << "ON_ACTION_EVENT" << "zoom" << "zoom" << "" << "yes";
    QTest::newRow("ON ACTION on return also takes Enter") << "ON_ACTION_EVENT" << "13" << "return" << "Enter"
                                                          << "yes";
    QTest::newRow("MENUACTION registers nothing") << "MENUACTION_EVENT" << "x" << "" << "" << "";
    QTest::newRow("an unknown name is ignored") << "SOMETHING_EVENT" << "x" << "" << "" << "";
    QTest::newRow("BEFORE FIELD makes no action") << "BEFORE_FIELD_EVENT" << "f" << "" << "" << "";
}

void tst_InputWait::setEventCreatesFormActions()
{
    QFETCH(QString, name);
    QFETCH(QString, attribute);
    QFETCH(QString, accelerator);
    QFETCH(QString, accelerator2);
    QFETCH(QString, defaultView);
    handler->setEvent(name, attribute, "9");
    // Only direct children are counted, so actions that belong to widgets inside the form do not
    // disturb the result.
    const QList<Action *> actions = form->findChildren<Action *>(QString(), Qt::FindDirectChildrenOnly);
    if (defaultView.isEmpty()) {
        QVERIFY(actions.isEmpty());
        return;
    }
    QCOMPARE(actions.size(), 1);
    QCOMPARE(acceleratorNames(actions.first(), 0), (QStringList{accelerator, accelerator2}));
    QCOMPARE(actions.first()->defaultView(), defaultView);
    QVERIFY(actions.first()->isEnabled());

    // Without a current form nothing happens.
    ScreenHandler empty;
    // This handler never had a window. There is nothing to compare; the call just has to return
    // without touching a form. Rows that expect no action have already returned above.
    empty.setEvent(name, attribute, "9");
}

// The child carries a pending run and dies before starting it. Its parent knows it by process id
// 900, the only link that remains once the child is off the global list, and must take over the
// program name and mode 2.
void tst_InputWait::dyingHandlerHandsItsPendingRunOn()
{
    auto *parent = new ScreenHandler;
    auto *child = new ScreenHandler;
    ScreenHandlerTestAccess(child).setProcessId(900);
    parent->setRunChildPid(900);
    ScreenHandlerTestAccess(child).setRunParent(parent);
    ScreenHandlerTestAccess(child).setPendingRunMode2(QStringLiteral("next.4ge"));
    {
        // The mutex is held only for the change to the shared list and released at the end of the
        // block, so it is free again when the child is deleted.
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler << parent << child;
    }
    {
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.removeAll(child);
    }
    // Registered no longer, so the parent is found through its RUN child's process id.
    delete child;
    QCOMPARE(parent->pendingRunName(), QStringLiteral("next.4ge"));
    QCOMPARE(parent->runProgramName(), QStringLiteral("next.4ge"));
    QVERIFY(parent->pendingRunMode2());
    QVERIFY(parent->runInfo());
    QCOMPARE(parent->runMode(), 2);
    // The RUN the parent had announced ended with the child (setRuninfo(0, ...)).
    QCOMPARE(parent->runChildPid(), 0);
    {
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        // The list holds plain pointers and outlives this test, so the parent has to be taken off
        // before it is deleted.
        MainFrame::ql_screenhandler.removeAll(parent);
    }
    delete parent;
}

void tst_InputWait::attachedDialogIsShownInsteadOfTheForm()
{
    auto *dialog = new Dialog("Choose", "", "dialog", "", nullptr, Qt::Dialog, false);
    // The pointer becomes null if the dialog is destroyed elsewhere, and the delete at the end
    // then does nothing.
    QPointer<Dialog> guard(dialog);
    form->setDialog(dialog);
    form->setState(Fgl::MENU);
    QSignalSpy created(handler, &ScreenHandler::windowCreated);
    handler->waitForEvent();
    QVERIFY(dialog->isVisible());
    QVERIFY(!form->isVisible());
    // windowCreated speaks for the form's own window, which stays hidden here. The wait still
    // counts in full: the form is armed and its first wait is done.
    QCOMPARE(created.count(), 0);
    QVERIFY(form->isWaitingForResponse());
    QVERIFY(handler->firstWaitDone());
    delete guard.data();
}

void tst_InputWait::placeholderWindowIsNeverShown()
{
    ScreenHandler placeholderOnly;
    placeholderOnly.createWindow("dummy_brisel", "", 0, 0, 0, 0, "", "0");
    FglForm *placeholder = placeholderOnly.currForm();
    // Makes sure that the name and id used above really give a placeholder; otherwise the checks
    // below would be about an ordinary window.
    QVERIFY(placeholder->isDummy());
    QSignalSpy created(&placeholderOnly, &ScreenHandler::windowCreated);
    placeholderOnly.waitForEvent();
    QVERIFY(!placeholder->isVisible());
    QCOMPARE(created.count(), 0);
    // Being invisible does not exempt the placeholder from the protocol: it is armed for a reply
    // like any other form.
    QVERIFY(placeholder->isWaitingForResponse());

    // A real window is shown once, at its first wait.
    QSignalSpy shown(handler, &ScreenHandler::windowCreated);
    // Two waits in a row must give one signal, so a window already on the screen is not announced
    // again.
    handler->waitForEvent();
    handler->waitForEvent();
    QCOMPARE(shown.count(), 1);
    QTRY_VERIFY(form->isVisible());
}

TESK_TEST_MAIN(tst_InputWait)
#include "tst_inputwait.moc"
