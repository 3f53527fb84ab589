// Dialog-state stack, handler lists and the outgoing event queue of a form window.
#include "FormFixture.h"

#include "Dialog.h"
#include "FormLifecycleManager.h"
#include "StderrCapture.h"
#include "TableModel.h"
#include "TableView.h"
#include "TestMain.h"

#include <QSortFilterProxyModel>

using H = FormFixture;

// Checks the bookkeeping of a form without a server: which dialog is current, which handlers it
// answers with, and what enters the queue in which order. A form counts as armed after
// setWaitingForResponse(true); tests that leave this out look at a disarmed one.
class TestFglFormStates : public QObject
{
    Q_OBJECT

private slots:
    void revertState_data();
    void revertState();
    void stacksStayParallel();
    void findContextEventsKeepsOrderAndCase();
    void getInputEvents_data();
    void getInputEvents();
    void checkStateLeavesAttachedDialogMenu();

    void addToQueueFilter_data();
    void addToQueueFilter();
    void processResponseOncePerEmptyQueue();
    void registrationReplacesInPlace();
    void sortKeyStopsClientSort();
    void getFormEvent_data();
    void getFormEvent();
    void fieldEventOnDisarmedForm();
    void acceptQueuesLeaveHandlersFirst_data();
    void acceptQueuesLeaveHandlersFirst();
    void cancelInDisplayArray();
    void cancelAsksToClose();
    void insertAndDeleteKeys_data();
    void insertAndDeleteKeys();
    void menuCommandIsEscaped();
    void builtInActions();
};

// Each level gets one handler whose id names the level, so a list can be told apart.
static void pushLevels(FglForm *form, const QList<int> &states)
{
    // The state is pushed first, so the handler goes to the new level. The bottom entry is there
    // from the start, hence the first state pushed gets the id "level1".
    for (int state : states) {
        form->setState(Fgl::State(state));
        form->addFormEvent(H::handler(Fgl::ON_ACTION, QStringLiteral("level%1").arg(form->stateStack().size() - 1),
                                      QStringLiteral("x")));
    }
}

// Plain numbers let the stack be compared with the lists in the test rows.
static QList<int> statesOf(const FglForm *form)
{
    QList<int> states;
    for (Fgl::State state : form->stateStack())
        states << int(state);
    return states;
}

// Both lists run from the bottom of the stack to the top. The leading 0 is the entry that exists
// without a dialog; it has no handler, so its text is empty.
void TestFglFormStates::revertState_data()
{
    QTest::addColumn<QList<int>>("pushed");
    QTest::addColumn<int>("reverted");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<QStringList>("handlerLists");

    // State 3 was never pushed, so nothing may be removed, above all not the top entry.
    QTest::newRow("not on the stack: nothing") << QList<int>{2, 4} << 3 << QList<int>{0, 2, 4}
                                               << QStringList{"", "level1", "level2"};
    // The stack is 0, 2, 4, 2. The search runs from the top, so the last 2 goes together with
    // "level3".
    QTest::newRow("twice: only the upper one goes") << QList<int>{2, 4, 2} << 2 << QList<int>{0, 2, 4}
                                                    << QStringList{"", "level1", "level2"};
    // The entry is taken from the middle. Both stacks have to lose the same index, or the array
    // would go on with the handlers "level1" of the INPUT.
    QTest::newRow("INPUT below a DISPLAY ARRAY: the array stays current with its list")
        << QList<int>{2, 4} << 2 << QList<int>{0, 4} << QStringList{"", "level2"};
    QTest::newRow("top one: the dialog below is current again") << QList<int>{1, 5} << 5 << QList<int>{0, 1}
                                                                << QStringList{"", "level1"};
    // The bottom entry is not removed even when its own state is reverted, so there is always a
    // current state and a handler list.
    QTest::newRow("no dialog: the bottom entry stays") << QList<int>{} << 0 << QList<int>{0} << QStringList{""};
}

