// The dialog input state of a form: what the next reply carries, and the events a nested dialog
// parks.
#include "DialogInputState.h"

#include "TestMain.h"

namespace {

// Fills in just the two fields these tests look at. The id may hold several reply parts separated
// by commas, and leaveCount says how many of the leading parts count as leave events.
Fgl::Event queued(const QString &id, int leaveCount = 0)
{
    Fgl::Event event;
    event.id = id;
    event.leaveCount = leaveCount;
    return event;
}

QStringList ids(const QList<Fgl::Event> &events)
{
    QStringList result;
    for (const Fgl::Event &event : events)
        result << event.id;
    return result;
}

} // namespace

class TestDialogInputState : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the queue, the parts to refuse, the reply expected and what stays queued. The
    // share counts leading parts, so its value depends on which part falls out: "x,2,3" with a
    // share of 2 loses x, one of those two, and goes out as "2,3" with 1. In "1,2,x" the lost part
    // lies behind the share, which stays 2.
    void takeNextReplyEvent_data()
    {
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<int>("leaveCount");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("sentLeaveCount");
        QTest::addColumn<QStringList>("left");

        QTest::newRow("every part usable") << QStringList{"1,2,3", "9"} << 2 << QStringList{} << "1,2,3" << 2
                                           << QStringList{"9"};
        QTest::newRow("a leading part left out takes its share along")
            << QStringList{"x,2,3"} << 2 << QStringList{"x"} << "2,3" << 1 << QStringList{};
        QTest::newRow("a trailing part left out keeps the share")
            << QStringList{"1,2,x"} << 2 << QStringList{"x"} << "1,2" << 2 << QStringList{};
        QTest::newRow("all leading parts left out") << QStringList{"x,y,3"} << 2 << QStringList{"x", "y"} << "3" << 0
                                                    << QStringList{};
        QTest::newRow("an event without a usable part gives way to the next")
            << QStringList{"x", "5", "6"} << 0 << QStringList{"x"} << "5" << 0 << QStringList{"6"};
        QTest::newRow("nothing usable: no reply") << QStringList{"x", "y"} << 0 << QStringList{"x", "y"} << QString()
                                                  << 0 << QStringList{};
    }

    void takeNextReplyEvent()
    {
        QFETCH(QStringList, queue);
        QFETCH(int, leaveCount);
        QFETCH(QStringList, refused);
        QFETCH(QString, sent);
        QFETCH(int, sentLeaveCount);
        QFETCH(QStringList, left);

        DialogInputState state;
        // The first event gets the row's leave count and later ones get 0. The match is by id
        // text, so a second entry equal to the first would get the count too.
        for (const QString &id : queue)
            state.enqueue(queued(id, id == queue.first() ? leaveCount : 0));
        // The filter is asked about single parts, not whole ids, and returns true for a part that
        // may be sent.
        const std::optional<Fgl::Event> next = state.takeNextReplyEvent(
            [&refused](const QString &part, const Fgl::Event &) { return !refused.contains(part); });
        // An empty expected id stands for no reply at all, so the optional has to be empty as
        // well.
        QCOMPARE(next.has_value(), !sent.isEmpty());
        if (next) {
            QCOMPARE(next->id, sent);
            QCOMPARE(next->leaveCount, sentLeaveCount);
        }
        // Events passed over as unusable are gone from the queue too: after "x", "5", "6" with x
        // refused, "6" alone is left.
        QCOMPARE(ids(state.eventQueue()), left);
    }

    void nestedDialogPutsParkedEventsBehind()
    {
        DialogInputState state;
        state.enqueue(queued("outer"));
        QList<Fgl::Event> parked;
        // park() moves the waiting events into the caller's list, so the nested dialog starts with
        // an empty queue.
        state.park(parked);
        QVERIFY(state.eventQueue().isEmpty());
        state.enqueue(queued("inner"));
        // restore() appends the parked events after those the nested dialog left, and empties the
        // caller's list.
        state.restore(parked);
        QCOMPARE(ids(state.eventQueue()), (QStringList{"inner", "outer"}));
        QVERIFY(parked.isEmpty());
    }

    void dialogEndKeepsTheHandlersOfTheDialogBelow()
    {
        DialogInputState state;
        state.setState(Fgl::INPUT);
        Fgl::Event field;
        field.type = Fgl::AFTER_FIELD;
        field.attribute = QStringLiteral("kunde");
        field.id = QStringLiteral("4");
        state.registerHandler(field);
        state.setState(Fgl::DISPLAYARRAY);
        // This event belongs to the array's queue although its id equals that of the INPUT's
        // handler, so dropping the queue must not drop the handler.
        state.enqueue(queued("4"));
        // The array ends: its queue and the registrations go, the INPUT's handler list stays.
        QVERIFY(state.revertState(Fgl::DISPLAYARRAY));
        state.endDialog();
        QVERIFY(state.eventQueue().isEmpty());
        QVERIFY(state.registeredEvents().isEmpty());
        QCOMPARE(state.currentState(), Fgl::INPUT);
        QCOMPARE(state.findHandlers(Fgl::AFTER_FIELD, QStringLiteral("kunde")).size(), 1);
        // The bottom entry is no dialog and never goes.
        QVERIFY(state.revertState(Fgl::INPUT));
        QVERIFY(!state.revertState(Fgl::State(0)));
        QCOMPARE(state.stateStack(), QList<Fgl::State>{Fgl::State(0)});
        QCOMPARE(state.eventStack().size(), 1);
    }
};

TESK_TEST_MAIN_CORE(TestDialogInputState)
#include "tst_dialoginputstate.moc"
