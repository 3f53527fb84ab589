#include "TestMain.h"

#include "BuiltPaths.h"
#include "DesktopClient.h"
#include "FakeRuntime.h"
#include "SshServer.h"
#include "XDoTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

// The windows a user meets around an SSH login, in the real client on an X server with openbox
// (which offers no system tray): the questions and editors that come up while the loading
// splash is shown stand above it, and when the last program of the session ends the main
// window is still there, minimised, for the user to bring back.
namespace {

const QString clientWindowTitle = QStringLiteral("TESK - Brisel Desktop Client");

QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return process.readAllStandardOutput();
}

// The client's splash: a viewable window that bypasses the window manager, 3:2 like the
// splash at any scale.
bool splashShown(qint64 pid)
{
    // The splash bypasses the window manager, so it is a child of the root: the depth limit of
    // XDoTool's search keeps the client's hundreds of subwindows out of each look.
    const QByteArray found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("2"),
                                                             QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                             QString::number(pid), QStringLiteral(".*")})
                                 .trimmed();
    for (const QByteArray &window : found.isEmpty() ? QByteArrayList() : found.split('\n')) {
        const QString info = QString::fromLatin1(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(window)}));
        const QRegularExpression size(QStringLiteral("Width: (\\d+)\\s+Height: (\\d+)"));
        const QRegularExpressionMatch match = size.match(info);
        if (!info.contains(QLatin1String("IsViewable")) || !info.contains(QLatin1String("Override Redirect State: yes"))
            || !match.hasMatch())
            continue;
        const int width = match.captured(1).toInt();
        const int height = match.captured(2).toInt();
        if (width >= 300 && width * 2 == height * 3)
            return true;
    }
    return false;
}

QByteArray windowState(const QString &window)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE"),
                                         QStringLiteral("_NET_WM_STATE")});
}

} // namespace

class tst_SshWindows_e2e : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hostKeyQuestionStandsAboveTheSplash();
    void helpEditorStandsAboveTheSplash();
    void lastProgramEndLeavesTheMainWindowMinimised();

private:
    // Starts the client with a stored login for the server and types the user and password.
    bool logIn(bool trustHostKey);
    // The program through the session's forward, once it runs.
    bool connectProgram();

    std::unique_ptr<SshServer> m_server;
    std::unique_ptr<DesktopClient> m_client;
    std::unique_ptr<FakeRuntime> m_program;
    QString m_mainWindow;
};

void tst_SshWindows_e2e::init()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
    m_server = std::make_unique<SshServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    m_client = std::make_unique<DesktopClient>(builtClient());
}

void tst_SshWindows_e2e::cleanup()
{
    if (m_program)
        m_program->disconnectFromClient();
    m_program.reset();
    m_client->stop();
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_client->output().right(6000);
    m_client.reset();
    m_server.reset();
}

