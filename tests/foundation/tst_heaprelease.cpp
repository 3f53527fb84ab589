#include "TestMain.h"

#include "HeapRelease.h"
#include "ProcessMemory.h"

#include <thread>

// The room a session thread reserves for a large envelope costs no memory: its blocks are freed
// and their pages go back, on the thread that reserved them as the session thread does.
class tst_HeapRelease : public QObject
{
    Q_OBJECT

private slots:
    void reservedHeapHoldsNothing();
};

void tst_HeapRelease::reservedHeapHoldsNothing()
{
    const unsigned long reserved = 24UL * 1024 * 1024;
    qint64 privateBefore = -1;
    qint64 privateAfter = -1;
    qint64 heapBefore = -1;
    qint64 heapAfter = -1;
    // The client's own heap settings, as its start sets them.
    TESK::limitHeapRetention();
    std::thread session([&] {
        privateBefore = privateKiB(0);
        heapBefore = heapInUseBytes();
        TESK::reserveThreadHeap(reserved);
        heapAfter = heapInUseBytes();
        privateAfter = privateKiB(0);
    });
    session.join();
    QVERIFY(privateBefore >= 0 && privateAfter >= 0);
    // A few pages of the heap's own bookkeeping, not the megabytes reserved.
    QVERIFY2(privateAfter - privateBefore < 1024,
             qPrintable(QStringLiteral("%1 KiB more private memory").arg(privateAfter - privateBefore)));
    if (heapBefore >= 0)
        QVERIFY2(heapAfter - heapBefore < 64 * 1024,
                 qPrintable(QStringLiteral("%1 bytes more in use").arg(heapAfter - heapBefore)));
}

TESK_TEST_MAIN_CORE(tst_HeapRelease)

#include "tst_heaprelease.moc"
