#include "TestMain.h"

#include "BuiltPaths.h"
#include "ColourBands.h"
#include "DesktopClient.h"
#include "Screenshot.h"
#include "WindowManagerWait.h"
#include "XDoTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_formscale_e2e {

// What a person sees of the running client on a 1280 x 1024 X server with a window manager: a
// form of twelve fields and a screen array at the scale the client starts with, and where new
// windows open. Fields show their values in red, array rows 2 and 3 are painted blue and green,
// so the checks find on the screen what the client drew.
namespace {

constexpr int programId = 4711;
constexpr int fieldCount = 12;
using Reply = DesktopClient::Reply;
// The debug trace's line at the start of an input wait: the form is armed before the client
// reads the next X event.
const QRegularExpression waitTrace(QStringLiteral("ScreenHandler::waitForEvent\\(\\)"));

QByteArray scaleForm()
{
    QByteArray grid;
    QByteArray links;
    for (int i = 1; i <= fieldCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray y = QByteArray::number(i - 1);
        grid += "<Label text=\"Customer field " + n + "\" posX=\"0\" posY=\"" + y + "\" gridWidth=\"16\"/>"
                "<FormField name=\"formonly.f" + n + "\" colName=\"f" + n + "\" sqlTabName=\"formonly\" sqlType=\"CHAR(12)\" "
                "fieldId=\"" + QByteArray::number(i - 1) + "\"><Edit width=\"12\" posX=\"18\" posY=\"" + y
                + "\" gridWidth=\"12\"/></FormField>";
        links += "<Link colName=\"f" + n + "\" fieldIdRef=\"" + QByteArray::number(i - 1) + "\"/>";
    }
    QByteArray columns;
    QByteArray arrayLinks;
    for (int c = 0; c < 3; ++c) {
        const QByteArray n = QByteArray::number(c);
        const QByteArray id = QByteArray::number(fieldCount + c);
        columns += "<TableColumn name=\"s_arr.c" + n + "\" colName=\"c" + n + "\" sqlTabName=\"s_arr\" sqlType=\"CHAR(10)\" "
                   "fieldId=\"" + id + "\"><Edit width=\"10\"/></TableColumn>";
        arrayLinks += "<Link colName=\"c" + n + "\" fieldIdRef=\"" + id + "\"/>";
    }
    return "<FORM name=\"f_scale\" width=\"40\" height=\"20\"><VBox><Grid>" + grid + "</Grid><Table tabName=\"s_arr\" "
           "pageSize=\"5\">" + columns + "</Table></VBox><RecordView tabName=\"formonly\">" + links
           + "</RecordView><RecordView tabName=\"s_arr\">" + arrayLinks + "</RecordView></FORM>";
}

QByteArray displayValues()
{
    QByteArray names;
    QByteArray values;
    for (int i = 1; i <= fieldCount; ++i) {
        names += "<FIELD NAME=\"f" + QByteArray::number(i) + "\"/>";
        values += "<V>V" + QByteArray::number(i) + "-ABCD</V>";
    }
    // 0x100: red.
    return "<DISPLAYTO ATTRIBUTE=\"256\"><FIELDLIST>" + names + "</FIELDLIST><VS>" + values + "</VS></DISPLAYTO>";
}

QByteArray arrayRows()
{
    QByteArray text = "<ROWS>";
    for (int r = 1; r <= 4; ++r) {
        const QByteArray colour = r == 2 ? " BGCOLOR=\"#0000ff\"" : r == 3 ? " BGCOLOR=\"#00ff00\"" : "";
        text += "<ROW SUBSCRIPT=\"" + QByteArray::number(r) + "\"" + colour + "><VS><V>a" + QByteArray::number(r)
                + "</V><V>b</V><V>c</V></VS></ROW>";
    }
    return text + "</ROWS>";
}

// The server colour red of the values; other reds of the form (a cancel button) are darker.
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 110; }
// Row colours are drawn lightened.
bool isBlue(QRgb p) { return qBlue(p) > 220 && qBlue(p) - qRed(p) > 30 && qBlue(p) - qGreen(p) > 30; }
bool isGreen(QRgb p) { return qGreen(p) > 220 && qGreen(p) - qRed(p) > 30 && qGreen(p) - qBlue(p) > 30; }

