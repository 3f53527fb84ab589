#include "TestMain.h"

#include "CoreDumps.h"
#include "SecretText.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QString>

#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// How many of the small blocks this thread freed last still hold `needle`: the heap hands them
// out again first (seven of each size up to about a kilobyte), unwritten past their first bytes.
int freedCopiesInThreadCache(const QByteArray &needle)
{
    constexpr int perSize = 7;
    int found = 0;
    for (std::size_t size = 24; size <= 1032; size += 16) {
        void *blocks[perSize];
        for (void *&block : blocks) {
            block = std::malloc(size);
            if (block && memmem(block, size, needle.constData(), std::size_t(needle.size())))
                ++found;
        }
        for (void *block : blocks)
            std::free(block);
    }
    return found;
}

} // namespace

// What every holder of a password relies on: wiping only ever writes into a buffer nobody else
// holds, so a holder that still needs the text keeps it; the one place hands out the text it
// holds without a copy; a copy shares nothing.
class tst_SecretText : public QObject
{
    Q_OBJECT

private slots:
    void wipeLeavesOtherHoldersTheirText_data();
    void wipeLeavesOtherHoldersTheirText();
    void copySharesNothing_data();
    void copySharesNothing();
    void onePlaceHandsOutItsBuffer();
    void conversionLeavesNoCopy_data();
    void conversionLeavesNoCopy();
    void coreDumpsOff();
};

void tst_SecretText::wipeLeavesOtherHoldersTheirText_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("literal");

    QTest::newRow("a shared buffer") << QString::fromLatin1("geheim-1") << false;
    QTest::newRow("a literal (read-only data)") << QString() << true;
    QTest::newRow("an empty string") << QString(QLatin1String("")) << false;
}

void tst_SecretText::wipeLeavesOtherHoldersTheirText()
{
    QFETCH(QString, held);
    QFETCH(bool, literal);
    if (literal)
        held = QStringLiteral("geheim-literal");
    const QString expected = SecretText::copy(held);

    QString holder = held;
    SecretText::wipe(holder);
    QVERIFY(holder.isNull());
    QCOMPARE(held, expected);

    QByteArray bytes = held.toUtf8();
    QByteArray shared = bytes;
    SecretText::wipe(shared);
    QVERIFY(shared.isNull());
    QCOMPARE(bytes, expected.toUtf8());
    // The last holder: its buffer goes, zeroed.
    SecretText::wipe(bytes);
    QVERIFY(bytes.isNull());
}

void tst_SecretText::copySharesNothing_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << QString::fromLatin1("Pa55-w0rd");
    QTest::newRow("non-Latin") << QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F600");
    QTest::newRow("empty") << QString();
}

void tst_SecretText::copySharesNothing()
{
    QFETCH(QString, text);
    QString copy = SecretText::copy(text);
    QCOMPARE(copy, text);
    if (!text.isEmpty()) {
        QVERIFY(copy.constData() != text.constData());
        QVERIFY(copy.isDetached());
    }
    // Wiping the copy leaves the original as it was.
    const QString before(text.constData(), text.size());
    SecretText::wipe(copy);
    QCOMPARE(text, before);
}

void tst_SecretText::onePlaceHandsOutItsBuffer()
{
    const QString typed = QString::fromLatin1("typed-secret");
    SecretText place;
    QVERIFY(place.isEmpty());
    place.set(typed);
    QCOMPARE(place.value(), typed);
    // Its own buffer, not the field's; handed out without a copy.
    QVERIFY(place.value().constData() != typed.constData());
    QCOMPARE(place.value().constData(), place.value().constData());

    // A holder that still uses the text (a running fetch) keeps it when the place lets go.
    QString inUse = place.value();
    place.set(QString::fromLatin1("next-secret"));
    QCOMPARE(inUse, typed);
    QCOMPARE(place.value(), QString::fromLatin1("next-secret"));
    place.clear();
    QVERIFY(place.isEmpty());
    QCOMPARE(inUse, typed);
    SecretText::wipe(inUse);
    QVERIFY(inUse.isEmpty());
}

void tst_SecretText::coreDumpsOff()
{
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &saved), 0);
    QVERIFY(TESK::disableCoreDumps());
    rlimit now{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &now), 0);
    QCOMPARE(now.rlim_cur, rlim_t(0));
    // The hard limit stays: a program the client starts may switch its own cores on.
    QCOMPARE(now.rlim_max, saved.rlim_max);
    QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

void tst_SecretText::conversionLeavesNoCopy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wiped"); // false: the converted copy is let go unwiped, as a check

    QTest::newRow("plain") << QString::fromLatin1("Pa55-w0rd-17") << true;
    QTest::newRow("non-Latin") << QString::fromUtf16(u"Gr\u00fc\u00dfe-\u20ac-\U0001F600") << true;
    QTest::newRow("let go unwiped, which the search finds") << QString::fromLatin1("Pa55-w0rd-18") << false;
}

// The login roads convert the password to UTF-8 for the SSH library and the updater's pipe, in
// threads of their own: no copy but the one handed out may be left for the heap to keep.
void tst_SecretText::conversionLeavesNoCopy()
{
    QFETCH(QString, text);
    QFETCH(bool, wiped);
    QByteArray expected = text.toUtf8();
    const auto wipeExpected = qScopeGuard([&expected] { SecretText::wipe(expected); });
    // Its own buffer: the one the search would find is the conversion's.
    QString held = SecretText::copy(text);
    QVERIFY(freedCopiesInThreadCache(expected) == 0);

    QByteArray bytes = SecretText::toUtf8(held);
    QCOMPARE(bytes, expected);
    QVERIFY(bytes.isDetached());
    if (wiped)
        SecretText::wipe(bytes);
    else
        bytes = QByteArray();
    const int left = freedCopiesInThreadCache(expected);
    SecretText::wipe(held);
    if (wiped)
        QCOMPARE(left, 0);
    else
        QVERIFY(left > 0);
}

TESK_TEST_MAIN_CORE(tst_SecretText)

#include "tst_secrettext.moc"
