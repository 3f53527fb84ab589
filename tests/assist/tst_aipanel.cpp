// The AI assistant panel with its real page in the web engine, on a real X server: what the
// page's buttons send on the program's reply road, how tool answers, errors and the help chat
// come back into the page, and that the page shows every text as text.
#include "TestMain.h"

#include "AiAssistantPanel.h"
#include "BackgroundClient.h"
#include "BackgroundRequestLine.h"
#include "FglForm.h"
#include "HilfeChatClient.h"
#include "LineEdit.h"
#include "LoopbackHttpServer.h"
#include "MyWebBrowser.h"
#include "PageScript.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "TestFiles.h"
#include "ThemeColors.h"
#include "WebBrowser.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSplitter>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_aipanel {

namespace {

// A form with a single input. Its column nr_kunde is also the key under which the context sent to
// the gateway names the customer, see briefingAsksTheGatewayWithTheCollectedData().
const char *const customerForm = R"xml(<Form name="f_kunde" width="40" height="4"><VBox><Grid>
<FormField name="k.nr_kunde" colName="nr_kunde" sqlTabName="k" sqlType="CHAR(10)" fieldId="0">
 <Edit width="10" posX="0" posY="0" gridWidth="10"/></FormField>
</Grid></VBox></Form>)xml";

// innerText is the text as rendered: tags are gone and separate blocks are split by line feeds.
// That is why the expected cards read like a heading, a line feed and a message.
QString answerText(QWebEngineView *view)
{
    return js(view, QStringLiteral("document.getElementById('answer').innerText")).toString();
}

// Reads a line sent on the reply road with the program's own parser and returns its parameters.
// The type is handed out only when the caller passes a pointer for it.
QJsonObject params(const QVariant &line, QString *type = nullptr)
{
    const BackgroundRequestLine request = readBackgroundRequest(line.toString().toUtf8());
    if (type)
        *type = request.type;
    return request.params;
}

// Broken JSON gives an empty object and no error, so a typing mistake in a table row shows up as a
// card that does not match.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonObject bodyOf(const LoopbackHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// One server-sent event of the help chat or the gateway.
QByteArray sseEvent(const QJsonObject &object)
{
    // Compact output holds no line feed, so the object stays on one data line and the two line
    // feeds at the end are the only ones that close the event.
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
}

// With onRelease the first event goes out and the rest wait for releasePiece(), which lets a test
// hold an answer back. Without it the stream runs through to its end unattended.
LoopbackHttpServer::Response eventStream(const QList<QByteArray> &events, bool onRelease = false)
{
    LoopbackHttpServer::Response response;
    response.pieces = events;
    response.piecesOnRelease = onRelease;
    response.headers = {{"Content-Type", "text/event-stream"}};
    return response;
}

// A help-chat service that reports itself active.
void serveHelpStatus(LoopbackHttpServer &chat)
{
    LoopbackHttpServer::Response status;
    status.body = R"({"aktiv":true})";
    chat.setResponse("/hilfe/status", status);
}

void askInPage(QWebEngineView *view, const QString &question)
{
    // The question has to become a quoted script literal. QJsonDocument writes only arrays and
    // objects, so it is wrapped in an array and the brackets are cut off again: ["Ist AS1 aktiv?"]
    // becomes "Ist AS1 aktiv?", with any quotes inside already escaped.
    js(view, QStringLiteral("document.getElementById('q').value = %1; document.getElementById('send').click()")
                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray{question}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
}

} // namespace

class tst_AiPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void envelopeToAnswer_data();
    void envelopeToAnswer();
    void contextHeader_data();
    void contextHeader();
    void contextToolRoundTrip();
    void actionButtons_data();
    void actionButtons();
    void titlesThatAreNoSignal_data();
    void titlesThatAreNoSignal();
    void textsAreShownAsText();
    void gatewayFailureEndsTheWait();
    void themeReachesThePage();
    void helpHistoryKeepsTheLastTen();
    void pageWaitsUntilThePanelIsShown();
    void briefingAsksTheGatewayWithTheCollectedData();
    void gatewayAnswerIsShown();
    void helpAnswerRatingAndSources_data();
    void helpAnswerRatingAndSources();
    void outdatedHelpAnswerIsDropped();
    void openingSplit_data();
    void openingSplit();
    void helpWindowPutsThePanelBesideTheBrowser();

private:
    void setCustomer(const QString &number);
    bool pageReady();

    std::unique_ptr<ScreenHandler> m_handler;
    std::unique_ptr<AiAssistantPanel> m_panel;
    // Catches what the panel sends to the program. The first argument of each entry is the request
    // line that params() takes apart.
    std::unique_ptr<QSignalSpy> m_sent;
};

void tst_AiPanel::initTestCase()
{
    // A failure here ends the run before any test function starts, so a missing display gives one
    // clear message and not a row of timeouts.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_AiPanel::init()
{
    // Answer cards and the opening split are worked out without a page: a panel with its web
    // page for each of their rows cost a third of this program's time.
    const QLatin1String function(QTest::currentTestFunction());
    // The test functions are recognised by name. A renamed one would get the full panel again, and
    // a test added here must not touch m_handler, m_panel or m_sent, which stay null.
    if (function == QLatin1String("envelopeToAnswer") || function == QLatin1String("openingSplit"))
        return;
    ScreenHandler::setRecording(false);
    m_handler = std::make_unique<ScreenHandler>();
    // The window has to exist first, because currForm() below refers to the form of this window.
    m_handler->createWindow("Kunden", "main", 0, 0, 4, 40, "w_kunde", "1");
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray(customerForm)));
    m_handler->currForm()->setFormLayout(document);
    // These two values, and the module name set next, come back in the tests as firma, db and the
    // header text, so a change here has to be made there too.
    m_handler->setFirmaAndDatabase(QStringLiteral("01"), QStringLiteral("brisel"));
    m_handler->setWindowContext(QStringLiteral("Modul"), QString(), QString());
    m_sent = std::make_unique<QSignalSpy>(m_handler.get(), &ScreenHandler::fglFormResponse);
    m_panel = std::make_unique<AiAssistantPanel>();
    m_panel->resize(360, 560);
    // Showing the panel is what creates its page, as pageWaitsUntilThePanelIsShown() checks.
    // Waiting for pageLoaded() without it would run into the timeout.
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->pageLoaded(), 30000);
}