// The first pixel right of a red text on row y that differs clearly from the field's ground:
// the edge of whatever comes next (the field's frame, the window's end).
int nextEdge(const QImage &image, int x, int y)
{
    while (x < image.width() && qRed(image.pixel(x, y)) - qGreen(image.pixel(x, y)) > 20)
        ++x;
    if (x >= image.width())
        return x;
    const QRgb ground = image.pixel(x, y);
    for (int i = x + 1; i < image.width(); ++i) {
        const QRgb p = image.pixel(i, y);
        if (qAbs(qGray(p) - qGray(ground)) > 40)
            return i;
    }
    return image.width();
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class tst_FormScaleE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void formIsReadableAndHit_data();
    void formIsReadableAndHit();
    void newWindowsOpenOnTheScreen();

private:
    QImage grabWindow(const QString &windowId);

    std::unique_ptr<DesktopClient> m_client;
};

void tst_FormScaleE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
    // The test itself measures in screen pixels.
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
}

void tst_FormScaleE2e::cleanup()
{
    if (!m_client)
        return;
    m_client->stop();
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_client->output().right(6000);
    m_client.reset();
}

QImage tst_FormScaleE2e::grabWindow(const QString &windowId)
{
    const QRect geometry = DesktopClient::windowGeometry(windowId);
    if (geometry.isNull())
        return QImage();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void tst_FormScaleE2e::formIsReadableAndHit_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("start-up default") << QString();
    QTest::newRow("1.0") << QStringLiteral("1.0");
    QTest::newRow("1.5") << QStringLiteral("1.5");
    // A choice below 1 looks smaller without a window scale below 1.
    QTest::newRow("0.8 chosen") << QStringLiteral("0.8");
}

