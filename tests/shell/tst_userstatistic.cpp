/*
 * Runs usage reports against HTTP servers on the loopback interface and feeds hand-made proxy
 * lists to the main frame. A report finds its servers through TESK_INCIDENT_URLS, which therefore
 * has to be set before the report starts; sendReport() then runs the event loop until the report
 * has deleted itself, and the test looks at the requests the servers recorded and at the captured
 * stderr. The proxy test checks the installed application proxy and the log lines written on the
 * way. Variables, proxy, log filter and message handler are all process-wide, so what one test
 * leaves behind can reach the next.
 */
#include "TestMain.h"

#include "CrashingMessageHandler.h"
#include "Incidents.h"
#include "LoopbackHttpServer.h"
#include "MainFrame.h"
#include "StderrCapture.h"
#include "UserStatistic.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QPointer>
#include <QScopeGuard>
#include <QUrlQuery>

// The usage report against loopback web services, and the adoption of the system proxy.
class tst_UserStatistic : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void fallbackToTheNextAddress_data();
    void fallbackToTheNextAddress();
    void valuesCannotAddFields();
    void recordsTheSessionForIncidents();
    void noAddressDeletesAtOnce();
    void firstProxyWithAHost_data();
    void firstProxyWithAHost();
};

// Runs before each row. A proxy.example left over from the proxy test would otherwise catch later
// requests, and the row that expects no proxy would find a host name.
void tst_UserStatistic::init()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

namespace {

// Sends one report and waits until the object is gone.
bool sendReport(UserStatistic *report)
{
    // The report deletes itself, so the raw pointer must not be used after this call. The QPointer
    // turns null on destruction, and the result is false if that has not happened within 10
    // seconds.
    QPointer<UserStatistic> guard(report);
    report->initialise();
    return QTest::qWaitFor([&guard] { return guard.isNull(); }, 10000);
}

} // namespace

void tst_UserStatistic::fallbackToTheNextAddress_data()
{
    // The first server answers with firstStatus; secondPosts is the number of requests expected at
    // the second one, and nextLine tells whether stderr must announce a further attempt.
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<bool>("withSecond");
    QTest::addColumn<int>("secondPosts");
    QTest::addColumn<bool>("nextLine");

    QTest::newRow("2xx ends the attempts") << 204 << true << 0 << false;
    QTest::newRow("a redirect is a failure") << 301 << true << 1 << true;
    QTest::newRow("server error goes on") << 500 << true << 1 << true;
    // The same 500 as in the row above, but with nowhere to go on to, so the line about the next
    // URL must not appear.
    QTest::newRow("one address, failing: no next line") << 500 << false << 0 << false;
}

void tst_UserStatistic::fallbackToTheNextAddress()
{
    QFETCH(int, firstStatus);
    QFETCH(bool, withSecond);
    QFETCH(int, secondPosts);
    QFETCH(bool, nextLine);

    LoopbackHttpServer first(firstStatus);
    LoopbackHttpServer second;
    // A redirect target away from both servers. In the 301 row the log must show http=301, the
    // status of the redirect itself, and the report must go to the second server.
    first.setLocation("http://127.0.0.1:1/elsewhere");
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    // Addresses are separated by a space. The second server listens even when it is not listed, so
    // a stray post to it would be counted.
    qputenv("TESK_INCIDENT_URLS", (first.baseUrl() + (withSecond ? QLatin1Char(' ') + second.baseUrl() : QString())).toUtf8());

    StderrCapture capture;
    auto *report = new UserStatistic(QStringLiteral("ssh"), QStringLiteral("anna"));
    report->host = QStringLiteral("erp.example");
    QVERIFY(sendReport(report));
    const QString err = capture.text();

    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(second.requests().size(), secondPosts);
    QCOMPARE(first.requests().first().path, QByteArray("/statistic.php"));
    QCOMPARE(first.requests().first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // The fallback has to send the same report again, byte for byte.
    if (secondPosts)
        QCOMPARE(second.requests().first().body, first.requests().first().body);
    // The line is matched in two parts, which leaves the network error number between them open.
    const QString line = QStringLiteral("register-tesk statistic: %1statistic.php failed (neterr=").arg(first.baseUrl());
    QCOMPARE(err.contains(line), nextLine);
    if (nextLine)
        QVERIFY2(err.contains(QStringLiteral(" http=%1) -> trying next URL\n").arg(firstStatus)), qPrintable(err));
}

// Puts the form's own separators into values. If "bob&version=9" went out unescaped, a decoder
// would see a second version field.
void tst_UserStatistic::valuesCannotAddFields()
{
    LoopbackHttpServer service;
    QVERIFY(service.listen());
    qputenv("TESK_INCIDENT_URLS", service.baseUrl().toUtf8());
    const QByteArray savedUser = qgetenv("USER");
    qputenv("USER", "eve&osUser=root");

    auto *report = new UserStatistic(QStringLiteral("terminal"), QStringLiteral("bob&version=9"));
    report->host = QStringLiteral("a b+c");
    QVERIFY(sendReport(report));
    qputenv("USER", savedUser);

    QCOMPARE(service.requests().size(), 1);
    const QByteArray body = service.requests().first().body;
    // The body begins with a separator, which mid(1) drops before the fields are parsed.
    QVERIFY2(body.startsWith("&platform="), body.constData());
    // Read the way a form decoder reads it.
    const QUrlQuery fields(QString::fromUtf8(body.mid(1)).replace(QLatin1Char('+'), QStringLiteral("%20")));
    const QStringList names = {"platform", "device", "conntyp", "user", "locale", "version", "pcName", "host", "osUser", "localIp"};
    QStringList order;
    // queryItems() keeps order and duplicates, so a smuggled field would show up as an eleventh
    // name.
    for (const auto &item : fields.queryItems())
        order << item.first;
    QCOMPARE(order, names);
    // FullyDecoded is needed because the default form leaves an escaped "&" as %26.
    QCOMPARE(fields.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded), QStringLiteral("bob&version=9"));
    QCOMPARE(fields.queryItemValue(QStringLiteral("version")), QStringLiteral("5.1.166"));
    QCOMPARE(fields.queryItemValue(QStringLiteral("osUser"), QUrl::FullyDecoded), QStringLiteral("eve&osUser=root"));
    // Space and plus must stay distinct: sent as "a+b%2Bc", the text reads back as "a b+c", while
    // a bare plus would come back as a space.
    QCOMPARE(fields.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded), QStringLiteral("a b+c"));
    QCOMPARE(fields.queryItemValue(QStringLiteral("device")), QStringLiteral("desktop"));
    QCOMPARE(fields.queryItemValue(QStringLiteral("conntyp")), QStringLiteral("terminal"));
    QCOMPARE(fields.queryItemValue(QStringLiteral("localIp")), UserStatistic::getLocalIp());
}

