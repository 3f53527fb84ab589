/*
 * Runs the built updater on a real X11 desktop and operates it from outside: its window is found
 * by process and title, keys are typed into it and its pixels are read from the screen.
 * startUpdater() serves a manifest from the loopback server, prepares the installation and starts
 * the program; the tests then wait for a log line before they touch the window. One test ends an
 * up-to-date run with Escape, the other measures how the message about a failed download is
 * painted in the light and the dark look.
 */
#include "TestMain.h"

#include "BuiltPaths.h"
#include "DesktopClient.h"
#include "LoopbackHttpServer.h"
#include "Screenshot.h"
#include "UpdateFixture.h"
#include "XDoTool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>

#include <algorithm>

#include <memory>

// The real updater on a desktop: "echo <password> | update anna 127.0.0.1" against an up-to-date
// manifest, ended with Escape typed into its window.
class TestUpdaterX11E2e : public QObject
{
    Q_OBJECT

private slots:
    void upToDateAndEscape();
    void failedDownloadMessage_data();
    void failedDownloadMessage();

private:
    // Waits up to 20 seconds for the updater's window and gives its id as text, empty when none
    // showed.
    static QString findWindow(const QProcess &updater);
    // "echo <password> | update anna 127.0.0.1", version 5.1.166 installed and `offered` offered.
    static bool startUpdater(QProcess &updater, const UpdateFixture &fixture, LoopbackHttpServer &web,
                             const QString &offered, const QProcessEnvironment &environment,
                             const QByteArray &password);
};

