// The help-chat client against a loopback service: the status check and its one pending
// callback, page addresses, questions answered as event streams, ratings.
#include "TestMain.h"

#include "HilfeChatClient.h"
#include "LoopbackHttpServer.h"
#include "StderrCapture.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QNetworkProxy>

#include <algorithm>
#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_hilfechat {

namespace {

// bodyWithError is set so that an error status still carries its body: failedQuestions() needs the
// JSON that comes with a 503.
LoopbackHttpServer::Response json(const QByteArray &body, int status = 200)
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.bodyWithError = true;
    response.headers = {{"Content-Type", "application/json"}};
    return response;
}

// Without a length the client learns of the end from the connection closing, as with a live event
// stream. With onRelease the first piece goes out at once and the others wait for releasePiece(),
// so a test decides what the client has seen at each point.
LoopbackHttpServer::Response stream(const QList<QByteArray> &pieces, bool onRelease = false)
{
    LoopbackHttpServer::Response response;
    response.pieces = pieces;
    response.piecesOnRelease = onRelease;
    response.noLength = true;
    response.headers = {{"Content-Type", "text/event-stream; charset=utf-8"}};
    return response;
}

// The end can be swapped for CRLF or CR pairs, to run the same event through each kind of line
// end.
QByteArray sseEvent(const QByteArray &json, const QByteArray &end = "\n\n")
{
    return "data: " + json + end;
}

// True when the server receives no request within the time.
bool noRequestFor(LoopbackHttpServer &server, int ms)
{
    // The spy starts here, so requests from before do not count. When nothing comes, this takes
    // the full time.
    QSignalSpy received(&server, &LoopbackHttpServer::requestReceived);
    return !received.wait(ms);
}

// True when the client emits none of its signals within the time.
bool quietFor(HilfeChatClient &client, int ms)
{
    // One loop waits for three signals at once, which a single QSignalSpy cannot. The loop is also
    // the context of the connections, so they end with it and the lambda's references are not used
    // after the return.
    QEventLoop loop;
    bool emitted = false;
    auto stop = [&]() {
        emitted = true;
        loop.quit();
    };
    QObject::connect(&client, &HilfeChatClient::progress, &loop, stop);
    QObject::connect(&client, &HilfeChatClient::answerReady, &loop, stop);
    QObject::connect(&client, &HilfeChatClient::answerError, &loop, stop);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !emitted;
}

// A client with a spy on each of its signals.
struct SpiedClient
{
    // Must stay first: the spies are initialised with its address. The order also matters to the
    // tests that unpack the struct with auto &[client, progress, ready, failed].
    HilfeChatClient client;
    QSignalSpy progress{&client, &HilfeChatClient::progress};
    QSignalSpy ready{&client, &HilfeChatClient::answerReady};
    QSignalSpy failed{&client, &HilfeChatClient::answerError};
};

// The server holds back its status answer (`answer`) until a piece is released: the client's
// check, started by the port, is pending once this returns true.
[[nodiscard]] bool holdStatusAnswer(LoopbackHttpServer &server, const QByteArray &answer)
{
    // The empty first piece lets the response begin while the answer itself is held. The response
    // is set before the port, because setting the port sends the request.
    server.setResponse("/hilfe/status", stream({"", answer}, true));
    HilfeChatClient::setLocalPort(server.port());
    // One held response means that the request has arrived, so a checkStatus() from here on meets
    // a running check.
    return QTest::qWaitFor([&server]() { return server.heldResponses() == 1; });
}

} // namespace

// Port, status and clock of HilfeChatClient are static and outlive a test, so init() and cleanup()
// bring them back to a known state. Each test has its own server on the loop-back address and its
// own clock, which moves when m_now is changed.
class tst_HilfeChat : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageUrl_data();
    void pageUrl();
    void newPortChecksAtOnce();
    void secondCallbackReplacesTheFirst();
    void inactiveServiceIsKnownUntilThePortChanges();
    void failedCheckWaitsAMinute();
    void answerForAnOldPortIsIgnored();
    void statusIgnoresTheApplicationProxy();
    void answerStream_data();
    void answerStream();
    void partialEventWaitsForItsEnd();
    void failedQuestions_data();
    void failedQuestions();
    void oversizedEventEndsTheQuestion();
    void abortSendsNothing();
    void rating();

