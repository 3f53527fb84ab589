// The AI gateway client against a gateway on loopback: what a question and a briefing send, how
// the event stream of an answer is cut into events, and that every failure reaches the panel.
#include "TestMain.h"

#include "AiGatewayClient.h"
#include "FakeRuntime.h"
#include "LoopbackHttpServer.h"
#include "StderrCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSettings>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_aigateway {

namespace {

using Response = LoopbackHttpServer::Response;

// Both request kinds carry this object, and the tests compare it byte for byte with the posted
// body, so the client must pass it on unchanged.
const QJsonObject context{{"request_id", "tesk5-00"}, {"module", "Verkauf"}};

// Turns a delivered object into text so that a signal can be compared as a string. QJsonObject
// keeps its keys sorted, so equal objects give equal text, whatever order the gateway wrote them
// in.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The reason in the brackets is left open because it differs between a refused connection and an
// HTTP status. The anchors pin the rest of the message from the prefix to the question mark.
const QString unreachablePattern =
    QStringLiteral("^error:KI-Dienst nicht erreichbar \\(.+\\)\\. L\u00e4uft das Gateway\\?$");

// The first piece goes out by itself and each later one waits for releasePiece(). A stream of one
// piece therefore completes without a release, which questionRequest() relies on. The status is
// free so that a well-formed stream can arrive under 302 or 500.
Response stream(const QList<QByteArray> &pieces, int status = 200)
{
    Response response;
    response.status = status;
    response.pieces = pieces;
    response.piecesOnRelease = true;
    response.bodyWithError = true;
    response.headers = {{"Content-Type", "text/event-stream"}};
    return response;
}

Response json(int status, const QByteArray &body)
{
    Response response;
    response.status = status;
    response.body = body;
    response.bodyWithError = true;
    response.headers = {{"Content-Type", "application/json"}};
    return response;
}

} // namespace

class tst_AiGateway : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and around each row of its data
    // table, so a row starts with a fresh server, client and spy.
    void init();
    void cleanup();

    void defaultAddress();
    void questionRequest();
    void questionStream_data();
    void questionStream();
    void briefing_data();
    void briefing();
    void gatewayNotRunning();
    void loopbackGatewaySkipsTheProxy();

private:
    // Waits until the client's request has finished and every handler of it has run.
    bool finished(int count = 1);

    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<AiGatewayClient> m_client;
    std::unique_ptr<QSignalSpy> m_finished;
    // What the client reported, in the order of arrival, each text prefixed with progress:, ready:
    // or error:. Comparing the whole list also catches a signal too many.
    QStringList m_signals;
};

void tst_AiGateway::init()
{
    QSettings().remove(QStringLiteral("AI"));
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen());
    QString base = m_server->baseUrl();
    // Cuts the trailing slash, so the setting has the same form as the default address, which ends
    // with the port.
    base.chop(1);
    QSettings().setValue(QStringLiteral("AI/gatewayUrl"), base);
    m_client = std::make_unique<AiGatewayClient>();
    m_signals.clear();
    connect(m_client.get(), &AiGatewayClient::progress, this, [this](const QString &m) { m_signals << "progress:" + m; });
    connect(m_client.get(), &AiGatewayClient::briefingReady, this,
            [this](const QJsonObject &b) { m_signals << "ready:" + compact(b); });
    connect(m_client.get(), &AiGatewayClient::briefingError, this, [this](const QString &m) { m_signals << "error:" + m; });
    // The manager is reached as a child of the client. Its finished signal tells when a request is
    // over even if the client itself reports nothing, so a missing signal shows up as a failed
    // comparison and not as a timeout.
    auto *network = m_client->findChild<QNetworkAccessManager *>();
    QVERIFY(network);
    m_finished = std::make_unique<QSignalSpy>(network, &QNetworkAccessManager::finished);
}

void tst_AiGateway::cleanup()
{
    // The spy goes before the client that owns the watched manager, and the client goes before the
    // server it may still be talking to.
    m_finished.reset();
    m_client.reset();
    m_server.reset();
    // The application proxy holds for the whole process. It is reset here and not in
    // loopbackGatewaySkipsTheProxy(), so the next test is rid of it even if that one stops at a
    // failed check.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QSettings().remove(QStringLiteral("AI"));
}

// Waits up to 15 seconds for at least count finished requests and then demands exactly that
// number. With count 1, two finished requests give false, just as a timeout does.
bool tst_AiGateway::finished(int count)
{
    // The reply's own handlers run in the same emission as the manager's signal.
    return QTest::qWaitFor([this, count] { return m_finished->size() >= count; }, 15000)
           && m_finished->size() == count;
}

void tst_AiGateway::defaultAddress()
{
    // init() has stored the address of the test server, which would hide the default.
    QSettings().remove(QStringLiteral("AI"));
    QCOMPARE(AiGatewayClient::gatewayUrl(), QStringLiteral("http://127.0.0.1:8770"));
}