// The session is recorded even when there is no address to report to, and the second round proves
// that a later session replaces the earlier one.
void tst_UserStatistic::recordsTheSessionForIncidents()
{
    qputenv("TESK_INCIDENT_URLS", "");
    for (const auto &[user, server] : {std::pair<QString, QString>{"first", "one.example"}, {"second", "two.example"}}) {
        auto *report = new UserStatistic(QStringLiteral("ssh"), user);
        report->host = server;
        QVERIFY(sendReport(report));
        // Guards both session strings. The lock ends with the loop body, before the next report is
        // started.
        QMutexLocker locker(&TESK::s_incidentSessionMutex);
        QCOMPARE(TESK::s_incidentUser, user);
        QCOMPARE(TESK::s_incidentServer, server);
    }
}

void tst_UserStatistic::noAddressDeletesAtOnce()
{
    qputenv("TESK_INCIDENT_URLS", "");
    QPointer<UserStatistic> report(new UserStatistic());
    report->initialise();
    // Deletion is deferred: the object is still valid when initialise() returns.
    QVERIFY(report);
    // Delivers the pending deletions at once, without waiting for any network event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(report.isNull());
}

void tst_UserStatistic::firstProxyWithAHost_data()
{
    // An empty host means that no proxy may be installed; userLine is then not looked at.
    QTest::addColumn<QList<QNetworkProxy>>("proxies");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("userLine");

    QTest::newRow("direct only: nothing installed") << QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::NoProxy)}
                                                    << QString() << QString();
    QNetworkProxy withUser(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128, QStringLiteral("anna"),
                           QStringLiteral("secret-pw"));
    QTest::newRow("first entry without host is skipped")
        << QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::DefaultProxy), withUser} << "proxy.example"
        << "proxyuser:  \"anna\"";
    QTest::newRow("no user name: an empty quoted name")
        << QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("p2.example"), 8080)}
        << "p2.example" << "proxyuser:  \"\"";
}

void tst_UserStatistic::firstProxyWithAHost()
{
    QFETCH(QList<QNetworkProxy>, proxies);
    QFETCH(QString, host);
    QFETCH(QString, userLine);

    // The proxy lines are debug lines of "tesk.shell", off by default.
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.shell.debug=true"));
    // A failing QCOMPARE returns from the function early; the guard resets the filter rules in
    // that case too.
    const auto closed = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    StderrCapture capture;
    // The handler is swapped in just around the call, so that Qt Test has its own back before the
    // checks report anything.
    const QtMessageHandler previous = qInstallMessageHandler(crashingMessageHandler);
    const bool installed = MainFrame::installFirstSystemProxy(proxies);
    qInstallMessageHandler(previous);
    const QString err = capture.text();
    QCOMPARE(installed, !host.isEmpty());
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), host);
    if (host.isEmpty()) {
        QVERIFY(!err.contains(QStringLiteral("proxy")));
        return;
    }
    QVERIFY2(err.contains(QStringLiteral("Debug: ") + userLine), qPrintable(err));
    QVERIFY(err.contains(QStringLiteral("proxyhost:  \"%1\"").arg(host)));
    // The password is part of the proxy handed in, but must not turn up in the log.
    QVERIFY(!err.contains(QStringLiteral("secret-pw")));
}

TESK_TEST_MAIN(tst_UserStatistic)
#include "tst_userstatistic.moc"
