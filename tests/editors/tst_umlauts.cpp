// The code page repair of text files from programs without a UTF-8 locale, read as Latin-1.
#include "TestMain.h"

#include "Umlauts.h"

namespace {

// The text of bytes read one to one as Latin-1, as the editor reads such files.
QString latin1(const QByteArray &bytes)
{
    // Each byte becomes the code point of the same value, so 0x81 turns into U+0081 whatever the
    // locale. The rows below can thus give raw bytes of a code page as text.
    return QString::fromLatin1(bytes);
}

} // namespace

// Qt Test pairs each test with the function of the same name ending in _data and runs it once per
// row. Both pairs use the columns "in" and "out".
class tst_Umlauts : public QObject
{
    Q_OBJECT

private slots:
    void replaceUmlauts_data();
    void replaceUmlauts();
    void replaceUnencodable_data();
    void replaceUnencodable();
};

void tst_Umlauts::replaceUmlauts_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Byte by byte: 0x81 is ü, 0x84 ä, 0x94 ö and 0xE1 ß.
    QTest::newRow("code page 850 u, a, o and sharp s") << latin1("\x81\x84\x94\xe1") << QStringLiteral("üäöß");
    QTest::newRow("code page 850 capitals and accents")
        << latin1("\x8e\x99\x9a\x82\x87\x8a") << QStringLiteral("ÄÖÜéçè");
    QTest::newRow("bytes outside the table stay") << latin1("\x8f\x90\x97\x98") << latin1("\x8f\x90\x97\x98");
    QTest::newRow("o with tilde is taken for a umlaut") << latin1("\xf5") << QStringLiteral("ä");
    QTest::newRow("UTF-8 a, o, u read as Latin-1") << latin1("\xc3\xa4\xc3\xb6\xc3\xbc") << QStringLiteral("äöü");
    // 0x96 counts on its own as the code page letter û (U+00FB), so Ã and its follower are not
    // joined to Ö.
    QTest::newRow("UTF-8 O read as Latin-1 is not repaired: its second byte is a code page letter")
        << latin1("\xc3\x96") << QString(QChar(0x00C3)) + QChar(0x00FB);
    QTest::newRow("UTF-8 U and sharp s read as Latin-1 stay")
        << latin1("\xc3\x9c\xc3\x9f") << QString(QChar(0x00C3)) + QChar(0x009C) + QChar(0x00C3) + QChar(0x009F);
    // Windows-1252 reads the second UTF-8 bytes 0x96, 0x9C and 0x9F as U+2013, U+0153 and U+0178.
    // None of these is a code page letter, so here the pairs with Ã can be joined.
    QTest::newRow("Windows-1252 forms of O, U and sharp s")
        << QString(QChar(0x00C3)) + QChar(0x2013) + QChar(0x00C3) + QChar(0x0153) + QChar(0x00C3) + QChar(0x0178)
        << QStringLiteral("ÖÜß");
    // A tab becomes three spaces and both quote marks become the plain one.
    QTest::newRow("euro, quotes and tab") << QString(QChar(0x20AC)) + QChar(0x201E) + "x" + QChar(0x201C) + "\t|"
                                          << QStringLiteral("EUR\"x\"   |");
    QTest::newRow("other typographic quotes stay")
        << QString(QChar(0x201D)) + QChar(0x2018) + QChar(0x2019) << QString(QChar(0x201D)) + QChar(0x2018) + QChar(0x2019);
    QTest::newRow("plain text is unchanged") << QStringLiteral("Kunde 4711, Rechnung\n") << QStringLiteral("Kunde 4711, Rechnung\n");
    QTest::newRow("empty") << QString() << QString();
}

void tst_Umlauts::replaceUmlauts()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(Umlauts::replaceUmlauts(in), out);
}

void tst_Umlauts::replaceUnencodable_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // What the user typed goes back unrepaired: only what Latin-1 cannot hold is replaced.
    QTest::newRow("a typed a with acute stays") << QStringLiteral("á") << QStringLiteral("á");
    // õ is U+00F5, the very character replaceUmlauts() turns into ä. The two functions must not
    // share that step.
    QTest::newRow("a typed o with tilde stays") << QStringLiteral("õ") << QStringLiteral("õ");
    QTest::newRow("umlauts stay") << QStringLiteral("Grüße") << QStringLiteral("Grüße");
    // The tab is replaced here too, although Latin-1 has it.
    QTest::newRow("euro, quotes and tab") << QString(QChar(0x20AC)) + QChar(0x201E) + QChar(0x201C) + "\t"
                                          << QStringLiteral("EUR\"\"   ");
}

void tst_Umlauts::replaceUnencodable()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(Umlauts::replaceUnencodable(in), out);
}

TESK_TEST_MAIN_CORE(tst_Umlauts)
#include "tst_umlauts.moc"
