#include "TestMain.h"

#include "BuiltPaths.h"
#include "ColourBands.h"
#include "DesktopClient.h"
#include "Screenshot.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

#include <functional>
#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_clientlook_e2e {

// What a person sees of the running client at the scale it starts with, in the light and the
// dark theme: a customer window of twelve fields with a date field, a field with a magnifier
// button and two buttons below, and the login window on both of its tabs. Field values are
// shown in red, so the checks find on the screen what the client drew.
namespace {

constexpr int programId = 4712;
constexpr int fieldCount = 12;
const QByteArray birthday = "24.12.1980";

// Rows 1 to 9 are plain fields; 10 shows the birthday as plain text, the measure for 11, the
// date field; 12 is the customer number with its magnifier.
QByteArray customerForm()
{
    QByteArray grid;
    QByteArray links;
    for (int i = 1; i <= fieldCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray y = QByteArray::number(i - 1);
        const QByteArray place = "posX=\"18\" posY=\"" + y + "\"";
        QByteArray widget = "<Edit width=\"12\" " + place + " gridWidth=\"12\"/>";
        QByteArray type = "CHAR(12)";
        if (i == 11) {
            widget = "<DateEdit width=\"10\" " + place + " gridWidth=\"10\"/>";
            type = "DATE";
        } else if (i == 12) {
            widget = "<ButtonEdit width=\"8\" image=\"pics/lupe.png\" action=\"zoom\" " + place + " gridWidth=\"8\"/>";
            type = "CHAR(8)";
        }
        grid += "<Label text=\"Kundenfeld " + n + "\" posX=\"0\" posY=\"" + y + "\" gridWidth=\"16\"/>"
                "<FormField name=\"kunde.f" + n + "\" colName=\"f" + n + "\" sqlTabName=\"kunde\" sqlType=\"" + type
                + "\" fieldId=\"" + QByteArray::number(i - 1) + "\">" + widget + "</FormField>";
        links += "<Link colName=\"f" + n + "\" fieldIdRef=\"" + QByteArray::number(i - 1) + "\"/>";
    }
    grid += "<FormField name=\"formonly.save\" colName=\"save\" sqlTabName=\"formonly\" fieldId=\"20\">"
            "<Button text=\"Speichern\" action=\"save\" width=\"12\" posX=\"0\" posY=\"13\" gridWidth=\"12\"/></FormField>"
            "<FormField name=\"formonly.quit\" colName=\"quit\" sqlTabName=\"formonly\" fieldId=\"21\">"
            "<Button text=\"Abbrechen\" action=\"quit\" width=\"12\" posX=\"18\" posY=\"13\" gridWidth=\"12\"/></FormField>";
    return "<FORM name=\"f_kunde\" width=\"40\" height=\"14\"><VBox><Grid>" + grid
           + "</Grid></VBox><RecordView tabName=\"kunde\">" + links + "</RecordView></FORM>";
}

QByteArray displayValues()
{
    QByteArray names;
    QByteArray values;
    for (int i = 1; i <= fieldCount; ++i) {
        names += "<FIELD NAME=\"f" + QByteArray::number(i) + "\"/>";
        const QByteArray value = i == 10 || i == 11 ? birthday : i == 12 ? QByteArray("10048890")
                                                                          : "K" + QByteArray::number(i) + "-ABCD";
        values += "<V>" + value + "</V>";
    }
    // 0x100: red.
    return "<DISPLAYTO ATTRIBUTE=\"256\"><FIELDLIST>" + names + "</FIELDLIST><VS>" + values + "</VS></DISPLAYTO>";
}

bool isRed(QRgb p) { return qRed(p) > 190 && qGreen(p) < 120 && qBlue(p) < 120; }

// The bounding box of the pixels close to the colour; null when there are fewer than minimum.
QRect areaOf(const QImage &image, const QColor &colour, int minimum = 60, int fromY = 0)
{
    QRect area;
    int count = 0;
    for (int y = fromY; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (qAbs(p.red() - colour.red()) + qAbs(p.green() - colour.green()) + qAbs(p.blue() - colour.blue()) < 24) {
                area = area.united(QRect(x, y, 1, 1));
                ++count;
            }
        }
    }
    return count >= minimum ? area : QRect();
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class tst_ClientLookE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void customerWindow_data();
    void customerWindow();
    void loginWindowTabs_data();
    void loginWindowTabs();
    void themeChosenInTheMenu();
    void dashboardFirstRow_data();
    void dashboardFirstRow();

private:
    bool startClient(bool dark);
    QImage grabWindow(const QString &windowId, const std::function<bool(const QImage &)> &ready = {});

