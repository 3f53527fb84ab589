#include "TestMain.h"

#include "DesktopProtocolAdapter.h"
#include "HandOverCounter.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Two handler classes with a slot of one name at different indexes, one of them overloaded.
class ProbeHandler : public ScreenHandler
{
    Q_OBJECT

public:
    QStringList heard;

public slots:
    void probe(QString text) { heard << QStringLiteral("probe ") + text; }
    void probe(QString text, int number, bool flag)
    {
        heard << QStringLiteral("probe %1 %2 %3").arg(text).arg(number).arg(flag ? "on" : "off");
    }
};

class OtherProbeHandler : public ScreenHandler
{
    Q_OBJECT

public:
    QStringList heard;

public slots:
    void first(QString text) { heard << QStringLiteral("first ") + text; }
    void probe(QString text) { heard << QStringLiteral("other probe ") + text; }
};

// The engine's road into a screen handler: calls made on the session thread for a handler the
// GUI thread may delete meanwhile, and the order all of them run in.
class tst_HandlerCall : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void cleanup();
    void callsForADeletedHandlerAreDropped_data();
    void callsForADeletedHandlerAreDropped();
    void callsRunInTheOrderTheyWerePosted();
    void gatheredCallsStayBehindOtherRoads();
    void callsBehindALoopRunInsideIt();
    void slotsAreFoundByClassAndSignature();
    void callsOfManyThreadsRunInTheOrderTheyWerePosted();

private:
    // Runs work on a thread of its own, the way the session thread calls, and waits for it.
    static void onSessionThread(const std::function<void()> &work);
};

void tst_HandlerCall::cleanup()
{
    QLoggingCategory::setFilterRules(QString());
}

void tst_HandlerCall::onSessionThread(const std::function<void()> &work)
{
    QThread session;
    QObject context;
    context.moveToThread(&session);
    session.start();
    QMetaObject::invokeMethod(&context, work, Qt::BlockingQueuedConnection);
    session.quit();
    session.wait();
}

void tst_HandlerCall::callsForADeletedHandlerAreDropped_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("slot");

    QTest::newRow("message") << "message" << "displayMessage";
    QTest::newRow("field buffer") << "fields" << "setFieldBuffer";
    QTest::newRow("window") << "window" << "createWindow";
    QTest::newRow("wait without arguments") << "wait" << "waitForEvent";
}

// The adapter holds the handler it looked up for the envelope; the GUI thread deletes that
// handler (the program ended) before the envelope's commands are made. A queued call made
// straight at the handler touched the freed object; these are dropped where the handler
// went, and a later call for a live handler still runs.
void tst_HandlerCall::callsForADeletedHandlerAreDropped()
{
    QFETCH(QString, command);
    QFETCH(QString, slot);

    auto *gone = new ScreenHandler;
    ScreenHandler live;
    DesktopProtocolAdapter adapter(nullptr, gone);
    delete gone;

    QLoggingCategory::setFilterRules(QStringLiteral("tesk.protocol.debug=true"));
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("HandlerCall: %1 dropped, its screen handler is gone").arg(slot)));
    onSessionThread([&] {
        if (command == QLatin1String("message"))
            adapter.onMessage(QStringLiteral("lost"));
        else if (command == QLatin1String("fields"))
            adapter.onFieldsUpdated({QStringLiteral("a")}, {QStringLiteral("1")}, 0);
        else if (command == QLatin1String("window"))
            adapter.onWindowCreated(QStringLiteral("w"), QString(), 1, 1, 2, 2, QString(), QStringLiteral("7"));
        else
            adapter.onWaitForEvent();
        adapter.screenHandler = &live;
        adapter.onMessage(QStringLiteral("shown"));
    });

    QTRY_COMPARE(live.invokedSlots(), QStringList{QStringLiteral("displayMessage")});
    QCOMPARE(live.invocations().first().arguments, QStringList{QStringLiteral("shown")});
}