void tst_AiPanel::cleanup()
{
    // The client is a singleton and outlives the test, so it has to let go of the handler before
    // the handler is destroyed below.
    BackgroundClient::instance()->setScreenHandler(nullptr);
    m_panel.reset();
    m_sent.reset();
    m_handler.reset();
}

// Writes the number into every line edit of the form. That is enough because the test form has
// only one; with a second field both would get the same text.
void tst_AiPanel::setCustomer(const QString &number)
{
    for (QObject *field : m_handler->currForm()->formFieldsSnapshot()) {
        if (auto *line = qobject_cast<LineEdit *>(field))
            line->setText(number);
    }
}

void tst_AiPanel::envelopeToAnswer_data()
{
    QTest::addColumn<QJsonObject>("envelope");
    QTest::addColumn<QJsonObject>("card");
    const QJsonObject customerAction{{"label", "Kunde \u00f6ffnen"}, {"object_type", "customer"}, {"object_key", "AS1"}};
    // The rows in the order the card shows them. Only the customer number and the blocked state
    // differ between the cases, so only these two are parameters.
    const auto customerRows = [](const QString &id, const QString &blocked) {
        return QJsonArray{QJsonObject{{"label", "Kunde"}, {"value", id}}, QJsonObject{{"label", "Ort"}, {"value", "Bern"}},
                          QJsonObject{{"label", "Land"}, {"value", "CH"}}, QJsonObject{{"label", "Vertreter"}, {"value", "V1"}},
                          QJsonObject{{"label", "Gesperrt"}, {"value", blocked}}};
    };
    // Covers three conversions at once: the blanks around the name are trimmed, a blocked code
    // that is present but null reads as nein, and the source comes from the first evidence entry.
    QTest::newRow("customer, not blocked")
        << obj(R"({"status":"ok","tool":"customer.get","evidence":[{"source":"erp.kunde"}],"data":{"customer":
               {"name":" Muster AG ","customer_id":"AS1","city":"Bern","country_id":"CH","representative_id":"V1",
                "blocked_code":null}}})")
        << QJsonObject{{"title", "Muster AG"}, {"rows", customerRows("AS1", "nein")}, {"source", "erp.kunde"},
                       {"actions", QJsonArray{customerAction}}};
    QJsonObject noKeyAction = customerAction;
    noKeyAction.insert("object_key", "");
    // A number is not accepted as a customer id, so 17 gives an empty row value and an empty
    // object_key. A missing blocked code is unknown and stays empty, unlike the explicit null
    // above. Without evidence the card has no source key at all.
    QTest::newRow("customer, blocked code missing, numeric id")
        << obj(R"({"status":"ok","tool":"customer.get","data":{"customer":{"name":"M","customer_id":17,"city":"Bern",
               "country_id":"CH","representative_id":"V1"}}})")
        << QJsonObject{{"title", "M"}, {"rows", customerRows("", "")}, {"actions", QJsonArray{noKeyAction}}};
    QTest::newRow("session context")
        << obj(R"({"status":"ok","tool":"system.context","data":{"effective_scope":{"database":"brisel","firma":"01",
               "user_id":"anna"}}})")
        << QJsonObject{{"title", "Sitzungskontext"},
                       {"rows", QJsonArray{QJsonObject{{"label", "Datenbank"}, {"value", "brisel"}},
                                           QJsonObject{{"label", "Firma"}, {"value", "01"}},
                                           QJsonObject{{"label", "Benutzer"}, {"value", "anna"}}}}};
    // A tool without a card of its own gets its name as the title and its data as compact JSON.
    // The keys come out sorted, so b and a from the envelope appear as a and b.
    QTest::newRow("other tool") << obj(R"({"status":"ok","tool":"order.list","data":{"b":2,"a":"x"}})")
                                << QJsonObject{{"title", "order.list"}, {"text", "{\"a\":\"x\",\"b\":2}"}};
    // The card of a failure holds nothing but the error; the title in the envelope is dropped.
    QTest::newRow("failure with message") << obj(R"({"status":"error","title":"x","error":{"message":"Kein Recht"}})")
                                          << QJsonObject{{"error", "Kein Recht"}};
    // The message is looked for inside an error object. A plain string such as boom is not shown
    // to the user, who gets the general sentence.
    QTest::newRow("failure, error a plain text") << obj(R"({"status":"error","error":"boom"})")
                                                 << QJsonObject{{"error", "Die Anfrage war nicht m\u00f6glich."}};
    // A missing status counts as a failure, even though the tool is one that has a card.
    QTest::newRow("no status") << obj(R"({"tool":"system.context"})")
                               << QJsonObject{{"error", "Die Anfrage war nicht m\u00f6glich."}};
}

void tst_AiPanel::envelopeToAnswer()
{
    QFETCH(QJsonObject, envelope);
    QFETCH(QJsonObject, card);
    // The objects are compared as a whole, so a key too many, for example an empty source or
    // actions entry, fails just like a missing one.
    QCOMPARE(AiAssistantPanel::envelopeToAnswer(envelope), card);
}

void tst_AiPanel::contextHeader_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("header");
    // The number is trimmed before it goes into the header, so the blanks typed around AS1 must
    // not widen the gap after the word customer.
    QTest::newRow("module and customer") << QStringLiteral("Modul") << QStringLiteral(" AS1 ")
                                         << QStringLiteral("Modul  \u00b7  customer AS1");
    QTest::newRow("module only") << QStringLiteral("Modul") << QString() << QStringLiteral("Modul");
    QTest::newRow("no program") << QString() << QString() << QStringLiteral("\u2013");
}