private:
    std::unique_ptr<LoopbackHttpServer> m_server;
    qint64 m_now = 0;
};

void tst_HilfeChat::init()
{
    m_now = 1000000;
    // The lambda reads m_now at each call, so a test lets a minute pass by adding to it, without
    // waiting.
    HilfeChatClient::setClock([this]() { return m_now; });
    // A port equal to the current one changes nothing. Going through 0 makes the next server's
    // port count as new even if the system hands out the same number again.
    HilfeChatClient::setLocalPort(0);
    m_server = std::make_unique<LoopbackHttpServer>(404);
    QVERIFY(m_server->listen());
}

void tst_HilfeChat::cleanup()
{
    // The client forgets the port before its server goes away, so no later check is aimed at a
    // closed one.
    HilfeChatClient::setLocalPort(0);
    m_server.reset();
    // The application proxy holds for the whole process; statusIgnoresTheApplicationProxy() sets
    // it, and the other tests must not inherit it.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy);
}

// The language is trimmed, lower-cased and cut to two letters: " EN " becomes "en" and "deu"
// becomes "de". An empty one falls back to "de".
void tst_HilfeChat::pageUrl_data()
{
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("url");
    QTest::newRow("language trimmed and lower-cased") << quint16(4711) << " EN " << ""
                                                      << "http://127.0.0.1:4711/hilfe/seite/en/12.html";
    QTest::newRow("three letters are cut to two") << quint16(4711) << "deu" << "" << "http://127.0.0.1:4711/hilfe/seite/de/12.html";
    QTest::newRow("no language is German") << quint16(4711) << "" << "" << "http://127.0.0.1:4711/hilfe/seite/de/12.html";
    QTest::newRow("an anchor is the fragment") << quint16(4711) << "fr" << "felder" << "http://127.0.0.1:4711/hilfe/seite/fr/12.html#felder";
    QTest::newRow("without a port only the path") << quint16(0) << "" << "" << "/hilfe/seite/de/12.html";
}

void tst_HilfeChat::pageUrl()
{
    QFETCH(quint16, port);
    QFETCH(QString, language);
    QFETCH(QString, anchor);
    QFETCH(QString, url);
    HilfeChatClient::setLocalPort(port);
    QCOMPARE(HilfeChatClient::pageUrl(language, 12, anchor).toString(), url);
    // The base address is empty exactly when no port is set, which is why the last row has a bare
    // path.
    QCOMPARE(HilfeChatClient::baseUrl().isEmpty(), port == 0);
}

void tst_HilfeChat::newPortChecksAtOnce()
{
    // Set before the port: the check starts inside setLocalPort().
    m_server->setResponse("/hilfe/status", json("{\"aktiv\": true}"));
    int called = 0;
    // Without a port the callback is kept at best until the port changes, and then dropped; the
    // zero further down shows that.
    HilfeChatClient::checkStatus([&called]() { ++called; }); // no port: nothing asked
    QVERIFY(m_server->requests().isEmpty());
    // Starts before the port is set, so the status line of the check cannot slip past it.
    StderrCapture log;
    HilfeChatClient::setLocalPort(m_server->port());
    QCOMPARE(HilfeChatClient::localPort(), m_server->port());
    QTRY_VERIFY(HilfeChatClient::isActive());
    QCOMPARE(m_server->requestsFor("/hilfe/status").size(), 1);
    QCOMPARE(m_server->requests().first().method, QByteArray("GET"));
    QTRY_VERIFY(log.text().contains(QLatin1String(">>> HilfeChat: status aktiv (erreichbar)")));
    QCOMPARE(called, 0); // dropped with the port change

    // The same port again changes nothing; a known answer asks nothing more.
    HilfeChatClient::setLocalPort(m_server->port());
    HilfeChatClient::checkStatus([&called]() { ++called; });
    QVERIFY(noRequestFor(*m_server, 200));
    QCOMPARE(m_server->requestsFor("/hilfe/status").size(), 1);
    // With the service known to be active the callback is not run at all, so a caller has to ask
    // isActive() first and not rely on being called back.
    QCOMPARE(called, 0);
}

