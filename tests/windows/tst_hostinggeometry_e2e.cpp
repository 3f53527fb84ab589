#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "LogTail.h"
#include "Settings.h"
#include "XDoTool.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

// The running client in tab mode on a real X server with a window manager: a program and the
// program it runs share one program window; its geometry, kept under the first form's name,
// is saved on Exit and comes back at the next start, also maximized.
namespace {

QByteArray formXml(const QByteArray &name)
{
    return "<FORM name=\"" + name + "\" width=\"40\" height=\"4\"><VBox><Grid>"
           "<Label text=\"Name\" posX=\"0\" posY=\"0\" gridWidth=\"6\"/>"
           "<FormField name=\"formonly.f1\" colName=\"f1\" sqlTabName=\"formonly\" sqlType=\"CHAR(10)\" fieldId=\"0\">"
           "<Edit width=\"10\" posX=\"8\" posY=\"0\" gridWidth=\"10\"/></FormField>"
           "</Grid></VBox><RecordView tabName=\"formonly\"><Link colName=\"f1\" fieldIdRef=\"0\"/></RecordView></FORM>";
}

QByteArray openWindow(const QByteArray &program, const QByteArray &window, const QByteArray &form)
{
    return "<PROGRAMSTARTUP PROGRAMNAME=\"./" + program + "\"/><OPENWINDOWWITHFORM WINDOW=\"" + window + "\" SOURCE=\""
           + form + "\" ID=\"1\" X=\"1\" Y=\"1\" H=\"8\" W=\"50\">" + formXml(form) + "</OPENWINDOWWITHFORM>"
           + "<INPUT CONTEXT=\"1\" WRAP=\"0\"><FIELDLIST><FIELD NAME=\"f1\"/></FIELDLIST></INPUT><WAITFOREVENT/>";
}

QString output(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(5000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Position and size of a window as the X server has it.
QRect geometryOf(const QByteArray &window)
{
    const QString text = output({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(window)});
    QHash<QString, int> values;
    for (const QString &line : text.split(QLatin1Char('\n')))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

bool isMaximized(const QByteArray &window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(window), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(5000);
    const QByteArray state = xprop.readAllStandardOutput();
    return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
}

} // namespace

class tst_HostingGeometryE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void programAndItsChildShareAWindowWhosePlaceComesBack();
    void maximizedWindowComesBackMaximized();

private:
    void startClient();
    // The Exit road: the main window's close, then Yes (F12) on the question.
    void exitClient();
    QByteArray openProgramWindow(FakeRuntime &runtime);

    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<FakeRuntime> m_runtime;
    quint16 m_port = 0;
};

void tst_HostingGeometryE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_HostingGeometryE2e::init()
{
    // Tab mode, and a settings file of this case only.
    QSettings().setValue(QStringLiteral("ui/mdiEnabled"), false);
    QSettings().sync();
    TESK::resetSettingsIni();
    startClient();
}

void tst_HostingGeometryE2e::cleanup()
{
    m_runtime.reset();
    if (m_client) {
        FakeRuntime::stopClient(*m_client);
        if (QTest::currentTestFailed())
            qInfo().noquote() << QString::fromLocal8Bit(m_client->readAllStandardError()).right(6000);
    }
    m_client.reset();
}

void tst_HostingGeometryE2e::startClient()
{
    m_port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The stored geometry is in the client's own units: at scale 1 they are the X server's pixels.
    environment.insert(QStringLiteral("TESK_SCALE_FACTOR"), QStringLiteral("1"));
    // Logs the run announcements, so a case can wait until one was taken in.
    environment.insert(QStringLiteral("TESK_MDI_RUNINFO_LOG"), QStringLiteral("1"));
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), m_port, {}, environment));
    m_runtime = std::make_unique<FakeRuntime>();
    QVERIFY(m_runtime->connectToClient(m_port));
}

void tst_HostingGeometryE2e::exitClient()
{
    const qint64 pid = m_client->processId();
    QVERIFY(XDoTool::activate(pid, QStringLiteral("TESK - Brisel Desktop Client")));
    QVERIFY(XDoTool::key(QStringLiteral("alt+F4")));
    // The question has the main window's title and comes after it.
    QVERIFY(XDoTool::activate(pid, QStringLiteral("TESK - Brisel Desktop Client"), 2));
    QVERIFY(XDoTool::key(QStringLiteral("F12")));
    QVERIFY(m_client->waitForFinished(15000));
    QCOMPARE(m_client->exitCode(), 0);
    m_runtime.reset();
    m_client.reset();
}