void tst_FormScaleE2e::formIsReadableAndHit()
{
    QFETCH(QString, scale);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : {QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("GDK_SCALE"),
                                    QStringLiteral("TESK_SCALE_FACTOR"), QStringLiteral("QT_SCREEN_SCALE_FACTORS")})
        environment.remove(variable);
    if (!scale.isEmpty())
        environment.insert(QStringLiteral("TESK_SCALE_FACTOR"), scale);
    m_client = std::make_unique<DesktopClient>(builtClient());
    QVERIFY(m_client->start(environment, {QStringLiteral("-D")}));
    FakeRuntime &runtime = m_client->runtime();
    runtime.sendEnvelope(1, programId,
                         "<PROGRAMSTARTUP PROGRAMNAME=\"./scale\"/><OPENWINDOWWITHFORM WINDOW=\"w_scale\" SOURCE=\"f_scale\" "
                         "ID=\"1\" X=\"1\" Y=\"1\" H=\"24\" W=\"60\">" + scaleForm() + "</OPENWINDOWWITHFORM>" + displayValues());
    runtime.sendEnvelope(2, programId,
                         "<DISPLAYARRAY CONTEXT=\"1\" ARRCOUNT=\"4\" MAXARRSIZE=\"4\"><BEFORE_ROW_EVENT ID=\"11\"/>"
                         "<ONKEY_EVENT KEY=\"3028\" ID=\"29\"/><FIELDLIST><FIELD NAME=\"s_arr.*\"/></FIELDLIST>"
                         + arrayRows() + "</DISPLAYARRAY><WAITFOREVENT/>");
    QCOMPARE(DesktopClient::parseReply(runtime.readReply(15000)).id, QStringLiteral("11"));
    const QString window = m_client->findWindow(QStringLiteral("w_scale"));
    QVERIFY(!window.isEmpty());
    QVERIFY(DesktopClient::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));

    // Every field's red value is on the screen, whole: inside the window, with the field's frame
    // to the right of it, and below the label of its row. The window is looked at once the
    // window manager and the client have settled it: every value painted, and the same place
    // and picture twice in a row (a chosen scale lays the form out again after it is shown).
    QImage image;
    QList<QRect> values;
    QRect placed;
    bool settled = false;
    QDeadlineTimer painted(60000);
    while (!settled && !painted.hasExpired()) {
        QTest::qWait(100);
        const QRect now = DesktopClient::windowGeometry(window);
        const QImage grabbed = grabWindow(window);
        const QList<QRect> found = colourBands(grabbed, isRed);
        settled = found.size() == fieldCount && values.size() == fieldCount && now == placed && grabbed == image;
        placed = now;
        image = grabbed;
        values = found;
    }
    const QString name = QStringLiteral("form-12-fields-and-array-scale-%1").arg(scale.isEmpty() ? QStringLiteral("default") : scale);
    saveScreenshot(image, name);
    QCOMPARE(values.size(), fieldCount);
    for (const QRect &value : values) {
        QVERIFY2(value.bottom() < image.height() - 2 && value.right() < image.width() - 2,
                 qPrintable(QStringLiteral("a value at %1,%2 is cut by the window").arg(value.x()).arg(value.y())));
        const int frame = nextEdge(image, value.right() + 1, value.center().y());
        QVERIFY2(frame - value.right() >= 3 && frame < image.width(),
                 qPrintable(QStringLiteral("the value at y %1 runs into its field's edge").arg(value.y())));
    }

    // The rows painted blue (row 2) and green (row 3) are where a click selects them, and the
    // header just above row 1 is where a click sorts.
    const QList<QRect> second = colourBands(image, isBlue, 50, 5);
    const QList<QRect> third = colourBands(image, isGreen, 50, 5);
    QCOMPARE(second.size(), 1);
    QCOMPARE(third.size(), 1);
    const int rowHeight = third.first().top() - second.first().top();
    QVERIFY(rowHeight > 5);
    const QRect geometry = DesktopClient::windowGeometry(window);
    QCOMPARE(geometry, placed);
    auto click = [&](const QPoint &at) {
        const QPoint screen = geometry.topLeft() + at;
        return DesktopClient::xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
                                       QStringLiteral("click"), QStringLiteral("1")});
    };
    // A click before the form is armed again is dropped, as a user's click while the program works.
    auto waitForEvent = [&](int envelope) {
        const int waits = m_client->countOutput(waitTrace);
        runtime.sendEnvelope(envelope, programId, "<WAITFOREVENT/>");
        return m_client->waitForOutput(waitTrace, waits + 1);
    };
    QVERIFY(waitForEvent(3));
    QVERIFY(click(QPoint(third.first().center().x(), third.first().center().y())));
    const Reply row = DesktopClient::parseReply(runtime.readReply(15000));
    QCOMPARE(row.id, QStringLiteral("11"));
    QCOMPARE(row.attributes.value(QStringLiteral("ARRLINE")), QStringLiteral("3"));

    QVERIFY(waitForEvent(4));
    QVERIFY(click(QPoint(second.first().center().x(), second.first().top() - rowHeight - 4)));
    QCOMPARE(DesktopClient::parseReply(runtime.readReply(15000)).id, QStringLiteral("29"));
}

