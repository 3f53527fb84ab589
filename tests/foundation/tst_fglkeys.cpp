/*
 * Checks the translation between key names and key codes, both held as text, in the two directions
 * Fgl::stringToKey and Fgl::keyToString. Qt Test calls a _data slot first and then runs the slot
 * of the same name once per row. Input without a translation has to come back unchanged, which is
 * why many rows hold the same text in both columns. The last test chains the two calls and shows
 * which names survive the trip and which come back as another name.
 */
#include "TestMain.h"

#include "FglKeys.h"

class TestFglKeys : public QObject
{
    Q_OBJECT

private slots:
    void stringToKey_data();
    void stringToKey();
    void keyToString_data();
    void keyToString();
    void functionKeysRoundTrip();
};

void TestFglKeys::stringToKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");

    // Function key n has the code 2999 + n, so F1 gives 3000, F12 gives 3011 and F24 gives 3023.
    QTest::newRow("F1") << QStringLiteral("F1") << QStringLiteral("3000");
    QTest::newRow("F12") << QStringLiteral("F12") << QStringLiteral("3011");
    QTest::newRow("f12 lower case") << QStringLiteral("f12") << QStringLiteral("3011");
    QTest::newRow("F24") << QStringLiteral("F24") << QStringLiteral("3023");
    // Without digits after it the letter is plain text, and it keeps the case it was typed in
    // although matching ignores case.
    QTest::newRow("f alone stays") << QStringLiteral("f") << QStringLiteral("f");
    QTest::newRow("F alone stays in its case") << QStringLiteral("F") << QStringLiteral("F");
    QTest::newRow("fx stays") << QStringLiteral("fx") << QStringLiteral("fx");
    QTest::newRow("Find is no function key and no other key") << QStringLiteral("Find")
                                                              << QStringLiteral("Find");
    // The number does not fit a 32-bit int, so the whole name has to come back instead of a
    // wrapped code.
    QTest::newRow("f with a number too large stays") << QStringLiteral("f99999999999")
                                                     << QStringLiteral("f99999999999");
    // 2147483647 + 2999 = 2147486646, which is past the 32-bit int range, so the sum needs a wider
    // type.
    QTest::newRow("f with the largest int does not overflow") << QStringLiteral("f2147483647")
                                                              << QStringLiteral("2147486646");
    QTest::newRow("up") << QStringLiteral("up") << QStringLiteral("2000");
    QTest::newRow("DOWN upper case") << QStringLiteral("DOWN") << QStringLiteral("2001");
    QTest::newRow("left") << QStringLiteral("left") << QStringLiteral("2002");
    QTest::newRow("Right") << QStringLiteral("Right") << QStringLiteral("2003");
    QTest::newRow("help") << QStringLiteral("help") << QStringLiteral("2008");
    QTest::newRow("prevpage") << QStringLiteral("prevpage") << QStringLiteral("2006");
    // ENTER and return are different keys here: 2016 against 13.
    QTest::newRow("ENTER") << QStringLiteral("ENTER") << QStringLiteral("2016");
    QTest::newRow("esc") << QStringLiteral("esc") << QStringLiteral("27");
    QTest::newRow("Escape") << QStringLiteral("Escape") << QStringLiteral("27");
    QTest::newRow("return") << QStringLiteral("return") << QStringLiteral("13");
    // keyToString gives this name for 2016, yet it is not taken as input, so its output cannot
    // always be fed back.
    QTest::newRow("accept is no key name") << QStringLiteral("accept") << QStringLiteral("accept");
    QTest::newRow("nextpage is no key name") << QStringLiteral("nextpage") << QStringLiteral("nextpage");
    QTest::newRow("ctrl-a stays") << QStringLiteral("ctrl-a") << QStringLiteral("ctrl-a");
    // Names are not trimmed; one leading blank is enough to miss the match.
    QTest::newRow("blank around a name") << QStringLiteral(" up") << QStringLiteral(" up");
    QTest::newRow("empty") << QString() << QString();
}

void TestFglKeys::stringToKey()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(Fgl::stringToKey(name), code);
}

void TestFglKeys::keyToString_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    QTest::newRow("3000") << QStringLiteral("3000") << QStringLiteral("f1");
    QTest::newRow("3011") << QStringLiteral("3011") << QStringLiteral("f12");
    // One below F1: the rule for function keys must not reach down to an "f0".
    QTest::newRow("2999 has no name") << QStringLiteral("2999") << QStringLiteral("2999");
    QTest::newRow("2000") << QStringLiteral("2000") << QStringLiteral("up");
    QTest::newRow("2001") << QStringLiteral("2001") << QStringLiteral("down");
    QTest::newRow("2002") << QStringLiteral("2002") << QStringLiteral("left");
    QTest::newRow("2003") << QStringLiteral("2003") << QStringLiteral("right");
    QTest::newRow("2004 has no name") << QStringLiteral("2004") << QStringLiteral("2004");
    QTest::newRow("2006") << QStringLiteral("2006") << QStringLiteral("prevpage");
    QTest::newRow("2008") << QStringLiteral("2008") << QStringLiteral("help");
    QTest::newRow("2016") << QStringLiteral("2016") << QStringLiteral("accept");
    // The printable characters that translate end at 125, so 126 stays a number.
    QTest::newRow("126 has no name") << QStringLiteral("126") << QStringLiteral("126");
    QTest::newRow("125 is a brace") << QStringLiteral("125") << QStringLiteral("}");
    // Letter case is part of a character code: 65 is A and 97 is a.
    QTest::newRow("65") << QStringLiteral("65") << QStringLiteral("A");
    QTest::newRow("97") << QStringLiteral("97") << QStringLiteral("a");
    QTest::newRow("32 is a blank") << QStringLiteral("32") << QStringLiteral(" ");
    QTest::newRow("13") << QStringLiteral("13") << QStringLiteral("return");
    QTest::newRow("27") << QStringLiteral("27") << QStringLiteral("escape");
    QTest::newRow("9 is no printable character") << QStringLiteral("9") << QStringLiteral("9");
    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("negative code") << QStringLiteral("-65") << QStringLiteral("-65");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999") << QStringLiteral("99999999999");
    // Read as hexadecimal this would be 65 and give "A"; codes are taken as decimal only.
    QTest::newRow("hexadecimal is no code") << QStringLiteral("0x41") << QStringLiteral("0x41");
    QTest::newRow("empty") << QString() << QString();
}

void TestFglKeys::keyToString()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(Fgl::keyToString(code), name);
}

void TestFglKeys::functionKeysRoundTrip()
{
    // Covers the codes 3000 to 3035. The names are built in lower case because keyToString answers
    // in lower case; "F1" would come back as "f1".
    for (int n = 1; n <= 36; ++n) {
        const QString name = QStringLiteral("f%1").arg(n);
        QCOMPARE(Fgl::keyToString(Fgl::stringToKey(name)), name);
    }
    // Not every name comes back as typed.
    QCOMPARE(Fgl::keyToString(Fgl::stringToKey(QStringLiteral("enter"))), QStringLiteral("accept"));
    // Both esc and escape map to 27, and the way back can give only one of them.
    QCOMPARE(Fgl::keyToString(Fgl::stringToKey(QStringLiteral("esc"))), QStringLiteral("escape"));
}

TESK_TEST_MAIN_CORE(TestFglKeys)
#include "tst_fglkeys.moc"