void tst_HilfeChat::secondCallbackReplacesTheFirst()
{
    QVERIFY(holdStatusAnswer(*m_server, "{\"aktiv\": true}"));
    QStringList ran;
    // Both calls meet the check that is already running. There is room for one callback, so the
    // second takes the place of the first, and no second request leaves.
    HilfeChatClient::checkStatus([&ran]() { ran << "first"; });
    HilfeChatClient::checkStatus([&ran]() { ran << "second"; });
    m_server->releasePiece();
    QTRY_VERIFY(HilfeChatClient::isActive());
    // The whole list is compared: "first" must not run before or after "second".
    QCOMPARE(ran, QStringList{"second"});
    QCOMPARE(m_server->requestsFor("/hilfe/status").size(), 1);
}

void tst_HilfeChat::inactiveServiceIsKnownUntilThePortChanges()
{
    QVERIFY(holdStatusAnswer(*m_server, "{\"aktiv\": false}"));
    int called = 0;
    HilfeChatClient::checkStatus([&called]() { ++called; });
    StderrCapture log;
    m_server->releasePiece();
    // isActive() is false before and after an inactive answer, so the log line is what tells that
    // the answer was handled.
    QTRY_VERIFY(log.text().contains(QLatin1String(">>> HilfeChat: status aus (erreichbar)")));
    // The callback is for a service that is active; this answer ends the wait without running it.
    QCOMPARE(called, 0);
    // Known: no more checks, however much later.
    m_now += 10 * HilfeChatClient::retryPauseMs;
    HilfeChatClient::checkStatus([&called]() { ++called; });
    QVERIFY(noRequestFor(*m_server, 200));
    QCOMPARE(called, 0);
    QVERIFY(!HilfeChatClient::isActive());

    LoopbackHttpServer other(404);
    QVERIFY(other.listen());
    other.setResponse("/hilfe/status", json("{\"aktiv\": true}"));
    // The new port makes the old answer void and starts a check of its own, without a call to
    // checkStatus().
    HilfeChatClient::setLocalPort(other.port());
    QTRY_VERIFY(HilfeChatClient::isActive());
}

void tst_HilfeChat::failedCheckWaitsAMinute()
{
    // A status 500 says nothing about the service, unlike "aktiv": false, so this result is kept
    // for a pause and not for good.
    m_server->setResponse("/hilfe/status", json("{}", 500));
    StderrCapture log;
    HilfeChatClient::setLocalPort(m_server->port());
    // The text in the bracket is left open, since it describes the failure.
    QTRY_VERIFY(log.text().contains(QLatin1String(">>> HilfeChat: status aus (")));
    QCOMPARE(m_server->requestsFor("/hilfe/status").size(), 1);
    // One millisecond short of the pause: still nothing is asked. The step of 1 further down
    // reaches it exactly, and that is enough for a new check.
    m_now += HilfeChatClient::retryPauseMs - 1;
    HilfeChatClient::checkStatus({});
    QVERIFY(noRequestFor(*m_server, 200));
    QCOMPARE(m_server->requestsFor("/hilfe/status").size(), 1);

    m_server->setResponse("/hilfe/status", json("{\"aktiv\": true}"));
    m_now += 1;
    int called = 0;
    HilfeChatClient::checkStatus([&called]() { ++called; });
    // This time the answer is "active", so the callback runs, once.
    QTRY_COMPARE(called, 1);
    QCOMPARE(m_server->requestsFor("/hilfe/status").size(), 2);
}

void tst_HilfeChat::answerForAnOldPortIsIgnored()
{
    QVERIFY(holdStatusAnswer(*m_server, "{\"aktiv\": true}"));
    int called = 0;
    // Belongs to the old port; the change to the newer one drops it.
    HilfeChatClient::checkStatus([&called]() { ++called; });

    LoopbackHttpServer newer(404);
    QVERIFY(newer.listen());
    // Both servers now hold back their answers, so the test sets the order: the outdated "active"
    // goes first and would win if it counted.
    QVERIFY(holdStatusAnswer(newer, "{\"aktiv\": false}"));
    // The old forward's "active" comes too: it counts for nothing, and writes no status.
    StderrCapture log;
    m_server->releasePiece();
    newer.releasePiece();
    QTRY_VERIFY(log.text().contains(QLatin1String(">>> HilfeChat: status aus (erreichbar)")));
    // The old answer has left its server, and the quiet time after it gives the client a chance to
    // react wrongly before the lines are counted.
    QTRY_COMPARE(m_server->heldResponses(), 0);
    QVERIFY(noRequestFor(newer, 200));
    QCOMPARE(log.text().count(QLatin1String(">>> HilfeChat: status")), 1);
    QVERIFY(!HilfeChatClient::isActive());
    QCOMPARE(called, 0);
}