QByteArray tst_HostingGeometryE2e::openProgramWindow(FakeRuntime &runtime)
{
    runtime.sendEnvelope(1, 4711, openWindow("kunden", "w_kunde", "f_kunde"));
    if (!XDoTool::activate(m_client->processId(), QStringLiteral("w_kunde")))
        return QByteArray();
    return XDoTool::windows(m_client->processId(), QStringLiteral("w_kunde")).value(0);
}

void tst_HostingGeometryE2e::programAndItsChildShareAWindowWhosePlaceComesBack()
{
    LogTail log(QStringLiteral("settings.log"));
    const QByteArray window = openProgramWindow(*m_runtime);
    QVERIFY2(!window.isEmpty(), "the program window did not appear");
    QVERIFY(log.contains(QStringLiteral("HOSTING first key=HostingWindow--f_kunde form=")));

    // The program runs a child: its window is a second tab of the same window.
    LogTail runs(QStringLiteral("mdi.log"));
    m_runtime->sendEnvelope(2, 4711, "<RUNINFO MODE=\"0\" CMD=\"fglgo auftrag\" RUNCNT=\"1\" STARTSTOP=\"1\"/>");
    // The runtime starts the child only after the announcement. The client reads each
    // connection on its own, so a child that is quicker than that could be taken for a program
    // of its own: it connects once the client has the announcement.
    QTRY_VERIFY_WITH_TIMEOUT(runs.contains(QStringLiteral("RUNINFO pending set handler=")), 15000);
    FakeRuntime child;
    QVERIFY(child.connectToClient(m_port));
    child.sendEnvelope(1, 4712, openWindow("auftrag", "w_auftrag", "f_auftrag"));
    QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("w_auftrag")), "the child's tab did not show");
    QCOMPARE(XDoTool::windows(m_client->processId(), QStringLiteral("w_auftrag")).value(0), window);

    QVERIFY(XDoTool::run({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::fromLatin1(window),
                          QStringLiteral("300"), QStringLiteral("200")}));
    const QRect placed = geometryOf(window);
    exitClient();
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(QStringLiteral("HostingWindow--f_kunde"));
    QCOMPARE(saved.value(QStringLiteral("posX")).toInt(), placed.x());
    QCOMPARE(saved.value(QStringLiteral("posY")).toInt(), placed.y());
    QCOMPARE(saved.value(QStringLiteral("width")).toInt(), placed.width());
    QCOMPARE(saved.value(QStringLiteral("height")).toInt(), placed.height());

    LogTail again(QStringLiteral("settings.log"));
    startClient();
    const QByteArray back = openProgramWindow(*m_runtime);
    QVERIFY2(!back.isEmpty(), "the program window did not appear again");
    QVERIFY(again.contains(QStringLiteral("HOSTING restore key=HostingWindow--f_kunde saved=1 ")));
    QTRY_VERIFY2(std::abs(geometryOf(back).x() - placed.x()) <= 2 && std::abs(geometryOf(back).y() - placed.y()) <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(geometryOf(back).x()).arg(geometryOf(back).y())));
}

void tst_HostingGeometryE2e::maximizedWindowComesBackMaximized()
{
    const QByteArray window = openProgramWindow(*m_runtime);
    QVERIFY2(!window.isEmpty(), "the program window did not appear");
    QVERIFY(XDoTool::run({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::fromLatin1(window),
                          QStringLiteral("120"), QStringLiteral("90")}));
    const QRect normal = geometryOf(window);
    // A double click on the empty part of the title row maximizes the window.
    const QPoint spot(normal.right() - 200, normal.top() + 16);
    QVERIFY(XDoTool::run({QStringLiteral("mousemove"), QString::number(spot.x()), QString::number(spot.y()),
                          QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                          QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    QTRY_VERIFY(isMaximized(window));
    exitClient();
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(QStringLiteral("HostingWindow--f_kunde"));
    QCOMPARE(saved.value(QStringLiteral("windowIsMaximized")), QStringLiteral("1"));
    QCOMPARE(saved.value(QStringLiteral("posX")).toInt(), normal.x());
    QCOMPARE(saved.value(QStringLiteral("width")).toInt(), normal.width());

    startClient();
    const QByteArray back = openProgramWindow(*m_runtime);
    QVERIFY2(!back.isEmpty(), "the program window did not appear again");
    QTRY_VERIFY(isMaximized(back));
}

TESK_TEST_MAIN(tst_HostingGeometryE2e)
#include "tst_hostinggeometry_e2e.moc"