void tst_FormScaleE2e::newWindowsOpenOnTheScreen()
{
    m_client = std::make_unique<DesktopClient>(builtClient());
    // The second window of a program was last 743 pixels wide; it has no place of its own yet.
    // Another window was last at x 911 with that width, on a wider screen than this one.
    QVERIFY(QDir().mkpath(m_client->home() + QStringLiteral("/.tesk")));
    QFile settings(m_client->home() + QStringLiteral("/.tesk/settings.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[f_place]\nwidth=743\nheight=420\n[f_wide]\nposX=911\nposY=300\nwidth=743\nheight=420\n");
    settings.close();
    // Not the first start: that would begin with empty settings.
    QFile local(m_client->home() + QStringLiteral("/.tesk/settings-local.ini"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write("firstStartWithNewDesign=1\n");
    local.close();
    QVERIFY(m_client->start());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(screen.width(), 1280);

    // The main window, with its title bar, on the screen.
    const QString main = m_client->findWindow(QStringLiteral("TESK - Brisel Desktop Client"));
    QVERIFY(!main.isEmpty());
    QTRY_VERIFY2_WITH_TIMEOUT(
        screen.contains(DesktopClient::frameGeometry(main)),
        qPrintable(QStringLiteral("main window frame %1").arg(rectText(DesktopClient::frameGeometry(main)))),
        kWindowManagerMs);

    // A module container in the middle of the screen, of another program.
    auto window = [](const QByteArray &name, const QByteArray &form, const QByteArray &extra) {
        return "<OPENWINDOWWITHFORM WINDOW=\"" + name + "\" SOURCE=\"" + form + "\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" "
               "W=\"50\" " + extra + "><FORM name=\"" + form + "\" width=\"30\" height=\"4\"><VBox><Grid>"
               "<Label text=\"" + name + "\" posX=\"0\" posY=\"0\" gridWidth=\"10\"/></Grid></VBox></FORM>"
               "</OPENWINDOWWITHFORM>";
    };
    m_client->runtime().sendEnvelope(1, programId,
                                     "<PROGRAMSTARTUP PROGRAMNAME=\"./stamm\"/>"
                                     + window("w_stamm", "f_stamm", "MODULE_CONTEXT=\"Stammdaten\"") + "<WAITFOREVENT/>");
    // Either title at each look: a wait for the one that never comes would run to its end first.
    const qint64 pid = m_client->process().processId();
    QTRY_VERIFY_WITH_TIMEOUT(!XDoTool::windows(pid, QStringLiteral("w_stamm")).isEmpty()
                                 || !XDoTool::windows(pid, QStringLiteral("Stammdaten")).isEmpty(),
                             15000);

    // A second program's second window goes beside that container, but never off the screen.
    FakeRuntime second;
    QVERIFY(second.connectToClient(m_client->port()));
    second.sendEnvelope(1, programId + 1,
                        "<PROGRAMSTARTUP PROGRAMNAME=\"./place\"/>" + window("w_first", "f_first", QByteArray())
                            + window("w_place", "f_place", QByteArray()) + "<WAITFOREVENT/>");
    const QString placed = m_client->findWindow(QStringLiteral("w_place"));
    QVERIFY(!placed.isEmpty());
    // Wherever the window manager and the client settle it, the whole frame stays on the screen;
    // a loaded window manager places a new window after seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(
        screen.contains(DesktopClient::frameGeometry(placed)),
        qPrintable(QStringLiteral("form window frame %1").arg(rectText(DesktopClient::frameGeometry(placed)))),
        kWindowManagerMs);

    // A window last shown at x 911 with 743 pixels, of a third program.
    FakeRuntime third;
    QVERIFY(third.connectToClient(m_client->port()));
    third.sendEnvelope(1, programId + 2,
                       "<PROGRAMSTARTUP PROGRAMNAME=\"./wide\"/>" + window("w_wide", "f_wide", QByteArray()) + "<WAITFOREVENT/>");
    const QString wide = m_client->findWindow(QStringLiteral("w_wide"));
    QVERIFY(!wide.isEmpty());
    QTRY_VERIFY2_WITH_TIMEOUT(
        screen.contains(DesktopClient::frameGeometry(wide)),
        qPrintable(QStringLiteral("form window frame %1").arg(rectText(DesktopClient::frameGeometry(wide)))),
        kWindowManagerMs);
    // Once placed, they stay so.
    QVERIFY(third.expectSilence(500));
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("new-windows-on-a-1280-screen"));
    for (const QString &id : {main, placed, wide})
        QVERIFY2(screen.contains(DesktopClient::frameGeometry(id)),
                 qPrintable(QStringLiteral("window frame %1").arg(rectText(DesktopClient::frameGeometry(id)))));
}

TESK_TEST_MAIN(tst_FormScaleE2e)
} // namespace tst_formscale_e2e

#include "tst_formscale_e2e.moc"