void TestFglFormStates::revertState()
{
    QFETCH(QList<int>, pushed);
    QFETCH(int, reverted);
    QFETCH(QList<int>, expected);
    QFETCH(QStringList, handlerLists);

    FormFixture f;
    pushLevels(f.form, pushed);
    f.form->revertState(Fgl::State(reverted));

    QCOMPARE(statesOf(f.form), expected);
    QStringList lists;
    for (const QList<Fgl::Event> &handlers : f.form->eventStack())
        lists << (handlers.isEmpty() ? QString() : handlers.first().id);
    // Comparing the first ids shows which lists are left; the sizes alone would not tell a wrong
    // one from the right one.
    QCOMPARE(lists, handlerLists);
}

void TestFglFormStates::stacksStayParallel()
{
    FormFixture f;
    QCOMPARE(statesOf(f.form), QList<int>{0});
    QCOMPARE(f.form->eventStack().size(), 1);
    f.form->setState(Fgl::INPUT);
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "1", "save"));
    f.form->setState(Fgl::INPUT);
    // A second INPUT does not merge with the first: a nested dialog of the same kind needs a level
    // of its own.
    QCOMPARE(statesOf(f.form), (QList<int>{0, 2, 2}));
    QCOMPARE(f.form->eventStack().size(), 3);
    // The new dialog starts without handlers, while "save" stays with the level below and answers
    // again once the upper one is gone.
    QVERIFY(f.form->eventStack().last().isEmpty());
    QCOMPARE(f.form->eventStack().at(1).size(), 1);
    QVERIFY(!f.form->menu());
}

// A field handler is found by kind and exact name together. Id "2" has the right name but the
// wrong kind, "3" differs only in its capital letter.
void TestFglFormStates::findContextEventsKeepsOrderAndCase()
{
    FormFixture f;
    f.form->setState(Fgl::INPUT);
    f.form->addFormEvent(H::handler(Fgl::BEFORE_FIELD, "1", "name"));
    f.form->addFormEvent(H::handler(Fgl::AFTER_FIELD, "2", "name"));
    f.form->addFormEvent(H::handler(Fgl::BEFORE_FIELD, "3", "Name"));
    f.form->addFormEvent(H::handler(Fgl::BEFORE_FIELD, "4", "city"));

    const QList<Fgl::Event> found = f.form->findContextEvents(Fgl::BEFORE_FIELD, "name");
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().id, QStringLiteral("1"));
    QCOMPARE(f.form->findContextEvents(Fgl::BEFORE_FIELD, "Name").first().id, QStringLiteral("3"));
    QVERIFY(f.form->findContextEvents(Fgl::ON_ACTION, "name").isEmpty());
    // Only the running dialog's list counts.
    f.form->setState(Fgl::MENU);
    // The INPUT and its handlers are still on the stack, but MENU lies on top with an empty list.
    QVERIFY(f.form->findContextEvents(Fgl::BEFORE_FIELD, "name").isEmpty());
}

// getInputEvents() gives the handlers met on the way between two field positions. The ids read as
// in the navigation tests: "a2" is AFTER FIELD of field 2, "b3" BEFORE FIELD of field 3.
void TestFglFormStates::getInputEvents_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("backwards");
    // firstBefore puts the BEFORE FIELD of the first field in front, lastAfter adds the AFTER
    // FIELD of the last one. From 3 to 3 both give b3, a3, and neither gives nothing.
    QTest::addColumn<bool>("firstBefore");
    QTest::addColumn<bool>("lastAfter");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("ids");

    // The field left gives only its AFTER, the target only its BEFORE, and field 3 in between
    // gives both.
    QTest::newRow("forward 2 to 4") << 2 << 4 << false << false << false << 2 << QStringList{"a2", "b3", "a3", "b4"};
    // Field 3 is passed without an a3, and the lastAfter flag adds no a2 in this direction.
    QTest::newRow("backward 4 to 2, only the field left is left")
        << 4 << 2 << true << false << true << 4 << QStringList{"a4", "b3", "b2"};
    QTest::newRow("same field forward, both flags clear: nothing") << 3 << 3 << false << false << false << 3
                                                                   << QStringList{};
    QTest::newRow("same field with both flags") << 3 << 3 << false << true << true << 3 << QStringList{"b3", "a3"};
    // The direction is not corrected by the method; a caller that mixes it up gets an empty list.
    QTest::newRow("forward against the direction: nothing") << 4 << 2 << false << false << false << 4
                                                            << QStringList{};
    QTest::newRow("backward against the direction: nothing") << 2 << 4 << true << false << false << 2
                                                             << QStringList{};
    // A field without handlers leaves a gap but does not stop the walk.
    QTest::newRow("field 1 has no handlers") << 0 << 2 << false << false << false << 0 << QStringList{"a0", "b2"};
    // Positions 5 to 7 do not exist in a form of five fields. The walk ends at the last real one
    // instead of reading past the list.
    QTest::newRow("past the end of the list") << 4 << 7 << false << false << true << 4 << QStringList{"a4"};
}

