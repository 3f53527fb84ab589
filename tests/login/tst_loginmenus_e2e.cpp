// The login window's menus in the real client on an X server, opened and used with real keys
// as a user does: a number format chosen in "&Options", the screen forms reset through the
// question window, the About window opened from "&Help" and closed with Escape.
#include "TestMain.h"

#include "BuiltPaths.h"
#include "DesktopClient.h"
#include "Screenshot.h"
#include "XDoTool.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>

namespace {

const QString mainTitle = QStringLiteral("TESK - Brisel Desktop Client");

QString activeWindow()
{
    QProcess query;
    query.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    query.waitForFinished(5000);
    return QString::fromLatin1(query.readAllStandardOutput()).trimmed();
}

QImage grabWindow(const QString &windowId)
{
    const QRect geometry = DesktopClient::windowGeometry(windowId);
    if (geometry.isNull())
        return QImage();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height())
        .toImage();
}

} // namespace

class tst_LoginMenus_e2e : public QObject
{
    Q_OBJECT

private slots:
    void menusWithRealKeys();
};

void tst_LoginMenus_e2e::menusWithRealKeys()
{
    DesktopClient client(builtClient());
    const QString tesk = client.home() + QStringLiteral("/.tesk");
    QVERIFY(QDir().mkpath(tesk));
    {
        // A client that ran before, with two saved screen forms; no update mirror to ask.
        QSettings local(tesk + QStringLiteral("/settings-local.ini"), QSettings::IniFormat);
        local.setValue(QStringLiteral("firstStartWithNewDesign"), QStringLiteral("1"));
        local.setValue(QStringLiteral("downloadBaseUrl"), QStringLiteral("http://127.0.0.1:9"));
        QSettings forms(tesk + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        forms.setValue(QStringLiteral("w_cust/posX"), QStringLiteral("120"));
        forms.setValue(QStringLiteral("w_cust/posY"), QStringLiteral("80"));
    }
    auto localValue = [&tesk](const char *key) {
        return QSettings(tesk + QStringLiteral("/settings-local.ini"), QSettings::IniFormat).value(QLatin1String(key)).toString();
    };

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QVERIFY(client.start(environment));
    QVERIFY(client.activateWindow(mainTitle));
    const QString mainWindow = client.findWindow(mainTitle);
    QVERIFY(!mainWindow.isEmpty());
    // The menu bar stored the first-run number format.
    QTRY_COMPARE_WITH_TIMEOUT(localValue("setDBMONEY"), QStringLiteral(","), 15000);

    // Options, Number Format, its last entry "1234.56".
    QVERIFY(DesktopClient::key(QStringLiteral("alt+o")));
    QVERIFY(DesktopClient::key(QStringLiteral("n")));
    // Up wraps to the last entry whether or not the first one is already chosen.
    QVERIFY(DesktopClient::key(QStringLiteral("Up")));
    QVERIFY(DesktopClient::key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(localValue("screenFormat"), QStringLiteral("--"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(localValue("setDBMONEY"), QStringLiteral("."), 15000);

    // Options, Reset Screen Forms: the question (titled " ") comes up, F12 answers Yes. Beside
    // other load the window manager may leave the focus where the keys were typed, so the
    // question is activated as a user would click it, and only then answered.
    QVERIFY(client.activateWindow(mainTitle));
    QVERIFY(DesktopClient::key(QStringLiteral("alt+o")));
    QVERIFY(DesktopClient::key(QStringLiteral("f")));
    QVERIFY2(client.activateWindow(QStringLiteral(" ")), "the question did not come up");
    const QString question = client.findWindow(QStringLiteral(" "));
    QVERIFY(question != mainWindow);
    QCOMPARE(activeWindow(), question);
    saveScreenshot(grabWindow(question), QStringLiteral("login-reset-screen-forms-question"));
    QVERIFY(DesktopClient::key(QStringLiteral("F12")));
    QVERIFY2(client.waitForOutput(QRegularExpression(QStringLiteral("LoginForm::clearIniFile: reset 2 screen form settings"))),
             qPrintable(client.output().right(3000)));
    QTRY_COMPARE_WITH_TIMEOUT(localValue("screenFormsReset"), QStringLiteral("1"), 15000);
    QVERIFY(QSettings(tesk + QStringLiteral("/settings.ini"), QSettings::IniFormat).allKeys().isEmpty());

    // Help, About TESK; Escape closes it.
    QVERIFY(client.activateWindow(mainTitle));
    QVERIFY(DesktopClient::key(QStringLiteral("alt+h")));
    QVERIFY(DesktopClient::key(QStringLiteral("a")));
    QVERIFY(client.activateWindow(QStringLiteral("About TESK5")));
    const QString about = client.findWindow(QStringLiteral("About TESK5"));
    saveScreenshot(grabWindow(about), QStringLiteral("login-about-window"));
    QVERIFY(DesktopClient::key(QStringLiteral("Escape")));
    QVERIFY(XDoTool::waitUntilGone(client.process().processId(), QStringLiteral("About TESK5")));
}

TESK_TEST_MAIN(tst_LoginMenus_e2e)
#include "tst_loginmenus_e2e.moc"
