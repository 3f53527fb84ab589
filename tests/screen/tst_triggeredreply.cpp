/*
 * Checks the reply texts that TriggeredReply builds and its test for valid reply ids. The input
 * documents are parsed from short XML strings, and the single and batch results are parsed back,
 * so the checks look at attributes and values rather than at layout. Line breaks are checked
 * separately, since a single reply with children spans several lines and a batch line must not.
 * The message box answer is compared as exact text.
 */
#include "TestMain.h"

#include "TriggeredReply.h"

#include <QDomDocument>

namespace {

// The parse result is not checked, so the XML passed in has to be well-formed.
QDomDocument document(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    return doc;
}

// Text that cannot be parsed gives a null element, whose tag name and attributes read as empty, so
// the comparisons fail instead of crashing.
QDomElement root(const QString &text)
{
    QDomDocument doc;
    if (!doc.setContent(text))
        return QDomElement();
    return doc.documentElement();
}

} // namespace

class tst_TriggeredReply : public QObject
{
    Q_OBJECT

private slots:
    void replyIds_data();
    void replyIds();
    void singleReplyCarriesTheEnvelopeOverSeveralLines();
    void emptyDocumentsGiveNoText();
    void batchLineIsOneLineWithCounters();
    void messageBoxAnswer();
};

// Letters and digits pass, also outside ASCII as with the umlaut; an empty id and the other
// characters tested here fail.
void tst_TriggeredReply::replyIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("digits") << "123" << true;
    QTest::newRow("letters and digits") << "ACCEPT2" << true;
    QTest::newRow("umlaut letter") << QStringLiteral("Ä1") << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "1 2" << false;
    QTest::newRow("underscore") << "a_b" << false;
    QTest::newRow("minus") << "-1" << false;
    QTest::newRow("comma") << "1,2" << false;
    QTest::newRow("non-ASCII symbol") << QStringLiteral("1\u20ac") << false;
}

void tst_TriggeredReply::replyIds()
{
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QCOMPARE(TriggeredReply::isValidReplyId(id), valid);
}

void tst_TriggeredReply::singleReplyCarriesTheEnvelopeOverSeveralLines()
{
    const QDomDocument reply = document(
        "<TRIGGERED ID=\"12\" BUFFERTOUCHED=\"1\"><SVS><SV>a&amp;b</SV><SV>x</SV></SVS></TRIGGERED>");
    const QString text = TriggeredReply::single(reply, 4711);
    QVERIFY2(text.count(QLatin1Char('\n')) >= 3, qPrintable(text));
    const QDomElement element = root(text);
    QCOMPARE(element.tagName(), QStringLiteral("TRIGGERED"));
    QCOMPARE(element.attribute("ID"), QStringLiteral("12"));
    QCOMPARE(element.attribute("ENVELOPEID"), QStringLiteral("4711"));
    // The entity in the input reads back as a&b, which shows that the value was escaped again on
    // output.
    QCOMPARE(element.firstChildElement("SVS").firstChildElement("SV").text(), QStringLiteral("a&b"));

    // Without children the reply is one element.
    const QString flat = TriggeredReply::single(document("<TRIGGERED ID=\"3\"/>"), 1).trimmed();
    QVERIFY2(!flat.contains(QLatin1Char('\n')), qPrintable(flat));
    QCOMPARE(root(flat).attribute("ENVELOPEID"), QStringLiteral("1"));
}

void tst_TriggeredReply::emptyDocumentsGiveNoText()
{
    QVERIFY(TriggeredReply::single(QDomDocument(), 1).isEmpty());
    QVERIFY(TriggeredReply::batchLine(QDomDocument(), 1, 1, 1).isEmpty());
}

void tst_TriggeredReply::batchLineIsOneLineWithCounters()
{
    // The arguments 2, 3 and 99 become CNT, MAXCNT and ENVELOPEID.
    const QString line = TriggeredReply::batchLine(
        document("<TRIGGERED ID=\"7\"><SVS><SV>v</SV></SVS></TRIGGERED>"), 2, 3, 99);
    QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
    const QDomElement element = root(line);
    QCOMPARE(element.attribute("ID"), QStringLiteral("7"));
    QCOMPARE(element.attribute("CNT"), QStringLiteral("2"));
    QCOMPARE(element.attribute("MAXCNT"), QStringLiteral("3"));
    QCOMPARE(element.attribute("ENVELOPEID"), QStringLiteral("99"));
    QCOMPARE(element.firstChildElement("SVS").firstChildElement("SV").text(), QStringLiteral("v"));
}

void tst_TriggeredReply::messageBoxAnswer()
{
    QCOMPARE(TriggeredReply::messageBoxAnswer("YES", 42), QStringLiteral("<TRIGGERED ID=\"YES\" ENVELOPEID=\"42\"/>"));
    // A quote in the id must become an entity, or it would end the attribute early.
    QCOMPARE(TriggeredReply::messageBoxAnswer("a\"b", 1), QStringLiteral("<TRIGGERED ID=\"a&quot;b\" ENVELOPEID=\"1\"/>"));
}

TESK_TEST_MAIN_CORE(tst_TriggeredReply)
#include "tst_triggeredreply.moc"
