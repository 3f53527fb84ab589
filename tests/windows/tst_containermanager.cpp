/*
 * Checks that ContainerManager::instance() gives a worker thread and the main thread the same
 * object, and that a flag set in one is seen in the other.
 */
#include "TestMain.h"

#include "ContainerManager.h"

#include <QThread>

class tst_ContainerManager : public QObject
{
    Q_OBJECT

private slots:
    void mdiFlagIsSharedAcrossThreads();
};

void tst_ContainerManager::mdiFlagIsSharedAcrossThreads()
{
    ContainerManager *seenByWorker = nullptr;
    // Starts as true, so the false expected below can only come from the worker's read.
    bool flagInWorker = true;
    QThread *worker = QThread::create([&] {
        seenByWorker = ContainerManager::instance();
        flagInWorker = seenByWorker->isMdiEnabled();
    });
    worker->start();
    // The locals written by the worker are read after this wait, when it has finished.
    QVERIFY(worker->wait(5000));
    delete worker;

    QVERIFY(seenByWorker);
    QCOMPARE(ContainerManager::instance(), seenByWorker);
    QVERIFY(!flagInWorker); // false at construction

    ContainerManager::instance()->setMdiEnabled(true);
    worker = QThread::create([&] { flagInWorker = ContainerManager::instance()->isMdiEnabled(); });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    QVERIFY(flagInWorker);

    ContainerManager::instance()->setMdiEnabled(false);
    QVERIFY(!ContainerManager::instance()->isMdiEnabled());
}

TESK_TEST_MAIN_CORE(tst_ContainerManager)
#include "tst_containermanager.moc"