bool tst_SshWindows_e2e::logIn(bool trustHostKey)
{
    const QString home = m_client->home();
    if (trustHostKey && !m_server->trustHostKey(home + QStringLiteral("/.ssh/known_hosts")))
        return false;
    const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    {
        QSettings store(home + QStringLiteral("/.config/") + QDir(configRoot).relativeFilePath(QSettings().fileName()),
                        QSettings::IniFormat);
        store.setValue(QStringLiteral("server"), m_server->host());
        store.setValue(QStringLiteral("checked"), QStringLiteral("ssh"));
    }
    {
        QDir().mkpath(home + QStringLiteral("/.tesk"));
        QSettings local(home + QStringLiteral("/.tesk/settings-local.ini"), QSettings::IniFormat);
        local.setValue(QStringLiteral("sshport"), QString::number(m_server->port()));
        // The update check finds no mirror at once instead of asking the internet.
        local.setValue(QStringLiteral("downloadBaseUrl"), QStringLiteral("http://127.0.0.1:9"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
    // glibc fills freed memory: a use of a freed tunnel (libssh calling back into one) crashes
    // the client every time instead of now and then corrupting its heap.
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    if (!m_client->start(environment) || !m_client->activateWindow(clientWindowTitle))
        return false;
    m_mainWindow = m_client->findWindow(clientWindowTitle);
    // The focus starts in the user field.
    return !m_mainWindow.isEmpty() && DesktopClient::type(SshServer::user()) && DesktopClient::key(QStringLiteral("Tab"))
           && DesktopClient::type(SshServer::password()) && DesktopClient::key(QStringLiteral("Return"));
}

bool tst_SshWindows_e2e::connectProgram()
{
    const quint16 bridge = m_server->waitForRuntimePort(30000);
    if (!bridge)
        return false;
    m_program = std::make_unique<FakeRuntime>();
    return m_program->connectToClient(bridge) && m_program->ask("PROTOCOL?") == "UIVERSION 1.0";
}

void tst_SshWindows_e2e::hostKeyQuestionStandsAboveTheSplash()
{
    QVERIFY(logIn(false));
    const qint64 pid = m_client->process().processId();
    // The server is new to the client: the question comes while the splash is up, and the
    // splash gives way, so the question's buttons can be reached.
    const QString question = m_client->findWindow(QStringLiteral("BRISEL"), 1, 30000);
    QVERIFY2(!question.isEmpty(), "the host-key question did not appear");
    QTRY_VERIFY_WITH_TIMEOUT(!splashShown(pid), 10000);
    QVERIFY(!XDoTool::windows(pid, QStringLiteral("BRISEL")).isEmpty());
    QVERIFY(m_client->activateWindow(QStringLiteral("BRISEL")));
    QVERIFY(DesktopClient::key(QStringLiteral("alt+y")));
    // Accepted: the login goes on to start the program, the splash does not cover anything again.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->runtimeStarts().size(), 1, 30000);
    QVERIFY(!splashShown(pid));
}

void tst_SshWindows_e2e::helpEditorStandsAboveTheSplash()
{
    QVERIFY(logIn(true));
    const qint64 pid = m_client->process().processId();
    QVERIFY(connectProgram());
    // No form yet: the splash still shows when the program opens a help editor.
    QVERIFY(splashShown(pid));
    m_program->sendEnvelope(1, 4711,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./kunden\"/><FRONTCALL MODULE=\"INTERNAL\" "
                            "NAME=\"ui.tesk.openhelpeditor\" EXPECT=\"1\"><VS><V>de</V><V>kunden</V>"
                            "<V>Kunden</V><V>module</V></VS></FRONTCALL><WAITFOREVENT/>");
    const QString editorTitle = QStringLiteral("Help Editor - Kunden [kunden] (module)");
    QVERIFY2(!m_client->findWindow(editorTitle, 1, 30000).isEmpty(), "the help editor did not appear");
    QTRY_VERIFY_WITH_TIMEOUT(!splashShown(pid), 10000);
    // Closed again, the editor leaves no splash behind.
    QVERIFY(m_client->activateWindow(editorTitle));
    QVERIFY(DesktopClient::key(QStringLiteral("alt+F4")));
    QVERIFY(XDoTool::waitUntilGone(pid, editorTitle));
    QVERIFY(!splashShown(pid));
}

void tst_SshWindows_e2e::lastProgramEndLeavesTheMainWindowMinimised()
{
    QVERIFY(logIn(true));
    QVERIFY(connectProgram());
    m_program->sendEnvelope(1, 4711,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./kunden\"/><OPENWINDOWWITHFORM WINDOW=\"w_kunde\" "
                            "SOURCE=\"f_kunde\" ID=\"1\" X=\"1\" Y=\"1\" H=\"8\" W=\"50\"><FORM name=\"f_kunde\" width=\"40\" "
                            "height=\"4\"><VBox><Grid><Label text=\"Name\" posX=\"0\" posY=\"0\" gridWidth=\"6\"/>"
                            "<FormField name=\"formonly.f1\" colName=\"f1\" sqlTabName=\"formonly\" sqlType=\"CHAR(10)\" "
                            "fieldId=\"0\"><Edit width=\"10\" posX=\"8\" posY=\"0\" gridWidth=\"10\"/></FormField></Grid></VBox>"
                            "<RecordView tabName=\"formonly\"><Link colName=\"f1\" fieldIdRef=\"0\"/></RecordView></FORM>"
                            "</OPENWINDOWWITHFORM><MENU TITLE=\"Kunden\" STYLE=\"ring\"><MENUCOMMAND ID=\"8\" TEXT=\"Ende\"/>"
                            "</MENU><WAITFOREVENT/>");
    QVERIFY2(!m_client->findWindow(QStringLiteral("w_kunde"), 1, 30000).isEmpty(), "the program's window did not appear");

    // The program ends and with it the session: the main window must stay reachable.
    m_program->sendEnvelope(2, 4711, "<PROGRAMSTOP EXITCODE=\"0\"/>");
    QVERIFY(XDoTool::waitUntilGone(m_client->process().processId(), QStringLiteral("w_kunde")));
    m_program->disconnectFromClient();
    // The session is taken down: its waiting tunnel says so.
    QVERIFY(m_client->waitForOutput(QRegularExpression(QStringLiteral("SSH tunnel: base_session gone")), 1, 30000));
    const auto minimised = [this] {
        const QByteArray state = windowState(m_mainWindow);
        return state.contains("Iconic") && state.contains("_NET_WM_STATE_HIDDEN");
    };
    QTRY_VERIFY2_WITH_TIMEOUT(minimised(), windowState(m_mainWindow).constData(), 15000);
    QCOMPARE(m_client->process().state(), QProcess::Running);
    // Brought back by the user, it is the login window again.
    QVERIFY(XDoTool::run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_mainWindow}));
    QTRY_VERIFY_WITH_TIMEOUT(windowState(m_mainWindow).contains("Normal"), 10000);
    QVERIFY(!XDoTool::windows(m_client->process().processId(), clientWindowTitle).isEmpty());
}

TESK_TEST_MAIN(tst_SshWindows_e2e)

#include "tst_sshwindows_e2e.moc"
