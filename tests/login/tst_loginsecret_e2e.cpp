#include "TestMain.h"

#include "BuiltPaths.h"
#include "CoreFiles.h"
#include "DesktopClient.h"
#include "ProcessMemory.h"
#include "SecretService.h"
#include "SshServer.h"
#include "TestFiles.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <csignal>
#include <sys/resource.h>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_loginsecret_e2e {

namespace {

QString clientStartupLog()
{
    return TESK::templateDirFor(QFileInfo(builtClient()).absolutePath()) + QStringLiteral("/startup.log");
}

QString clientUpdateLog()
{
    return TESK::templateDirFor(QFileInfo(builtClient()).absolutePath()) + QStringLiteral("/update.log");
}

QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

// The core size limit of this process raised as far as it goes while it starts a child, as
// `ulimit -c unlimited` before a start does.
class CoreDumpsOn
{
public:
    CoreDumpsOn()
    {
        getrlimit(RLIMIT_CORE, &m_saved);
        rlimit on{RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_CORE, &on) != 0) {
            on = m_saved;
            on.rlim_cur = on.rlim_max;
            m_on = setrlimit(RLIMIT_CORE, &on) == 0 && on.rlim_cur != 0;
        }
    }
    ~CoreDumpsOn() { setrlimit(RLIMIT_CORE, &m_saved); }
    bool isOn() const { return m_on; }

private:
    rlimit m_saved{};
    bool m_on = true;
};

// The crash dialog the client's crash handler started (a child running one of the programs it
// looks for), 0 while there is none.
qint64 crashDialog(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray &child : fileBytes(tasks.filePath(task + QStringLiteral("/children"))).simplified().split(' ')) {
            const QByteArray name = fileBytes(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child))).trimmed();
            if (name == "zenity" || name == "kdialog" || name == "xmessage")
                return child.toLongLong();
        }
    }
    return 0;
}

} // namespace

// The login password in the memory of the real client that logged in with it, typed with real
// keys, over a real OpenSSH server or a WebSocket gateway. Once the login is complete it lives in
// one buffer only, for the session's later steps (the update check hands it to the updater):
// nowhere in UTF-8, once in UTF-16. The field, the conversions, the session's and the update
// fetch's copies are wiped, so are the copies a credential store job makes, whether it saves the
// password or the field is filled from it, and a store that cannot answer is not handed a copy to
// hold; the login's diagnostic upload, still waiting for its server, shares that one buffer. Then
// the logged-in client crashes: its own crash report, never a core.
class tst_LoginSecret_e2e : public QObject
{
    Q_OBJECT

private slots:
    void passwordLivesInOnePlaceAfterLogin_data();
    void passwordLivesInOnePlaceAfterLogin();
};

void tst_LoginSecret_e2e::passwordLivesInOnePlaceAfterLogin_data()
{
    QTest::addColumn<bool>("webSocket"); // the WebSocket gateway road instead of SSH
    QTest::addColumn<bool>("saved");     // "Save Password" ticked
    QTest::addColumn<bool>("store");     // a credential store of the test's own on a session bus
    QTest::addColumn<bool>("stored");    // the store holds the password when the client starts
    QTest::addColumn<int>("signal");
    // The crash dialog closed by its user; left open, the client ends once it stops waiting for it.
    QTest::addColumn<bool>("dialogClosed");
    // A server on port 22 (the update fetches' and the diagnostic upload's) that turns the fetches
    // away and holds the upload's connection without a greeting: the upload still holds the
    // password when the login is complete, as on a slow or starved machine.
    QTest::addColumn<bool>("uploadHeld");

    QTest::newRow("SSH, saved into the store, then a bus error from outside")
        << false << true << true << false << int(SIGBUS) << true << false;
    QTest::newRow("SSH, saved into the store, the diagnostic upload still connecting, then a bus error from outside")
        << false << true << true << false << int(SIGBUS) << true << true;
    QTest::newRow("SSH, read from the store and saved again, then a bus error from outside")
        << false << true << true << true << int(SIGBUS) << true << false;
    // No session bus: a store job would wait for one for good, holding the password.
    QTest::newRow("SSH, saved without a store, then a quit signal, which dumps a core by default")
        << false << true << false << false << int(SIGQUIT) << false << false;
    QTest::newRow("SSH, not saved, then an abort") << false << false << false << false << int(SIGABRT) << true << false;
    QTest::newRow("WebSocket gateway, then a segmentation fault from outside")
        << true << false << false << false << int(SIGSEGV) << false << false;
}