void TestFglFormStates::getInputEvents()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, backwards);
    QFETCH(bool, firstBefore);
    QFETCH(bool, lastAfter);
    QFETCH(int, current);
    QFETCH(QStringList, ids);

    FormFixture f(5);
    f.form->setState(Fgl::INPUT);
    // Field 1 without handlers of its own.
    f.registerFieldHandlers(QStringLiteral("f1"));
    f.form->setCurrentWidget(f.fields.at(current));

    QStringList got;
    for (const Fgl::Event &event : f.form->getInputEvents(from, to, backwards, firstBefore, lastAfter))
        got << event.id;
    QCOMPARE(got, ids);
}

// Without a dialog attached the menu state has no actions to check, so the counter stays at 0.
// With one attached the same call counts once.
void TestFglFormStates::checkStateLeavesAttachedDialogMenu()
{
    FormFixture f;
    f.form->setState(Fgl::MENU);
    f.form->checkState();
    QCOMPARE(f.form->actionChecks(), 0);

    Dialog dialog(QStringLiteral("t"), QString(), QString(), QString(), nullptr, Qt::WindowFlags(), false);
    f.form->setDialog(&dialog);
    f.form->checkState();
    QCOMPARE(f.form->actionChecks(), 1);
    // The dialog is a local declared after the fixture, so it is destroyed first. The form has to
    // let go of it before that.
    f.form->setDialog(nullptr);
}

// A disarmed form takes only ACCEPT and INTERRUPT, compared letter by letter. Any other id would
// reach the program at a time when it is not waiting for it.
void TestFglFormStates::addToQueueFilter_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("queued");

    QTest::newRow("armed: any event") << true << "17" << true;
    QTest::newRow("disarmed: a handler id is refused") << false << "17" << false;
    QTest::newRow("disarmed: ACCEPT passes") << false << "ACCEPT" << true;
    QTest::newRow("disarmed: INTERRUPT passes") << false << "INTERRUPT" << true;
    QTest::newRow("disarmed: accept in lower case is refused") << false << "accept" << false;
}

void TestFglFormStates::addToQueueFilter()
{
    QFETCH(bool, armed);
    QFETCH(QString, id);
    QFETCH(bool, queued);

    FormFixture f;
    f.form->setWaitingForResponse(armed);
    QSignalSpy response(f.form, &FglForm::processResponse);
    // The return value tells the caller whether the event was taken, so it must agree with the
    // queue.
    QCOMPARE(f.form->addToQueue(H::handler(0, id, QString())), queued);
    QCOMPARE(f.form->eventQueue().size(), queued ? 1 : 0);
    // Only an armed form asks for a reply.
    QCOMPARE(response.count(), queued && armed ? 1 : 0);
}

// processResponse is a wake-up call: it is sent when an event meets an empty queue, and whoever
// answers takes all that is queued by then. A signal for each event would ask for replies with
// nothing left to send.
void TestFglFormStates::processResponseOncePerEmptyQueue()
{
    FormFixture f;
    f.form->setWaitingForResponse(true);
    QSignalSpy response(f.form, &FglForm::processResponse);
    f.form->addToQueue(H::handler(0, "1", QString()));
    f.form->addToQueue(H::handler(0, "2", QString()));
    QCOMPARE(response.count(), 1);

    f.form->dialogInput().clearQueue();
    f.form->addToQueue(QList<Fgl::Event>{H::handler(0, "3", QString()), H::handler(0, "4", QString())});
    // Two events in one list make one signal, the second in all.
    QCOMPARE(response.count(), 2);
    f.form->addToQueue(QList<Fgl::Event>{H::handler(0, "5", QString())});
    // The queue still holds 3 and 4, so 5 joins them silently.
    QCOMPARE(response.count(), 2);
    QCOMPARE(f.queuedIds(), (QStringList{"3", "4", "5"}));

    // An empty list on an empty armed queue still asks; the screen handler finds nothing.
    f.form->dialogInput().clearQueue();
    f.form->addToQueue(QList<Fgl::Event>{});
    QCOMPARE(response.count(), 3);

    // The list form is not filtered.
    f.form->setWaitingForResponse(false);
    // The single form would refuse the id "6" on a disarmed form. The list form takes it but does
    // not ask for a reply.
    f.form->addToQueue(QList<Fgl::Event>{H::handler(0, "6", QString())});
    QCOMPARE(f.queuedIds(), QStringList{"6"});
    QCOMPARE(response.count(), 3);
}

