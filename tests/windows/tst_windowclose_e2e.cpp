#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "XDoTool.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

// The close protocol against the running client on a real X server: a user's Escape asks the
// 4GL program, the window stays until the program closes it; Ctrl+W shows the navigator.
namespace {

const QByteArray form =
    "<FORM name=\"f_kunde\" width=\"40\" height=\"4\"><VBox><Grid>"
    "<Label text=\"Name\" posX=\"0\" posY=\"0\" gridWidth=\"6\"/>"
    "<FormField name=\"formonly.f1\" colName=\"f1\" sqlTabName=\"formonly\" sqlType=\"CHAR(10)\" fieldId=\"0\">"
    "<Edit width=\"10\" posX=\"8\" posY=\"0\" gridWidth=\"10\"/></FormField>"
    "</Grid></VBox><RecordView tabName=\"formonly\"><Link colName=\"f1\" fieldIdRef=\"0\"/></RecordView></FORM>";

QByteArray openWindow(const QByteArray &program, const QByteArray &window, const QByteArray &context = QByteArray())
{
    return "<PROGRAMSTARTUP PROGRAMNAME=\"./" + program + "\"/><OPENWINDOWWITHFORM WINDOW=\"" + window
           + "\" SOURCE=\"f_kunde\" ID=\"1\" X=\"1\" Y=\"1\" H=\"8\" W=\"50\"" + context + ">" + form
           + "</OPENWINDOWWITHFORM>";
}

const QByteArray input = "<INPUT CONTEXT=\"1\" WRAP=\"0\"><FIELDLIST><FIELD NAME=\"f1\"/></FIELDLIST></INPUT><WAITFOREVENT/>";

} // namespace

class tst_WindowCloseE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void escapeAsksTheProgramAndTheWindowStays();
    void masterMenuWaitsForItsModules();
    void looseMasterMenuWaitsForItsModuleInEveryRun();
    void ctrlWShowsTheNavigator();

private:
    // Escape until the program hears of it: the window refuses a close right after it appeared.
    QByteArray escapeUntilReply(FakeRuntime &runtime, const QString &title);
    bool clientSaid(const QByteArray &line, int timeoutMs = 10000);
    // Keys to the window until the client writes the line. A module container brings itself to
    // the front again for a second after a window joined it, and keys then reach the container:
    // `elsewhere`, the line it writes for them, has the keys sent again at once.
    bool keyUntilClientSays(const QString &title, const QString &keys, const QByteArray &line,
                            const QByteArray &elsewhere = QByteArray());

    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<FakeRuntime> m_runtime;
    QByteArray m_stderr;
    quint16 m_port = 0;
};

void tst_WindowCloseE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_WindowCloseE2e::init()
{
    // Container mode, the client's first-run choice.
    QSettings().setValue(QStringLiteral("ui/mdiEnabled"), true);
    QSettings().sync();
    m_port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    m_stderr.clear();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), m_port, {}, environment));
    m_runtime = std::make_unique<FakeRuntime>();
    QVERIFY(m_runtime->connectToClient(m_port));
}

void tst_WindowCloseE2e::cleanup()
{
    m_runtime.reset();
    FakeRuntime::stopClient(*m_client);
    if (QTest::currentTestFailed())
        qInfo().noquote() << QString::fromLocal8Bit(m_stderr + m_client->readAllStandardError()).right(6000);
    m_client.reset();
}

QByteArray tst_WindowCloseE2e::escapeUntilReply(FakeRuntime &runtime, const QString &title)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The client's main window may take the activation back while the form comes up.
        if (!XDoTool::activate(m_client->processId(), title) || !XDoTool::key(QStringLiteral("Escape")))
            return QByteArray();
        const QByteArray reply = runtime.readReply(700);
        if (!reply.isEmpty())
            return reply;
    }
    return QByteArray();
}

