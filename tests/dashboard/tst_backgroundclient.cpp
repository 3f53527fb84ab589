// The background request channel: the line a request leaves as on the bound program's reply
// road, how answers find their request, binding from protocol threads, and polling.
#include "TestMain.h"

#include "BackgroundClient.h"
#include "DashboardClock.h"
#include "ScreenHandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <memory>
#include <thread>

namespace {

// A request to register before an answer is handled, used as a cell of the responses() data table.
struct Pending
{
    QString type;
    QString id;
};

// The attributes of one request line, read by an XML parser; empty when it is not one
// well-formed BACKGROUNDREQUEST element.
QHash<QString, QString> readRequest(const QString &line)
{
    // The parser resolves the entities, so callers compare attribute values as they were before
    // escaping.
    QXmlStreamReader xml(line);
    QHash<QString, QString> attributes;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("BACKGROUNDREQUEST"))
        return {};
    for (const QXmlStreamAttribute &attribute : xml.attributes())
        attributes.insert(attribute.name().toString(), attribute.value().toString());
    // Moves past the end of the element and one token further. Only a document that ends there
    // passes, so two requests run together in one line give an empty result.
    xml.skipCurrentElement();
    xml.readNext();
    if (xml.hasError() || !xml.atEnd())
        return {};
    return attributes;
}

// QJsonObject keeps its keys sorted, so equal objects give the same text and the expected results
// can be written as plain strings.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Lets a list of Pending travel through QVariant, which addColumn and QFETCH need. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Pending>)

class tst_BackgroundClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestLine_data();
    void requestLine();
    void responses_data();
    void responses();
    void idOfTheTypeAndTheTime();
    void unboundReportsNotConnected();
    void bindingTwiceSendsOnce();
    void protocolThreadsBindAndAnswer();
    void sessionsPostOnlyAChangeOfProgram();
    void pollingKeepsOneTimer();

private:
    QStringList sentLines();

    // The channel under test and the handler that stands for the bound program. m_sent records the
    // handler's reply signal, which carries the request lines.
    std::unique_ptr<BackgroundClient> m_channel;
    std::unique_ptr<ScreenHandler> m_handler;
    std::unique_ptr<QSignalSpy> m_sent;
};

// The channel starts unbound; a test that wants its requests to leave has to call setScreenHandler
// first.
void tst_BackgroundClient::init()
{
    m_channel = std::make_unique<BackgroundClient>();
    m_handler = std::make_unique<ScreenHandler>();
    m_sent = std::make_unique<QSignalSpy>(m_handler.get(), &ScreenHandler::fglFormResponse);
}

// Qt Test runs this even when a failed comparison has left the test early, so the fixed clock of
// idOfTheTypeAndTheTime does not reach later tests. The spy goes before the handler it watches,
// and the channel goes while a handler still bound to it is alive. A test may have reset some of
// these already; a second reset does nothing.
void tst_BackgroundClient::cleanup()
{
    DashboardClock::setSource({});
    m_sent.reset();
    m_channel.reset();
    m_handler.reset();
}

QStringList tst_BackgroundClient::sentLines()
{
    // The request leaves in a later turn of the event loop.
    QCoreApplication::processEvents();
    QStringList lines;
    for (const QList<QVariant> &call : std::as_const(*m_sent))
        lines << call.value(0).toString();
    // Clearing makes each call return only the lines sent since the previous one, so tests can
    // check their steps one after the other.
    m_sent->clear();
    return lines;
}

void tst_BackgroundClient::requestLine_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("line");

    // The parameters appear in alphabetical order, db first, although the test lists table first.
    // Quotes become entities while the umlaut stays as it is.
    QTest::newRow("plain text: the element byte for byte")
        << QStringLiteral("M\u00fcl")
        << QStringLiteral("<BACKGROUNDREQUEST TYPE=\"autocomplete\" ID=\"autocomplete_customers_1\" "
                          "PARAMS=\"{&quot;db&quot;:&quot;brisel&quot;,&quot;firma&quot;:&quot;01&quot;,"
                          "&quot;limit&quot;:10,&quot;search&quot;:&quot;M\u00fcl&quot;,&quot;table&quot;:"
                          "&quot;customers&quot;}\"/>");
    // An empty line column skips the byte comparison; this row is judged by parsing the line and
    // comparing the parameters.
    QTest::newRow("quote, ampersand and angle brackets stay well-formed") << QStringLiteral("A&B\"<>") << QString();
}