// The log line tells that the decision is made while the window is still open. Escape must then
// end the process normally with code 0, and only then are the lock, the log and the traces of the
// password examined.
void TestUpdaterX11E2e::upToDateAndEscape()
{
    UpdateFixture fixture;
    QVERIFY(fixture.isValid());
    LoopbackHttpServer web(404);
    QVERIFY(web.listen());
    QProcess updater;
    const QByteArray password = UpdateFixture::randomPassword();
    QVERIFY(startUpdater(updater, fixture, web, QStringLiteral("5.1.166"), QProcessEnvironment::systemEnvironment(),
                         password));

    const QString log = fixture.templatePath(QStringLiteral("logs/patchlog.log"));
    QTRY_VERIFY_WITH_TIMEOUT(UpdateFixture::readFile(log).contains("[DEBUG] Der Client ist aktuell.\r\n"), 60000);
    // The lock is held as long as the window is open; after the end of the process it must be
    // gone.
    QVERIFY(QFileInfo::exists(fixture.templatePath(QStringLiteral("update.lock"))));

    QVERIFY2(XDoTool::activate(updater.processId(), QStringLiteral("TESK5 Update"), 1, 20000),
             "the updater window did not show");
    QVERIFY(XDoTool::key(QStringLiteral("Escape")));
    QVERIFY(updater.waitForFinished(20000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(fixture.templatePath(QStringLiteral("update.lock"))));

    const QByteArray text = UpdateFixture::readFile(log);
    QVERIFY2(text.startsWith("[DEBUG] ###START: Initialisiere Patchlauf - "), text.constData());
    QVERIFY(text.contains("[DEBUG] user: anna - password: <redacted> - server: 127.0.0.1\r\n"));
    // Equal counts mean that no line feed stands without its carriage return.
    QCOMPARE(text.count("\n"), text.count("\r\n"));
    QCOMPARE(UpdateFixture::filesContaining(fixture.root(), password), QStringList());
    QCOMPARE(UpdateFixture::filesContaining(QDir::homePath(), password), QStringList());
    QVERIFY(!updater.readAllStandardError().contains(password));
}

bool TestUpdaterX11E2e::startUpdater(QProcess &updater, const UpdateFixture &fixture, LoopbackHttpServer &web,
                                     const QString &offered, const QProcessEnvironment &environment,
                                     const QByteArray &password)
{
    LoopbackHttpServer::Response manifest;
    // Offering 5.1.166 repeats the installed checksum c1, so there is nothing to do; any other
    // version gets c2 and starts an update.
    manifest.body = UpdateFixture::manifest(offered, offered == QLatin1String("5.1.166") ? QStringLiteral("c1") : QStringLiteral("c2"));
    web.setResponse("/downloads/tesk5update_linux.xml", manifest);
    {
        // The inner block matters: the destructor of QSettings writes the file, and that must
        // happen before the updater is started.
        QSettings local(QDir::homePath() + QStringLiteral("/.tesk/settings-local.ini"), QSettings::IniFormat);
        local.setValue(QStringLiteral("downloadBaseUrl"), web.baseUrl());
    }
    fixture.writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    const QString program = fixture.appPath(QStringLiteral("update"));
    if (!QFile::copy(builtPath("UPDATE_PROGRAM"), program))
        return false;
    QFile::setPermissions(program, QFile::permissions(builtPath("UPDATE_PROGRAM")));
    updater.setProcessEnvironment(environment);
    updater.start(program, {QStringLiteral("anna"), QStringLiteral("127.0.0.1")});
    if (!updater.waitForStarted())
        return false;
    updater.write(password + '\n');
    updater.closeWriteChannel();
    return true;
}

QString TestUpdaterX11E2e::findWindow(const QProcess &updater)
{
    return QString::fromLatin1(XDoTool::waitForWindow(updater.processId(), QStringLiteral("TESK5 Update"), 1, 20000));
}

void TestUpdaterX11E2e::failedDownloadMessage_data()
{
    QTest::addColumn<QString>("gtkTheme");
    QTest::newRow("light look") << QStringLiteral("Adwaita");
    QTest::newRow("dark look") << QStringLiteral("Adwaita:dark");
}

// A newer version is offered, its package is not there: the window explains in red what
// happens next, every line of it, and its bar does not claim the download was done.
void TestUpdaterX11E2e::failedDownloadMessage()
{
    QFETCH(QString, gtkTheme);
    UpdateFixture fixture;
    QVERIFY(fixture.isValid());
    LoopbackHttpServer web(404);
    QVERIFY(web.listen());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GTK_THEME"), gtkTheme);
    QProcess updater;
    // No package is there for the newer version.
    QVERIFY(startUpdater(updater, fixture, web, QStringLiteral("5.2.0"), environment, UpdateFixture::randomPassword()));
    const QString log = fixture.templatePath(QStringLiteral("logs/patchlog.log"));
    // Comes from the bookkeeping after the last attempt, so the download is over when the window
    // is looked at.
    QTRY_VERIFY_WITH_TIMEOUT(UpdateFixture::readFile(log).contains("failed once - retried at the next login"), 60000);
    const QString window = findWindow(updater);
    QVERIFY2(!window.isEmpty(), "the updater window did not show");

    // The red of the error: its rows of text, and what the bar shows.
    const bool dark = gtkTheme.endsWith(QLatin1String("dark"));
    // The error text has a red of its own in each look, so the search below depends on the right
    // look having been chosen.
    const QColor red(dark ? QStringLiteral("#ff6b6b") : QStringLiteral("#cc0000"));
    // Adds up the distance of the three channels to allow for smoothed edges. Against #cc0000,
    // which is 204, 0, 0, a pixel of 220, 20, 20 is 16 + 20 + 20 = 56 away and counts as red; 225,
    // 20, 20 is 61 away and does not.
    auto isRed = [&](const QColor &p) {
        return qAbs(p.red() - red.red()) + qAbs(p.green() - red.green()) + qAbs(p.blue() - red.blue()) < 60;
    };
    QImage image;
    QList<int> redRows;
    // The window grows and paints some time after the log line, so pictures are taken until it is
    // tall enough and shows red text. When the time is up, the last picture goes to the checks
    // below, which then report the failure.
    QDeadlineTimer painted(15000);
    do {
        QTest::qWait(100);
        // Asked again for every picture, because the window changes its height while the loop
        // runs.
        const QRect geometry = DesktopClient::windowGeometry(window);
        // Window 0 is the whole screen, cut down to the rectangle of the updater. Anything lying
        // over that rectangle would be in the picture too.
        image = QGuiApplication::primaryScreen()
                    ->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height())
                    .toImage();
        redRows.clear();
        for (int y = 0; y < image.height(); ++y) {
            int count = 0;
            for (int x = 0; x < image.width(); ++x)
                count += isRed(image.pixelColor(x, y)) ? 1 : 0;
            // Text has a few red pixels in a row; the failed bar is red across.
            if (count > 0 && count < image.width() / 2)
                redRows << y;
        }
    } while ((image.height() <= 180 || redRows.isEmpty()) && !painted.hasExpired());
    saveScreenshot(image, dark ? QStringLiteral("updater-failed-download-dark") : QStringLiteral("updater-failed-download-light"));
    // Grown beyond its first 180 pixels to hold the whole explanation.
    QVERIFY2(image.height() > 180, qPrintable(QString::number(image.height())));
    QVERIFY(!redRows.isEmpty());

    // The bar: the rows red across, below the text; one colour, no "100%" written on it.
    int barTop = -1;
    int barBottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += isRed(image.pixelColor(x, y)) ? 1 : 0;
        // Half the width is the border: the text rows above have less red than that, so no row
        // counts as both text and bar.
        if (count >= image.width() / 2) {
            barTop = barTop < 0 ? y : barTop;
            barBottom = y;
        }
    }
    // barTop is still -1 when no bar was found, so this check fails in that case too.
    QVERIFY2(barTop > redRows.last() + 2, qPrintable(QStringLiteral("text to %1, bar from %2").arg(redRows.last()).arg(barTop)));
    int written = 0;
    // Leaves out two rows at either edge: for a bar from 200 to 219, rows 202 to 217 are examined.
    // The 60 columns around the middle are where a percentage would stand.
    for (int y = barTop + 2; y < barBottom - 1; ++y) {
        for (int x = image.width() / 2 - 30; x < image.width() / 2 + 30; ++x)
            written += isRed(image.pixelColor(x, y)) ? 0 : 1;
    }
    QCOMPARE(written, 0);
    // The lines of text: runs of red rows. A line cut at the top or the bottom of its label is
    // lower than the others.
    QList<int> lines;
    for (qsizetype i = 0; i < redRows.size(); ++i) {
        // A gap between red rows starts a new line of text: rows 10, 11, 12, 20, 21 give the
        // heights 3 and 2.
        if (i == 0 || redRows.at(i) != redRows.at(i - 1) + 1)
            lines << 0;
        ++lines.last();
    }
    QVERIFY2(lines.size() >= 3, qPrintable(QString::number(lines.size())));
    QList<int> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    // The median, so that a single cut line does not shift the measure: 8, 12, 12 gives 12.
    const int typical = sorted.at(sorted.size() / 2);
    // Three pixels are allowed because letters without parts above or below make a lower line.
    // With a typical height of 12, a first or last line of 9 passes and one of 8 fails.
    QVERIFY2(lines.first() >= typical - 3 && lines.last() >= typical - 3,
             qPrintable(QStringLiteral("line heights %1").arg([&] {
                 QStringList texts;
                 for (int h : lines)
                     texts << QString::number(h);
                 return texts.join(QLatin1Char(' '));
             }())));

    // "&Close" ends it.
    QVERIFY(XDoTool::activate(updater.processId(), QStringLiteral("TESK5 Update")));
    QVERIFY(XDoTool::key(QStringLiteral("alt+c")));
    QVERIFY(updater.waitForFinished(20000));
}

TESK_TEST_MAIN(TestUpdaterX11E2e)
#include "tst_updater_x11_e2e.moc"