// A handler is known by kind and attribute together. Id 3 takes the place of id 1, both ON ACTION
// "save", and keeps its position in front of 2; ON KEY "save" is another kind and stays beside it.
void TestFglFormStates::registrationReplacesInPlace()
{
    FormFixture f;
    f.form->setState(Fgl::INPUT);
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "1", "save"));
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "2", "print"));
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "3", "save"));
    f.form->addFormEvent(H::handler(Fgl::ONKEY, "4", "save"));

    const QList<Fgl::Event> &handlers = f.form->eventStack().last();
    QStringList ids;
    for (const Fgl::Event &h : handlers)
        ids << h.id;
    QCOMPARE(ids, (QStringList{"3", "2", "4"}));
    QStringList registered;
    for (const Fgl::Event &h : f.form->registeredEvents())
        registered << h.id;
    // The list of registered events keeps the first entry instead: 1 stays and 3 is not added.
    QCOMPARE(registered, (QStringList{"1", "2", "4"}));
}

// A program that handles key 3028 sorts the rows itself. If the client sorted as well, the two
// orders would get in each other's way, so the registration switches the client's sorting off.
void TestFglFormStates::sortKeyStopsClientSort()
{
    FormFixture f;
    f.form->setState(Fgl::DISPLAYARRAY);
    QVERIFY(f.form->isSortAllowed());
    // The capture has to start before the registration, since the line is written during
    // addFormEvent().
    StderrCapture capture;
    f.form->addFormEvent(H::handler(Fgl::ONKEY, "7", "3028"));
    QVERIFY(!f.form->isSortAllowed());
    f.form->addFormEvent(H::handler(Fgl::ONKEY, "8", "3028"));
    const QStringList lines = capture.lines();
    const QString line = QStringLiteral(">>> addFormEvent: ON KEY F29 (3028) registered \u2014 mIsSortAllowed = false");
    // The line comes for each registration, also for the second one that only replaces the first.
    QCOMPARE(lines.count(line), 2);
    QCOMPARE(f.form->eventStack().last().size(), 1);
    QCOMPARE(f.form->eventStack().last().first().id, QStringLiteral("8"));
    // A new dialog lets the arrays sort again.
    f.form->setState(Fgl::DISPLAYARRAY);
    QVERIFY(f.form->isSortAllowed());
}

