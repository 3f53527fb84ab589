// The AI context of the program the user stands in, and AI tool calls over the background
// channel: what leaves on the program's reply road and which answers reach the caller.
#include "TestMain.h"

#include "AiClient.h"
#include "AiContextBridge.h"
#include "BackgroundClient.h"
#include "BackgroundRequestLine.h"
#include "ComboBox.h"
#include "FglForm.h"
#include "LineEdit.h"
#include "ScreenHandler.h"
#include "TextEdit.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

// Five fields of column nr_kunde: a combo box, a text field and three line fields.
const char *const customerForm = R"xml(<Form name="f_kunde" width="40" height="8"><VBox><Grid>
<FormField name="k.c" colName="nr_kunde" sqlTabName="k" sqlType="CHAR(10)" fieldId="0">
 <ComboBox width="10" posX="0" posY="0" gridWidth="10"/></FormField>
<FormField name="k.t" colName="nr_kunde" sqlTabName="k" sqlType="CHAR(10)" fieldId="1">
 <TextEdit width="10" height="2" posX="0" posY="1" gridWidth="10"/></FormField>
<FormField name="k.a" colName="nr_kunde" sqlTabName="k" sqlType="CHAR(10)" fieldId="2">
 <Edit width="10" posX="0" posY="3" gridWidth="10"/></FormField>
<FormField name="k.b" colName="nr_kunde" sqlTabName="k" sqlType="CHAR(10)" fieldId="3">
 <Edit width="10" posX="0" posY="4" gridWidth="10"/></FormField>
<FormField name="k.n" colName="name" sqlTabName="k" sqlType="CHAR(10)" fieldId="4">
 <Edit width="10" posX="0" posY="5" gridWidth="10"/></FormField>
</Grid></VBox></Form>)xml";

// Text that does not parse gives an empty object, not an error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Each test gets a new ScreenHandler with one window and form, but BackgroundClient is a single
// instance shared by all of them, so a handler given to it must be taken back.
class tst_AiContext : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestIds();
    void contextWithoutProgram();
    void customerNumber_data();
    void customerNumber();
    void toolCallParameters_data();
    void toolCallParameters();
    void answersAreUnpacked_data();
    void answersAreUnpacked();
    void answersAreMatchedOnce();

private:
    std::unique_ptr<ScreenHandler> m_handler;
};

void tst_AiContext::init()
{
    ScreenHandler::setRecording(false);
    m_handler = std::make_unique<ScreenHandler>();
    // The window comes first: currForm is used right after it to take the layout and the name.
    m_handler->createWindow("Kunden", "main", 0, 0, 10, 40, "w_kunde", "1");
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray(customerForm)));
    m_handler->currForm()->setFormLayout(document);
    m_handler->currForm()->setFormName(QStringLiteral("f_kunde"));
    // These values and the module name below are what customerNumber expects to find again in the
    // context.
    m_handler->setFirmaAndDatabase(QStringLiteral("01"), QStringLiteral("brisel"));
    m_handler->setWindowContext(QStringLiteral("Verkauf"), QString(), QString());
}

void tst_AiContext::cleanup()
{
    // The shared instance outlives the test. Its pointer is cleared before the handler is
    // destroyed, or it would be left dangling for the next test.
    BackgroundClient::instance()->setScreenHandler(nullptr);
    m_handler.reset();
}