void tst_BackgroundClient::requestLine()
{
    QFETCH(QString, search);
    QFETCH(QString, line);

    m_channel->setScreenHandler(m_handler.get());
    const QJsonObject params{{QStringLiteral("table"), QStringLiteral("customers")},
                             {QStringLiteral("search"), search},
                             {QStringLiteral("limit"), 10},
                             {QStringLiteral("firma"), QStringLiteral("01")},
                             {QStringLiteral("db"), QStringLiteral("brisel")}};
    m_channel->request(QStringLiteral("autocomplete"), params, QStringLiteral("autocomplete_customers_1"));
    // Sent through the handler's reply signal, not at once.
    QCOMPARE(m_sent->size(), 0);
    const QStringList lines = sentLines();
    QCOMPARE(lines.size(), 1);
    if (!line.isEmpty())
        QCOMPARE(lines.first(), line);
    // The receiver's side is line based here: a request has to stay on one line.
    QVERIFY(!lines.first().contains(QLatin1Char('\n')));

    const QHash<QString, QString> request = readRequest(lines.first());
    QCOMPARE(request.value(QStringLiteral("TYPE")), QStringLiteral("autocomplete"));
    QCOMPARE(request.value(QStringLiteral("ID")), QStringLiteral("autocomplete_customers_1"));
    // The search text passes two layers of escaping, JSON inside an XML attribute. Comparing the
    // parsed object with the original shows that A&B"<> survives both.
    QCOMPARE(QJsonDocument::fromJson(request.value(QStringLiteral("PARAMS")).toUtf8()).object(), params);
    // Sending does not settle a request: it stays listed under its id, with its type as the value,
    // until an answer takes it out.
    QCOMPARE(m_channel->pendingRequests(),
             (QMap<QString, QString>{{QStringLiteral("autocomplete_customers_1"), QStringLiteral("autocomplete")}}));
}