// One queue for all: calls for different handlers, and work posted straight to a handler,
// run in the order the session thread made them.
void tst_HandlerCall::callsRunInTheOrderTheyWerePosted()
{
    ScreenHandler first;
    ScreenHandler second;
    QStringList order;
    for (ScreenHandler *handler : {&first, &second}) {
        const QString name = handler == &first ? QStringLiteral("first") : QStringLiteral("second");
        connect(handler, &ScreenHandler::invoked, this, [handler, name, &order] {
            order << name + QLatin1Char(':') + handler->invocations().last().arguments.value(0);
        });
    }

    onSessionThread([&] {
        for (int i = 0; i < 50; ++i) {
            ScreenHandler *target = i % 3 == 0 ? &second : &first;
            HandlerCall::post(target, "displayMessage", Q_ARG(QString, QString::number(i)));
            if (i % 10 == 0)
                QMetaObject::invokeMethod(&first, [&order, i] { order << QStringLiteral("direct:%1").arg(i); },
                                          Qt::QueuedConnection);
        }
    });

    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        expected << (i % 3 == 0 ? QStringLiteral("second:%1") : QStringLiteral("first:%1")).arg(i);
        if (i % 10 == 0)
            expected << QStringLiteral("direct:%1").arg(i);
    }
    QTRY_COMPARE(order.size(), expected.size());
    QCOMPARE(order, expected);
}

// The session gathers its calls into few hand-overs; work it sends another way after closing
// the hand-over still runs between the calls made before and after it, and a later hand-over
// never runs before an earlier one.
void tst_HandlerCall::gatheredCallsStayBehindOtherRoads()
{
    ScreenHandler handler;
    QStringList order;
    connect(&handler, &ScreenHandler::invoked, this,
            [&handler, &order] { order << handler.invocations().last().arguments.value(0); });
    HandOverCounter counter;
    qApp->installEventFilter(&counter);

    onSessionThread([&] {
        const HandlerCall::GatherScope gather;
        for (int i = 0; i < 40; ++i) {
            HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QString::number(i)));
            if (i % 10 == 9) {
                HandlerCall::closeHandOver();
                QMetaObject::invokeMethod(&handler, [&order, i] { order << QStringLiteral("other:%1").arg(i); },
                                          Qt::QueuedConnection);
            }
        }
    });

    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        expected << QString::number(i);
        if (i % 10 == 9)
            expected << QStringLiteral("other:%1").arg(i);
    }
    QTRY_COMPARE(order.size(), expected.size());
    qApp->removeEventFilter(&counter);
    QCOMPARE(order, expected);
    // Four hand-overs of ten calls each, not forty.
    QCOMPARE(counter.count, qint64(4));

    // A long run of calls goes in hand-overs of a bounded size, still in order.
    order.clear();
    counter.count = 0;
    qApp->installEventFilter(&counter);
    onSessionThread([&] {
        const HandlerCall::GatherScope gather;
        for (int i = 0; i < 150; ++i)
            HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QString::number(i)));
    });
    expected.clear();
    for (int i = 0; i < 150; ++i)
        expected << QString::number(i);
    QTRY_COMPARE(order.size(), expected.size());
    qApp->removeEventFilter(&counter);
    QCOMPARE(order, expected);
    QCOMPARE(counter.count, qint64(3));
}

