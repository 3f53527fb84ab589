/*
 * Drives the message form as a user would and checks both what the loopback servers receive and
 * which notice appears. TESK_INCIDENT_URLS names the servers and is set before each MakerMessage
 * is made. A test then opens the form, fills it where the text matters, presses the button and
 * waits for a notice. Notices are found by their text alone, so one left open has to be closed
 * before the same text can prove anything again.
 */
#include "TestMain.h"

#include "Dialog.h"
#include "LoopbackHttpServer.h"
#include "MakerMessage.h"
#include "ModalDialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrlQuery>

// The message to the maker against real HTTP servers on loopback.
class tst_MakerMessage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void lengthLimit_data();
    void lengthLimit();
    void firstAcceptingAddressTakesIt();
    void replyVerdict_data();
    void replyVerdict();
    void waitAfterSuccess();
    void afterTheLastFailureTheFirstAddressAgain();
    void noAddressConfigured();
};

namespace {

bool noticeShown(const QString &text)
{
    return dialogShowing<Dialog>(text);
}

// Clicks the first push button found below the form, so sendMessageWidget() must have built the
// form before. The click runs its handler before it returns; replies need the event loop, which
// the QTRY macros turn.
void pressSend(MakerMessage &message)
{
    auto *send = message.messageForm()->findChild<QPushButton *>();
    QVERIFY(send);
    send->click();
}

const QString sent = QStringLiteral("Message has been send to BRISEL.");
const QString failed = QStringLiteral("Unable to send message - servers unreachable.");

LoopbackHttpServer::Response answer(int status, const QByteArray &body)
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

} // namespace

// Runs after each test, failed ones too, so neither an open notice nor the address list reaches
// the next one.
void tst_MakerMessage::cleanup()
{
    closeDialogs<Dialog>();
    qunsetenv("TESK_INCIDENT_URLS");
}

void tst_MakerMessage::lengthLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("after");

    const QString a499(499, QLatin1Char('a'));
    QTest::newRow("the 500th typed character stays") << a499 << 499 << "b" << false << a499 + "b";
    QTest::newRow("the 501st typed character goes") << a499 + "b" << 500 << "c" << false << a499 + "b";
    QTest::newRow("a paste of 600 keeps the first 500")
        << QString() << 0 << QString(600, QLatin1Char('x')) << true << QString(500, QLatin1Char('x'));
    // 100 + 450 characters are 50 too many. They come off the end of the pasted text, leaving 50
    // a, 400 b and 50 a, so what stood behind the cursor survives.
    QTest::newRow("a paste in the middle loses its end")
        << QString(100, QLatin1Char('a')) << 50 << QString(450, QLatin1Char('b')) << true
        << QString(50, QLatin1Char('a')) + QString(400, QLatin1Char('b')) + QString(50, QLatin1Char('a'));
}

void tst_MakerMessage::lengthLimit()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    QFETCH(QString, after);

    MakerMessage message;
    message.sendMessageWidget();
    QTextEdit *edit = message.messageEdit();
    QVERIFY(edit);
    edit->setPlainText(before);
    // textCursor() returns a copy, so the moved cursor must be set back on the edit. This comes
    // after setPlainText(), which puts the cursor at the start.
    QTextCursor position = edit->textCursor();
    position.setPosition(cursor);
    edit->setTextCursor(position);
    // A paste arrives as one change of many characters, typing as one key event per character; the
    // limit has to hold for both.
    if (paste)
        edit->insertPlainText(typed);
    else
        QTest::keyClicks(edit, typed);
    QCOMPARE(edit->toPlainText(), after);
}

void tst_MakerMessage::firstAcceptingAddressTakesIt()
{
    // A redirect counts as a refusal: the message goes on to the second address, and the Location
    // is not followed.
    LoopbackHttpServer first(302);
    first.setLocation("http://127.0.0.1:1/elsewhere");
    LoopbackHttpServer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    second.setResponse("/sendmessage.php", answer(200, "true\n"));
    // The addresses are separated by a blank here and by a comma in
    // afterTheLastFailureTheFirstAddressAgain(); both forms must work.
    qputenv("TESK_INCIDENT_URLS", (first.baseUrl() + QLatin1Char(' ') + second.baseUrl()).toUtf8());

    MakerMessage message;
    message.sendMessageWidget();
    // Holds the characters that have a meaning in a form body (&, =, +, %), letters outside ASCII,
    // and outer blanks that are trimmed before sending.
    const QString text = QStringLiteral("  Preis & Menge = 3+4 bei 100% Grüße  ");
    message.messageEdit()->setPlainText(text);
    message.messageEmailEdit()->setText(QStringLiteral("a+b@example.org"));
    pressSend(message);
    // The form is hidden by the click itself, before a server has answered.
    QVERIFY(!message.messageForm()->isVisible());

    QTRY_VERIFY(noticeShown(sent));
    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(second.requests().size(), 1);
    const LoopbackHttpServer::Request &request = second.requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/sendmessage.php"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(first.requests().constFirst().body, request.body);
    // In a form body a bare "+" means a blank. QUrlQuery leaves it a plus, so the decoded
    // comparison below would pass even with an unescaped one; hence this look at the raw bytes.
    QVERIFY(request.body.contains("%2B"));
    const QUrlQuery form(QString::fromUtf8(request.body));
    QCOMPARE(form.queryItemValue(QStringLiteral("msg"), QUrl::FullyDecoded), text.trimmed());
    QCOMPARE(form.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("a+b@example.org"));
}