void tst_AiContext::requestIds()
{
    const QRegularExpression shape(QStringLiteral("^tesk5-[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString id = AiContextBridge::newRequestId();
        QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    // The set swallows duplicates, so a size of 20 means that all twenty ids differ.
    QCOMPARE(seen.size(), 20);
}

void tst_AiContext::contextWithoutProgram()
{
    const QJsonObject context = AiContextBridge::buildContext(nullptr, QStringLiteral("tesk5-x"));
    QStringList keys = context.keys();
    keys.sort();
    // The key list is compared whole: without a program, module, form, selected_field and
    // object_key are missing altogether, while database and firma stay as empty strings.
    QCOMPARE(keys, (QStringList{"database", "firma", "object_keys", "object_type", "request_id", "schema_version",
                                "tesk_version", "user_id"}));
    QCOMPARE(context.value("schema_version"), QJsonValue(1));
    QCOMPARE(context.value("request_id").toString(), QStringLiteral("tesk5-x"));
    // Compared as a QJsonValue, because toString would also give an empty string for a missing key
    // or a number.
    QCOMPARE(context.value("database"), QJsonValue(QString()));
    QCOMPARE(context.value("firma"), QJsonValue(QString()));
    QCOMPARE(context.value("object_type"), QJsonValue(QString()));
    QCOMPARE(context.value("object_keys"), QJsonValue(QJsonObject()));
    QCOMPARE(context.value("tesk_version").toString(), QStringLiteral("5.1.166"));
    // The text is parsed before comparing, so spacing does not matter, only the content.
    QCOMPARE(QJsonDocument::fromJson(AiContextBridge::buildContextJson(nullptr, "tesk5-x").toUtf8()).object(), context);
}

void tst_AiContext::customerNumber_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    // An empty first field is passed over and the blanks around the second are cut: " AS1 " gives
    // AS1.
    QTest::newRow("first empty, second padded") << QString() << QStringLiteral(" AS1 ") << QStringLiteral("AS1");
    // A field holding only blanks counts as empty, so the search moves on to the second.
    QTest::newRow("first only blanks") << QStringLiteral("   ") << QStringLiteral("AS2") << QStringLiteral("AS2");
    // The first filled field ends the search, and a leading tab is trimmed like a blank.
    QTest::newRow("first filled wins") << QStringLiteral("\tK7") << QStringLiteral("AS2") << QStringLiteral("K7");
    // The combo box, the text field and the name field are still filled in this row, so an empty
    // result proves that none of them supplies the number.
    QTest::newRow("no line field filled") << QString() << QString() << QString();
}

void tst_AiContext::customerNumber()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    FglForm *form = m_handler->currForm();
    QList<LineEdit *> lines;
    // The combo box and the text field stand before the line fields in the form and share their
    // column nr_kunde. Filling them with CB1 and TX1 would expose a lookup that took the first
    // field of that column whatever its kind.
    for (QObject *field : form->formFieldsSnapshot()) {
        if (auto *line = qobject_cast<LineEdit *>(field))
            lines << line;
        else if (auto *combo = qobject_cast<ComboBox *>(field))
            combo->addItem(QStringLiteral("CB1"));
        else if (auto *text = qobject_cast<TextEdit *>(field))
            text->setPlainText(QStringLiteral("TX1"));
    }
    // Guards the indexes below: 0 and 1 are the nr_kunde lines, 2 is the name line.
    QCOMPARE(lines.size(), 3);
    lines.at(0)->setText(first);
    lines.at(1)->setText(second);
    lines.at(2)->setText(QStringLiteral("NAME"));
    // The cursor stands in the name field, so selected_field follows the current widget while the
    // customer number is found elsewhere in the form.
    form->setCurrentWidget(lines.at(2));

    const QJsonObject context = AiContextBridge::buildContext(m_handler.get(), QStringLiteral("tesk5-y"));
    QCOMPARE(context.value("database").toString(), QStringLiteral("brisel"));
    QCOMPARE(context.value("firma").toString(), QStringLiteral("01"));
    QCOMPARE(context.value("module").toString(), QStringLiteral("Verkauf"));
    QCOMPARE(context.value("form").toString(), QStringLiteral("f_kunde"));
    QCOMPARE(context.value("selected_field").toString(), QStringLiteral("name"));
    // Without a number, object_type and object_keys stay present but empty, whereas object_key is
    // left out.
    if (expected.isEmpty()) {
        QCOMPARE(context.value("object_type").toString(), QString());
        QCOMPARE(context.value("object_keys"), QJsonValue(QJsonObject()));
        QVERIFY(!context.contains("object_key"));
    } else {
        QCOMPARE(context.value("object_type").toString(), QStringLiteral("customer"));
        QCOMPARE(context.value("object_key").toString(), expected);
        // The number appears twice: for the first row, object_key is AS1 and object_keys is
        // {"nr_kunde":"AS1"}.
        QCOMPARE(context.value("object_keys"), QJsonValue(QJsonObject{{"nr_kunde", expected}}));
    }
}

void tst_AiContext::toolCallParameters_data()
{
    QTest::addColumn<QString>("objectType");
    QTest::addColumn<QString>("objectKey");
    QTest::addColumn<QJsonObject>("expected");
    const QJsonObject base{{"request_id", "tesk5-1"}, {"tool", "t"}, {"tool_version", 1}, {"firma", "01"}, {"db", "brisel"}};
    // A copy, so the two inserts leave base unchanged for the row without an object.
    QJsonObject keyed = base;
    keyed.insert("object_type", "customer");
    keyed.insert("object_key", "AS1");
    QTest::newRow("no object") << QString() << QString() << base;
    QTest::newRow("customer") << QStringLiteral("customer") << QStringLiteral("AS1") << keyed;
}

void tst_AiContext::toolCallParameters()
{
    QFETCH(QString, objectType);
    QFETCH(QString, objectKey);
    QFETCH(QJsonObject, expected);
    // fglFormResponse carries the line leaving for the program, so the spy must listen before the
    // call is made.
    QSignalSpy sent(m_handler.get(), &ScreenHandler::fglFormResponse);
    // Gives the channel a program to send through; cleanup withdraws it.
    BackgroundClient::instance()->setScreenHandler(m_handler.get());
    AiClient client;
    client.callTool(QStringLiteral("t"), objectType, objectKey, QStringLiteral("01"), QStringLiteral("brisel"),
                    QStringLiteral("tesk5-1"));
    // Leaves room for the line to be sent after callTool has returned.
    QTRY_COMPARE(sent.size(), 1);
    const BackgroundRequestLine request = readBackgroundRequest(sent.first().first().toString().toUtf8());
    QVERIFY(request.wellFormed);
    QCOMPARE(request.type, QStringLiteral("ai.dispatch"));
    QCOMPARE(request.id, QStringLiteral("tesk5-1"));
    // The whole object is compared, so in the first row an object_type or object_key sent as an
    // empty string would fail.
    QCOMPARE(request.params, expected);
    // Qt reports JSON numbers as double, so this accepts the number 1 but not the text "1".
    QVERIFY(request.params.value("tool_version").isDouble());
}