// Kinds are given as numbers: 0 is BEFORE FIELD, 1 AFTER FIELD, 3 AFTER ROW, 5 ON ACTION and 6 ON
// KEY. An expected id of "-1e" means that no handler matched and the event came back as it went
// in.
void TestFglFormStates::getFormEvent_data()
{
    QTest::addColumn<int>("handlerType");
    QTest::addColumn<QString>("handlerId");
    QTest::addColumn<QString>("handlerAttribute");
    QTest::addColumn<int>("eventType");
    QTest::addColumn<QString>("eventAttribute");
    QTest::addColumn<QString>("widgetName");
    QTest::addColumn<QString>("widgetAccessible");
    QTest::addColumn<QString>("expectedId");

    QTest::newRow("ON ACTION ignores letter case") << 5 << "11" << "accept" << 5 << "ACCEPT" << "" << "" << "11";
    // An action may be answered by the key that means the same: a program with only ON KEY 2016
    // still gets the accept.
    QTest::newRow("ON ACTION accept finds ON KEY 2016") << 6 << "12" << "2016" << 5 << "accept" << "" << "" << "12";
    QTest::newRow("key f29 finds ON KEY 3028") << 6 << "13" << "3028" << 6 << "f29" << "" << "" << "13";
    // For actions and keys the name decides: a handler of kind 4 answers an event of kind 5.
    QTest::newRow("kind is not compared for names") << 4 << "14" << "print" << 5 << "print" << "" << "" << "14";
    // The id "-1" marks the client's built-in handlers. They have nothing the server could run, so
    // they must not be returned for a name.
    QTest::newRow("handler id -1 never matches a name") << 6 << "-1" << "2014" << 21 << "2014" << "" << "" << "-1e";
    QTest::newRow("empty handler id never matches a name") << 5 << "" << "save" << 5 << "save" << "" << "" << "-1e";
    QTest::newRow("BEFORE FIELD is case-sensitive") << 0 << "15" << "name" << 0 << "Name" << "" << "" << "-1e";
    QTest::newRow("BEFORE FIELD by attribute without widget") << 0 << "16" << "name" << 0 << "name" << "" << ""
                                                              << "16";
    QTest::newRow("BEFORE FIELD by the widget's object name") << 0 << "17" << "name" << 0 << "" << "name" << ""
                                                              << "17";
    // The widget is called "name" but carries "custname" as its accessible name; the handler for
    // "custname" is found although the event itself says "name".
    QTest::newRow("BEFORE FIELD by the widget's accessible name")
        << 0 << "18" << "custname" << 0 << "name" << "name" << "custname" << "18";
    // For field events the kind does count, or entering a field would run the code for leaving it.
    QTest::newRow("AFTER FIELD does not answer BEFORE FIELD") << 1 << "19" << "name" << 0 << "name" << "" << ""
                                                              << "-1e";
    // Row events have no name to compare, so the attribute "whatever" does no harm.
    QTest::newRow("AFTER ROW: first handler of the kind") << 3 << "20" << "" << 3 << "whatever" << "" << "" << "20";
    QTest::newRow("kinds above 21 never match") << 22 << "21" << "x" << 22 << "x" << "" << "" << "-1e";
}

void TestFglFormStates::getFormEvent()
{
    QFETCH(int, handlerType);
    QFETCH(QString, handlerId);
    QFETCH(QString, handlerAttribute);
    QFETCH(int, eventType);
    QFETCH(QString, eventAttribute);
    QFETCH(QString, widgetName);
    QFETCH(QString, widgetAccessible);
    QFETCH(QString, expectedId);

    FormFixture f;
    f.form->setState(Fgl::INPUT);
    f.form->addFormEvent(H::handler(handlerType, handlerId, handlerAttribute));
    QWidget widget;
    widget.setObjectName(widgetName);
    widget.setAccessibleName(widgetAccessible);

    // The event's own id differs from each handler id in the table, also from "-1", so the result
    // shows clearly where it came from.
    Fgl::Event event = H::handler(eventType, QStringLiteral("-1e"), eventAttribute);
    event.inField = QStringLiteral("infield");
    const Fgl::Event result = f.form->getFormEvent(event, widgetName.isEmpty() ? nullptr : &widget);
    QCOMPARE(result.id, expectedId);
    // A match carries the INFIELD of the event, no match is the event itself.
    QCOMPARE(result.inField, QStringLiteral("infield"));
    if (expectedId != QLatin1String("-1e"))
        QCOMPARE(result.type, handlerType);
}

void TestFglFormStates::fieldEventOnDisarmedForm()
{
    FormFixture f(2);
    f.form->setState(Fgl::INPUT);
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "30", "save"));
    QSignalSpy response(f.form, &FglForm::processResponse);

    f.form->fieldEvent(H::handler(Fgl::ON_ACTION, QString(), "save"), nullptr);
    // The handler for "save" exists, but its id 30 does not pass on a disarmed form, so the key
    // press is dropped.
    QVERIFY(f.form->eventQueue().isEmpty());

    // Without a handler: the built-in accept, whose ACCEPT passes the filter.
    f.form->fieldEvent(H::handler(Fgl::ON_ACTION, QString(), "accept"), nullptr);
    QCOMPARE(f.queuedIds(), QStringList{"ACCEPT"});

    // With one: kept silently for the next input wait.
    f.form->dialogInput().clearQueue();
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "31", "accept"));
    f.form->fieldEvent(H::handler(Fgl::ON_ACTION, QString(), "accept"), nullptr);
    // An accept is the exception: handler 31 is queued even though addToQueue() would refuse such
    // an id. Otherwise an early accept by the user would be lost.
    QCOMPARE(f.queuedIds(), QStringList{"31"});
    // The count covers all three calls above: nothing on a disarmed form may ask for a reply.
    QCOMPARE(response.count(), 0);

    // Armed, the program's accept handler is sent like any other.
    f.form->dialogInput().clearQueue();
    f.form->setWaitingForResponse(true);
    f.form->fieldEvent(H::handler(Fgl::ON_ACTION, QString(), "accept"), nullptr);
    QCOMPARE(f.queuedIds(), QStringList{"31"});
    QCOMPARE(response.count(), 1);
}