void tst_HilfeChat::statusIgnoresTheApplicationProxy()
{
    // A proxy that answers nothing: the loop-back forward is reached directly anyway.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    m_server->setResponse("/hilfe/status", json("{\"aktiv\": true}"));
    HilfeChatClient::setLocalPort(m_server->port());
    // Can turn true only through an answer from the server, so the request has gone past the
    // proxy.
    QTRY_VERIFY(HilfeChatClient::isActive());
}

void tst_HilfeChat::answerStream_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    // The trailing underscore is needed because "signals" is a macro in Qt.
    QTest::addColumn<QStringList>("signals_");
    const QByteArray progress = sseEvent("{\"type\":\"progress\",\"message\":\"suche\"}");
    const QByteArray done = sseEvent("{\"type\":\"done\",\"status\":\"ok\",\"antwort\":\"So geht es.\"}");
    // Both events in one piece, so the client has to cut them apart itself.
    QTest::newRow("progress, then the answer") << QList<QByteArray>{progress + done}
                                               << QStringList{"progress:suche", "ready:So geht es."};
    QTest::newRow("CRLF line ends") << QList<QByteArray>{sseEvent("{\"type\":\"progress\",\"message\":\"a\"}", "\r\n\r\n"),
                                                         sseEvent("{\"type\":\"done\",\"status\":\"ok\",\"antwort\":\"b\"}", "\r\n\r\n")}
                                    << QStringList{"progress:a", "ready:b"};
    QTest::newRow("CR line ends") << QList<QByteArray>{sseEvent("{\"type\":\"done\",\"status\":\"ok\",\"antwort\":\"c\"}", "\r\r")}
                                  << QStringList{"ready:c"};
    // The first event has a well-formed data line, yet its name line makes the client pass over
    // the whole event; the comment is skipped as well.
    QTest::newRow("events with a name line or a comment are no data")
        << QList<QByteArray>{"event: progress\ndata: {\"type\":\"progress\",\"message\":\"x\"}\n\n: ping\n\n", done}
        << QStringList{"ready:So geht es."};
    QTest::newRow("unknown types are passed by") << QList<QByteArray>{sseEvent("{\"type\":\"quelle\"}"), done}
                                                << QStringList{"ready:So geht es."};
    // The status decides, not the type: "done" with anything but "ok" ends the question as an
    // error, and the good answer behind it is no longer read.
    QTest::newRow("a done that is not ok is the error, nothing after it")
        << QList<QByteArray>{sseEvent("{\"type\":\"done\",\"status\":\"fehler\",\"error\":\"Kein Modell\"}"), done}
        << QStringList{"error:Kein Modell"};
    // When the connection closes early, the asker still gets an end: an error with an empty
    // message after the progress already shown.
    QTest::newRow("ends without done: an empty error") << QList<QByteArray>{progress}
                                                       << QStringList{"progress:suche", "error:"};
}

