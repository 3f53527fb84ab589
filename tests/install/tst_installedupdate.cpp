// The installed client on a desktop (Xvfb with openbox), started from its start file, and the
// update road on that installation: a login through a WebSocket gateway on loopback runs the
// update check, which finds a newer build offered by a download server on loopback, hands over
// to the updater beside the client and ends; the updater installs the package and starts the
// client again through bin/TESK5. A package that is not the one the manifest names keeps the
// installed build, and the updater starts that one again the same way.
#include "TestMain.h"

#include "DesktopClient.h"
#include "InstallationFixture.h"
#include "LoopbackHttpServer.h"
#include "TestFiles.h"
#include "UpdateManifest.h"
#include "WorkingDirectory.h"
#include "XDoTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QWebSocket>
#include <QWebSocketServer>

#include <csignal>
#include <memory>

namespace {

const QString loginTitle = QStringLiteral("TESK - Brisel Desktop Client");

// The programs of this installation that the updater or the client started on their own, ended.
bool endProgramsOf(const InstallationFixture &installation)
{
    const QStringList programs{installation.bin(QStringLiteral("tesk5")), installation.bin(QStringLiteral("update"))};
    for (const QString &program : programs) {
        for (qint64 pid : InstallationFixture::processesOf(program))
            ::kill(pid_t(pid), SIGTERM);
    }
    const auto gone = [&] { return InstallationFixture::processesOf(programs.at(0)).isEmpty() && InstallationFixture::processesOf(programs.at(1)).isEmpty(); };
    if (QTest::qWaitFor(gone, 10000))
        return true;
    for (const QString &program : programs) {
        for (qint64 pid : InstallationFixture::processesOf(program))
            ::kill(pid_t(pid), SIGKILL);
    }
    return QTest::qWaitFor(gone, 10000);
}

} // namespace

class tst_InstalledUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startFileShowsTheLoginWindow();
    void updateAtLogin_data();
    void updateAtLogin();

private:
    // The client from the installation's start file, with a home that logs in through the
    // gateway and asks the download server for updates.
    bool startClient(quint16 gatewayPort, const QString &downloadBaseUrl);
    QByteArray patcherLog() const;
    QString clientLog() const { return m_client->home() + QStringLiteral("/.local/share/TESK5/logs/tesk5.log"); }
    QString templatePath(const QString &name) const
    {
        return TESK::templateDirFor(m_installation->bin()) + QLatin1Char('/') + name;
    }

    std::unique_ptr<InstallationFixture> m_offered;
    std::unique_ptr<InstallationFixture> m_installation;
    std::unique_ptr<DesktopClient> m_client;
};

void tst_InstalledUpdate::initTestCase()
{
    // What the download server offers: this build under the next version, once with the same Qt
    // (the update package) and once with another (the full bundle).
    m_offered = std::make_unique<InstallationFixture>(QStringLiteral("offered root"));
    QVERIFY2(m_offered->install(), qPrintable(m_offered->output()));
    QVERIFY2(m_offered->writeRecords(InstallationFixture::nextVersion(), QStringLiteral(QT_VERSION_STR)),
             qPrintable(m_offered->output()));
    QVERIFY2(m_offered->package(m_offered->scratch(QStringLiteral("same-qt"))), qPrintable(m_offered->output()));
    QVERIFY2(m_offered->writeRecords(InstallationFixture::nextVersion(), QStringLiteral(QT_VERSION_STR ".1")),
             qPrintable(m_offered->output()));
    QVERIFY2(m_offered->package(m_offered->scratch(QStringLiteral("other-qt"))), qPrintable(m_offered->output()));
}

void tst_InstalledUpdate::init()
{
    m_installation = std::make_unique<InstallationFixture>(QStringLiteral("installed root"));
    QVERIFY2(m_installation->install(), qPrintable(m_installation->output()));
}

void tst_InstalledUpdate::cleanup()
{
    // The clients and updaters the installation started for itself first: they share the home
    // of the client the test started.
    if (m_installation) {
        if (QTest::currentTestFailed())
            qInfo().noquote() << patcherLog();
        QVERIFY(endProgramsOf(*m_installation));
    }
    if (m_client) {
        if (QTest::currentTestFailed())
            qInfo().noquote() << readBytes(clientLog()).right(6000);
        m_client->stop();
    }
    m_client.reset();
    m_installation.reset();
}