void tst_AiPanel::contextHeader()
{
    QFETCH(QString, module);
    QFETCH(QString, customer);
    QFETCH(QString, header);
    setCustomer(customer);
    // The column only decides whether the panel gets a program at all; the module name itself was
    // set in init(). Without a program the header falls back to a dash.
    m_panel->refreshContext(module.isEmpty() ? nullptr : m_handler.get());
    QTRY_COMPARE(js(m_panel->view(), "document.getElementById('ctxtext').textContent").toString(), header);
    // The same three buttons appear in each row, even with no program. Their order matters
    // elsewhere: other tests click them by position, 0 for the context, 1 for the briefing and 2
    // for the explanation.
    QCOMPARE(js(m_panel->view(), "Array.from(document.querySelectorAll('#actions button')).map(b => b.textContent).join('|')")
                 .toString(),
             QStringLiteral("Kontext anzeigen|Analysiere diesen Kunden|Kunde erkl\u00e4ren"));
    if (!customer.isEmpty())
        saveScreenshot(m_panel.get(), QStringLiteral("ai-panel-context"));
}

void tst_AiPanel::contextToolRoundTrip()
{
    m_panel->refreshContext(m_handler.get());
    // The context is written into the page asynchronously, so the buttons have to be there before
    // one can be clicked by its position.
    QTRY_COMPARE(js(m_panel->view(), "document.querySelectorAll('#actions button').length").toInt(), 3);
    js(m_panel->view(), "document.querySelectorAll('#actions button')[0].click()");
    QTRY_COMPARE(m_sent->size(), 1);
    QString type;
    const QJsonObject request = params(m_sent->first().first(), &type);
    QCOMPARE(type, QStringLiteral("ai.dispatch"));
    QCOMPARE(request.value("tool").toString(), QStringLiteral("system.context"));
    // This tool concerns no object. The two keys have to be absent, not merely empty, which
    // toString() on a missing value could not tell apart.
    QVERIFY(!request.contains("object_type"));
    QVERIFY(!request.contains("object_key"));
    QCOMPARE(request.value("firma").toString(), QStringLiteral("01"));
    QCOMPARE(request.value("db").toString(), QStringLiteral("brisel"));
    QTRY_COMPARE(answerText(m_panel->view()), QStringLiteral("\u2026 frage die ERP-Tools an"));

    // The panel made this id for its request. The answer repeats it, as it is what ties an answer
    // to the question that is still waiting.
    const QString id = request.value("request_id").toString();
    // The answer takes the road of a real program response. Plain text stands before the JSON, and
    // the panel has to find the envelope behind it.
    BackgroundClient::instance()->handleResponse(
        QStringLiteral("ai.dispatch"), QStringLiteral("ok"),
        QStringLiteral(R"(Ergebnis: {"request_id":"%1","status":"ok","tool":"system.context","data":)"
                       R"({"effective_scope":{"database":"brisel","firma":"01","user_id":"anna"}}})")
            .arg(id));
    QTRY_VERIFY(answerText(m_panel->view()).startsWith(QLatin1String("Sitzungskontext")));
    const QString text = answerText(m_panel->view());
    // Only the presence of labels and values is checked here; their order and pairing are covered
    // by the session context row of envelopeToAnswer_data().
    for (const char *part : {"Datenbank", "brisel", "Firma", "01", "Benutzer", "anna"})
        QVERIFY2(text.contains(QLatin1String(part)), qPrintable(text));
    saveScreenshot(m_panel.get(), QStringLiteral("ai-panel-session-context"));
}

void tst_AiPanel::actionButtons_data()
{
    // Position of the button in the page: 1 asks for a briefing, 2 for an explanation.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");   // of the request sent; empty: none
    QTest::addColumn<QString>("shown"); // the card when nothing is sent
    QTest::newRow("briefing without customer") << 1 << QString() << QString() << QString()
                                               << QStringLiteral("Nicht m\u00f6glich\nKein Kunde im Formular erkannt.");
    QTest::newRow("briefing of the form's customer") << 1 << QStringLiteral("AS1") << QString() << QStringLiteral("AS1")
                                                     << QString();
    // The form has no customer, so the text of the input field is used, trimmed from " AS1 " to
    // AS1.
    QTest::newRow("explain the typed customer") << 2 << QString() << QStringLiteral(" AS1 ") << QStringLiteral("AS1")
                                                << QString();
    // With K9 in the form and AS1 in the input field, K9 is the one that is sent: the field is
    // only a fallback.
    QTest::newRow("the form's customer wins") << 2 << QStringLiteral("K9") << QStringLiteral("AS1") << QStringLiteral("K9")
                                              << QString();
    QTest::newRow("explain without any customer")
        << 2 << QString() << QString() << QString()
        << QStringLiteral("Nicht m\u00f6glich\nBitte eine Kundennummer im Feld eingeben (z. B. AS1).");
}

void tst_AiPanel::actionButtons()
{
    QFETCH(int, button);
    QFETCH(QString, customer);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(QString, shown);
    setCustomer(customer);
    m_panel->refreshContext(m_handler.get());
    QTRY_COMPARE(js(m_panel->view(), "document.querySelectorAll('#actions button').length").toInt(), 3);
    // The field is filled and the button clicked in one script, so nothing can change the field in
    // between. The typed text becomes a script literal in the same way as in askInPage().
    js(m_panel->view(), QStringLiteral("document.getElementById('q').value = %1;"
                                       "document.querySelectorAll('#actions button')[%2].click()")
                            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{typed}).toJson(QJsonDocument::Compact)).mid(1).chopped(1))
                            .arg(button));
    if (key.isEmpty()) {
        // The card is awaited first because it proves that the click was handled. Only then does a
        // count of zero requests say anything.
        QTRY_COMPARE(answerText(m_panel->view()), shown);
        QCOMPARE(m_sent->size(), 0);
        return;
    }
    QTRY_COMPARE(m_sent->size(), 1);
    const QJsonObject request = params(m_sent->first().first());
    QCOMPARE(request.value("tool").toString(), QStringLiteral("customer.get"));
    QCOMPARE(request.value("object_type").toString(), QStringLiteral("customer"));
    QCOMPARE(request.value("object_key").toString(), key);
    // The field keeps what was typed, for the next tool.
    QCOMPARE(js(m_panel->view(), "document.getElementById('q').value").toString(), typed);
}