void tst_LoginSecret_e2e::passwordLivesInOnePlaceAfterLogin()
{
    QFETCH(bool, webSocket);
    QFETCH(bool, saved);
    QFETCH(bool, store);
    QFETCH(bool, stored);
    QFETCH(int, signal);
    QFETCH(bool, dialogClosed);
    QFETCH(bool, uploadHeld);

    SshServer server;
    QWebSocketServer gateway(QStringLiteral("gateway"), QWebSocketServer::NonSecureMode);
    QStringList gatewayTexts;
    quint16 port = 0;
    if (webSocket) {
        QVERIFY(gateway.listen(QHostAddress::LocalHost));
        port = gateway.serverPort();
        QObject::connect(&gateway, &QWebSocketServer::newConnection, &gateway, [&gateway, &gatewayTexts] {
            QWebSocket *peer = gateway.nextPendingConnection();
            QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [peer, &gatewayTexts](const QString &text) {
                gatewayTexts.append(text);
                if (gatewayTexts.size() == 1)
                    peer->sendTextMessage(QStringLiteral("{\"type\":\"auth_success\"}"));
            });
        });
    } else {
        QVERIFY2(server.start(), qPrintable(server.error()));
        port = server.port();
    }
    QFile::remove(clientStartupLog());
    QFile::remove(clientUpdateLog());

    // This test's own port 22 (its network is private). A fetch blocks the check until it ends,
    // so each connection before the fetches are over is one of theirs.
    QTcpServer uploadServer;
    int heldUploads = 0;
    if (uploadHeld) {
        QVERIFY2(uploadServer.listen(QHostAddress::LocalHost, 22), qPrintable(uploadServer.errorString()));
        QObject::connect(&uploadServer, &QTcpServer::newConnection, &uploadServer, [&uploadServer, &heldUploads] {
            while (QTcpSocket *peer = uploadServer.nextPendingConnection()) {
                if (fileBytes(clientUpdateLog()).contains("scp.fallback.finished"))
                    ++heldUploads;
                else
                    peer->abort();
            }
        });
    }

    DesktopClient client(builtClient());
    const QString home = client.home();
    if (!webSocket)
        QVERIFY(server.trustHostKey(home + QStringLiteral("/.ssh/known_hosts")));
    const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString storePath = home + QStringLiteral("/.config/") + QDir(configRoot).relativeFilePath(QSettings().fileName());
    {
        QSettings store(storePath, QSettings::IniFormat);
        store.setValue(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
        store.setValue(QStringLiteral("checked"), webSocket ? QStringLiteral("websocket") : QStringLiteral("ssh"));
        store.setValue(QStringLiteral("websocket_ssl"), false);
        store.setValue(QStringLiteral("save"), saved ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    {
        QDir().mkpath(home + QStringLiteral("/.tesk"));
        QSettings local(home + QStringLiteral("/.tesk/settings-local.ini"), QSettings::IniFormat);
        local.setValue(QStringLiteral("sshport"), QString::number(port));
        local.setValue(QStringLiteral("downloadBaseUrl"), QStringLiteral("http://127.0.0.1:9"));
    }
    SecretService secrets;
    const QString password = SshServer::password();
    if (store)
        QVERIFY2(secrets.start(), qPrintable(secrets.error()));
    // Saved by an earlier login, in the entry the credential store library makes (the service
    // is the client's application name, the key "password"). Through a program of its own: this
    // process's bus connection would end it when the bus goes.
    if (stored) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("store"), QStringLiteral("--label=saved login"), QStringLiteral("user"),
                    QStringLiteral("password"), QStringLiteral("server"), QCoreApplication::applicationName(),
                    QStringLiteral("type"), QStringLiteral("plaintext")});
        QVERIFY2(tool.waitForStarted(10000), qPrintable(tool.errorString()));
        tool.write(password.toUtf8());
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
                 tool.readAllStandardError().constData());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!store) {
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    }
    environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
    {
        const CoreDumpsOn coreDumps;
        QVERIFY2(coreDumps.isOn(), "core dumps cannot be switched on for the client here");
        QVERIFY(client.start(environment));
    }
    const qint64 pid = client.process().processId();
    QVERIFY(client.activateWindow(QStringLiteral("TESK - Brisel Desktop Client")));

    QVERIFY(DesktopClient::type(SshServer::user()));
    if (!stored) {
        QVERIFY(DesktopClient::key(QStringLiteral("Tab")));
        QVERIFY(DesktopClient::type(password));
    }
    QVERIFY(DesktopClient::key(QStringLiteral("Return")));
    if (webSocket) {
        QTRY_COMPARE_WITH_TIMEOUT(gatewayTexts.size(), 1, 30000);
        QVERIFY(gatewayTexts.first().contains(password));
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(clientStartupLog()).contains("LOGIN update check finished reason=websocket_authenticated"), 60000);
    } else {
        // The update check of the login (with its own fetch) ran before the program starts.
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(clientStartupLog()).contains("LOGIN ssh command executed cmd=tesk5"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(server.runtimeStarts().size(), 1, 15000);
    }
    if (uploadHeld)
        QTRY_VERIFY_WITH_TIMEOUT(heldUploads > 0, 30000);

    // A failure names where each copy lies and what surrounds it, which tells its owner.
    const qint64 narrow = countInProcessMemory(pid, password.toUtf8());
    if (narrow != 0)
        QFAIL(qPrintable(QStringLiteral("%1 copies in UTF-8:\n%2")
                             .arg(narrow)
                             .arg(placesInProcessMemory(pid, password.toUtf8()))));
    const qint64 wide = countInProcessMemory(pid, utf16(password));
    if (wide < 0 || wide > 1)
        QFAIL(qPrintable(QStringLiteral("%1 copies in UTF-16:\n%2")
                             .arg(wide)
                             .arg(placesInProcessMemory(pid, utf16(password)))));

    // The client crashes while logged in.
    QCOMPARE(coreSoftLimit(pid), qint64(0));
    const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
    QVERIFY(!cwd.isEmpty());
    const QStringList before = coreFiles(cwd);
    QVERIFY(::kill(pid_t(pid), signal) == 0);
    if (dialogClosed) {
        qint64 dialog = 0;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = crashDialog(pid)) != 0, 20000);
        QVERIFY(::kill(pid_t(dialog), SIGTERM) == 0);
    }
    QVERIFY(client.process().waitForFinished(20000));
    if (signal == SIGQUIT) {
        QCOMPARE(client.process().exitStatus(), QProcess::CrashExit);
    } else {
        // The crash block on the client's standard error, which the test collects.
        const QString output = client.output();
        const QString header = QStringLiteral("\n=== TESK5 CRASH: Signal %1 ===\n").arg(signal);
        QVERIFY2(output.contains(header), qPrintable(output.right(2000)));
        QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process().exitCode(), 1);
    }
    for (const QString &name : coreFiles(cwd))
        QVERIFY2(before.contains(name), qPrintable(name));
    client.stop();
}

// Port 22 of its own, for the row whose server holds the diagnostic upload.
TESK_TEST_MAIN_PRIVATE_NETWORK(tst_LoginSecret_e2e)

} // namespace tst_loginsecret_e2e

#include "tst_loginsecret_e2e.moc"