QByteArray tst_InstalledUpdate::patcherLog() const
{
    // The client started again archives a log with errors of the updater that ran before it as
    // an incident; the updater's later lines go to a new log.
    QByteArray text;
    const QDir incidents(templatePath(QStringLiteral("pending-incident")));
    for (const QString &name : incidents.entryList({QStringLiteral("patcher_*.log")}, QDir::Files, QDir::Name))
        text += readBytes(incidents.filePath(name));
    const QString log = templatePath(QStringLiteral("logs/patchlog.log"));
    if (QFileInfo::exists(log))
        text += readBytes(log);
    return text;
}

bool tst_InstalledUpdate::startClient(quint16 gatewayPort, const QString &downloadBaseUrl)
{
    m_client = std::make_unique<DesktopClient>(m_installation->bin(QStringLiteral("TESK5")));
    const QString home = m_client->home();
    // The stored login of an earlier run, in the client's settings store.
    const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings store(home + QStringLiteral("/.config/") + QDir(configRoot).relativeFilePath(QSettings().fileName()),
                    QSettings::IniFormat);
    store.setValue(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    store.setValue(QStringLiteral("checked"), QStringLiteral("websocket"));
    store.setValue(QStringLiteral("websocket_ssl"), false);
    store.setValue(QStringLiteral("save"), QStringLiteral("no"));
    store.sync();
    QDir().mkpath(home + QStringLiteral("/.tesk"));
    QSettings local(home + QStringLiteral("/.tesk/settings-local.ini"), QSettings::IniFormat);
    // The login window's port field: the gateway's.
    local.setValue(QStringLiteral("sshport"), QString::number(gatewayPort));
    local.setValue(QStringLiteral("downloadBaseUrl"), downloadBaseUrl);
    local.sync();

    // The client writes its standard error into its log, as on a desktop: the updater and the
    // client it starts again inherit that file, not a pipe that ends with the first client.
    QDir().mkpath(home + QStringLiteral("/.local/share/TESK5/logs"));
    if (!QFile(clientLog()).open(QIODevice::WriteOnly))
        return false;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
    return m_client->start(environment);
}

void tst_InstalledUpdate::startFileShowsTheLoginWindow()
{
    QVERIFY(startClient(9, QStringLiteral("http://127.0.0.1:9")));
    QVERIFY(!m_client->findWindow(loginTitle, 1, 30000).isEmpty());
    const qint64 pid = m_client->process().processId();
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), m_installation->bin(QStringLiteral("tesk5")));
    QCOMPARE(InstallationFixture::environmentValue(pid, "LD_LIBRARY_PATH"), QStringLiteral("%1/lib:%1/bin").arg(m_installation->root()));
}

void tst_InstalledUpdate::updateAtLogin_data()
{
    QTest::addColumn<QString>("offer");  // folder of the offered packages
    QTest::addColumn<bool>("fullBundle"); // the manifest offering the full bundle
    QTest::addColumn<bool>("damaged");    // the package served is not the one the manifest names
    QTest::newRow("update package installs the newer build") << "same-qt" << false << false;
    QTest::newRow("full bundle installs the newer build when Qt changed") << "other-qt" << true << false;
    QTest::newRow("damaged package keeps the installed build") << "same-qt" << false << true;
}