bool tst_WindowCloseE2e::clientSaid(const QByteArray &line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        m_client->waitForReadyRead(100);
        m_stderr += m_client->readAllStandardError();
        if (m_stderr.contains(line))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

bool tst_WindowCloseE2e::keyUntilClientSays(const QString &title, const QString &keys, const QByteArray &line,
                                            const QByteArray &elsewhere)
{
    // The line once more than before: a line said in an earlier step does not count.
    m_stderr += m_client->readAllStandardError();
    const qsizetype before = m_stderr.count(line);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const qsizetype missed = elsewhere.isEmpty() ? 0 : m_stderr.count(elsewhere);
        if (!XDoTool::activate(m_client->processId(), title) || !XDoTool::key(keys))
            continue;
        QDeadlineTimer deadline(1000);
        do {
            m_client->waitForReadyRead(100);
            m_stderr += m_client->readAllStandardError();
            if (m_stderr.count(line) > before)
                return true;
        } while (!deadline.hasExpired() && (elsewhere.isEmpty() || m_stderr.count(elsewhere) == missed));
    }
    return false;
}

void tst_WindowCloseE2e::escapeAsksTheProgramAndTheWindowStays()
{
    m_runtime->sendEnvelope(1, 4711, openWindow("kunden", "w_kunde"));
    m_runtime->sendEnvelope(2, 4711, input);
    const QByteArray reply = escapeUntilReply(*m_runtime, QStringLiteral("w_kunde"));
    QVERIFY2(reply.startsWith("<TRIGGERED ID=\"INTERRUPT\""), reply.constData());
    QVERIFY(clientSaid("FormLifecycleManager::requestClose form=w_kunde"));

    // Not closed by the client: the program decides.
    QVERIFY(m_runtime->expectSilence(300));
    QVERIFY(!XDoTool::windows(m_client->processId(), QStringLiteral("w_kunde")).isEmpty());
    m_runtime->sendEnvelope(3, 4711, "<CLOSEWINDOW WINDOW=\"w_kunde\"/>");
    QVERIFY(XDoTool::waitUntilGone(m_client->processId(), QStringLiteral("w_kunde")));
}

void tst_WindowCloseE2e::masterMenuWaitsForItsModules()
{
    // The menu in the master container of company C, a module of C in its module container.
    m_runtime->sendEnvelope(1, 100,
                            openWindow("master", "w_master", " MODULE_CONTEXT=\"master\" CONTEXT_TYPE=\"master\" COMPANY_ID=\"C\""));
    m_runtime->sendEnvelope(2, 100,
                            "<MENU TITLE=\"Hauptmenü\" STYLE=\"ring\"><MENUCOMMAND ID=\"7\" TEXT=\"Verkauf\"/>"
                            "<MENUCOMMAND ID=\"8\" TEXT=\"Ende\"/></MENU><WAITFOREVENT/>");
    QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("master")), "the menu did not appear");
    FakeRuntime module;
    QVERIFY(module.connectToClient(m_port));
    module.sendEnvelope(1, 200,
                        openWindow("fakt", "w_fakt", " MODULE_CONTEXT=\"Verkauf\" CONTEXT_TYPE=\"module\" COMPANY_ID=\"C\""));
    module.sendEnvelope(2, 200, input);
    QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("Verkauf")), "the module's window did not appear");

    // Escape on the menu: refused with the notice, the program hears nothing.
    QVERIFY(keyUntilClientSays(QStringLiteral("master"), QStringLiteral("Escape"),
                               "requestClose: BLOCKED - master menu closed while modules run (reason=0)",
                               "requestClose form=w_fakt "));
    QVERIFY(m_runtime->expectSilence(500));
    // Closing the menu's container (the window manager's close, openbox: Alt+F4) is not blocked
    // there: the container's close goes to the menu's own "Ende", which the menu then refuses.
    QVERIFY(keyUntilClientSays(QStringLiteral("master"), QStringLiteral("alt+F4"),
                               "requestClose form=w_master reason=3 origin=ModuleContainer::closeAllWindows"));
    QVERIFY(clientSaid("  -> ClickCancelButton (found in menu)"));
    QVERIFY(m_runtime->expectSilence(500));
    QCOMPARE(XDoTool::windows(m_client->processId(), QStringLiteral("master")).size(), 1);

    // With the module closed by its program, Escape chooses the menu's own "Ende".
    module.sendEnvelope(3, 200, "<CLOSEWINDOW WINDOW=\"w_fakt\"/>");
    QVERIFY(XDoTool::waitUntilGone(m_client->processId(), QStringLiteral("w_fakt")));
    const QByteArray reply = escapeUntilReply(*m_runtime, QStringLiteral("master"));
    QVERIFY2(reply.startsWith("<TRIGGERED ID=\"8\""), reply.constData());
}