// The page talks to the program through its document title: the prefix AI: in capitals, followed
// by one JSON object. The rows bend this form in one point each, or use a well-formed signal that
// must send nothing.
void tst_AiPanel::titlesThatAreNoSignal_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("sent");
    QTest::newRow("signal") << QStringLiteral(R"(AI:{"kind":"tool","tool":"system.context","arg":"","seq":1})") << 1;
    QTest::newRow("not JSON") << QStringLiteral("AI:{kind:tool}") << 0;
    // This is valid JSON and holds a proper tool signal, but inside an array; only an object at
    // the top level counts.
    QTest::newRow("array") << QStringLiteral(R"(AI:[{"kind":"tool","tool":"system.context"}])") << 0;
    QTest::newRow("no prefix") << QStringLiteral(R"({"kind":"tool","tool":"system.context"})") << 0;
    QTest::newRow("prefix in lower case") << QStringLiteral(R"(ai:{"kind":"tool","tool":"system.context"})") << 0;
    QTest::newRow("open does nothing") << QStringLiteral(R"(AI:{"kind":"open","object_type":"customer","object_key":"AS1"})")
                                       << 0;
    // The signal is well formed, but the panel is not in help mode. It must neither send a request
    // nor ask to be closed, which the closing spy checks.
    QTest::newRow("help signal outside help mode") << QStringLiteral(R"(AI:{"kind":"help.close"})") << 0;
}

void tst_AiPanel::titlesThatAreNoSignal()
{
    QFETCH(QString, title);
    QFETCH(int, sent);
    m_panel->refreshContext(m_handler.get());
    QSignalSpy closing(m_panel.get(), &AiAssistantPanel::closeRequested);
    // The slot is called directly, without the page, so that titles the real page would never set
    // can be tried as well.
    m_panel->onTitleChanged(title);
    // A request leaves queued; a second, real one shows that nothing else went before it.
    m_panel->onTitleChanged(QStringLiteral(R"(AI:{"kind":"tool","tool":"probe","arg":""})"));
    // For the row that does send, this makes 2 requests, for the others 1. The last one has to be
    // the probe, so a late request of the tested title cannot go unnoticed.
    QTRY_COMPARE(m_sent->size(), sent + 1);
    QCOMPARE(params(m_sent->last().first()).value("tool").toString(), QStringLiteral("probe"));
    QCOMPARE(closing.size(), 0);
}

void tst_AiPanel::textsAreShownAsText()
{
    // If this were inserted as markup, the image would fail to load and its handler would set the
    // document title, which is the very channel the panel takes its signals from.
    const QString hostile = QStringLiteral("<img src=x onerror=\"document.title='AI:x'\"> & 'q'");
    m_panel->showAnswer(QJsonObject{{"title", hostile},
                                    {"text", hostile},
                                    {"rows", QJsonArray{QJsonObject{{"label", hostile}, {"value", hostile}}}},
                                    {"source", hostile}});
    QTRY_VERIFY(answerText(m_panel->view()).startsWith(hostile));
    // The text alone could look right while an element had been made as well, so the elements are
    // counted too.
    QCOMPARE(js(m_panel->view(), "document.querySelectorAll('#answer img').length").toInt(), 0);
    QCOMPARE(js(m_panel->view(), "document.querySelector('#answer h3').textContent").toString(), hostile);
    QCOMPARE(js(m_panel->view(), "document.querySelector('#answer .badge').textContent").toString(),
             QStringLiteral("Quelle \u00b7 ") + hostile);

    // The busy label reaches the page as a string literal, quotes and all.
    m_panel->aiSetBusy(QStringLiteral("\u2026 \"x\" ');alert(1);//"));
    QTRY_COMPARE(answerText(m_panel->view()), QStringLiteral("\u2026 \"x\" ');alert(1);//"));
    // Double asterisks are the one piece of formatting tried here that takes effect. The tag in
    // the same text stays visible as typed, hence exactly one bold element and not two.
    m_panel->onBriefingReady(QJsonObject{{"title", "B"}, {"summary", "**fett** <b>nicht</b>"}});
    QTRY_COMPARE(js(m_panel->view(), "document.querySelector('#answer b').textContent").toString(), QStringLiteral("fett"));
    QCOMPARE(js(m_panel->view(), "document.querySelectorAll('#answer b').length").toInt(), 1);
}