void tst_HilfeChat::answerStream()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, signals_);
    m_server->setResponse("/hilfe/status", json("{\"aktiv\": true}"));
    m_server->setResponse("/hilfe/frage", stream(pieces));
    HilfeChatClient::setLocalPort(m_server->port());
    HilfeChatClient client;
    // One list for three signals, so their order is checked too, which separate spies would not
    // show.
    QStringList got;
    connect(&client, &HilfeChatClient::progress, this, [&got](int token, const QString &message) {
        // The token given to ask() comes back with each signal, so the caller can tell which
        // question it belongs to.
        QCOMPARE(token, 7);
        got << "progress:" + message;
    });
    connect(&client, &HilfeChatClient::answerReady, this, [&got](int token, const QJsonObject &done) {
        QCOMPARE(token, 7);
        got << "ready:" + done.value("antwort").toString();
    });
    connect(&client, &HilfeChatClient::answerError, this, [&got](int token, const QString &message) {
        QCOMPARE(token, 7);
        got << "error:" + message;
    });
    const QJsonObject kontext{{"lang", "de"}, {"nr_hilfe", "12"}};
    const QJsonArray verlauf{QJsonObject{{"frage", "Wie?"}, {"antwort", "So."}}};
    client.ask(kontext, verlauf, QStringLiteral("Was nun?"), 7);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), signals_.size(), 20000);
    // The expected number has been reached; this makes sure that no further signal follows the
    // last one.
    QVERIFY(quietFor(client, 200));
    QCOMPARE(got, signals_);

    const LoopbackHttpServer::Request request = m_server->requestsFor("/hilfe/frage").value(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("accept"), QByteArray("text/event-stream"));
    // The exact bytes can be compared because QJsonObject keeps its keys sorted: "frage" before
    // "kontext" before "verlauf", and "antwort" before "frage", whatever order they were put in.
    QCOMPARE(request.body, QByteArray("{\"frage\":\"Was nun?\",\"kontext\":{\"lang\":\"de\",\"nr_hilfe\":\"12\"},"
                                      "\"verlauf\":[{\"antwort\":\"So.\",\"frage\":\"Wie?\"}]}"));
}

void tst_HilfeChat::partialEventWaitsForItsEnd()
{
    // Cut twice at awkward places: inside the word "done", and between the CR and the LF of a line
    // end. The third piece is that LF followed by the empty line.
    m_server->setResponse("/hilfe/frage",
                          stream({sseEvent("{\"type\":\"progress\",\"message\":\"eins\"}") + "data: {\"type\":\"do",
                                  "ne\",\"status\":\"ok\",\"antwort\":\"zwei\"}\r", "\n\r\n"},
                                 true));
    HilfeChatClient::setLocalPort(m_server->port());
    SpiedClient chat;
    auto &[client, progress, ready, failed] = chat;
    client.ask({}, {}, QStringLiteral("?"), 1);
    QTRY_COMPARE(progress.size(), 1);
    QCOMPARE(ready.size(), 0);
    QCOMPARE(m_server->releasePiece(), 1); // up to the CR of the line end
    // At this point the data line is complete but the empty line is missing, so no answer may come
    // yet.
    QVERIFY(!ready.wait(200));
    QCOMPARE(m_server->releasePiece(), 1); // the LF and the empty line
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(ready.first().at(1).toJsonObject().value("antwort").toString(), QStringLiteral("zwei"));
    QVERIFY(quietFor(client, 200));
    QCOMPARE(failed.size(), 0);
}

void tst_HilfeChat::failedQuestions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");
    QTest::newRow("a JSON error instead of a stream") << 503 << QByteArray("{\"error\":\"Dienst startet\"}")
                                                      << "Dienst startet" << ">>> HilfeChat: frage ohne Antwort, HTTP 503, ";
    // Without a readable "error" the message is empty, and the HTTP status is found just in the
    // log.
    QTest::newRow("an error body that is no JSON") << 500 << QByteArray("<html>kaputt</html>") << ""
                                                   << ">>> HilfeChat: frage ohne Antwort, HTTP 500, ";
    QTest::newRow("no service at the port") << 0 << QByteArray() << "" << ">>> HilfeChat: frage ohne Antwort, HTTP 0, ";
}

