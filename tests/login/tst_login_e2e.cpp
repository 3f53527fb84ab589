#include "TestMain.h"

#include "BuiltPaths.h"
#include "DesktopClient.h"
#include "FakeRuntime.h"
#include "Screenshot.h"
#include "SshServer.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString clientStartupLog()
{
    return TESK::templateDirFor(QFileInfo(builtClient()).absolutePath()) + QStringLiteral("/startup.log");
}

// The "LOGIN " and "STARTUP " parts of the client's startup.log lines.
QStringList loginLines()
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(readWholeFile(clientStartupLog())).split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QLatin1String("LOGIN "));
        if (at >= 0)
            lines.append(line.mid(at));
        else if (line.contains(QLatin1String("STARTUP ")))
            lines.append(line.mid(line.indexOf(QLatin1String("STARTUP "))));
    }
    return lines;
}

bool waitForLine(const QString &line, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return loginLines().contains(line); }, timeoutMs);
}

} // namespace

// The login as a user does it in the real client on an X server: the stored login fills the
// window, the user and the password are typed with real keys, Return connects over SSH to a
// real OpenSSH server, the fake runtime is started through the forward. The client runs
// without a credential store: "Save Password" then leaves the password unremembered and the
// login goes on.
class tst_Login_e2e : public QObject
{
    Q_OBJECT

private slots:
    void typedLoginStartsTheProgramOverSsh();
};

void tst_Login_e2e::typedLoginStartsTheProgramOverSsh()
{
    SshServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    QFile::remove(clientStartupLog());

    DesktopClient client(builtClient());
    const QString home = client.home();
    QVERIFY(server.trustHostKey(home + QStringLiteral("/.ssh/known_hosts")));
    // The stored login of an earlier run, in the client's default settings store.
    const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString storePath = home + QStringLiteral("/.config/") + QDir(configRoot).relativeFilePath(QSettings().fileName());
    {
        QSettings store(storePath, QSettings::IniFormat);
        store.setValue(QStringLiteral("server"), server.host());
        store.setValue(QStringLiteral("checked"), QStringLiteral("ssh"));
        store.setValue(QStringLiteral("save"), QStringLiteral("yes"));
    }
    {
        QDir().mkpath(home + QStringLiteral("/.tesk"));
        QSettings local(home + QStringLiteral("/.tesk/settings-local.ini"), QSettings::IniFormat);
        local.setValue(QStringLiteral("sshport"), QString::number(server.port()));
        // The update check finds no mirror at once instead of asking the internet.
        local.setValue(QStringLiteral("downloadBaseUrl"), QStringLiteral("http://127.0.0.1:9"));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
    QVERIFY(client.start(environment));
    QVERIFY(client.activateWindow(QStringLiteral("TESK - Brisel Desktop Client")));
    const QString mainWindow = client.findWindow(QStringLiteral("TESK - Brisel Desktop Client"));
    QVERIFY(!mainWindow.isEmpty());

    // The focus starts in the user field.
    QVERIFY(DesktopClient::type(SshServer::user()));
    QVERIFY(DesktopClient::key(QStringLiteral("Tab")));
    QVERIFY(DesktopClient::type(SshServer::password()));
    QVERIFY(DesktopClient::key(QStringLiteral("Return")));

    const QString user = SshServer::user();
    QVERIFY2(waitForLine(QStringLiteral("LOGIN ssh command executed cmd=tesk5")), qPrintable(loginLines().join('\n')));
    const QStringList lines = loginLines();
    const QStringList expected{
        QStringLiteral("LOGIN attempt user=%1 server=127.0.0.1 port=%2 app=tesk5 method=ssh").arg(user).arg(server.port()),
        QStringLiteral("LOGIN ssh start user=%1 server=127.0.0.1 port=%2 app=tesk5").arg(user).arg(server.port()),
        QStringLiteral("LOGIN ssh connected server=127.0.0.1"),
        QStringLiteral("LOGIN ssh authenticated user=%1").arg(user),
        QStringLiteral("LOGIN ssh ready to launch cmd=tesk5"),
        QStringLiteral("STARTUP checkForUpdate user=%1 server=127.0.0.1 interactive=0 reason=ssh_prelaunch").arg(user),
        QStringLiteral("LOGIN update check finished reason=ssh_prelaunch updateAvailable=0 waitingForSsh=1"),
        QStringLiteral("LOGIN ssh launch continuing after update check"),
        QStringLiteral("LOGIN ssh command executed cmd=tesk5"),
    };
    int at = 0;
    for (const QString &line : lines) {
        if (at < expected.size() && line == expected.at(at))
            ++at;
    }
    QVERIFY2(at == expected.size(), qPrintable(QStringLiteral("missing or out of order: %1\n%2")
                                                   .arg(expected.value(at), lines.join(QLatin1Char('\n')))));

    // The program runs on the server with the forwarded port.
    QTRY_COMPARE_WITH_TIMEOUT(server.runtimeStarts().size(), 1, 15000);
    const QStringList starts = server.runtimeStarts();
    QVERIFY2(QRegularExpression(QStringLiteral("^AFGLPORT=[1-9]\\d* LANG=de_DE.UTF-8 TERM=xterm")).match(starts.first()).hasMatch(),
             qPrintable(starts.first()));
    // The login window went away to the tray (iconified without one).
    const auto putAway = [&mainWindow] {
        QProcess state;
        state.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), mainWindow});
        if (!state.waitForFinished(5000) || !state.readAllStandardOutput().contains("IsViewable"))
            return true;
        QProcess query;
        query.start(QStringLiteral("xprop"), {QStringLiteral("-id"), mainWindow, QStringLiteral("_NET_WM_STATE")});
        return query.waitForFinished(5000) && query.readAllStandardOutput().contains("_NET_WM_STATE_HIDDEN");
    };
    QTRY_VERIFY_WITH_TIMEOUT(putAway(), 10000);

    // No credential store: the password is in no file of the client's home, nor in its log.
    const QByteArray secret = SshServer::password().toUtf8();
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(!readWholeFile(path).contains(secret), qPrintable(path));
    }
    QVERIFY(!readWholeFile(clientStartupLog()).contains(secret));
    QVERIFY(!client.output().contains(QString::fromUtf8(secret)));
    QSettings store(storePath, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("user")).toString(), user);
    QCOMPARE(store.value(QStringLiteral("port")).toInt(), int(server.port()));

    const quint16 bridge = server.waitForRuntimePort();
    QVERIFY(bridge);
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(bridge));
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
    runtime.disconnectFromClient();
    client.stop();
}

TESK_TEST_MAIN_ROOT(tst_Login_e2e, "the SSH server fixture creates a login account")

#include "tst_login_e2e.moc"
