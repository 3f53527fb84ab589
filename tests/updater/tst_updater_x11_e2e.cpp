#include "TestMain.h"

#include "LoopbackHttpServer.h"
#include "UpdateFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <memory>

// The real updater on a desktop: "echo <password> | update anna 127.0.0.1" against an up-to-date
// manifest, ended with Escape typed into its window.
class TestUpdaterX11E2e : public QObject
{
    Q_OBJECT

private slots:
    void upToDateAndEscape();

private:
    static QString xdotool(const QStringList &arguments);
};

QString TestUpdaterX11E2e::xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

void TestUpdaterX11E2e::upToDateAndEscape()
{
    UpdateFixture fixture;
    QVERIFY(fixture.isValid());
    LoopbackHttpServer web(404);
    QVERIFY(web.listen());
    LoopbackHttpServer::Response manifest;
    manifest.body = UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1"));
    web.setResponse("/downloads/tesk5update_linux.xml", manifest);
    {
        QSettings local(QDir::homePath() + QStringLiteral("/.tesk/settings-local.ini"), QSettings::IniFormat);
        local.setValue(QStringLiteral("downloadBaseUrl"), web.baseUrl());
    }
    fixture.writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    const QString program = fixture.appPath(QStringLiteral("update"));
    QVERIFY(QFile::copy(QStringLiteral(UPDATE_PROGRAM), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(UPDATE_PROGRAM)));

    QProcess updater;
    updater.start(program, {QStringLiteral("anna"), QStringLiteral("127.0.0.1")});
    QVERIFY(updater.waitForStarted());
    const QByteArray password = UpdateFixture::randomPassword();
    updater.write(password + '\n');
    updater.closeWriteChannel();

    const QString log = fixture.templatePath(QStringLiteral("logs/patchlog.log"));
    QTRY_VERIFY_WITH_TIMEOUT(UpdateFixture::readFile(log).contains("[DEBUG] Der Client ist aktuell.\r\n"), 60000);
    QVERIFY(QFileInfo::exists(fixture.templatePath(QStringLiteral("update.lock"))));

    QString window;
    QDeadlineTimer deadline(20000);
    while (window.isEmpty() && !deadline.hasExpired()) {
        window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^TESK5 Update$")})
                     .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QTest::qWait(50);
    }
    QVERIFY2(!window.isEmpty(), "the updater window did not show");
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY(updater.waitForFinished(20000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(fixture.templatePath(QStringLiteral("update.lock"))));

    const QByteArray text = UpdateFixture::readFile(log);
    QVERIFY2(text.startsWith("[DEBUG] ###START: Initialisiere Patchlauf - "), text.constData());
    QVERIFY(text.contains("[DEBUG] user: anna - password: <redacted> - server: 127.0.0.1\r\n"));
    QCOMPARE(text.count("\n"), text.count("\r\n"));
    QCOMPARE(UpdateFixture::filesContaining(fixture.root(), password), QStringList());
    QCOMPARE(UpdateFixture::filesContaining(QDir::homePath(), password), QStringList());
    QVERIFY(!updater.readAllStandardError().contains(password));
}

TESK_TEST_MAIN_CORE(TestUpdaterX11E2e)
#include "tst_updater_x11_e2e.moc"
