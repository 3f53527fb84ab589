/*
 * Table-driven checks of WindowStateStore against the settings group "win", plus its key building,
 * its reading of a widget and its clamping of a rectangle into a host area. Qt Test pairs each
 * test function with the rows of its _data function. load() and save() turn "key=value" strings
 * into a hash and plant it through store(); save() then reads the group back and compares it as a
 * sorted list. init() resets the settings, so no row depends on an earlier one.
 */
#include "TestMain.h"

#include "Settings.h"
#include "WindowStateStore.h"

#include <QWidget>

// The geometry group of one window in settings.ini: its name, what loads as usable and what a
// save writes or leaves alone.
class tst_WindowState : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, not just once per test function, so a group
    // planted by one row is gone for the next.
    void init();

    void keyFor_data();
    void keyFor();
    void load_data();
    void load();
    void save_data();
    void save();
    void fromWidgetTakesTheGivenGeometry();
    void clampToHost_data();
    void clampToHost();

private:
    static QHash<QString, QString> group() { return TESK::readSettingsGroupFromIni(QStringLiteral("win")); }
    static void store(const QHash<QString, QString> &values);
};

void tst_WindowState::init()
{
    TESK::resetSettingsIni();
}

// QVERIFY returns from this helper only. After a failed write the failure is recorded, but the
// calling test still runs on.
void tst_WindowState::store(const QHash<QString, QString> &values)
{
    // The values stay text on their way into the file, so a row can plant something unreadable
    // such as "abc" where a number belongs.
    QHash<QString, QVariant> converted;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        converted.insert(it.key(), it.value());
    QVERIFY(TESK::writeSettingsToIni(QStringLiteral("win"), converted));
}

void tst_WindowState::keyFor_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("key");
    QTest::newRow("digits only: the class name") << "12345" << "" << "QWidget";
    QTest::newRow("no name: the class name") << "" << "f_kunde" << "QWidget--f_kunde";
    QTest::newRow("name and suffix") << "browser" << "x" << "browser--x";
    // Without the suffix the "--" goes too: the key is "browser", not "browser--".
    QTest::newRow("a corrupt suffix is left out") << "browser" << "0.000000" << "browser";
    QTest::newRow("digits with a letter are a name") << "123a" << "" << "123a";
}

void tst_WindowState::keyFor()
{
    QFETCH(QString, objectName);
    QFETCH(QString, suffix);
    QFETCH(QString, key);
    QWidget widget;
    widget.setObjectName(objectName);
    QCOMPARE(WindowStateStore::keyFor(&widget, suffix), key);
    // Without a widget the key is empty whatever the suffix says.
    QCOMPARE(WindowStateStore::keyFor(nullptr, suffix), QString());
}

void tst_WindowState::load_data()
{
    QTest::addColumn<QStringList>("stored"); // key=value pairs
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("nothing stored") << QStringList() << false << false << QRect();
    // One bad dimension spoils the whole group: height and position are fine here, yet nothing of
    // them is returned.
    QTest::newRow("width 49: unusable") << QStringList{"width=49", "height=800", "posX=10", "posY=10"} << false << false
                                        << QRect();
    // The flag alone makes the state valid, but the bad width still keeps the geometry empty.
    QTest::newRow("width 49 but maximized") << QStringList{"width=49", "height=800", "windowIsMaximized=1"} << true
                                            << true << QRect();
    QTest::newRow("size without position: at 0,0") << QStringList{"width=800", "height=600"} << true << false
                                                   << QRect(0, 0, 800, 600);
    // A negative posX is accepted on loading, although saving a window at left -8 leaves the
    // stored position alone.
    QTest::newRow("everything") << QStringList{"width=800", "height=600", "posX=-8", "posY=30", "windowIsMaximized=0"}
                                << true << false << QRect(-8, 30, 800, 600);
    // 99999999999 is above the 32-bit limit of 2147483647, so it counts as unreadable like "abc".
    // The good size still makes the group valid.
    QTest::newRow("a bad position reads 0") << QStringList{"width=800", "height=600", "posX=abc", "posY=99999999999"}
                                            << true << false << QRect(0, 0, 800, 600);
    // 4294967346 is 2^32 + 50. Cut to 32 bits it would pass for a width of 50, so this row fails
    // if the range check is lost.
    QTest::newRow("a size beyond 32 bits is none") << QStringList{"width=4294967346", "height=600"} << false << false
                                                   << QRect();
    QTest::newRow("maximized only as 1") << QStringList{"width=800", "height=600", "windowIsMaximized=true"} << true
                                         << false << QRect(0, 0, 800, 600);
}

void tst_WindowState::load()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, valid);
    QFETCH(bool, maximized);
    QFETCH(QRect, geometry);
    QHash<QString, QString> values;
    // Splits at the first '=' only; a further '=' would stay in the value.
    for (const QString &pair : stored)
        values.insert(pair.section('=', 0, 0), pair.section('=', 1));
    // A row without pairs leaves the group absent instead of writing an empty one.
    if (!values.isEmpty())
        store(values);
    const WindowState state = WindowStateStore::load(QStringLiteral("win"));
    QCOMPARE(state.valid, valid);
    QCOMPARE(state.maximized, maximized);
    QCOMPARE(state.geometry, geometry);
    // An empty key never gives a usable state, whatever the row has stored.
    QVERIFY(!WindowStateStore::load(QString()).valid);
}