// Acceptance takes both a success status and the body "true", compared case-sensitively after
// trimming: "  true \r\n" passes, "TRUE" does not, nor does "true" under status 500.
void tst_MakerMessage::replyVerdict_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("200 true") << 200 << QByteArray("true") << true;
    QTest::newRow("201 true") << 201 << QByteArray("true") << true;
    QTest::newRow("true with blanks around") << 200 << QByteArray("  true \r\n") << true;
    QTest::newRow("TRUE") << 200 << QByteArray("TRUE") << false;
    QTest::newRow("false") << 200 << QByteArray("false") << false;
    QTest::newRow("500 true") << 500 << QByteArray("true") << false;
}

void tst_MakerMessage::replyVerdict()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponse("/sendmessage.php", answer(status, body));
    qputenv("TESK_INCIDENT_URLS", server.baseUrl().toUtf8());

    MakerMessage message;
    message.sendMessageWidget();
    message.messageEdit()->setPlainText(QStringLiteral("Hallo"));
    pressSend(message);
    QTRY_VERIFY(noticeShown(accepted ? sent : failed));
    // Only an accepted message starts the wait; after a failure the user may try again at once.
    QCOMPARE(message.waitActive(), accepted);
    QCOMPARE(server.requests().size(), 1);
}

void tst_MakerMessage::waitAfterSuccess()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponse("/sendmessage.php", answer(200, "true"));
    qputenv("TESK_INCIDENT_URLS", server.baseUrl().toUtf8());

    MakerMessage message;
    // In milliseconds: 5 * 60 * 1000, the five minutes the notice below speaks of.
    QCOMPARE(message.waitTimer()->interval(), 300000);
    message.sendMessageWidget();
    pressSend(message);
    QTRY_VERIFY(noticeShown(sent));
    closeDialogs<Dialog>();
    QVERIFY(message.waitTimer()->isActive());

    message.sendMessageWidget();
    pressSend(message);
    // Checked without waiting, since the refusal comes from the click itself and asks no server.
    QVERIFY(noticeShown(QStringLiteral("Please wait 5 minutes until you send a message again")));
    QVERIFY(!message.messageForm()->isVisible());
    closeDialogs<Dialog>();

    // Five minutes later (the lock's own timer, run short).
    message.waitTimer()->start(1);
    // Waiting turns the event loop, which the timer needs to fire and end the lock.
    QTRY_VERIFY(!message.waitActive());
    message.sendMessageWidget();
    pressSend(message);
    // Two requests for three presses: the one made during the wait never reached the server.
    QTRY_COMPARE(server.requests().size(), 2);
    QTRY_VERIFY(noticeShown(sent));
}

void tst_MakerMessage::afterTheLastFailureTheFirstAddressAgain()
{
    LoopbackHttpServer first(500);
    LoopbackHttpServer second(404);
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    qputenv("TESK_INCIDENT_URLS", (first.baseUrl() + QLatin1Char(',') + second.baseUrl()).toUtf8());

    MakerMessage message;
    message.sendMessageWidget();
    pressSend(message);
    QTRY_VERIFY(noticeShown(failed));
    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(second.requests().size(), 1);
    closeDialogs<Dialog>();

    message.sendMessageWidget();
    pressSend(message);
    QTRY_VERIFY(noticeShown(failed));
    // Each round asks both servers once, so the counts go from 1 and 1 to 2 and 2. Had the second
    // round gone on from where the first one ended, the first server would still stand at 1.
    QCOMPARE(first.requests().size(), 2);
    QCOMPARE(second.requests().size(), 2);
}

void tst_MakerMessage::noAddressConfigured()
{
    qputenv("TESK_INCIDENT_URLS", "");
    MakerMessage message;
    message.sendMessageWidget();
    message.messageEdit()->setPlainText(QStringLiteral("Hallo"));
    pressSend(message);
    // The failure notice must be up when the click returns, with no reply to wait for, and no wait
    // may follow it.
    QVERIFY(noticeShown(failed));
    QVERIFY(!message.waitActive());
}

TESK_TEST_MAIN(tst_MakerMessage)
#include "tst_makermessage.moc"
