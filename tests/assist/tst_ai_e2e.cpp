// The running client on a real X server, its KI panel driven through the web engine's own
// developer protocol as a person's click would: "Kontext anzeigen" asks the program of the
// module for its session context, and the answer appears in the panel.
#include "TestMain.h"

#include "BackgroundRequestLine.h"
#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "Settings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QWebSocket>

#include <memory>

namespace {

// Drives a separately started client from both ends: as the runtime it talks to over a socket, and
// as a user clicking in its web panel. init picks one free port for the runtime and one for the
// developer protocol, then launches the client. The test sends a program start, session context
// and form in one envelope, then clicks a button through DevToolsPage. The click arrives as a
// request line on the runtime's connection; the answer repeats its request id, and the panel is
// polled until the text shows. cleanup stops the client before the log and process objects go.
constexpr int program = 4911;

const QByteArray form =
    "<FORM name=\"f_kunde\" width=\"40\" height=\"4\"><VBox><Grid>"
    "<FormField name=\"k.nr_kunde\" colName=\"nr_kunde\" sqlTabName=\"k\" sqlType=\"CHAR(10)\" fieldId=\"0\">"
    "<Edit width=\"10\" posX=\"8\" posY=\"0\" gridWidth=\"10\"/></FormField>"
    "</Grid></VBox><RecordView tabName=\"k\"><Link colName=\"nr_kunde\" fieldIdRef=\"0\"/></RecordView></FORM>";

// One page of the client's web engine, reached over its developer protocol on loopback.
class DevToolsPage
{
public:
    // Waits for a page at that address among the client's pages and connects to it.
    bool connect(quint16 port, const QString &pageUrl)
    {
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QString socketUrl;
        // Every round sends a new GET, because the engine may not be listening yet, or the page
        // not be listed, while the client is still starting.
        const bool found = QTest::qWaitFor(
            [&] {
                QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
                if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
                    return false;
                // A refused or broken reply parses to an empty array, so the loop finds nothing
                // and the next round tries again.
                const QJsonArray pages = QJsonDocument::fromJson(reply->readAll()).array();
                reply->deleteLater();
                for (const QJsonValue &page : pages) {
                    if (page.toObject().value("url").toString() == pageUrl)
                        socketUrl = page.toObject().value("webSocketDebuggerUrl").toString();
                }
                return !socketUrl.isEmpty();
            },
            30000);
        if (!found)
            return false;
        // Results are filed under the id of their call, so evaluate can pick out its own answer.
        // Protocol events carry no id and are dropped.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &message) {
            const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
            if (object.contains("id"))
                m_results.insert(object.value("id").toInt(), object.value("result").toObject());
        });
        m_socket.open(QUrl(socketUrl));
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10000);
    }

    // The value of a script run in the page; invalid when no answer came.
    QJsonValue evaluate(const QString &expression)
    {
        const int id = ++m_lastId;
        // returnByValue asks for the plain JSON value; without it, objects would come back as
        // remote handles.
        const QJsonObject call{{"id", id},
                               {"method", "Runtime.evaluate"},
                               {"params", QJsonObject{{"expression", expression}, {"returnByValue", true}}}};
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
        // The wait runs the event loop, and that is what lets the message handler fill m_results.
        if (!QTest::qWaitFor([this, id] { return m_results.contains(id); }, 10000))
            return QJsonValue(QJsonValue::Undefined);
        // The protocol nests the value: {"id":1,"result":{"result":{"type":"number","value":3}}}.
        // The handler stored the outer result, so one more level is opened here. A script yielding
        // undefined has no value member; toInt then gives 0 and toString an empty string, so
        // polling callers simply go on.
        return m_results.take(id).value("result").toObject().value("value");
    }

private:
    QWebSocket m_socket;
    QHash<int, QJsonObject> m_results;
    int m_lastId = 0;
};

} // namespace

class tst_AiE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contextToolRunsOnTheModulesProgram();

private:
    std::unique_ptr<QProcess> m_client;
    // Built on the raw pointer of m_client, so it has to be released before the process.
    std::unique_ptr<ClientLog> m_log;
    quint16 m_port = 0;
    quint16 m_devTools = 0;
};

void tst_AiE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_AiE2e::init()
{
    // Container mode, with the KI panel open as the user left it.
    QSettings().setValue(QStringLiteral("ui/mdiEnabled"), true);
    // The client is another process and reads the settings from storage, so they must be written
    // out before it starts.
    QSettings().sync();
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("AI"), QStringLiteral("panelOpen"), QStringLiteral("1")));
    m_port = FakeRuntime::freePort();
    m_devTools = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    m_log = std::make_unique<ClientLog>(m_client.get());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // insert replaces a platform set by the caller, such as offscreen; the client has to open on
    // the X server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Qt WebEngine reads this variable at startup and opens its developer protocol there, so it
    // must be in the environment before the launch.
    environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:%1").arg(m_devTools));
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), m_port, {}, environment));
}