void tst_BackgroundClient::responses_data()
{
    QTest::addColumn<QList<Pending>>("pending");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("requestId");
    QTest::addColumn<bool>("success");
    // The reported object as compact JSON, with sorted keys. The next column lists the ids left
    // over in ascending order, as the keys of a QMap come.
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("stillPending");
    QTest::addColumn<QString>("error");   // errorOccurred's message; "-" for none
    QTest::addColumn<QString>("special"); // the type-specific signal, empty for none

    const QList<Pending> twoAutocomplete{{"autocomplete", "autocomplete_customers_1"},
                                         {"autocomplete", "autocomplete_customers_2"}};
    // The answer names customers_2, which wins over customers_1 although that one comes first in
    // id order.
    QTest::newRow("the id key picks its request")
        << twoAutocomplete << "autocomplete" << "ok" << "{\"id\":\"autocomplete_customers_2\",\"results\":[]}"
        << "autocomplete_customers_2" << true << "{\"id\":\"autocomplete_customers_2\",\"results\":[]}"
        << QStringList{"autocomplete_customers_1"} << "-" << "";
    QTest::newRow("without an id key the first in id order")
        << twoAutocomplete << "autocomplete" << "ok" << "{\"results\":[]}" << "autocomplete_customers_1" << true
        << "{\"results\":[]}" << QStringList{"autocomplete_customers_2"} << "-" << "";
    // old_7 is not pending, so the choice is made by type as if no id had been given. The data
    // still carries old_7 unchanged, while the reported request id is autocomplete_customers_1.
    QTest::newRow("an id nobody waits for falls back to the type")
        << twoAutocomplete << "autocomplete" << "ok" << "{\"id\":\"old_7\"}" << "autocomplete_customers_1" << true
        << "{\"id\":\"old_7\"}" << QStringList{"autocomplete_customers_2"} << "-" << "";
    // No pending request has the type weather, but weather_17 begins with it and is taken although
    // its own type is other. b_1 comes first in id order and still stays pending.
    QTest::newRow("an id that starts with the type")
        << QList<Pending>{{"ai.dispatch", "b_1"}, {"other", "weather_17"}} << "weather" << "ok" << "{}"
        << "weather_17" << true << "{}" << QStringList{"b_1"} << "-" << "weather";
    // With no request to settle, the answer is still reported, under its type as the id, and req-1
    // goes on waiting.
    QTest::newRow("no match: the type is the id")
        << QList<Pending>{{"ai.dispatch", "req-1"}} << "dashboard" << "ok" << "{\"widgets\":[]}" << "dashboard"
        << true << "{\"widgets\":[]}" << QStringList{"req-1"} << "-" << "dashboard";
    QTest::newRow("OK in capitals is success")
        << QList<Pending>{} << "dashboard" << "OK" << "{}" << "dashboard" << true << "{}" << QStringList{} << "-"
        << "dashboard";
    // The text is not JSON, so it is wrapped under data as on success; the failed status then adds
    // the same text under error.
    QTest::newRow("a failure: error holds the raw text")
        << QList<Pending>{{"autocomplete", "autocomplete_a_1"}} << "autocomplete" << "error" << "table unknown"
        << "autocomplete_a_1" << false << "{\"data\":\"table unknown\",\"error\":\"table unknown\"}" << QStringList{}
        << "table unknown" << "";
    // The error key is overwritten with the whole raw answer, not with the inner "x", while the id
    // key is kept. Though the type is dashboard, the type-specific signal is not expected after a
    // failure.
    QTest::newRow("a failure replaces the answer's own error key")
        << QList<Pending>{} << "dashboard" << "fail" << "{\"error\":\"x\",\"id\":\"n\"}" << "dashboard" << false
        << "{\"error\":\"{\\\"error\\\":\\\"x\\\",\\\"id\\\":\\\"n\\\"}\",\"id\":\"n\"}" << QStringList{}
        << "{\"error\":\"x\",\"id\":\"n\"}" << "";
    // An empty status counts as a failure. Empty data adds no data key, so the result holds only
    // an empty error.
    QTest::newRow("a failure without data") << QList<Pending>{} << "kpi" << "" << "" << "kpi" << false
                                            << "{\"error\":\"\"}" << QStringList{} << "" << "";
    // Only a JSON object is passed on as it is; a valid array is treated like unparsable text and
    // arrives as a string, not as an array.
    QTest::newRow("an array arrives as data") << QList<Pending>{} << "autocomplete" << "ok" << "[1,2]"
                                              << "autocomplete" << true << "{\"data\":\"[1,2]\"}" << QStringList{}
                                              << "-" << "";
    QTest::newRow("invalid JSON arrives as data") << QList<Pending>{} << "x" << "ok" << "{oops" << "x" << true
                                                  << "{\"data\":\"{oops\"}" << QStringList{} << "-" << "";
    QTest::newRow("kpi names its figure") << QList<Pending>{{"kpi", "kpi_umsatz"}} << "kpi" << "ok"
                                          << "{\"kpi\":\"umsatz\",\"value\":3}" << "kpi_umsatz" << true
                                          << "{\"kpi\":\"umsatz\",\"value\":3}" << QStringList{} << "-" << "kpi";
    // Types compare by exact case, unlike the status, where OK and ok mean the same. The general
    // signal still fires.
    QTest::newRow("KPI in capitals is no kpi answer")
        << QList<Pending>{} << "KPI" << "ok" << "{\"kpi\":\"umsatz\"}" << "KPI" << true << "{\"kpi\":\"umsatz\"}"
        << QStringList{} << "-" << "";
}