void tst_WindowState::save_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("skipSize");
    QTest::addColumn<bool>("skipPosition");
    QTest::addColumn<QStringList>("after");

    // These numbers differ from the ones the rows save, so a 5, 6, 700 or 500 in the result proves
    // that the key was left alone.
    const QStringList earlier{"posX=5", "posY=6", "width=700", "height=500"};
    // The expected lists are in alphabetical order because save() sorts what it finds before
    // comparing.
    QTest::newRow("normal window") << QStringList() << QRect(10, 20, 800, 600) << false << false << false
                                   << QStringList{"height=600", "posX=10", "posY=20", "width=800"};
    // The 1920x1080 of the maximized window must not replace 700x500, the size to go back to.
    QTest::newRow("maximized writes only the flag")
        << earlier << QRect(0, 0, 1920, 1080) << true << false << false
        << QStringList{"height=500", "posX=5", "posY=6", "width=700", "windowIsMaximized=1"};
    // The negative left edge holds back both coordinates: posY stays 6 although 20 would be fine.
    QTest::newRow("left -8: size only") << earlier << QRect(-8, 20, 800, 600) << false << false << false
                                        << QStringList{"height=600", "posX=5", "posY=6", "width=800"};
    QTest::newRow("never-maximized window gets no flag")
        << QStringList() << QRect(1, 2, 300, 200) << false << false << false
        << QStringList{"height=200", "posX=1", "posY=2", "width=300"};
    // Unlike the row before, the flag already stands in the group, so it has to be overwritten or
    // the window would load as maximized.
    QTest::newRow("the flag goes back to 0")
        << QStringList{"windowIsMaximized=1"} << QRect(1, 2, 300, 200) << false << false << false
        << QStringList{"height=200", "posX=1", "posY=2", "width=300", "windowIsMaximized=0"};
    // The narrow width blocks the height as well: 500 stays, not 200.
    QTest::newRow("below 50 no size") << earlier << QRect(1, 2, 49, 200) << false << false << false
                                      << QStringList{"height=500", "posX=1", "posY=2", "width=700"};
    QTest::newRow("size skipped") << earlier << QRect(1, 2, 300, 200) << false << true << false
                                  << QStringList{"height=500", "posX=1", "posY=2", "width=700"};
    QTest::newRow("position skipped") << earlier << QRect(1, 2, 300, 200) << false << false << true
                                      << QStringList{"height=200", "posX=5", "posY=6", "width=300"};
}

void tst_WindowState::save()
{
    QFETCH(QStringList, before);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximized);
    QFETCH(bool, skipSize);
    QFETCH(bool, skipPosition);
    QFETCH(QStringList, after);
    QHash<QString, QString> values;
    for (const QString &pair : before)
        values.insert(pair.section('=', 0, 0), pair.section('=', 1));
    if (!values.isEmpty())
        store(values);
    WindowState state;
    state.geometry = geometry;
    state.maximized = maximized;
    state.skipSize = skipSize;
    state.skipPosition = skipPosition;
    WindowStateStore::save(QStringLiteral("win"), state);
    QStringList found;
    const QHash<QString, QString> stored = group();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        found << it.key() + '=' + it.value();
    found.sort();
    QCOMPARE(found, after);
}

void tst_WindowState::fromWidgetTakesTheGivenGeometry()
{
    QWidget widget;
    // Differs from the rectangle passed below, so the comparison shows which of the two was taken.
    widget.setGeometry(1, 1, 100, 100);
    const WindowState state = WindowStateStore::fromWidget(&widget, true, QRect(40, 50, 600, 400));
    QCOMPARE(state.geometry, QRect(40, 50, 600, 400));
    QVERIFY(state.maximized);
    QVERIFY(state.valid);
    QVERIFY(!state.skipSize && !state.skipPosition);
    QVERIFY(!WindowStateStore::fromWidget(nullptr, true, QRect(40, 50, 600, 400)).valid);
}

void tst_WindowState::clampToHost_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("host");
    QTest::addColumn<QRect>("result");
    const QRect host(0, 0, 1920, 1080);
    // The width is cut to 1920 first; only x = 0 then leaves room for it.
    QTest::newRow("2000 wide on 1920") << QRect(300, 10, 2000, 500) << host << QRect(0, 10, 1920, 500);
    QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << host << QRect(100, 100, 400, 300);
    // 1800 + 400 = 2200 passes the edge at 1920, so x becomes 1920 - 400 = 1520.
    QTest::newRow("past the right edge moves left") << QRect(1800, 100, 400, 300) << host << QRect(1520, 100, 400, 300);
    // The host starts at y = 30, and that is the limit, not 0.
    QTest::newRow("above the top moves down") << QRect(10, -50, 400, 300) << QRect(0, 30, 1920, 1050)
                                              << QRect(10, 30, 400, 300);
    QTest::newRow("invalid host: unchanged") << QRect(-5, -5, 10, 10) << QRect() << QRect(-5, -5, 10, 10);
}

void tst_WindowState::clampToHost()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, host);
    QFETCH(QRect, result);
    QCOMPARE(WindowStateStore::clampToHost(rect, host), result);
}

// The class with Q_OBJECT stands in a .cpp file, so moc's result has to be included after it, or
// linking fails.
TESK_TEST_MAIN(tst_WindowState)
#include "tst_windowstate.moc"
