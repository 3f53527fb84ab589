#include "TestMain.h"

#include "FreedMemoryScrub.h"

#include <QByteArray>
#include <QFile>
#include <QScopeGuard>

#include <cstdint>
#include <future>
#include <thread>

// A block freed while a scrub lives holds none of what it held once the scope is over: the
// blocks the heap keeps in its cache per thread (every string up to about a kilobyte, such as a
// login message converted to UTF-8) as much as the larger ones it overwrites itself. The freed
// block is read back through /proc/self/mem, opened beforehand, so that nothing allocated after
// the release can take the block over and hide what it held. A block another thread frees (as
// a library's own thread frees its copy) counts the same, read while that thread still lives and
// keeps its cache.
class tst_FreedMemoryScrub : public QObject
{
    Q_OBJECT

private slots:
    void freedBlockHoldsNothing_data();
    void freedBlockHoldsNothing();
};

void tst_FreedMemoryScrub::freedBlockHoldsNothing_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("elsewhere"); // freed by another thread while the scope lives
    QTest::addColumn<bool>("grows");     // moved to a larger block first, as a string that grows

    QTest::newRow("a short password, 9 bytes") << 9 << false << false;
    QTest::newRow("a login message in UTF-8, 213 bytes") << 213 << false << false;
    QTest::newRow("the largest block the thread's cache keeps") << 1000 << false << false;
    QTest::newRow("a block past the thread's cache") << 4000 << false << false;
    QTest::newRow("a login message that grows") << 213 << false << true;
    QTest::newRow("a short password freed by another thread") << 9 << true << false;
    QTest::newRow("a login message freed by another thread") << 213 << true << false;
    QTest::newRow("the largest cached block freed by another thread") << 1000 << true << false;
    QTest::newRow("a block past the cache freed by another thread") << 4000 << true << false;
    QTest::newRow("a login message that grows in another thread") << 213 << true << true;
}

void tst_FreedMemoryScrub::freedBlockHoldsNothing()
{
    QFETCH(int, size);
    QFETCH(bool, elsewhere);
    QFETCH(bool, grows);
    const QByteArray secret = QByteArray("geheim-").repeated(size / 7 + 1).left(size);
    QByteArray seen(size, '\0');
    QFile memory(QStringLiteral("/proc/self/mem"));
    QVERIFY2(memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered), qPrintable(memory.errorString()));

    std::uintptr_t address = 0;
    std::promise<std::uintptr_t> made;
    std::promise<void> release;
    std::promise<void> released;
    std::promise<void> end;
    std::thread other;
    if (elsewhere) {
        std::future<std::uintptr_t> madeFuture = made.get_future();
        std::future<void> releasedFuture = released.get_future();
        other = std::thread([&secret, &made, &released, grows, releaseFuture = release.get_future(),
                             endFuture = end.get_future()]() mutable {
            auto *held = new QByteArray(secret.constData(), secret.size());
            made.set_value(reinterpret_cast<std::uintptr_t>(held->constData()));
            releaseFuture.wait();
            if (grows)
                held->reserve(held->size() * 8);
            delete held;
            released.set_value();
            // Alive, with its cache, until the block was read.
            endFuture.wait();
        });
        address = madeFuture.get();
        {
            const FreedMemoryScrub scrub;
            release.set_value();
            releasedFuture.wait();
        }
    } else {
        const FreedMemoryScrub scrub;
        QByteArray held(secret.constData(), secret.size());
        address = reinterpret_cast<std::uintptr_t>(held.constData());
        if (grows)
            held.reserve(held.size() * 8);
        // Freed here, inside the scope, as a job or a socket frees its copy.
    }
    const auto joinOther = qScopeGuard([&] {
        if (other.joinable()) {
            end.set_value();
            other.join();
        }
    });

    QVERIFY(memory.seek(qint64(address)));
    const qint64 read = memory.read(seen.data(), size);
    // A block the heap gave back to the system cannot be read at all: nothing is left of it.
    if (read > 0) {
        seen.truncate(read);
        QVERIFY2(!seen.contains("geheim-"),
                 qPrintable(QStringLiteral("%1 pieces of it left").arg(seen.count("geheim-"))));
    }
}

TESK_TEST_MAIN_CORE(tst_FreedMemoryScrub)

#include "tst_freedmemoryscrub.moc"