void tst_BackgroundClient::responses()
{
    QFETCH(QList<Pending>, pending);
    QFETCH(QString, type);
    QFETCH(QString, status);
    QFETCH(QString, data);
    QFETCH(QString, requestId);
    QFETCH(bool, success);
    QFETCH(QString, result);
    QFETCH(QStringList, stillPending);
    QFETCH(QString, error);
    QFETCH(QString, special);

    m_channel->setScreenHandler(m_handler.get());
    // The requests go through a bound channel, because an unbound one refuses them and nothing
    // would be pending.
    for (const Pending &request : pending)
        m_channel->request(request.type, {}, request.id);

    // The spies start after the requests, so they count just what handleResponse emits. It is
    // called in the channel's own thread and the signals are checked without running the event
    // loop.
    QSignalSpy responses(m_channel.get(), &BackgroundClient::responseReceived);
    QSignalSpy errors(m_channel.get(), &BackgroundClient::errorOccurred);
    QSignalSpy dashboards(m_channel.get(), &BackgroundClient::dashboardDataReceived);
    QSignalSpy weathers(m_channel.get(), &BackgroundClient::weatherDataReceived);
    QSignalSpy kpis(m_channel.get(), &BackgroundClient::kpiDataReceived);
    m_channel->handleResponse(type, status, data);

    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.first().at(0).toString(), requestId);
    QCOMPARE(responses.first().at(1).toBool(), success);
    QCOMPARE(compact(responses.first().at(2).toJsonObject()), result);
    QCOMPARE(m_channel->pendingRequests().keys(), stillPending);
    // The dash stands for no error signal because an empty message is a real expectation: a
    // failure without data reports one.
    if (error == QLatin1String("-")) {
        QCOMPARE(errors.size(), 0);
    } else {
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first(), (QVariantList{requestId, error}));
    }
    // The counts are compared with 0 too, so each row also shows that the signals of the other
    // types stayed silent.
    QCOMPARE(dashboards.size(), special == QLatin1String("dashboard") ? 1 : 0);
    QCOMPARE(weathers.size(), special == QLatin1String("weather") ? 1 : 0);
    QCOMPARE(kpis.size(), special == QLatin1String("kpi") ? 1 : 0);
    // The signal carries the bare name umsatz, not the request id kpi_umsatz.
    if (special == QLatin1String("kpi"))
        QCOMPARE(kpis.first().at(0).toString(), QStringLiteral("umsatz"));
}

void tst_BackgroundClient::idOfTheTypeAndTheTime()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    // A fixed clock makes the generated id predictable: the type, an underscore and the
    // milliseconds since the epoch, here weather_1700000000123.
    DashboardClock::setSource([now]() { return now; });
    m_channel->setScreenHandler(m_handler.get());
    m_channel->request(QStringLiteral("weather"), {});
    // value(0) gives an empty string when nothing was sent, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(readRequest(sentLines().value(0)).value(QStringLiteral("ID")), QStringLiteral("weather_1700000000123"));

    QSignalSpy responses(m_channel.get(), &BackgroundClient::responseReceived);
    // The answer has no id key, so it finds the generated id through its type and settles that
    // request.
    m_channel->handleResponse(QStringLiteral("weather"), QStringLiteral("ok"), QStringLiteral("{\"temp\":3}"));
    QCOMPARE(responses.value(0).value(0).toString(), QStringLiteral("weather_1700000000123"));
    QVERIFY(m_channel->pendingRequests().isEmpty());

    // The convenience forms name their own ids.
    m_channel->requestKpi(QStringLiteral("umsatz"), {{QStringLiteral("jahr"), 2024}});
    m_channel->requestDashboard(QString());
    const QStringList lines = sentLines();
    QCOMPARE(lines.size(), 2);
    const QHash<QString, QString> kpi = readRequest(lines.at(0));
    QCOMPARE(kpi.value(QStringLiteral("ID")), QStringLiteral("kpi_umsatz"));
    // requestKpi adds the figure's name to the caller's parameters under the kpi key; jahr comes
    // first because keys are sorted.
    QCOMPARE(kpi.value(QStringLiteral("PARAMS")), QStringLiteral("{\"jahr\":2024,\"kpi\":\"umsatz\"}"));
    QCOMPARE(readRequest(lines.at(1)).value(QStringLiteral("PARAMS")), QStringLiteral("{}"));
}

void tst_BackgroundClient::unboundReportsNotConnected()
{
    QSignalSpy errors(m_channel.get(), &BackgroundClient::errorOccurred);
    m_channel->request(QStringLiteral("autocomplete"), {});
    // The error carries the id as the caller gave it, here empty: no id of type and time is made
    // up for a request that cannot leave.
    QCOMPARE(errors.value(0), (QVariantList{QString(), QStringLiteral("Not connected to server")}));

    // A program that ended leaves the channel unbound.
    m_channel->setScreenHandler(m_handler.get());
    // The spy has to go before its handler. The channel is not told about the end of the handler:
    // destroying it is enough to unbind.
    m_sent.reset();
    m_handler.reset();
    m_channel->request(QStringLiteral("ai.dispatch"), {}, QStringLiteral("r1"));
    QCOMPARE(errors.value(1), (QVariantList{QStringLiteral("r1"), QStringLiteral("Not connected to server")}));
    // A refused request is not kept, so a later answer cannot be matched to it.
    QVERIFY(m_channel->pendingRequests().isEmpty());
    QVERIFY(!m_channel->screenHandler());
}