    std::unique_ptr<DesktopClient> m_client;
};

void tst_ClientLookE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
}

void tst_ClientLookE2e::cleanup()
{
    if (!m_client)
        return;
    m_client->stop();
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_client->output().right(6000);
    m_client.reset();
}

bool tst_ClientLookE2e::startClient(bool dark)
{
    m_client = std::make_unique<DesktopClient>(builtClient());
    // The theme the user chose last time, in the client's own store.
    const QString store = m_client->home() + QStringLiteral("/.config/Brisel AG");
    QDir().mkpath(store);
    QFile theme(store + QStringLiteral("/Brisel Desktop Client.conf"));
    if (!theme.open(QIODevice::WriteOnly))
        return false;
    theme.write(dark ? "[appearance]\ntheme=1\n" : "[appearance]\ntheme=0\n");
    theme.close();
    // The scale the client chooses for itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : {QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("GDK_SCALE"),
                                    QStringLiteral("TESK_SCALE_FACTOR"), QStringLiteral("QT_SCREEN_SCALE_FACTORS")})
        environment.remove(variable);
    return m_client->start(environment);
}

QImage tst_ClientLookE2e::grabWindow(const QString &windowId, const std::function<bool(const QImage &)> &ready)
{
    QImage image;
    QDeadlineTimer painted(15000);
    do {
        QTest::qWait(100);
        const QRect geometry = DesktopClient::windowGeometry(windowId);
        if (geometry.isNull())
            continue;
        image = QGuiApplication::primaryScreen()
                    ->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
    } while ((image.isNull() || (ready && !ready(image))) && !painted.hasExpired());
    return image;
}

void tst_ClientLookE2e::customerWindow_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