void tst_HilfeChat::failedQuestions()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, line);
    if (status == 0) {
        // The port is read before the server is destroyed, so the question goes to an address
        // where the connection fails. HTTP 0 in the log stands for no response at all.
        HilfeChatClient::setLocalPort(m_server->port());
        m_server.reset(); // nothing listens there now
    } else {
        m_server->setResponse("/hilfe/frage", json(body, status));
        HilfeChatClient::setLocalPort(m_server->port());
    }
    HilfeChatClient client;
    QSignalSpy failed(&client, &HilfeChatClient::answerError);
    StderrCapture log;
    client.ask({}, {}, QStringLiteral("?"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QCOMPARE(failed.first().at(0).toInt(), 3);
    QCOMPARE(failed.first().at(1).toString(), message);
    // The expected line stops before the error text, whose wording is not fixed here. Looking for
    // it inside the log also allows for lines of the status check that the new port started.
    QTRY_VERIFY2(log.text().contains(line), qPrintable(log.text()));
}

void tst_HilfeChat::oversizedEventEndsTheQuestion()
{
    // A single event of a little over 1 MiB. It is well-formed, so nothing but its size can make
    // it fail.
    const QByteArray huge = "data: {\"type\":\"progress\",\"message\":\"" + QByteArray(1024 * 1024 + 10, 'x') + "\"}\n\n";
    m_server->setResponse("/hilfe/frage", stream({huge, sseEvent("{\"type\":\"done\",\"status\":\"ok\"}")}));
    HilfeChatClient::setLocalPort(m_server->port());
    SpiedClient chat;
    auto &[client, progress, ready, failed] = chat;
    client.ask({}, {}, QStringLiteral("?"), 5);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    // Unlike a stream that just ends, this error says something.
    QVERIFY(!failed.first().at(1).toString().isEmpty());
    QVERIFY(quietFor(client, 200));
    QCOMPARE(failed.size(), 1);
    // Neither the huge event nor the "done" behind it reaches the caller: the error is the single
    // signal.
    QCOMPARE(progress.size(), 0);
    QCOMPARE(ready.size(), 0);
}

void tst_HilfeChat::abortSendsNothing()
{
    m_server->setResponse("/hilfe/frage", stream({sseEvent("{\"type\":\"progress\",\"message\":\"eins\"}"),
                                                  sseEvent("{\"type\":\"done\",\"status\":\"ok\"}")},
                                                 true));
    HilfeChatClient::setLocalPort(m_server->port());
    SpiedClient chat;
    auto &[client, progress, ready, failed] = chat;
    client.ask({}, {}, QStringLiteral("?"), 9);
    QTRY_COMPARE(progress.size(), 1);
    // The first progress has arrived, so a running question is broken off, not one that has yet to
    // start.
    client.abort();
    // The server still tries to send its answer; after abort() it must not come through, nor may
    // the abort itself be reported as an error.
    m_server->releasePiece();
    QVERIFY(quietFor(client, 300));
    QCOMPARE(ready.size(), 0);
    QCOMPARE(failed.size(), 0);
}

void tst_HilfeChat::rating()
{
    m_server->setResponse("/hilfe/bewertung", json("{}"));
    HilfeChatClient::setLocalPort(m_server->port());
    HilfeChatClient client;
    // The thumb goes out as "hoch" for true and "runter" for false; a null comment is sent as an
    // empty string.
    client.rate(QStringLiteral("a-17"), true, QString());
    client.rate(QStringLiteral("a-18"), false, QStringLiteral("falsch"));
    QTRY_COMPARE(m_server->requestsFor("/hilfe/bewertung").size(), 2);
    QList<QByteArray> bodies;
    for (const LoopbackHttpServer::Request &request : m_server->requestsFor("/hilfe/bewertung"))
        bodies << request.body;
    // Both ratings are under way at once and may arrive in either order. Sorted, the body with
    // "a-17" comes first.
    std::sort(bodies.begin(), bodies.end());
    QCOMPARE(bodies, (QList<QByteArray>{"{\"antwort_id\":\"a-17\",\"daumen\":\"hoch\",\"kommentar\":\"\"}",
                                        "{\"antwort_id\":\"a-18\",\"daumen\":\"runter\",\"kommentar\":\"falsch\"}"}));

    // A rating that fails is only written down.
    m_server->setResponse("/hilfe/bewertung", json("{}", 500));
    StderrCapture log;
    client.rate(QStringLiteral("a-19"), true, QString());
    // A rating has no answer for the user, so the log line is the one trace of the failure.
    QTRY_VERIFY(log.text().contains(QLatin1String(">>> HilfeChat: bewertung gescheitert: ")));
}

TESK_TEST_MAIN_CORE(tst_HilfeChat)
} // namespace tst_hilfechat

#include "tst_hilfechat.moc"
