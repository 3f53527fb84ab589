#include "TestMain.h"

#include "DesktopProtocolAdapter.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"

#include <QLoggingCategory>
#include <QThread>

#include <functional>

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

TESK_TEST_MAIN(tst_HandlerCall)
#include "tst_handlercall.moc"