void tst_ClientLookE2e::customerWindow()
{
    QFETCH(bool, dark);
    QVERIFY(startClient(dark));
    FakeRuntime &runtime = m_client->runtime();
    runtime.sendEnvelope(1, programId,
                         "<PROGRAMSTARTUP PROGRAMNAME=\"./kunden\"><ENV NAME=\"DBDATE\" VALUE=\"DMY4.\"/></PROGRAMSTARTUP>"
                         "<OPENWINDOWWITHFORM WINDOW=\"w_kunde\" SOURCE=\"f_kunde\" ID=\"1\" X=\"1\" Y=\"1\" H=\"24\" W=\"60\">"
                             + customerForm() + "</OPENWINDOWWITHFORM>" + displayValues());
    runtime.sendEnvelope(2, programId,
                         "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>"
                         "<FIELDLIST><FIELD NAME=\"f1\"/></FIELDLIST></INPUT><WAITFOREVENT/>");
    QCOMPARE(DesktopClient::parseReply(runtime.readReply()).id, QStringLiteral("11"));
    const QString window = m_client->findWindow(QStringLiteral("w_kunde"));
    QVERIFY(!window.isEmpty());

    // The field under input shows what is typed, empty so far; the other eleven their values.
    const int shown = fieldCount - 1;
    const QImage image = grabWindow(window, [&](const QImage &shot) { return colourBands(shot, isRed).size() >= shown; });
    saveScreenshot(image, dark ? QStringLiteral("customer-window-dark") : QStringLiteral("customer-window-light"));
    const QList<QRect> values = colourBands(image, isRed);
    QCOMPARE(values.size(), shown);

    // The whole date shows, as wide as the same text in a plain field.
    const QRect plain = values.at(shown - 3);
    const QRect date = values.at(shown - 2);
    QVERIFY2(qAbs(date.width() - plain.width()) <= 2,
             qPrintable(QStringLiteral("the date shows %1 px of the %2 px of its text").arg(date.width()).arg(plain.width())));

    // The buttons below the last field, whole: as high as a field, where a window one row short
    // showed a scroll bar and cut them.
    const QRect last = values.last();
    const int rowPitch = values.at(1).top() - values.at(0).top();
    const QColor ground = image.pixelColor(12, last.bottom() + last.height());
    auto differs = [&](int x, int y) { return qAbs(image.pixelColor(x, y).lightness() - ground.lightness()) > 8; };
    // Half a row below the last value its field has ended: the first row drawn across from
    // there is the buttons'.
    int row = last.bottom() + rowPitch / 2;
    int edge = -1;
    for (; row < image.height() && edge < 0; ++row) {
        int count = 0;
        int left = -1;
        for (int x = 0; x < image.width() / 2; ++x) {
            if (differs(x, row)) {
                left = left < 0 ? x : left;
                ++count;
            }
        }
        if (count > 40)
            edge = left;
    }
    QVERIFY2(edge >= 0, "no button below the last field");
    // Its left edge, up and down: the whole height of the button.
    --row;
    int buttonTop = row;
    int buttonBottom = row;
    while (buttonTop > 0 && differs(edge, buttonTop - 1))
        --buttonTop;
    while (buttonBottom + 1 < image.height() && differs(edge, buttonBottom + 1))
        ++buttonBottom;
    QVERIFY2(buttonBottom - buttonTop + 1 >= rowPitch * 2 / 3 && buttonBottom < image.height() - 3,
             qPrintable(QStringLiteral("%1 px of the buttons show, from y %2 in a window %3 high; a row is %4 px")
                            .arg(buttonBottom - buttonTop + 1).arg(buttonTop).arg(image.height()).arg(rowPitch)));

    // The magnifier: a picture right of the customer number, not an empty box. Down a column of
    // an empty box or of a frame the colour stays the same; the picture's strokes change it.
    const QRect number = values.last();
    int columns = 0;
    for (int x = number.right() + 6; x < qMin(image.width(), number.right() + 50); ++x) {
        int lightest = 0;
        int darkest = 255;
        for (int y = number.top() - 2; y <= number.bottom() + 2; ++y) {
            lightest = qMax(lightest, image.pixelColor(x, y).lightness());
            darkest = qMin(darkest, image.pixelColor(x, y).lightness());
        }
        columns += lightest - darkest > 30 ? 1 : 0;
    }
    QVERIFY2(columns >= 6, qPrintable(QStringLiteral("%1 columns of a picture beside the customer number").arg(columns)));
}

void tst_ClientLookE2e::loginWindowTabs_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

