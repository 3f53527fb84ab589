/*
 * Checks the reply a prompt sends when the user answers, cancels or closes it. Each test shows a
 * Prompt, records its sendDirect signal, works on the LineEdit found inside it and reads the reply
 * XML back through parsed(). The reply has an ID of ACCEPT with a value or INTERRUPT without one,
 * and a prompt may send it no more than once.
 */
#include "TestMain.h"

#include "LineEdit.h"
#include "Prompt.h"
#include "Response.h"

#include <QDomDocument>
#include <QPointer>

namespace {

// hasValue keeps an accepted empty line apart from a reply that carries no value at all; the value
// string is empty in both cases.
struct Answer
{
    QString id;
    bool hasValue = false;
    QString value;
};

// Reads the ID from the root element and the text from its SVS/SV child. If either element is
// missing, the chained lookup ends in a null element, which gives hasValue false and an empty
// value.
Answer parsed(const QString &reply)
{
    QDomDocument document;
    document.setContent(reply);
    const QDomElement root = document.documentElement();
    Answer answer;
    answer.id = root.attribute(QStringLiteral("ID"));
    const QDomElement value = root.firstChildElement(QStringLiteral("SVS")).firstChildElement(QStringLiteral("SV"));
    answer.hasValue = !value.isNull();
    answer.value = value.text();
    return answer;
}

} // namespace

class TestPrompt : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void answersOnce();
    void passwordAnswerIsMaskedInTheTraces();
};

// The key column has three meanings: a positive number is the key to press, 0 closes the window,
// and -1 presses nothing because typing alone must bring the answer.
void TestPrompt::answers_data()
{
    QTest::addColumn<bool>("forChar");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("value");

    QTest::newRow("Return on an empty line") << false << "" << int(Qt::Key_Return) << "ACCEPT" << "";
    QTest::newRow("Return after text") << false << "ja bitte" << int(Qt::Key_Enter) << "ACCEPT" << "ja bitte";
    QTest::newRow("Escape") << false << "abc" << int(Qt::Key_Escape) << "INTERRUPT" << "";
    QTest::newRow("close button") << false << "abc" << 0 << "INTERRUPT" << "";
    QTest::newRow("FOR CHAR answers at the first character") << true << "y" << -1 << "ACCEPT" << "y";
    QTest::newRow("FOR CHAR, Return on the empty line") << true << "" << int(Qt::Key_Return) << "ACCEPT" << "";
    // The vertical tab becomes a space, the zero-width space is removed and the ordinary tab
    // stays, which turns the input into "a bc" followed by a tab and "d".
    QTest::newRow("typed text is cleaned")
        << false << QStringLiteral("a\vb\u200Bc\td") << int(Qt::Key_Return) << "ACCEPT" << QStringLiteral("a bc\td");
}

void TestPrompt::answers()
{
    QFETCH(bool, forChar);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, id);
    QFETCH(QString, value);

    Prompt prompt(QStringLiteral("Weiter?"), forChar ? 1 : 0, -1, nullptr, {});
    QSignalSpy replies(&prompt, &Prompt::sendDirect);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    auto *line = prompt.findChild<LineEdit *>();
    QVERIFY(line);
    QVERIFY(line->isEnabled());
    if (!typed.isEmpty()) {
        // FOR CHAR has to see a real key press, as it answers at the first character. Otherwise
        // the whole text is put in at once and the answer waits for the key below.
        if (forChar)
            QTest::keyClicks(line, typed);
        else
            line->setText(typed);
    }
    if (key > 0)
        QTest::keyClick(line, Qt::Key(key));
    else if (key == 0)
        prompt.close();

    QTRY_COMPARE(replies.count(), 1);
    const Answer answer = parsed(replies.first().first().toString());
    QCOMPARE(answer.id, id);
    // An INTERRUPT must not carry what was typed: with "abc" in the line, Escape still sends no
    // value element.
    QCOMPARE(answer.hasValue, id == QLatin1String("ACCEPT"));
    QCOMPARE(answer.value, value);
    QVERIFY(!prompt.isVisible());
}

void TestPrompt::answersOnce()
{
    Prompt prompt(QStringLiteral("Weiter?"), 0, -1, nullptr, {});
    QSignalSpy replies(&prompt, &Prompt::sendDirect);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QTest::keyClick(prompt.findChild<LineEdit *>(), Qt::Key_Return);
    QCOMPARE(replies.count(), 1);
    // The program ends the PROMPT: hidden already, so no second answer.
    prompt.hide();
    // Closing normally counts as an INTERRUPT, so this would be the place where a second reply
    // could slip out.
    prompt.close();
    QCOMPARE(replies.count(), 1);
}

void TestPrompt::passwordAnswerIsMaskedInTheTraces()
{
    Prompt prompt(QStringLiteral("Kennwort"), 0, -1, nullptr, {});
    QSignalSpy replies(&prompt, &Prompt::sendDirect);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    auto *line = prompt.findChild<LineEdit *>();
    // The program must still receive the real password, so the wire text is checked for it first.
    // traceText() is given just that string and has to return a reply that still parses, with the
    // same ID and "***" as the value.
    line->setEchoMode(QLineEdit::Password);
    line->setText(QStringLiteral("geheim"));
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(replies.count(), 1);
    const QString wire = replies.first().first().toString();
    QCOMPARE(parsed(wire).value, QStringLiteral("geheim"));
    const QString traced = Response::traceText(wire);
    QVERIFY2(!traced.contains(QLatin1String("geheim")), qPrintable(traced));
    QCOMPARE(parsed(traced).value, QStringLiteral("***"));
    QCOMPARE(parsed(traced).id, QStringLiteral("ACCEPT"));
}

TESK_TEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