// Both handlers are registered in each row, so an id missing from the list was left out because of
// the state.
void TestFglFormStates::acceptQueuesLeaveHandlersFirst_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("ids");

    // "ai" is not sent by the client here, in contrast to CONSTRUCT below.
    QTest::newRow("INPUT: AFTER FIELD, no AFTER INPUT") << int(Fgl::INPUT) << QStringList{"af", "ACCEPT"};
    QTest::newRow("CONSTRUCT: AFTER FIELD and AFTER INPUT") << int(Fgl::CONSTRUCT)
                                                            << QStringList{"af", "ai", "ACCEPT"};
    // A menu has no field to leave, although a field widget is current.
    QTest::newRow("MENU: AFTER INPUT only") << int(Fgl::MENU) << QStringList{"ai", "ACCEPT"};
}

void TestFglFormStates::acceptQueuesLeaveHandlersFirst()
{
    QFETCH(int, state);
    QFETCH(QStringList, ids);

    FormFixture f(2);
    f.form->setState(Fgl::State(state));
    f.form->addFormEvent(H::handler(Fgl::AFTER_FIELD, "af", "f1"));
    f.form->addFormEvent(H::handler(Fgl::AFTER_INPUT, "ai", QString()));
    f.form->setCurrentWidget(f.fields.at(1));
    // The form is not armed, yet "af" and "ai" get into the queue along with ACCEPT, and always in
    // front of it.
    f.form->accept();
    QCOMPARE(f.queuedIds(), ids);
}

void TestFglFormStates::cancelInDisplayArray()
{
    FormFixture f;
    f.form->setState(Fgl::DISPLAYARRAY);
    f.form->addFormEvent(H::handler(Fgl::AFTER_INPUT, "ai", QString()));
    f.form->cancelTriggered();
    // The user leaves the array by cancelling, and AFTER INPUT still runs before the INTERRUPT.
    QCOMPARE(f.queuedIds(), (QStringList{"ai", "INTERRUPT"}));

    f.form->dialogInput().clearQueue();
    f.form->setState(Fgl::INPUT);
    f.form->addFormEvent(H::handler(Fgl::AFTER_INPUT, "ai2", QString()));
    f.form->cancelTriggered();
    // In INPUT the handler "ai2" is there but not sent; the INTERRUPT goes alone.
    QCOMPARE(f.queuedIds(), QStringList{"INTERRUPT"});
}

// Without a handler of the program, cancel is a wish to close the window. It goes to the
// FormLifecycleManager as a signal and leaves the event queue untouched.
void TestFglFormStates::cancelAsksToClose()
{
    FormFixture f;
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);
    QSignalSpy close(FormLifecycleManager::instance(), &FormLifecycleManager::formCloseRequested);
    f.form->fieldEvent(H::handler(Fgl::ON_ACTION, QString(), "cancel"), nullptr);
    QCOMPARE(close.count(), 1);
    // The second argument carries the reason, here the one for a menu button.
    QCOMPARE(close.first().at(1).toInt(), int(FormLifecycleManager::UserRequestedMenuButton));
    QVERIFY(f.form->eventQueue().isEmpty());

    // The program's own cancel handler replaces the close.
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "40", "cancel"));
    f.form->fieldEvent(H::handler(Fgl::ON_ACTION, QString(), "cancel"), nullptr);
    // The count is still 1 from the first cancel, so the handler has taken the place of the close
    // request and not been added to it.
    QCOMPARE(close.count(), 1);
    QCOMPARE(f.queuedIds(), QStringList{"40"});
}