void tst_InstalledUpdate::updateAtLogin()
{
    QFETCH(QString, offer);
    QFETCH(bool, fullBundle);
    QFETCH(bool, damaged);
    const QString downloads = m_offered->scratch(offer);
    const QString newVersion = InstallationFixture::nextVersion();

    LoopbackHttpServer web(404);
    QVERIFY(web.listen());
    LoopbackHttpServer::Response manifest;
    manifest.body = readBytes(downloads + (fullBundle ? QStringLiteral("/tesk-full.xml") : QStringLiteral("/tesk.xml")));
    web.setResponse("/downloads/tesk5update_linux.xml", manifest);
    const QString packageName = fullBundle ? QStringLiteral("TESK5-Linux-standalone.tar.gz") : QStringLiteral("TESK5UpdateLin.zip");
    LoopbackHttpServer::Response package;
    package.bodyFile = downloads + QLatin1Char('/') + packageName;
    if (damaged) {
        QByteArray bytes = readBytes(package.bodyFile);
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
        package.bodyFile = m_installation->scratch(packageName);
        QFile copy(package.bodyFile);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QCOMPARE(copy.write(bytes), bytes.size());
    }
    web.setResponse("/downloads/" + packageName.toLatin1(), package);

    // The gateway lets the login in at its first message.
    QWebSocketServer gateway(QStringLiteral("gateway"), QWebSocketServer::NonSecureMode);
    QVERIFY(gateway.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<QWebSocket> peer;
    connect(&gateway, &QWebSocketServer::newConnection, this, [&] {
        peer.reset(gateway.nextPendingConnection());
        connect(peer.get(), &QWebSocket::textMessageReceived, peer.get(), [&](const QString &) {
            peer->sendTextMessage(QStringLiteral("{\"type\":\"auth_success\"}"));
        });
    });

    QVERIFY(startClient(gateway.serverPort(), web.baseUrl()));
    QVERIFY(m_client->activateWindow(loginTitle));
    // The focus starts in the user field.
    QVERIFY(DesktopClient::type(QStringLiteral("anna")));
    QVERIFY(DesktopClient::key(QStringLiteral("Tab")));
    QVERIFY(DesktopClient::type(QStringLiteral("secret")));
    QVERIFY(DesktopClient::key(QStringLiteral("Return")));

    // The check hands over to the updater and the client ends.
    QTRY_VERIFY_WITH_TIMEOUT(m_client->process().state() == QProcess::NotRunning, 60000);
    QCOMPARE(m_client->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->process().exitCode(), 0);
    // The hand-over's lines went to the client's log.
    const QByteArray clientOutput = readBytes(clientLog());
    QVERIFY2(clientOutput.contains(QStringLiteral("[UPDATE] Patcher started detached successfully: %1\n")
                                       .arg(m_installation->bin(QStringLiteral("update")))
                                       .toUtf8()),
             clientOutput.right(4000).constData());

    // The updater starts the client again from the start file, which shows its login window.
    const QString program = m_installation->bin(QStringLiteral("tesk5"));
    QTRY_VERIFY_WITH_TIMEOUT(InstallationFixture::processesOf(program).size() == 1, 120000);
    const qint64 restarted = InstallationFixture::processesOf(program).first();
    QCOMPARE(InstallationFixture::environmentValue(restarted, "LD_LIBRARY_PATH"), QStringLiteral("%1/lib:%1/bin").arg(m_installation->root()));
    QTRY_VERIFY_WITH_TIMEOUT(!XDoTool::windows(restarted, loginTitle).isEmpty(), 30000);
    QCOMPARE(web.requestsFor("/downloads/" + packageName.toLatin1()).size(), 1);

    const QString startFile = m_installation->bin(QStringLiteral("TESK5"));
    const QString restart = damaged    ? QStringLiteral("[DEBUG] Restart current TESK5 after failed update: %1 (ok=1)")
                            : fullBundle ? QStringLiteral("[DEBUG] Restart Linux TESK5 (full bundle update): %1 (ok=1)")
                                         : QStringLiteral("[DEBUG] Restart Linux TESK5: %1 (ok=1)");
    QByteArray log;
    QTRY_VERIFY2((log = patcherLog()).contains(restart.arg(startFile).toUtf8()), log.constData());

    // The installation names the build it now holds, and every file is the one its manifest lists.
    const QHash<QString, QString> versions = UpdateManifest::read(m_installation->bin(QStringLiteral("versions.xml"))).table;
    QCOMPARE(versions.value(QStringLiteral("TESK_VERSION")), damaged ? QStringLiteral(TESK_PROJECT_VERSION) : newVersion);
    QCOMPARE(versions.value(QStringLiteral("QT_VERSION")),
             fullBundle ? QStringLiteral(QT_VERSION_STR ".1") : QStringLiteral(QT_VERSION_STR));
    QString output;
    QString errors;
    int status = -1;
    QVERIFY(InstallationFixture::run(program, {QStringLiteral("--verify")}, &output, &status, &errors));
    QVERIFY2(status == 0 && output.startsWith(QStringLiteral("Verify installation: OK (")), qPrintable(output));
    QCOMPARE(readBytes(templatePath(QStringLiteral("update_failed_version"))),
             damaged ? newVersion.toUtf8() : QByteArray("<missing>"));
    // The password reached the updater on its standard input and was written nowhere.
    QVERIFY(log.contains("[DEBUG] user: anna - password: <redacted> - server: 127.0.0.1\r\n"));
    QVERIFY(!log.contains("secret"));
}

TESK_TEST_MAIN(tst_InstalledUpdate)
#include "tst_installedupdate.moc"