void tst_AiE2e::cleanup()
{
    FakeRuntime::stopClient(*m_client);
    // Only a failed test prints the log, and just its last 6000 characters. This has to come
    // before m_log is reset.
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_log->text().right(6000);
    m_log.reset();
    m_client.reset();
}

void tst_AiE2e::contextToolRunsOnTheModulesProgram()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    // SETCONTEXT brings firma 01 and database brisel, which the request must carry later. The form
    // is embedded as XML, and the input opens on nr_kunde without a value.
    runtime.sendEnvelope(1, program,
                         "<PROGRAMSTARTUP PROGRAMNAME=\"./p_kunde\"/>"
                         "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.action\" EXPECT=\"0\"><VS><V>SETCONTEXT</V>"
                         "<V>01</V><V>brisel</V></VS></FRONTCALL>"
                         "<OPENWINDOWWITHFORM WINDOW=\"w_kunde\" SOURCE=\"f_kunde\" ID=\"1\" X=\"1\" Y=\"1\" H=\"8\" "
                         "W=\"50\" MODULE_CONTEXT=\"Verkauf\" CONTEXT_TYPE=\"module\" COMPANY_ID=\"01\">"
                             + form + "</OPENWINDOWWITHFORM>"
                         "<INPUT CONTEXT=\"1\" WRAP=\"0\"><FIELDLIST><FIELD NAME=\"nr_kunde\"/></FIELDLIST></INPUT>"
                         "<WAITFOREVENT/>");
    // Nothing may be waiting on the connection, so that the next line read is the one caused by
    // the click.
    QVERIFY(runtime.expectSilence(500));

    DevToolsPage page;
    QVERIFY2(page.connect(m_devTools, QStringLiteral("qrc:/web/tesk_ai.html")), "the KI panel's page did not come up");
    // The panel fills in its buttons after loading; an unanswered script counts as 0 and the wait
    // continues.
    QVERIFY(QTest::qWaitFor(
        [&] { return page.evaluate("document.querySelectorAll('#actions button').length").toInt() == 3; }, 20000));
    // The click below goes by index, so a changed button order fails here instead of starting
    // another tool.
    QCOMPARE(page.evaluate("document.querySelectorAll('#actions button')[0].textContent").toString(),
             QStringLiteral("Kontext anzeigen"));
    page.evaluate("document.querySelectorAll('#actions button')[0].click()");

    const QByteArray line = runtime.readReply(15000);
    const BackgroundRequestLine request = readBackgroundRequest(line);
    QVERIFY2(request.wellFormed, line.constData());
    QCOMPARE(request.type, QStringLiteral("ai.dispatch"));
    QCOMPARE(request.params.value("tool").toString(), QStringLiteral("system.context"));
    QCOMPARE(request.params.value("request_id").toString(), request.id);
    QCOMPARE(request.params.value("firma").toString(), QStringLiteral("01"));
    QCOMPARE(request.params.value("db").toString(), QStringLiteral("brisel"));
    // The customer field is empty, so there is no object to name and the key must be absent, not
    // blank.
    QVERIFY(!request.params.contains("object_key"));
    // One click must give one request; a repeat would show up here.
    QVERIFY(runtime.expectSilence(800));

    const QByteArray envelope = QJsonDocument(QJsonObject{
        {"request_id", request.id},
        {"status", "ok"},
        {"tool", "system.context"},
        {"data", QJsonObject{{"effective_scope", QJsonObject{{"database", "brisel"}, {"firma", "01"}, {"user_id", "anna & bob"}}}}}})
                                    .toJson(QJsonDocument::Compact);
    // The JSON travels as element text, so quotes and ampersands are escaped: {"status":"ok"}
    // becomes {&quot;status&quot;:&quot;ok&quot;}.
    runtime.sendEnvelope(2, program,
                         "<BACKGROUNDRESPONSE TYPE=\"ai.dispatch\" STATUS=\"ok\">"
                             + QString::fromUtf8(envelope).toHtmlEscaped().toUtf8() + "</BACKGROUNDRESPONSE>");
    QString shown;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     shown = page.evaluate("document.getElementById('answer').innerText").toString();
                     return shown.startsWith(QLatin1String("Sitzungskontext"));
                 },
                 20000),
             qPrintable(shown));
    // The ampersand in the user name shows that the escaping is undone exactly once on the way to
    // the panel.
    for (const char *part : {"Datenbank", "brisel", "Firma", "01", "Benutzer", "anna & bob"})
        QVERIFY2(shown.contains(QLatin1String(part)), qPrintable(shown));
}

TESK_TEST_MAIN(tst_AiE2e)
#include "tst_ai_e2e.moc"
