#include "TestMain.h"

#include "FreedMemoryScrub.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>

// A block freed while a scrub lives holds none of what it held once the scope is over: the
// blocks the heap keeps in its cache per thread (every string up to about a kilobyte, such as a
// login message converted to UTF-8) as much as the larger ones it overwrites itself. The freed
// block is read back through /proc/self/mem, opened beforehand, so that nothing allocated after
// the release can take the block over and hide what it held.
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

    QTest::newRow("a short password, 9 bytes") << 9;
    QTest::newRow("a login message in UTF-8, 213 bytes") << 213;
    QTest::newRow("the largest block the thread's cache keeps") << 1000;
    QTest::newRow("a block past the thread's cache") << 4000;
}

void tst_FreedMemoryScrub::freedBlockHoldsNothing()
{
    QFETCH(int, size);
    const QByteArray secret = QByteArray("geheim-").repeated(size / 7 + 1).left(size);
    QByteArray seen(size, '\0');
    QFile memory(QStringLiteral("/proc/self/mem"));
    QVERIFY2(memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered), qPrintable(memory.errorString()));

    std::uintptr_t address = 0;
    {
        const FreedMemoryScrub scrub;
        QByteArray held(secret.constData(), secret.size());
        address = reinterpret_cast<std::uintptr_t>(held.constData());
        // Freed here, inside the scope, as a job or a socket frees its copy.
    }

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