void tst_BackgroundClient::bindingTwiceSendsOnce()
{
    m_channel->setScreenHandler(m_handler.get());
    // Binding the same handler again must not add a second route to it, or the one request below
    // would be sent twice.
    m_channel->setScreenHandler(m_handler.get());
    m_channel->request(QStringLiteral("a"), {}, QStringLiteral("a_1"));
    QCOMPARE(sentLines().size(), 1);

    // Rebinding moves the requests to the other program.
    ScreenHandler other;
    QSignalSpy otherSent(&other, &ScreenHandler::fglFormResponse);
    m_channel->setScreenHandler(&other);
    m_channel->request(QStringLiteral("a"), {}, QStringLiteral("a_2"));
    // sentLines() also runs the event loop, which is what delivers a_2 to the other handler. The
    // check of otherSent has to come after it.
    QCOMPARE(sentLines().size(), 0);
    QCOMPARE(otherSent.size(), 1);
    // Unbinds while the local handler still exists; a_3 is then reported as an error rather than
    // sent.
    m_channel->setScreenHandler(nullptr);
    QSignalSpy errors(m_channel.get(), &BackgroundClient::errorOccurred);
    m_channel->request(QStringLiteral("a"), {}, QStringLiteral("a_3"));
    QCOMPARE(errors.size(), 1);
}

void tst_BackgroundClient::protocolThreadsBindAndAnswer()
{
    // A protocol thread binds; the binding lands in the channel's own thread.
    std::thread([this]() { m_channel->setScreenHandler(m_handler.get()); }).join();
    // The thread has ended but this one has not run its event loop since, so the binding is still
    // queued. A handler seen here would mean the protocol thread had changed the channel directly.
    QVERIFY(!m_channel->screenHandler());
    QTRY_COMPARE(m_channel->screenHandler(), m_handler.get());

    // A handler gone before the queued binding runs binds nothing; null unbinds.
    auto doomed = std::make_unique<ScreenHandler>();
    // join() ensures the binding is already queued when the handler is destroyed, and
    // processEvents() runs it only afterwards.
    std::thread([this, &doomed]() { m_channel->setScreenHandler(doomed.get()); }).join();
    doomed.reset();
    QCoreApplication::processEvents();
    // The late binding is dropped whole: it neither leaves a dangling pointer nor undoes the
    // earlier binding.
    QCOMPARE(m_channel->screenHandler(), m_handler.get());
    std::thread([this]() { m_channel->setScreenHandler(nullptr); }).join();
    QTRY_VERIFY(!m_channel->screenHandler());

    // Answers from a protocol thread are delivered in the channel's thread.
    QThread *received = nullptr;
    connect(m_channel.get(), &BackgroundClient::responseReceived, this,
            [&received]() { received = QThread::currentThread(); });
    // join() blocks this thread without running its event loop, so received stays null until the
    // waiting comparison below delivers the answer.
    std::thread([this]() {
        m_channel->handleResponse(QStringLiteral("dashboard"), QStringLiteral("ok"), QStringLiteral("{}"));
    }).join();
    QTRY_COMPARE(received, QThread::currentThread());
}

void tst_BackgroundClient::sessionsPostOnlyAChangeOfProgram()
{
    // Counts the queued calls that reach the channel's thread.
    struct QueuedCalls : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // A call queued to an object arrives as a MetaCall event. Returning false lets the
            // event go on to the channel, so counting does not disturb the binding.
            count += event->type() == QEvent::MetaCall ? 1 : 0;
            return false;
        }
    } calls;
    m_channel->installEventFilter(&calls);

    // A session calls for every envelope: the same program is posted once.
    std::thread([this]() {
        for (int i = 0; i < 100; ++i)
            m_channel->setScreenHandler(m_handler.get());
    }).join();
    QTRY_COMPARE(m_channel->screenHandler(), m_handler.get());
    // Runs whatever is still queued after the binding took effect; without this a surplus call
    // could arrive after the count was checked.
    QCoreApplication::processEvents();
    QCOMPARE(calls.count, 1);

    // A binding in the channel's thread (the AI panel's) is undone by the session's next envelope.
    ScreenHandler other;
    // This binding is made directly, without a queued call. A session that compared only with the
    // program it last posted would find m_handler unchanged and leave the other one bound.
    m_channel->setScreenHandler(&other);
    std::thread([this]() { m_channel->setScreenHandler(m_handler.get()); }).join();
    QTRY_COMPARE(m_channel->screenHandler(), m_handler.get());

    // A handler made where one that went lay is a new program and is bound.
    alignas(ScreenHandler) unsigned char storage[sizeof(ScreenHandler)];
    // Building both handlers in the same storage guarantees equal addresses, which the heap would
    // give only by chance. If programs were told apart by address alone, the second would be taken
    // for the first and not bound.
    auto *first = new (storage) ScreenHandler;
    std::thread([this, first]() { m_channel->setScreenHandler(first); }).join();
    QTRY_COMPARE(m_channel->screenHandler(), first);
    // An object built by placement new is ended by calling its destructor. The storage stays and
    // is used again at once.
    first->~ScreenHandler();
    auto *second = new (storage) ScreenHandler;
    std::thread([this, second]() { m_channel->setScreenHandler(second); }).join();
    QTRY_COMPARE(m_channel->screenHandler(), second);
    second->~ScreenHandler();
    // The filter is a local object while the channel lives until cleanup(), so it is taken off
    // before it goes out of scope.
    m_channel->removeEventFilter(&calls);
}