void tst_AiPanel::gatewayFailureEndsTheWait()
{
    LoopbackHttpServer gateway;
    QVERIFY(gateway.listen());
    LoopbackHttpServer::Response cut;
    // One progress event and then the end of the stream, with no done event. The panel has to turn
    // this into an error card, or the progress text would stay for good.
    cut.pieces = {"data: {\"type\":\"progress\",\"message\":\"lese Daten\"}\n\n"};
    cut.headers = {{"Content-Type", "text/event-stream"}};
    gateway.setResponse("/ai/ask", cut);
    QSettings().setValue(QStringLiteral("AI/gatewayUrl"), gateway.baseUrl().chopped(1));
    m_panel->refreshContext(m_handler.get());
    js(m_panel->view(), "document.getElementById('q').value = 'Wie geht es AS1?'; document.getElementById('send').click()");
    // Waits for the last state only. The progress text may come and go between two looks at the
    // page, so it is not checked.
    QTRY_COMPARE_WITH_TIMEOUT(answerText(m_panel->view()), QStringLiteral("Nicht m\u00f6glich\nDie KI-Anfrage ist fehlgeschlagen."),
                              15000);
    QCOMPARE(gateway.requestsFor("/ai/ask").size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(gateway.requestsFor("/ai/ask").first().body).object();
    QCOMPARE(body.value("question").toString(), QStringLiteral("Wie geht es AS1?"));
    QCOMPARE(body.value("context").toObject().value("module").toString(), QStringLiteral("Modul"));
    // A question is cleared from the field once it is sent, unlike the text used by a tool button,
    // which stays.
    QCOMPARE(js(m_panel->view(), "document.getElementById('q').value").toString(), QString());

    // The same question again is a new signal, and a new request.
    js(m_panel->view(), "document.getElementById('q').value = 'Wie geht es AS1?'; document.getElementById('send').click()");
    // The second request also shows that the failure left the panel ready to ask again.
    QTRY_COMPARE_WITH_TIMEOUT(gateway.requestsFor("/ai/ask").size(), 2, 15000);
    // cleanup() leaves the settings alone, so each test that stores a gateway address takes it
    // back itself.
    QSettings().remove(QStringLiteral("AI"));
}

void tst_AiPanel::themeReachesThePage()
{
    // Reads the value the page really uses, not the one that was sent. The trim is needed because
    // the computed value of a custom property can keep the blanks from its declaration.
    const auto variable = [this](const char *name) {
        return js(m_panel->view(), QStringLiteral("getComputedStyle(document.documentElement).getPropertyValue('--%1').trim()")
                                       .arg(QLatin1String(name)))
            .toString();
    };
    // The load applied the light colours.
    QCOMPARE(ThemeColors::isDarkMode(), false);
    QTRY_COMPARE(variable("bg"), QStringLiteral("#ffffff"));
    QCOMPARE(variable("accent"), ThemeColors::briselBlue().name());
    QCOMPARE(variable("line"), QStringLiteral("#afafaf"));

    // The mode is shared by the whole process and says nothing to the page; the new colours arrive
    // there only through applyTheme().
    ThemeColors::setDarkMode(true);
    m_panel->applyTheme();
    // The accent is the one awaited. Once it has changed, the other variables are read without
    // waiting, so they have to arrive in the page together with it.
    QTRY_COMPARE(variable("accent"), QStringLiteral("#3794ff"));
    QCOMPARE(variable("bg"), ThemeColors::backgroundColor().name());
    QCOMPARE(variable("panel"), ThemeColors::inputFieldBackgroundDisabled().name());
    QCOMPARE(variable("text"), QStringLiteral("#ffffff"));
    // Back to light, because the next panel takes its colours from this shared state when its page
    // loads.
    ThemeColors::setDarkMode(false);
}

void tst_AiPanel::helpHistoryKeepsTheLastTen()
{
    LoopbackHttpServer chat;
    QVERIFY(chat.listen());
    LoopbackHttpServer::Response status;
    status.body = R"({"aktiv":true})";
    chat.setResponse("/hilfe/status", status);
    LoopbackHttpServer::Response answer;
    answer.body = "data: {\"type\":\"done\",\"status\":\"ok\",\"antwort\":\"Ja <b>gern</b>\",\"antwort_id\":\"a1\"}\n\n";
    answer.headers = {{"Content-Type", "text/event-stream"}};
    chat.setResponse("/hilfe/frage", answer);
    // Points the help client at the test server. The port is a static setting, so it is set back
    // to 0 at the end.
    HilfeChatClient::setLocalPort(chat.port());

    m_panel->openHelp(m_handler.get(), QJsonObject{{"lang", "de"}, {"nr_hilfe", "12"}, {"form", "f_kunde"}});
    QTRY_VERIFY(js(m_panel->view(), "document.body.classList.contains('help')").toBool());
    // Eleven questions are one more than the history keeps. Each round waits for the answer before
    // the next question, so the exchanges enter the history in a known order.
    for (int i = 1; i <= 11; ++i) {
        js(m_panel->view(), QStringLiteral("document.getElementById('q').value = 'Frage %1'; "
                                           "document.getElementById('send').click()").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(chat.requestsFor("/hilfe/frage").size(), i, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->helpHistory().size(), qMin(i, 10), 15000);
        // The page and the history differ on purpose: after the last round the page shows 11
        // questions while the history holds 10.
        QTRY_COMPARE(js(m_panel->view(), "document.querySelectorAll('#chat .frage').length").toInt(), i);
        // The waiting mark disappears when the answer is in the page; the next question is not
        // asked before that.
        QTRY_VERIFY(!js(m_panel->view(), "!!document.getElementById('helpwait')").toBool());
    }
    const QJsonArray history = m_panel->helpHistory();
    // The eleventh exchange pushed out the oldest one, so the history now starts with the second
    // question.
    QCOMPARE(history.first().toObject().value("frage").toString(), QStringLiteral("Frage 2"));
    QCOMPARE(history.last().toObject(), (QJsonObject{{"frage", "Frage 11"}, {"antwort", "Ja <b>gern</b>"}}));
    // When the eleventh question was sent, ten exchanges were complete, so its body carries all
    // ten of them. The context given to openHelp() goes along with it.
    const QJsonObject last = QJsonDocument::fromJson(chat.requestsFor("/hilfe/frage").last().body).object();
    QCOMPARE(last.value("verlauf").toArray().size(), 10);
    QCOMPARE(last.value("kontext").toObject().value("nr_hilfe").toString(), QStringLiteral("12"));
    // The answer is text: the page shows the tag, it does not make one.
    QCOMPARE(js(m_panel->view(), "document.querySelectorAll('#chat .card b').length").toInt(), 0);
    QVERIFY(js(m_panel->view(), "document.getElementById('chat').innerText").toString().contains("Ja <b>gern</b>"));
    saveScreenshot(m_panel.get(), QStringLiteral("ai-panel-help-chat"));

    // The same form of the same program goes on; another form starts anew.
    m_panel->openHelp(m_handler.get(), QJsonObject{{"lang", "de"}, {"form", " F_KUNDE "}});
    // The form name is compared without surrounding blanks and without regard to case, so "
    // F_KUNDE " is still f_kunde. The missing page number does not start a new conversation
    // either.
    QCOMPARE(m_panel->helpHistory().size(), 10);
    m_panel->openHelp(m_handler.get(), QJsonObject{{"lang", "de"}, {"form", "f_other"}});
    QCOMPARE(m_panel->helpHistory().size(), 0);
    HilfeChatClient::setLocalPort(0);
}

void tst_AiPanel::pageWaitsUntilThePanelIsShown()
{
    // Every module container holds a hidden panel: it must not cost a web page until shown.
    AiAssistantPanel hidden;
    // Handing a context to a panel without a page must neither fail nor create the page. The panel
    // has to keep it for later.
    hidden.refreshContext(m_handler.get());
    QVERIFY(!hidden.view());
    QVERIFY(!hidden.pageLoaded());
    hidden.resize(360, 560);
    hidden.show();
    // The view exists as soon as show() returns; only the loading of the page takes time and has
    // to be awaited.
    QVERIFY(hidden.view());
    QTRY_VERIFY_WITH_TIMEOUT(hidden.pageLoaded(), 30000);
    // The context given while hidden reaches the page once it is there.
    QTRY_COMPARE(js(hidden.view(), "document.getElementById('ctxtext').textContent").toString().isEmpty(), false);
}

void tst_AiPanel::briefingAsksTheGatewayWithTheCollectedData()
{
    LoopbackHttpServer gateway;
    QVERIFY(gateway.listen());
    LoopbackHttpServer::Response briefing;
    briefing.body = R"({"status":"ok","briefing":{"title":"Briefing Muster AG","summary":"Zahlt **p\u00fcnktlich**"}})";
    gateway.setResponse("/ai/briefing", briefing);
    QSettings().setValue(QStringLiteral("AI/gatewayUrl"), gateway.baseUrl().chopped(1));
    setCustomer(QStringLiteral("AS1"));
    m_panel->refreshContext(m_handler.get());
    QTRY_COMPARE(js(m_panel->view(), "document.querySelectorAll('#actions button').length").toInt(), 3);
    js(m_panel->view(), "document.querySelectorAll('#actions button')[1].click()");

    // First step: the customer's data from the runtime.
    QTRY_COMPARE(m_sent->size(), 1);
    const QJsonObject request = params(m_sent->first().first());
    QCOMPARE(request.value("tool").toString(), QStringLiteral("customer.get"));
    QCOMPARE(request.value("object_key").toString(), QStringLiteral("AS1"));
    // The waiting text belongs to the briefing and differs from that of the context button,
    // although both first ask the program's tools.
    QTRY_COMPARE(answerText(m_panel->view()), QStringLiteral("\u2026 sammle Kundendaten"));
    // The gateway must not be asked before the customer's data is there, as it would have nothing
    // to write from.
    QVERIFY(gateway.requestsFor("/ai/briefing").isEmpty());
    // Kept in a variable because it is used twice: sent as the program's answer, and parsed again
    // below as the evidence the gateway must receive.
    const QByteArray envelope = QStringLiteral(R"({"request_id":"%1","status":"ok","tool":"customer.get","data":)"
                                               R"({"customer":{"name":"Muster AG","customer_id":"AS1"}}})")
                                    .arg(request.value("request_id").toString())
                                    .toUtf8();
    BackgroundClient::instance()->handleResponse(QStringLiteral("ai.dispatch"), QStringLiteral("ok"),
                                                 QStringLiteral("Ergebnis: ") + QString::fromUtf8(envelope));

    // Second step: the gateway writes the briefing from what was collected.
    QTRY_COMPARE_WITH_TIMEOUT(gateway.requestsFor("/ai/briefing").size(), 1, 15000);
    const QJsonObject body = bodyOf(gateway.requestsFor("/ai/briefing").first());
    QCOMPARE(body.value("context").toObject().value("object_keys").toObject().value("nr_kunde").toString(),
             QStringLiteral("AS1"));
    // The evidence is a list with one entry, the tool's name beside its complete envelope, request
    // id included. Nothing may be left out or reshaped on the way.
    QCOMPARE(body.value("evidence").toArray(),
             (QJsonArray{QJsonObject{{"tool", "customer.get"}, {"envelope", QJsonDocument::fromJson(envelope).object()}}}));
    QTRY_VERIFY_WITH_TIMEOUT(answerText(m_panel->view()).startsWith(QLatin1String("Briefing Muster AG")), 15000);
    // The asterisks are gone from the visible text because they were turned into the bold element
    // checked next.
    QVERIFY(answerText(m_panel->view()).contains(QStringLiteral("Zahlt p\u00fcnktlich")));
    QCOMPARE(js(m_panel->view(), "document.querySelector('#answer b').textContent").toString(), QStringLiteral("p\u00fcnktlich"));
    // Still the one request of the first step: the second step goes to the gateway over HTTP and
    // not over the reply road.
    QCOMPARE(m_sent->size(), 1);
    saveScreenshot(m_panel.get(), QStringLiteral("ai-panel-briefing"));
    QSettings().remove(QStringLiteral("AI"));
}

void tst_AiPanel::gatewayAnswerIsShown()
{
    LoopbackHttpServer gateway;
    QVERIFY(gateway.listen());
    // Both events are sent without a pause, so the progress text may never be seen. The test waits
    // for the final card only.
    gateway.setResponse("/ai/ask",
                        eventStream({sseEvent({{"type", "progress"}, {"message", "lese Kundendaten"}}),
                                     sseEvent({{"type", "done"},
                                            {"status", "ok"},
                                            {"answer", QJsonObject{{"title", "Antwort"}, {"summary", "AS1 ist **aktiv**"}}}})}));
    QSettings().setValue(QStringLiteral("AI/gatewayUrl"), gateway.baseUrl().chopped(1));
    m_panel->refreshContext(m_handler.get());
    askInPage(m_panel->view(), QStringLiteral("Ist AS1 aktiv?"));
    QTRY_VERIFY_WITH_TIMEOUT(answerText(m_panel->view()).startsWith(QLatin1String("Antwort")), 15000);
    QVERIFY2(answerText(m_panel->view()).contains(QLatin1String("AS1 ist aktiv")), qPrintable(answerText(m_panel->view())));
    QCOMPARE(gateway.requestsFor("/ai/ask").size(), 1);
    QCOMPARE(bodyOf(gateway.requestsFor("/ai/ask").first()).value("question").toString(), QStringLiteral("Ist AS1 aktiv?"));
    // A free question goes straight to the gateway; the program is not asked for anything.
    QCOMPARE(m_sent->size(), 0);
    QSettings().remove(QStringLiteral("AI"));
}

void tst_AiPanel::helpAnswerRatingAndSources_data()
{
    QTest::addColumn<bool>("thumbsUp");
    QTest::addColumn<QString>("comment"); // typed after thumbs down; sent when the panel closes
    QTest::newRow("thumbs up") << true << QString();
    QTest::newRow("thumbs down with a reason, sent on close") << false << QStringLiteral("zu kurz");
}

void tst_AiPanel::helpAnswerRatingAndSources()
{
    QFETCH(bool, thumbsUp);
    QFETCH(QString, comment);
    LoopbackHttpServer chat;
    QVERIFY(chat.listen());
    serveHelpStatus(chat);
    // Two numbers with different meanings: nr is the one the answer cites as [1], nr_hilfe is the
    // help page to open, and anker is the place within it.
    const QJsonObject source{{"nr", 1}, {"art", "seite"}, {"titel", "Kunden"}, {"nr_hilfe", "34"}, {"anker", "adresse"}};
    chat.setResponse("/hilfe/frage", eventStream({sseEvent({{"type", "done"},
                                                         {"status", "ok"},
                                                         {"antwort", "Siehe Seite [1]."},
                                                         {"antwort_id", "a7"},
                                                         {"quellen", QJsonArray{source}}})}));
    chat.setResponse("/hilfe/bewertung", LoopbackHttpServer::Response());
    HilfeChatClient::setLocalPort(chat.port());
    QSignalSpy pages(m_panel.get(), &AiAssistantPanel::helpPageRequested);
    QSignalSpy closing(m_panel.get(), &AiAssistantPanel::closeRequested);

    // The language is given in capitals, while the page address below has it in lower case, so it
    // must be converted on the way.
    m_panel->openHelp(m_handler.get(), QJsonObject{{"lang", "DE"}, {"nr_hilfe", "12"}, {"form", "f_kunde"}});
    QTRY_VERIFY(js(m_panel->view(), "document.body.classList.contains('help')").toBool());
    askInPage(m_panel->view(), QStringLiteral("Wo steht die Adresse?"));
    QTRY_COMPARE_WITH_TIMEOUT(js(m_panel->view(), "document.querySelectorAll('#chat .rate button').length").toInt(), 2, 15000);

    // The source link asks the window for the help page, in the context's language.
    js(m_panel->view(), "document.querySelector('#chat .sources a').click()");
    QTRY_COMPARE(pages.size(), 1);
    // Page and anchor come from the source, 34 and adresse, not from the context, whose own page
    // is 12. Only the language is taken from the context.
    QCOMPARE(pages.first().first().toUrl(), QUrl(HilfeChatClient::baseUrl() + QStringLiteral("/hilfe/seite/de/34.html#adresse")));

    if (thumbsUp) {
        js(m_panel->view(), "document.querySelector('#chat .rate button.up').click()");
    } else {
        js(m_panel->view(), "document.querySelector('#chat .rate button.down').click()");
        // Thumbs down does not end the matter: it opens an input for the reason, which has to
        // exist before the script can fill it.
        QTRY_VERIFY(js(m_panel->view(), "!!document.querySelector('#chat .rate input')").toBool());
        // Typing the reason sends nothing by itself; closing the panel has to deliver it, or it
        // would be lost. The text is put between single quotes as it is, so a comment in the table
        // must not contain an apostrophe.
        js(m_panel->view(), QStringLiteral("document.querySelector('#chat .rate input').value = '%1';"
                                           "document.getElementById('helpclose').click()").arg(comment));
        QTRY_COMPARE(closing.size(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(chat.requestsFor("/hilfe/bewertung").size(), 1, 15000);
    // The rating names the answer by the id that came with it. With thumbs up the comment is still
    // part of the body, as an empty text.
    QCOMPARE(bodyOf(chat.requestsFor("/hilfe/bewertung").first()),
             (QJsonObject{{"antwort_id", "a7"}, {"daumen", thumbsUp ? "hoch" : "runter"}, {"kommentar", comment}}));
    // Thumbs up must leave the panel open, and closing it must be announced once only.
    QCOMPARE(closing.size(), thumbsUp ? 0 : 1);
    HilfeChatClient::setLocalPort(0);
}

void tst_AiPanel::outdatedHelpAnswerIsDropped()
{
    LoopbackHttpServer chat;
    QVERIFY(chat.listen());
    serveHelpStatus(chat);
    const QByteArray oldAnswer = sseEvent({{"type", "done"}, {"status", "ok"}, {"antwort", "Alte Antwort"}});
    // The responses are used in turn, one for each request to the path. The first stops after its
    // progress event with the old answer held back, the second runs straight through.
    chat.setResponses("/hilfe/frage",
                      {eventStream({sseEvent({{"type", "progress"}, {"message", "suche"}}), oldAnswer}, true),
                       eventStream({sseEvent({{"type", "done"}, {"status", "ok"}, {"antwort", "Neue Antwort"}})})});
    HilfeChatClient::setLocalPort(chat.port());

    m_panel->openHelp(m_handler.get(), QJsonObject{{"lang", "de"}, {"form", "f_kunde"}});
    QTRY_VERIFY(js(m_panel->view(), "document.body.classList.contains('help')").toBool());
    askInPage(m_panel->view(), QStringLiteral("Frage zum Kunden"));
    // A held response proves that the first question has reached the service and that its answer
    // is still to come.
    QTRY_COMPARE_WITH_TIMEOUT(chat.heldResponses(), 1, 15000);

    // Help for another form starts a new conversation; the first one's answer comes too late.
    m_panel->openHelp(m_handler.get(), QJsonObject{{"lang", "de"}, {"form", "f_auftrag"}});
    // Lets the old answer go only after the change of form, so that it would arrive in the new
    // conversation if the panel did not tell the two apart.
    chat.releasePiece();
    askInPage(m_panel->view(), QStringLiteral("Frage zum Auftrag"));
    // The size alone would also be 1 if the old answer had been taken for the new question, so the
    // entry itself is compared below.
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->helpHistory().size(), 1, 15000);
    QCOMPARE(m_panel->helpHistory().first().toObject(),
             (QJsonObject{{"frage", "Frage zum Auftrag"}, {"antwort", "Neue Antwort"}}));
    QTRY_VERIFY(js(m_panel->view(), "document.getElementById('chat').innerText").toString().contains("Neue Antwort"));
    // Read only after the new answer is in the page, which leaves the old one time to appear if it
    // was going to.
    const QString chatText = js(m_panel->view(), "document.getElementById('chat').innerText").toString();
    QVERIFY2(!chatText.contains(QLatin1String("Alte Antwort")), qPrintable(chatText));
    QVERIFY2(!chatText.contains(QLatin1String("Frage zum Kunden")), qPrintable(chatText));
    // Both questions did reach the service, so the missing old answer was dropped and not simply
    // never requested.
    QCOMPARE(chat.requestsFor("/hilfe/frage").size(), 2);
    HilfeChatClient::setLocalPort(0);
}

void tst_AiPanel::openingSplit_data()
{
    QTest::addColumn<int>("total");
    // The rows follow one rule: the panel gets a quarter of the width but at least 340, and the
    // other part gets the rest but at least 200.
    QTest::addColumn<QList<int>>("sizes"); // beside the panel, the panel
    QTest::newRow("wide window: a quarter") << 1400 << QList<int>{1050, 350};
    // A quarter of 1363 is 340.75, cut to 340, the same as the minimum. One more gives 341, so the
    // next row is the first width at which the quarter decides.
    QTest::newRow("1363: still 340") << 1363 << QList<int>{1023, 340};
    QTest::newRow("1364: a quarter") << 1364 << QList<int>{1023, 341};
    QTest::newRow("narrow window: 340") << 600 << QList<int>{260, 340};
    // 400 less 340 would leave 60, which is raised to 200. The two sizes then add up to 540, more
    // than the width, so the sum must not be relied on.
    QTest::newRow("very narrow: the other part keeps 200") << 400 << QList<int>{200, 340};
}

void tst_AiPanel::openingSplit()
{
    QFETCH(int, total);
    QFETCH(QList<int>, sizes);
    QCOMPARE(AiAssistantPanel::openingSplit(total), sizes);
}

void tst_AiPanel::helpWindowPutsThePanelBesideTheBrowser()
{
    LoopbackHttpServer chat;
    QVERIFY(chat.listen());
    serveHelpStatus(chat);
    HilfeChatClient::setLocalPort(chat.port());
    const QString page = tempPath(QStringLiteral("hilfe12.html"));
    writeBytes(page, "<p>Kunden</p>");

    m_handler->openHelpUrl(page, QStringLiteral("de"), QStringLiteral("12"));
    // A guarded pointer, because the window deletes itself when it is closed; the end of the test
    // checks that it has become null.
    QPointer<WebBrowser> browser = m_handler->helpBrowser();
    QVERIFY(browser);
    // Once the service answered that it is active, the panel stands beside the page.
    QTRY_VERIFY_WITH_TIMEOUT(browser->findChild<AiAssistantPanel *>(), 15000);
    auto *panel = browser->findChild<AiAssistantPanel *>();
    auto *splitter = qobject_cast<QSplitter *>(panel->parentWidget());
    QVERIFY(splitter);
    QCOMPARE(browser->centralWidget(), static_cast<QWidget *>(splitter));
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->count(), 2);
    // The order within the splitter is fixed: the help page comes first and the panel second, the
    // same order as the sizes of openingSplit().
    QCOMPARE(splitter->widget(1), static_cast<QWidget *>(panel));
    QWidget *view = browser->view();
    // The view may sit in the splitter directly or inside a container; both are accepted.
    QVERIFY(splitter->widget(0) == view || splitter->widget(0)->isAncestorOf(view));
    // Neither side may be dragged down to nothing, so the panel cannot vanish without being
    // closed.
    QVERIFY(!splitter->childrenCollapsible());
    // Shown with the window, which may still be on its way to the screen.
    QVERIFY(!panel->isHidden());
    QTRY_VERIFY(browser->isVisible() && panel->isVisible());
    QVERIFY(panel->helpMode());
    QCOMPARE(panel->helpContext().value("nr_hilfe").toString(), QStringLiteral("12"));
    QTRY_VERIFY_WITH_TIMEOUT(panel->pageLoaded(), 30000);
    saveScreenshot(browser.data(), QStringLiteral("help-window-with-chat"));

    // A source link of the chat opens its page in the window; closing hides the panel only.
    panel->onTitleChanged(QStringLiteral(R"(AI:{"kind":"help.source","nr":34,"anker":"adresse","seq":1})"));
    // The address has to be the one pageUrl() builds for page 34 and its anchor, in the language
    // the window was opened with.
    QCOMPARE(browser->address(), HilfeChatClient::pageUrl(QStringLiteral("de"), 34, QStringLiteral("adresse")).toString());
    panel->onTitleChanged(QStringLiteral(R"(AI:{"kind":"help.close","seq":2})"));
    // Hidden and not deleted, since the same panel is expected again for the next request. The
    // checks need no waiting because the signal is handled within the call.
    QVERIFY(panel->isHidden());
    QVERIFY(browser->isVisible());

    // The next help request of the window reuses its panel and shows it again.
    m_handler->openHelpUrl(page, QStringLiteral("de"), QStringLiteral("13"));
    QCOMPARE(m_handler->helpBrowser(), browser.data());
    // A second panel would mean that the window had been fitted with a new one while the old one
    // was merely hidden.
    QCOMPARE(browser->findChildren<AiAssistantPanel *>().size(), 1);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->helpContext().value("nr_hilfe").toString(), QStringLiteral("13"));
    browser->close();
    // The panel is a child of the window and goes with it, so the plain pointer to it must not be
    // used after this.
    QTRY_VERIFY(!browser);
    HilfeChatClient::setLocalPort(0);
}

TESK_WEBENGINE_TEST_MAIN(tst_AiPanel)
} // namespace tst_aipanel

#include "tst_aipanel.moc"