// With the program's own key the client sends the handler before, the key and the handler after in
// one go. Without it the client changes the row itself, and what is sent differs between insert
// and delete.
void TestFglFormStates::insertAndDeleteKeys_data()
{
    QTest::addColumn<bool>("programKeys");
    QTest::addColumn<bool>("insertKey");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("insert with the program's key") << true << true << QStringList{"bi", "ik", "ai"};
    // The table sends AFTER INSERT when the user leaves the new row, with what was typed there.
    QTest::newRow("insert on the client: AFTER INSERT waits for the row") << false << true << QStringList{};
    // The three ids keep their order: BEFORE DELETE, the key 2015, AFTER DELETE.
    QTest::newRow("delete with the program's key") << true << false << QStringList{"bd", "dk", "ad"};
    QTest::newRow("delete on the client: no AFTER DELETE") << false << false << QStringList{"bd"};
}

void TestFglFormStates::insertAndDeleteKeys()
{
    QFETCH(bool, programKeys);
    QFETCH(bool, insertKey);
    QFETCH(QStringList, ids);

    FormFixture f;
    f.form->setWaitingForResponse(true);
    f.form->setState(Fgl::INPUTARRAY);
    f.form->addFormEvent(H::handler(Fgl::BEFORE_INSERT, "bi", QString()));
    f.form->addFormEvent(H::handler(Fgl::AFTER_INSERT, "ai", QString()));
    f.form->addFormEvent(H::handler(Fgl::BEFORE_DELETE, "bd", QString()));
    f.form->addFormEvent(H::handler(Fgl::AFTER_DELETE, "ad", QString()));
    // The built-in handlers the screen handler registers must never answer by name.
    f.form->addFormEvent(H::handler(Fgl::ARRAY_ACTION, "-1", "insert"));
    if (programKeys) {
        // 2014 is the insert key and 2015 the delete key. Both are registered in the program's
        // rows, so the ids also show that the right one was chosen.
        f.form->addFormEvent(H::handler(Fgl::ONKEY, "ik", "2014"));
        f.form->addFormEvent(H::handler(Fgl::ONKEY, "dk", "2015"));
    }
    insertKey ? f.form->insert() : f.form->remove();
    QCOMPARE(f.queuedIds(), ids);
}

// A menu command does not use the event queue: the finished XML text goes out at once through
// sendDirect.
void TestFglFormStates::menuCommandIsEscaped()
{
    FormFixture f;
    QSignalSpy direct(f.form, &FglForm::sendDirect);
    f.form->sendMenuCommand(QStringLiteral("fibu010"));
    // takeFirst() also empties the spy, so that the next command is again at position 0.
    QCOMPARE(direct.takeFirst().at(0).toString(), QStringLiteral("<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"fibu010\"/>"));
    QVERIFY(f.form->menuCommandSent());

    // A quote in a program name must not end the attribute.
    f.form->sendMenuCommand(QStringLiteral("a\" ID=\"x<&>"));
    QCOMPARE(direct.takeFirst().at(0).toString(),
             QStringLiteral("<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"a&quot; ID=&quot;x&lt;&amp;&gt;\"/>"));
}

// Each of these methods looks for the program's handler by a fixed name, such as "fgl_exit_menu"
// for exitMenu(), and queues its id.
void TestFglFormStates::builtInActions()
{
    FormFixture f;
    f.form->setWaitingForResponse(true);
    f.form->setState(Fgl::MENU);
    f.form->addFormEvent(H::handler(Fgl::MENUACTION, "exit", "fgl_exit_menu"));
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "drop", "drop"));
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "act", "activateinput"));
    // An empty action name matches nothing and must not queue an event without an id.
    f.form->sendOnAction(QString());
    QVERIFY(f.form->eventQueue().isEmpty());
    f.form->exitMenu();
    f.form->dropSuccess();
    f.form->dragSuccess();
    f.form->sendactivateinputevent();
    // Four calls leave three entries, in the order of the calls: no handler is registered for the
    // drag, so dragSuccess() adds nothing.
    QCOMPARE(f.queuedIds(), (QStringList{"exit", "drop", "act"}));
}

TESK_TEST_MAIN(TestFglFormStates)
#include "tst_fglform_states.moc"
