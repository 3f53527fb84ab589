#include "TestMain.h"

#include "GuiThreadCall.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace {

// Eats every queued call to the object it watches, as a filter in front of a window would.
class MetaCallFilter : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::MetaCall || QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestGuiThreadCall : public QObject
{
    Q_OBJECT

private slots:
    void callFromWorker_data();
    void callFromWorker();
    void callOnOwnThreadRunsAtOnce();
};

void TestGuiThreadCall::callFromWorker_data()
{
    QTest::addColumn<QString>("fate");
    QTest::addColumn<bool>("ran");

    QTest::newRow("run by the context's thread") << "run" << true;
    QTest::newRow("context deleted before it ran") << "deleted" << false;
    QTest::newRow("event removed unrun") << "removed" << false;
    QTest::newRow("event eaten by a filter") << "filtered" << false;
}

// A worker waits on a call the GUI thread runs or throws away. Thrown away, the wait must end
// by itself: the worker's cancel check never says yes unless the test gives up.
void TestGuiThreadCall::callFromWorker()
{
    QFETCH(QString, fate);
    QFETCH(bool, ran);

    auto *context = new QObject;
    const QPointer<QObject> contextGuard(context);
    MetaCallFilter filter;
    if (fate == QLatin1String("filtered"))
        context->installEventFilter(&filter);

    QSemaphore posted;
    QAtomicInt firstCheck(1);
    QAtomicInt giveUp(0);
    QAtomicInt workRan(0);
    QAtomicInt result(-1);
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        const bool done = GuiThreadCall::run([&]() { workRan.storeRelease(1); },
                                             [&]() {
                                                 // The first check comes right after the post.
                                                 if (firstCheck.testAndSetOrdered(1, 0))
                                                     posted.release();
                                                 return giveUp.loadAcquire() != 0;
                                             },
                                             context);
        result.storeRelease(done ? 1 : 0);
    }));
    worker->start();
    const auto stopWorker = qScopeGuard([&]() {
        giveUp.storeRelease(1);
        worker->wait();
        delete contextGuard.data();
    });
    QVERIFY(posted.tryAcquire(1, 10000));

    if (fate == QLatin1String("deleted"))
        delete context;
    else if (fate == QLatin1String("removed"))
        QCoreApplication::removePostedEvents(context, QEvent::MetaCall);
    QTRY_VERIFY(worker->isFinished());
    QVERIFY2(giveUp.loadAcquire() == 0, "the wait ended only because the test gave up");
    QCOMPARE(result.loadAcquire(), ran ? 1 : 0);
    QCOMPARE(workRan.loadAcquire() != 0, ran);
}

void TestGuiThreadCall::callOnOwnThreadRunsAtOnce()
{
    QObject context;
    bool ran = false;
    QVERIFY(GuiThreadCall::run([&ran]() { ran = true; }, []() { return true; }, &context));
    QVERIFY(ran);
}

TESK_TEST_MAIN_CORE(TestGuiThreadCall)
#include "tst_guithreadcall.moc"