void tst_AiGateway::questionRequest()
{
    m_server->setResponse("/ai/ask", stream({"data: {\"type\":\"done\",\"status\":\"ok\",\"answer\":{}}\n\n"}));
    m_client->requestAnswer(context, QStringLiteral("Wer ist \"AS1\"?"));
    QVERIFY(finished());
    const QList<LoopbackHttpServer::Request> requests = m_server->requestsFor("/ai/ask");
    QCOMPARE(requests.size(), 1);
    const LoopbackHttpServer::Request &request = requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.headers.value("accept"), QByteArray("text/event-stream"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    // The comparison is on bytes: keys come sorted, so context stands before question, and the
    // quotes around AS1 have to arrive escaped.
    QCOMPARE(request.body, QJsonDocument(QJsonObject{{"context", context}, {"question", "Wer ist \"AS1\"?"}})
                               .toJson(QJsonDocument::Compact));
    QCOMPARE(m_signals, QStringList{"ready:{}"});
}

void tst_AiGateway::questionStream_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("pieces");
    // How many signals must have come while the later pieces are still held back. Rows with a
    // single piece use 0, which already holds right after the request is made.
    QTest::addColumn<int>("seenBeforeRest");
    QTest::addColumn<QStringList>("expected");

    const QByteArray progress = "data: {\"type\":\"progress\",\"message\":\"suche\"}\n\n";
    const QByteArray done = "data: {\"type\":\"done\",\"status\":\"ok\",\"answer\":{\"title\":\"T\"}}\n\n";
    // The first piece ends inside the word status, so only the progress event is complete and one
    // signal is due. The second piece ends with a single line feed; the blank line that closes the
    // event comes with the third.
    QTest::newRow("event cut between chunks")
        << 200 << QList<QByteArray>{progress + "data: {\"type\":\"done\",\"sta", "tus\":\"ok\",\"answer\":{\"title\":\"T\"}}\n", "\n"}
        << 1 << QStringList{"progress:suche", "ready:{\"title\":\"T\"}"};
    QTest::newRow("two events in one chunk") << 200 << QList<QByteArray>{progress + done} << 0
                                             << QStringList{"progress:suche", "ready:{\"title\":\"T\"}"};
    QByteArray crlf = progress + done;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CRLF line ends") << 200 << QList<QByteArray>{crlf} << 0
                                    << QStringList{"progress:suche", "ready:{\"title\":\"T\"}"};
    // None of the three leading events may produce a signal: one has no data, one is a comment
    // line, and one is valid JSON of an unknown type. The done event after them must still be
    // found.
    QTest::newRow("other events ignored")
        << 200 << QList<QByteArray>{"event: ping\n\n: kommentar\n\ndata: {\"type\":\"other\"}\n\n" + done} << 0
        << QStringList{"ready:{\"title\":\"T\"}"};
    QTest::newRow("done with error, no text")
        << 200 << QList<QByteArray>{"data: {\"type\":\"done\",\"status\":\"error\"}\n\n"} << 0
        << QStringList{"error:Die KI-Anfrage ist fehlgeschlagen."};
    // The status is fail here and error in the row above, so failure does not hang on one
    // particular word. The gateway's own text takes the place of the general one.
    QTest::newRow("done with the gateway's text")
        << 200 << QList<QByteArray>{"data: {\"type\":\"done\",\"status\":\"fail\",\"error\":\"Kein Modell\"}\n\n"} << 0
        << QStringList{"error:Kein Modell"};
    QTest::newRow("answer not an object")
        << 200 << QList<QByteArray>{"data: {\"type\":\"done\",\"status\":\"ok\",\"answer\":\"x\"}\n\n"} << 0
        << QStringList{"ready:{}"};
    QTest::newRow("only the first done counts") << 200 << QList<QByteArray>{done + done} << 0
                                                << QStringList{"ready:{\"title\":\"T\"}"};
    // Without the final error the caller would wait for an answer that can no longer come.
    QTest::newRow("stream ends without done") << 200 << QList<QByteArray>{progress} << 0
                                              << QStringList{"progress:suche", "error:Die KI-Anfrage ist fehlgeschlagen."};
    // The tilde stands for unreachablePattern. A done event in the body must not turn a failed
    // HTTP status into a success.
    QTest::newRow("server error with an ok stream") << 500 << QList<QByteArray>{done} << 0 << QStringList{"~"};
    QTest::newRow("redirect with an ok stream") << 302 << QList<QByteArray>{done} << 0 << QStringList{"~"};
}

