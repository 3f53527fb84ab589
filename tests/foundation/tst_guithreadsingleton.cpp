// The client's singletons live in the GUI thread and go with the application object, whichever
// thread asks for them first.
#include "GuiThreadSingleton.h"

#include "TestMain.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// Each test has a class of its own, because the object made first stays in place and would hide
// who asked first.
class FirstAskedOnWorker : public QObject
{
public:
    static FirstAskedOnWorker *instance()
    {
        return GuiThreadSingleton::instance<FirstAskedOnWorker>([] { return new FirstAskedOnWorker; });
    }
};

class FirstAskedOnGuiThread : public QObject
{
public:
    static FirstAskedOnGuiThread *instance()
    {
        return GuiThreadSingleton::instance<FirstAskedOnGuiThread>([] { return new FirstAskedOnGuiThread; });
    }
};

} // namespace

class TestGuiThreadSingleton : public QObject
{
    Q_OBJECT

private slots:
    void workerMadeItTheGuiThreadRunsIt()
    {
        QObject *made = nullptr;
        QThread *madeOn = nullptr;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            made = FirstAskedOnWorker::instance();
            madeOn = QThread::currentThread();
        }));
        worker->start();
        // This blocks the GUI thread without running its event loop, so instance() must return on
        // the worker without waiting for that loop.
        QVERIFY(worker->wait(10000));
        QVERIFY(made);
        // Makes sure the first request really came from another thread.
        QVERIFY(madeOn != thread());
        QCOMPARE(made->thread(), qApp->thread());
        // Every thread gets the one object.
        QCOMPARE(FirstAskedOnWorker::instance(), made);
        // Its timers run where it lives.
        QThread *ranOn = nullptr;
        // With the object as context, the call runs in the thread the object lives in.
        QTimer::singleShot(0, made, [&] { ranOn = QThread::currentThread(); });
        QTRY_COMPARE(ranOn, qApp->thread());
        // Polled while events are handled, so the parent may arrive after instance() has returned.
        QTRY_COMPARE(made->parent(), static_cast<QObject *>(qApp));
    }

    void guiThreadMadeItTheApplicationOwnsIt()
    {
        FirstAskedOnGuiThread *made = FirstAskedOnGuiThread::instance();
        QVERIFY(made);
        // Asked on the GUI thread, the parent must be set at once, so nothing is polled here.
        QCOMPARE(made->parent(), static_cast<QObject *>(qApp));
        QCOMPARE(FirstAskedOnGuiThread::instance(), made);
    }
};

TESK_TEST_MAIN_CORE(TestGuiThreadSingleton)
#include "tst_guithreadsingleton.moc"