void tst_ClientLookE2e::loginWindowTabs()
{
    QFETCH(bool, dark);
    QVERIFY(startClient(dark));
    const QString window = m_client->findWindow(QStringLiteral("TESK - Brisel Desktop Client"));
    QVERIFY(!window.isEmpty());
    QVERIFY(DesktopClient::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
    // The squares of the OK and Cancel pictures.
    const QColor okTile(QStringLiteral("#7aa186"));
    const QColor cancelTile(QStringLiteral("#984423"));
    for (const QString &tab : {QStringLiteral("user"), QStringLiteral("admin")}) {
        QVERIFY(DesktopClient::key(tab == QLatin1String("user") ? QStringLiteral("alt+u") : QStringLiteral("alt+a")));
        // The tab bar shows which tab is on, in the theme's active tab colour.
        const QImage image = grabWindow(window, [&](const QImage &shot) {
            return !areaOf(shot, okTile).isNull() && !areaOf(shot, cancelTile).isNull();
        });
        saveScreenshot(image, QStringLiteral("login-%1-tab-%2").arg(tab, dark ? QStringLiteral("dark") : QStringLiteral("light")));
        const QRect ok = areaOf(image, okTile);
        const QRect cancel = areaOf(image, cancelTile);
        QVERIFY2(!ok.isNull() && !cancel.isNull(), qPrintable(tab));
        // Whole, with room to the window's edge.
        for (const QRect &button : {ok, cancel})
            QVERIFY2(button.height() >= 20 && button.bottom() < image.height() - 4 && button.right() < image.width() - 4,
                     qPrintable(QStringLiteral("%1 tab: a button at %2 in %3x%4").arg(tab, rectText(button))
                                    .arg(image.width()).arg(image.height())));
        // The button's own ground right of its text is the theme's.
        const QColor beside = image.pixelColor(ok.left() + ok.width() * 3 / 4, ok.top() + 6);
        QVERIFY2(dark ? beside.lightness() < 100 : beside.lightness() > 180, qPrintable(beside.name()));
    }
}

void tst_ClientLookE2e::themeChosenInTheMenu()
{
    QVERIFY(startClient(false));
    const QString window = m_client->findWindow(QStringLiteral("TESK - Brisel Desktop Client"));
    QVERIFY(!window.isEmpty());
    QVERIFY(DesktopClient::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
    // Options, Theme, Dark.
    QVERIFY(DesktopClient::key(QStringLiteral("alt+o")));
    QVERIFY(DesktopClient::key(QStringLiteral("t")));
    QVERIFY(DesktopClient::key(QStringLiteral("d")));
    const QString message = m_client->findWindow(QStringLiteral("Theme Changed"));
    QVERIFY2(!message.isEmpty(), "the client did not ask for the restart");

    // The information picture in the text colour on the dark ground, not black.
    const QImage box = grabWindow(message);
    saveScreenshot(box, QStringLiteral("theme-changed-message-dark"));
    int light = 0;
    int black = 0;
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < qMin(box.width(), 70); ++x) {
            const QColor p = box.pixelColor(x, y);
            light += p.lightness() > 200 ? 1 : 0;
            black += p.lightness() < 20 ? 1 : 0;
        }
    }
    QVERIFY2(light > 40 && black < 10, qPrintable(QStringLiteral("%1 light and %2 black pixels").arg(light).arg(black)));

    // Behind it the login window took the dark theme already: its buttons and its tabs.
    const QImage login = grabWindow(window);
    saveScreenshot(login, QStringLiteral("login-after-choosing-dark"));
    // The row of OK and Cancel, below the message in the window's middle.
    const QRect ok = areaOf(login, QColor(QStringLiteral("#7aa186")), 60, login.height() * 3 / 4);
    QVERIFY(!ok.isNull());
    const QColor beside = login.pixelColor(ok.left() + ok.width() * 3 / 4, ok.top() + 6);
    QVERIFY2(beside.lightness() < 100, qPrintable(beside.name()));
    // The tab that is not chosen is dark too; in the light theme it was #f9f9f9.
    QVERIFY(areaOf(login.copy(0, 0, login.width(), 90), QColor(QStringLiteral("#f9f9f9")), 100).isNull());
}

void tst_ClientLookE2e::dashboardFirstRow_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