void tst_AiContext::answersAreUnpacked_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QJsonObject>("expected");
    // The note holds both braces and an escaped quote. A search that counted braces inside
    // strings, or ended the string at the escaped quote, would cut the object in the wrong place.
    const QJsonObject inner = json(R"({"request_id":"tesk5-a","status":"ok","tool":"x","data":{"note":"a } \" { b"}})");
    const QString innerText = QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact));
    // The stray brace after Ende lies outside the object, so cutting from the first opening to the
    // last closing brace would not give valid JSON. The end has to be the brace that matches the
    // first one.
    QTest::newRow("words around, brace in a string")
        << QJsonObject{{"data", "Antwort: " + innerText + " Ende }"}} << inner;
    const QJsonObject schema{{"schema", "v1"}, {"data", innerText}};
    // The inner text is the same valid object as before, so only the schema key next to it keeps
    // the answer as it is.
    QTest::newRow("schema: never unpacked") << schema << schema;
    QTest::newRow("no brace") << QJsonObject{{"data", "kaputt"}} << QJsonObject{{"data", "kaputt"}};
    QTest::newRow("no closing brace") << QJsonObject{{"data", "{\"a\":1"}} << QJsonObject{{"data", "{\"a\":1"}};
    QTest::newRow("not JSON") << QJsonObject{{"data", "{a:1}"}} << QJsonObject{{"data", "{a:1}"}};
    // The braces parse, but an object without members does not count as an answer, so the original
    // is kept.
    QTest::newRow("empty object") << QJsonObject{{"data", "x {} y"}} << QJsonObject{{"data", "x {} y"}};
    // Only text is searched for an envelope; data that is already an object passes through as it
    // came.
    QTest::newRow("data is an object")
        << QJsonObject{{"data", QJsonObject{{"k", 1}}}} << QJsonObject{{"data", QJsonObject{{"k", 1}}}};
}

void tst_AiContext::answersAreUnpacked()
{
    QFETCH(QJsonObject, data);
    QFETCH(QJsonObject, expected);
    AiClient client;
    QSignalSpy answers(&client, &AiClient::answerReady);
    // The call makes the id known to this client. The answer is then handed straight to
    // onResponse, so unpacking is tested without the channel.
    client.callTool(QStringLiteral("x"), QString(), QString(), QString(), QString(), QStringLiteral("tesk5-a"));
    client.onResponse(QStringLiteral("tesk5-a"), true, data);
    // Checked without waiting: answerReady has to be emitted within onResponse itself.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().at(0).toString(), QStringLiteral("tesk5-a"));
    QCOMPARE(answers.first().at(1).toJsonObject(), expected);
}

void tst_AiContext::answersAreMatchedOnce()
{
    AiClient client;
    // Has made no call, so an answer heard over the channel must not make it emit.
    AiClient other;
    QSignalSpy answers(&client, &AiClient::answerReady);
    QSignalSpy otherAnswers(&other, &AiClient::answerReady);
    BackgroundClient::instance()->setScreenHandler(m_handler.get());
    client.callTool(QStringLiteral("x"), QString(), QString(), QString(), QString(), QStringLiteral("tesk5-a"));
    // Two calls are open at once, so answering the first must leave the second waiting.
    client.callTool(QStringLiteral("x"), QString(), QString(), QString(), QString(), QStringLiteral("tesk5-b"));

    // Through the channel every client hears it; only the caller takes it, and only once.
    BackgroundClient::instance()->handleResponse(QStringLiteral("ai.dispatch"), QStringLiteral("ok"),
                                                 QStringLiteral(R"({"id":"tesk5-a","status":"ok"})"));
    // The id was used up by the answer through the channel, so this repeat is dropped and the
    // count stays at 1.
    client.onResponse(QStringLiteral("tesk5-a"), true, QJsonObject{{"status", "ok"}});
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().at(0).toString(), QStringLiteral("tesk5-a"));
    QCOMPARE(otherAnswers.size(), 0);

    // The envelope's own id wins over the channel's.
    client.onResponse(QStringLiteral("tesk5-zzz"), true, QJsonObject{{"request_id", "tesk5-b"}, {"status", "ok"}});
    // tesk5-zzz was never asked for, yet the answer is taken because its request_id names the open
    // call tesk5-b, and that id is the one reported.
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.last().at(0).toString(), QStringLiteral("tesk5-b"));
    // Taking the answer by its envelope id also closed tesk5-b, so a later answer under the plain
    // channel id adds nothing.
    client.onResponse(QStringLiteral("tesk5-b"), true, QJsonObject{{"status", "ok"}});
    QCOMPARE(answers.size(), 2);
}

TESK_TEST_MAIN(tst_AiContext)
#include "tst_aicontext.moc"