void tst_AiGateway::questionStream()
{
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, seenBeforeRest);
    QFETCH(QStringList, expected);
    m_server->setLocation("/elsewhere");
    m_server->setResponse("/ai/ask", stream(pieces, status));
    m_client->requestAnswer(context, QStringLiteral("Frage"));
    // Checked before anything is released: the progress signal has to come while the stream is
    // still open, not in one go at its end.
    QTRY_COMPARE(m_signals.size(), seenBeforeRest);
    while (m_server->heldResponses() > 0)
        m_server->releasePiece();
    QVERIFY(finished());
    if (expected == QStringList{"~"}) {
        QCOMPARE(m_signals.size(), 1);
        QVERIFY2(QRegularExpression(unreachablePattern).match(m_signals.first()).hasMatch(), qPrintable(m_signals.first()));
    } else {
        QCOMPARE(m_signals, expected);
    }
}

void tst_AiGateway::briefing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("briefing") << 200 << QByteArray(R"({"status":"ok","briefing":{"title":"B"}})")
                              << QStringLiteral("ready:{\"title\":\"B\"}");
    QTest::newRow("ok without briefing") << 200 << QByteArray(R"({"status":"ok"})") << QStringLiteral("ready:{}");
    QTest::newRow("gateway's error") << 200 << QByteArray(R"({"status":"error","error":"Nein"})")
                                     << QStringLiteral("error:Nein");
    // The error is a number, so there is no text to show and the general message takes its place.
    QTest::newRow("error not a text") << 200 << QByteArray(R"({"status":"error","error":7})")
                                      << QStringLiteral("error:Die KI-Anfrage ist fehlgeschlagen.");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringLiteral("error:Die KI-Anfrage ist fehlgeschlagen.");
    // A redirected briefing ends with the general message, whereas a redirected question counts as
    // an unreachable service, see the last row of questionStream_data().
    QTest::newRow("redirect saying ok") << 302 << QByteArray(R"({"status":"ok","briefing":{}})")
                                        << QStringLiteral("error:Die KI-Anfrage ist fehlgeschlagen.");
    QTest::newRow("server error saying ok") << 500 << QByteArray(R"({"status":"ok","briefing":{}})") << QStringLiteral("~");
}

void tst_AiGateway::briefing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    m_server->setLocation("/elsewhere");
    m_server->setResponse("/ai/briefing", json(status, body));
    const QJsonArray evidence{QJsonObject{{"tool", "customer.get"}, {"envelope", QJsonObject{{"status", "ok"}}}}};
    m_client->requestBriefing(context, evidence);
    QVERIFY(finished());
    const QList<LoopbackHttpServer::Request> requests = m_server->requestsFor("/ai/briefing");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("POST"));
    QCOMPARE(requests.first().headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(requests.first().body,
             QJsonDocument(QJsonObject{{"context", context}, {"evidence", evidence}}).toJson(QJsonDocument::Compact));
    // The redirect target must not be called, so the customer's data goes to no address but the
    // configured one.
    QVERIFY(m_server->requestsFor("/elsewhere").isEmpty());
    QCOMPARE(m_signals.size(), 1);
    if (expected == QLatin1String("~"))
        QVERIFY2(QRegularExpression(unreachablePattern).match(m_signals.first()).hasMatch(), qPrintable(m_signals.first()));
    else
        QCOMPARE(m_signals.first(), expected);
}

void tst_AiGateway::gatewayNotRunning()
{
    // The client was built in init() with the server's address. Both requests still have to fail,
    // so the setting must be read when a request is made and not only when the client is created.
    QSettings().setValue(QStringLiteral("AI/gatewayUrl"), QStringLiteral("http://127.0.0.1:%1").arg(FakeRuntime::freePort()));
    StderrCapture capture;
    m_client->requestAnswer(context, QStringLiteral("Frage"));
    m_client->requestBriefing(context, {});
    QVERIFY(finished(2));
    const QStringList lines = capture.lines();
    QCOMPARE(m_signals.size(), 2);
    for (const QString &signal : std::as_const(m_signals))
        QVERIFY2(QRegularExpression(unreachablePattern).match(signal).hasMatch(), qPrintable(signal));
    // The log names the address and the size of the body in bytes. The count of one is for the
    // briefing's path alone; the question is not checked here.
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^>>> AiGatewayClient: POST http://127\\.0\\.0\\.1:\\d+/ai/briefing \\(\\d+ B\\)$"))).size() == 1,
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^>>> AiGatewayClient: transport error 1: .+"))).size() == 1,
             qPrintable(lines.join('\n')));
}

void tst_AiGateway::loopbackGatewaySkipsTheProxy()
{
    // A proxy that does not exist: a request that went through it would fail.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), FakeRuntime::freePort()));
    m_server->setResponse("/ai/ask", stream({"data: {\"type\":\"done\",\"status\":\"ok\",\"answer\":{}}\n\n"}));
    m_client->requestAnswer(context, QStringLiteral("Frage"));
    QVERIFY(finished());
    // The ready signal can only come from the test server, so the request took the direct way
    // although the proxy applies to the whole application.
    QCOMPARE(m_signals, QStringList{"ready:{}"});
}

TESK_TEST_MAIN(tst_AiGateway)
} // namespace tst_aigateway

#include "tst_aigateway.moc"