// The dashboard of a master program with six tiles, in its form's splitter, where it takes the
// window's height: the first row starts inside the view,
// with its gold top edge, and the second row follows a tile's height below.
void tst_ClientLookE2e::dashboardFirstRow()
{
    QFETCH(bool, dark);
    QVERIFY(startClient(dark));
    auto frontCall = [](const char *name, const QList<QByteArray> &values) {
        QByteArray call = QByteArray("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"") + name + "\" EXPECT=\"0\"><VS>";
        for (const QByteArray &value : values)
            call += "<V>" + value + "</V>";
        return call + "</VS></FRONTCALL>";
    };
    QByteArray tiles;
    for (const char *name : {"SALES", "COSTS", "STOCK", "ORDERS", "CASH", "STAFF"})
        tiles += frontCall("ui.dashboard.additem", {name, "umsatz", QByteArray(name).toLower(), "p_run", "A", "MAIN",
                                                    "1", "", "kpi", ""});
    m_client->runtime().sendEnvelope(
        1, programId,
        "<PROGRAMSTARTUP PROGRAMNAME=\"./p_master\"/><OPENWINDOWWITHFORM WINDOW=\"w_master\" SOURCE=\"f_master\" ID=\"1\" "
        "X=\"1\" Y=\"1\" H=\"10\" W=\"50\"><FORM name=\"f_master\" width=\"40\" height=\"2\"><VBox>"
        "<HBox style=\"splitter\"><VBox><Grid><Label text=\"Start\" posX=\"0\" posY=\"0\" gridWidth=\"10\"/></Grid></VBox>"
        "</HBox></VBox></FORM></OPENWINDOWWITHFORM>"
            + frontCall("ui.form.setattributes", {"", "dashboard", "A|MAIN"}) + tiles + "<WAITFOREVENT/>");
    const QString window = m_client->findWindow(QStringLiteral("w_master"));
    QVERIFY(!window.isEmpty());

    // Rows of the picture with a stretch of the tiles' gold border, shorter than the window's
    // gold header across.
    const QColor gold(QStringLiteral("#c8a862"));
    auto longestGold = [&](const QImage &image, int y) {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            run = qAbs(p.red() - gold.red()) + qAbs(p.green() - gold.green()) + qAbs(p.blue() - gold.blue()) < 30
                ? run + 1
                : 0;
            longest = qMax(longest, run);
        }
        return longest;
    };
    auto borderRows = [&](const QImage &image) {
        // Below the window's gold header with its name and logo.
        int below = 0;
        for (int y = 0; y < image.height() / 3; ++y) {
            if (longestGold(image, y) > image.width() - 40)
                below = y + 1;
        }
        QList<QRect> bands;
        for (int y = below; y < image.height(); ++y) {
            const int longest = longestGold(image, y);
            if (longest < 120 || longest > image.width() - 40)
                continue;
            if (!bands.isEmpty() && bands.last().bottom() >= y - 1)
                bands.last().setBottom(y);
            else
                bands << QRect(0, y, image.width(), 1);
        }
        return bands;
    };
    // Whatever height the user gives the window.
    for (int height : {520, 760}) {
        QVERIFY(DesktopClient::xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window,
                                        QStringLiteral("900"), QString::number(height)}));
        QList<QRect> edges;
        const QImage image = grabWindow(window, [&](const QImage &shot) {
            return shot.height() == height && (edges = borderRows(shot)).size() >= 3;
        });
        saveScreenshot(image, QStringLiteral("dashboard-six-tiles-%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(height));
        QVERIFY2(edges.size() >= 3, qPrintable(QStringLiteral("%1 edges at height %2").arg(edges.size()).arg(height)));
        // Top and bottom edge of the first row a tile apart, then the second row's top a gap below.
        const int tile = edges.at(1).top() - edges.at(0).top();
        const int gap = edges.at(2).top() - edges.at(1).top();
        QVERIFY2(tile > 60 && gap < tile,
                 qPrintable(QStringLiteral("height %1: edges at %2, %3, %4")
                                .arg(height).arg(edges.at(0).top()).arg(edges.at(1).top()).arg(edges.at(2).top())));
    }
}

TESK_TEST_MAIN(tst_ClientLookE2e)
} // namespace tst_clientlook_e2e

#include "tst_clientlook_e2e.moc"
