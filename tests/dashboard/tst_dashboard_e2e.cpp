// The running client with a dashboard form, driven by a fake 4GL runtime: the form attribute
// makes the dashboard and its first request, the tile front call adds a tile, the periodic
// refresh asks the server every 2 s with well-formed requests, and the server's tile data
// reaches the tile.
#include "TestMain.h"

#include "BackgroundRequestLine.h"
#include "BuiltPaths.h"
#include "FakeRuntime.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QXmlStreamReader>

#include <memory>

namespace {

constexpr int masterProgram = 5211;

// A form with a single edit field, just enough for a window to open. None of the checks looks at
// the field; the dashboard comes from the attribute set afterwards.
const QByteArray form =
    "<FORM name=\"f_master\" width=\"40\" height=\"4\"><VBox><Grid>"
    "<FormField name=\"formonly.f1\" colName=\"f1\" sqlTabName=\"formonly\" sqlType=\"CHAR(10)\" fieldId=\"0\">"
    "<Edit width=\"10\" posX=\"1\" posY=\"0\" gridWidth=\"10\"/></FormField>"
    "</Grid></VBox><RecordView tabName=\"formonly\"><Link colName=\"f1\" fieldIdRef=\"0\"/></RecordView></FORM>";

// EXPECT is 0, so these calls bring no answer of their own and the first line the test reads is
// the dashboard's request.
QByteArray frontCall(const char *name, const QStringList &values)
{
    QByteArray call = QByteArray("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"") + name + "\" EXPECT=\"0\"><VS>";
    // Escaping turns the ampersand of A&B|MAIN into an entity, without which the envelope would
    // not be well-formed XML. An empty value still gets its own element, so the later ones keep
    // their position; the additem call has two empty values among its ten.
    for (const QString &value : values)
        call += "<V>" + value.toHtmlEscaped().toUtf8() + "</V>";
    return call + "</VS></FRONTCALL>";
}

} // namespace

class tst_DashboardE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dashboardAsksAndListens();

private:
    // Usable only between init() and cleanup(), since m_log is null outside of them.
    bool clientSaid(const QString &text) { return m_log->said(text); }

    std::unique_ptr<QProcess> m_client;
    // Holds a plain pointer to the process, so it must be dropped before m_client. The declaration
    // order ensures the same on destruction.
    std::unique_ptr<ClientLog> m_log;
    // Chosen in init() and used by the test function, which opens the connection itself.
    quint16 m_port = 0;
};

void tst_DashboardE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
}

void tst_DashboardE2e::init()
{
    // The client shares the test's throw-away configuration directory.
    QSettings store(QStringLiteral("BRISEL"), QStringLiteral("TESK"));
    // With 2 seconds between refreshes, both periodic requests come well within the 15 second
    // waits of the test.
    store.setValue(QStringLiteral("Dashboard/periodicRefreshSec"), 2);
    // Writes the value to disk before the client starts, because another process cannot see what
    // this one still holds in memory.
    store.sync();
    m_port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    // Attached before the process is started, so that the first output can be collected as well.
    m_log = std::make_unique<ClientLog>(m_client.get());
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), m_port, {},
                                     QProcessEnvironment::systemEnvironment()));
}

void tst_DashboardE2e::cleanup()
{
    FakeRuntime::stopClient(*m_client);
    // The text has to be taken before m_log is reset below, and after the stop so that the last
    // lines are in it.
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_log->text().right(6000);
    m_log.reset();
    m_client.reset();
}

// Follows one dashboard through its life: one envelope creates it and a tile, the client then asks
// by itself, first with an init and then with refresh requests, and finally the data for the tile
// is sent.
void tst_DashboardE2e::dashboardAsksAndListens()
{
    // A local object, so the connection is gone before cleanup() stops the client.
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    runtime.sendEnvelope(
        1, masterProgram,
        "<PROGRAMSTARTUP PROGRAMNAME=\"./p_master\"><ENV NAME=\"DB_LOCALE\" VALUE=\"de_DE.UTF8\"/></PROGRAMSTARTUP>"
        "<OPENWINDOWWITHFORM WINDOW=\"w_master\" SOURCE=\"f_master\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" W=\"50\">"
            + form + "</OPENWINDOWWITHFORM>" + frontCall("ui.form.setattributes", {"", "dashboard", "A&B|MAIN"})
            + frontCall("ui.dashboard.additem",
                        {"SALES", "umsatz", "Umsatz", "p_umsatz run", "A&B", "MAIN", "1", "", "kpi", ""})
            + "<WAITFOREVENT/>");

    const QByteArray initLine = runtime.readReply(15000);
    const BackgroundRequestLine init = readBackgroundRequest(initLine);
    // The raw line serves as the failure message, because the parsed fields say little when the
    // parsing itself failed.
    QVERIFY2(init.wellFormed, initLine.constData());
    QCOMPARE(init.type, QStringLiteral("dashboard_init"));
    QVERIFY(init.id.startsWith(QLatin1String("init_")));
    // The attribute A&B|MAIN is divided at the bar: firma is A&B and db is MAIN. The comparison
    // also shows that the ampersand survived the way there and back.
    QCOMPARE(init.params, (QJsonObject{{"db", "MAIN"}, {"firma", "A&B"}}));
    QVERIFY(clientSaid(QStringLiteral("DEBUG addWidgetToScene: widget=SALES")));

    // Two periodic requests, each a well-formed element of its own.
    QStringList ids;
    // Nothing is sent to the client in this loop, so both lines come from its own timer.
    for (int i = 0; i < 2; ++i) {
        const QByteArray line = runtime.readReply(15000);
        const BackgroundRequestLine refresh = readBackgroundRequest(line);
        QVERIFY2(refresh.wellFormed, line.constData());
        QCOMPARE(refresh.type, QStringLiteral("dashboard_refresh"));
        QCOMPARE(refresh.params, (QJsonObject{{"db", "MAIN"}, {"firma", "A&B"}}));
        QVERIFY(refresh.id.startsWith(QLatin1String("refresh_")));
        ids << refresh.id;
    }
    // Equal ids would mean that two requests cannot be told apart.
    QVERIFY(ids.at(0) != ids.at(1));

    // The server's data for the tile.
    runtime.sendEnvelope(2, masterProgram,
                         "<BACKGROUNDRESPONSE TYPE=\"dashboard\" STATUS=\"ok\">"
                         "{\"widgets\":[{\"id\":\"SALES\",\"title\":\"Umsatz heute\",\"value\":1250,\"trend\":5}]}"
                         "</BACKGROUNDRESPONSE><WAITFOREVENT/>");
    // The tile was added with the type kpi and the title Umsatz. The logged text is the title from
    // the response, which shows that the entry with the id SALES found its tile.
    QVERIFY(clientSaid(QStringLiteral("DEBUG setText: kpiMode=1 value='Umsatz heute'")));
}

TESK_TEST_MAIN(tst_DashboardE2e)
#include "tst_dashboard_e2e.moc"