void tst_BackgroundClient::pollingKeepsOneTimer()
{
    m_channel->setScreenHandler(m_handler.get());
    const QJsonObject params{{QStringLiteral("mandant"), QStringLiteral("01")}};
    // The long interval keeps the timer from firing during the first checks, so the lines counted
    // there come from the starts alone.
    m_channel->startPolling(QStringLiteral("dashboard"), 60000, QStringLiteral("dashboard"), params);
    // A QPointer, because the second start replaces this timer: it turns null on deletion, where a
    // plain pointer would dangle.
    QPointer<QTimer> first = m_channel->pollTimer(QStringLiteral("dashboard"));
    m_channel->startPolling(QStringLiteral("dashboard"), 60000, QStringLiteral("dashboard"), params);
    QTimer *second = m_channel->pollTimer(QStringLiteral("dashboard"));
    QVERIFY(second && second != first.data());
    // Deferred deletions normally wait until control is back in the event loop; this carries them
    // out now so that the next check can see the old timer gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    // A replaced timer that lived on as a child of the channel would keep polling unnoticed beside
    // the new one.
    QCOMPARE(m_channel->findChildren<QTimer *>().size(), 1);
    // Each start sends at once, not after the first interval.
    const QStringList started = sentLines();
    QCOMPARE(started.size(), 2);
    QCOMPARE(readRequest(started.at(1)).value(QStringLiteral("PARAMS")), QStringLiteral("{\"mandant\":\"01\"}"));

    // Every repetition reuses the id: one pending entry.
    second->setInterval(5);
    QTRY_VERIFY(m_sent->size() >= 2);
    QCOMPARE(m_channel->pendingRequests().keys(), QStringList{"dashboard"});
    for (const QString &line : sentLines())
        QCOMPARE(readRequest(line).value(QStringLiteral("ID")), QStringLiteral("dashboard"));

    // Unbound, a repetition reports that it could not be sent.
    QSignalSpy errors(m_channel.get(), &BackgroundClient::errorOccurred);
    // Unbinding does not stop the timer. Its next timeout, about 5 ms later, runs into the missing
    // handler and reports under the polling's id.
    m_channel->setScreenHandler(nullptr);
    QVERIFY(errors.wait(2000));
    QCOMPARE(errors.first(), (QVariantList{QStringLiteral("dashboard"), QStringLiteral("Not connected to server")}));

    m_channel->stopPolling(QStringLiteral("dashboard"));
    QVERIFY(!m_channel->pollTimer(QStringLiteral("dashboard")));
    // Stopping an id that has no timer must be harmless.
    m_channel->stopPolling(QStringLiteral("unknown"));
    // The timers are kept under the third argument, not the type: these two are looked up as k and
    // w. Both have to be gone after a single stopAllPolling().
    m_channel->startPolling(QStringLiteral("kpi"), 60000, QStringLiteral("k"), {});
    m_channel->startPolling(QStringLiteral("weather"), 60000, QStringLiteral("w"), {});
    m_channel->stopAllPolling();
    QVERIFY(!m_channel->pollTimer(QStringLiteral("k")) && !m_channel->pollTimer(QStringLiteral("w")));
}

TESK_TEST_MAIN(tst_BackgroundClient)
#include "tst_backgroundclient.moc"