// A call that runs an event loop (a modal box) must not hold back the calls gathered behind it:
// the server may close the box's form meanwhile. They run inside that loop, before what was
// posted after them, and later calls reach the loop as well.
void tst_HandlerCall::callsBehindALoopRunInsideIt()
{
    ScreenHandler handler;
    QStringList order;
    bool inLoop = false;
    std::function<void()> whileInLoop;
    connect(&handler, &ScreenHandler::invoked, this, [&] {
        const QString text = handler.invocations().last().arguments.value(0);
        order << (inLoop ? QStringLiteral("in loop:") : QString()) + text;
        if (text != QLatin1String("modal"))
            return;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(10000);
        const QMetaObject::Connection done = connect(&handler, &ScreenHandler::invoked, &loop, [&] {
            if (handler.invocations().last().arguments.value(0) == QLatin1String("close"))
                loop.quit();
        });
        // A box's showing posts events of its own, which lets the loop see those posted before.
        QTimer::singleShot(0, &loop, [&] {
            if (whileInLoop)
                whileInLoop();
        });
        inLoop = true;
        loop.exec();
        inLoop = false;
        disconnect(done);
        order << QStringLiteral("loop ended");
    });

    onSessionThread([&] {
        const HandlerCall::GatherScope gather;
        HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QStringLiteral("modal")));
        HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QStringLiteral("behind")));
        HandlerCall::closeHandOver();
        QMetaObject::invokeMethod(&handler, [&order, &inLoop] {
            order << (inLoop ? QStringLiteral("in loop:other") : QStringLiteral("other"));
        }, Qt::QueuedConnection);
        HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QStringLiteral("close")));
    });

    QTRY_VERIFY(order.contains(QStringLiteral("loop ended")));
    QCOMPARE(order, (QStringList{"modal", "in loop:behind", "in loop:other", "in loop:close", "loop ended"}));

    // Calls that come while the loop waits wake it. The session keeps gathering into the
    // hand-over whose call runs the loop; it goes on once the loop runs.
    order.clear();
    std::mutex mutex;
    std::condition_variable looping;
    bool loopRuns = false;
    whileInLoop = [&] {
        const std::lock_guard<std::mutex> locker(mutex);
        loopRuns = true;
        looping.notify_one();
    };
    std::thread session([&] {
        const HandlerCall::GatherScope gather;
        HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QStringLiteral("modal")));
        HandlerCall::handOverNow();
        std::unique_lock<std::mutex> locker(mutex);
        looping.wait(locker, [&] { return loopRuns; });
        locker.unlock();
        HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QStringLiteral("late")));
        HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QStringLiteral("close")));
    });
    QTRY_VERIFY(order.contains(QStringLiteral("loop ended")));
    session.join();
    QCOMPARE(order, (QStringList{"modal", "in loop:late", "in loop:close", "loop ended"}));
}

// Each posting thread hands over through a queue of its own, which a later thread takes over
// once it ends: the calls of threads taking turns, of a thread that ended with calls waiting and
// of the one after it still run in the order they were posted.
void tst_HandlerCall::callsOfManyThreadsRunInTheOrderTheyWerePosted()
{
    ScreenHandler handler;
    QStringList order;
    connect(&handler, &ScreenHandler::invoked, this,
            [&handler, &order] { order << handler.invocations().last().arguments.value(0); });

    std::mutex mutex;
    std::condition_variable turn;
    int step = 0;
    const auto postInTurn = [&](int myStep, const QString &text) {
        std::unique_lock<std::mutex> locker(mutex);
        turn.wait(locker, [&] { return step == myStep; });
        HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, text));
        ++step;
        turn.notify_all();
    };
    std::thread first([&] {
        postInTurn(0, QStringLiteral("a1"));
        postInTurn(2, QStringLiteral("a2"));
    });
    std::thread second([&] {
        postInTurn(1, QStringLiteral("b1"));
        postInTurn(3, QStringLiteral("b2"));
    });
    first.join();
    second.join();
    std::thread third([&] { HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QStringLiteral("c1"))); });
    third.join();
    HandlerCall::post(&handler, "displayMessage", Q_ARG(QString, QStringLiteral("gui")));

    const QStringList expected{"a1", "b1", "a2", "b2", "c1", "gui"};
    QTRY_COMPARE(order.size(), expected.size());
    QCOMPARE(order, expected);
}

// A slot's index is looked up once and kept: the same name in another class, or with other
// arguments, is another slot, also the second time it is called.
void tst_HandlerCall::slotsAreFoundByClassAndSignature()
{
    ProbeHandler probe;
    OtherProbeHandler other;
    ScreenHandler plain;
    for (int round = 0; round < 2; ++round) {
        HandlerCall::run(&probe, "probe", Q_ARG(QString, QStringLiteral("a")), Q_ARG(int, round), Q_ARG(bool, true));
        HandlerCall::run(&probe, "probe", Q_ARG(QString, QStringLiteral("b")));
        HandlerCall::run(&other, "probe", Q_ARG(QString, QStringLiteral("c")));
    }
    QCOMPARE(probe.heard, (QStringList{"probe a 0 on", "probe b", "probe a 1 on", "probe b"}));
    QCOMPARE(other.heard, (QStringList{"other probe c", "other probe c"}));

    // A slot the class lacks is said and not called, every time.
    for (int round = 0; round < 2; ++round) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such method .*probe\\(QString\\)"));
        HandlerCall::run(&plain, "probe", Q_ARG(QString, QStringLiteral("d")));
    }
}

TESK_TEST_MAIN(tst_HandlerCall)
#include "tst_handlercall.moc"