void tst_WindowCloseE2e::looseMasterMenuWaitsForItsModuleInEveryRun()
{
    // A menu in a window of its own and the first module of its company in the module
    // container; each program comes with its placeholder window, which is in no container, like
    // the menu. Which master the module links to must not depend on the order the registry is
    // walked in, so the block holds in every run, each with new programs and a new company.
    for (int run = 0; run < 20; ++run) {
        const QString failure = QStringLiteral("run %1").arg(run);
        const QByteArray company = "C" + QByteArray::number(run);
        FakeRuntime master;
        QVERIFY(master.connectToClient(m_port));
        master.sendEnvelope(1, 100 + run, openWindow("master", "w_master"));
        master.sendEnvelope(2, 100 + run,
                            "<MENU TITLE=\"Hauptmenü\" STYLE=\"ring\"><MENUCOMMAND ID=\"7\" TEXT=\"Verkauf\"/>"
                            "<MENUCOMMAND ID=\"8\" TEXT=\"Ende\"/></MENU><WAITFOREVENT/>");
        QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("w_master")), qPrintable(failure));
        FakeRuntime module;
        QVERIFY(module.connectToClient(m_port));
        module.sendEnvelope(1, 200 + run,
                            openWindow("fakt", "w_fakt",
                                       " MODULE_CONTEXT=\"Verkauf\" CONTEXT_TYPE=\"module\" COMPANY_ID=\"" + company + "\""));
        module.sendEnvelope(2, 200 + run, input);
        QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("Verkauf")), qPrintable(failure));

        // Escape in the menu is its "Ende", which the menu refuses with the notice while the
        // module runs; the program hears nothing.
        QVERIFY2(keyUntilClientSays(QStringLiteral("w_master"), QStringLiteral("Escape"),
                                    "isEndeAllowed: canCloseCompany(" + company + ")=false", "requestClose form=w_fakt "),
                 qPrintable(failure));
        QVERIFY2(master.expectSilence(300), qPrintable(failure + QStringLiteral(": the menu was ended")));

        // Both programs end; the next run starts new ones.
        module.sendEnvelope(3, 200 + run, "<PROGRAMSTOP/>");
        master.sendEnvelope(3, 100 + run, "<PROGRAMSTOP/>");
        QVERIFY(XDoTool::waitUntilGone(m_client->processId(), QStringLiteral("w_fakt")));
        QVERIFY(XDoTool::waitUntilGone(m_client->processId(), QStringLiteral("w_master")));
    }
}

void tst_WindowCloseE2e::ctrlWShowsTheNavigator()
{
    m_runtime->sendEnvelope(1, 4711, openWindow("kunden", "w_kunde"));
    m_runtime->sendEnvelope(2, 4711, input);
    QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("w_kunde")), "the window did not appear");
    QVERIFY(XDoTool::key(QStringLiteral("ctrl+w")));
    QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("Window Navigator")), "Ctrl+W showed no navigator");
    QVERIFY(XDoTool::activate(m_client->processId(), QStringLiteral("w_kunde")));
    QVERIFY(XDoTool::key(QStringLiteral("ctrl+w")));
    QVERIFY(XDoTool::waitUntilGone(m_client->processId(), QStringLiteral("Window Navigator")));
}

TESK_TEST_MAIN(tst_WindowCloseE2e)
#include "tst_windowclose_e2e.moc"
