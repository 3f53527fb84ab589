// One dashboard tile as the user sees it: sizes by font size, icon places and the delete area,
// value texts, the KPI row with its trend arrow and sparkline, planer, gauge and world clock,
// title fitting; the look of each kind (gold rounded frame, label colours) on its own and inside
// the dashboard's scene, in the light and the dark theme, with screenshots.
#include "TestMain.h"

#include "DashboardClock.h"
#include "DashboardConfigurationWidget.h"
#include "DashboardItem.h"
#include "DashboardScene.h"
#include "DashboardView.h"
#include "DisplaySettings.h"
#include "GaugeWidget.h"
#include "ScopedHome.h"
#include "Screenshot.h"
#include "StoreNames.h"
#include "ThemeColors.h"
#include "SparklineWidget.h"
#include "ThemeManager.h"
#include "TrendArrow.h"
#include "WorldClockWidget.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>
#include <QListWidget>
#include <QSettings>

#include <memory>

namespace {

// The default tile of most tests: named SALES, with a module icon that the resources hold and a
// program with one argument.
std::unique_ptr<DashboardItem> tile(const QString &icon = QStringLiteral("testmodule"),
                                    const QString &title = QStringLiteral("Umsatz"))
{
    return std::make_unique<DashboardItem>(QStringLiteral("SALES"), icon, title, QStringLiteral("prog arg"));
}

QString valueText(const DashboardItem &item)
{
    const auto *label = item.findChild<QLabel *>(QStringLiteral("kpiValue"));
    // The placeholder turns a missing label into a readable mismatch. It also keeps that case
    // apart from a label that exists and is empty, which one row of textInKpiMode expects.
    return label ? label->text() : QStringLiteral("<no value label>");
}

// A tile of one kind as the server fills it.
std::unique_ptr<DashboardItem> tileOfKind(const QString &kind)
{
    // The world clock needs neither icon nor program; setting its cities is what switches the tile
    // to clock mode.
    if (kind == QLatin1String("world clock")) {
        auto clock = std::make_unique<DashboardItem>(QStringLiteral("WORLDCLOCK"), QString(), QStringLiteral("Weltzeit"),
                                                     QString());
        clock->setWorldClockCities({"BER", "NYC", "TYO"});
        return clock;
    }
    if (kind == QLatin1String("new task"))
        return std::make_unique<DashboardItem>(QStringLiteral("NEW"), QStringLiteral("neue-aufgabe"),
                                               QStringLiteral("Neue Aufgabe"), QStringLiteral("neue-aufgabe"));
    // The remaining kinds share this tile. A kind that matches none of the branches, such as
    // plain, gets it back unchanged.
    auto item = tile(QStringLiteral("testmodule"), QStringLiteral("Offene Posten"));
    if (kind == QLatin1String("kpi")) {
        item->setWidgetType(QStringLiteral("kpi"));
        item->setKpiValue(12500, QStringLiteral("EUR"), 2);
        // The history also sets the trend, from the first and last value: 80 to 125 is about +56%.
        item->setSparklineData({80, 95, 90, 110, 125});
    } else if (kind == QLatin1String("gauge")) {
        item->setGaugeData(72, 100);
    } else if (kind == QLatin1String("secondary")) {
        item->setSecondaryText(QStringLiteral("3 überfällig"));
    } else if (kind == QLatin1String("planer")) {
        item->setPlanerData(4, 7);
    }
    return item;
}

// The tile drawn as the dashboard draws it: through its proxy in the scene.
QImage renderedInScene(const DashboardView &view, const QString &name)
{
    // An unknown name gives a null image, which look() checks before it reads pixels.
    const QGraphicsProxyWidget *proxy = view.scene()->proxyByName(name);
    if (!proxy)
        return {};
    QImage image(proxy->size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // A loud colour that no check expects, so a spot the scene leaves unpainted cannot pass for
    // frame or background.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    // Source and target have the same size, so the tile is drawn at scale 1 and a pixel here has
    // the same coordinates as in a grab of the tile alone.
    view.scene()->render(&painter, QRectF(QPointF(0, 0), proxy->size()), proxy->sceneBoundingRect());
    return image;
}

// Looks for one pixel of exactly this colour. The smoothed edges of letters are blended with the
// background, so text is recognised by the solid core of its strokes.
bool showsColour(const QImage &image, const QRect &area, const QColor &colour)
{
    // Clipping keeps pixelColor() within the image. An empty area, as for a label that was not
    // found, runs no loop and gives false.
    const QRect inside = area & image.rect();
    // QRect's bottom and right are the last pixels inside the rectangle, hence the comparison with
    // <=.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}

} // namespace

class tst_DashboardTile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sizeFollowsTheFont_data();
    void sizeFollowsTheFont();
    void iconsAndDeleteArea();
    void newTaskTile();
    void kpiValues_data();
    void kpiValues();
    void textInKpiMode_data();
    void textInKpiMode();
    void textOutsideKpiModeLeavesTheValue();
    void kpiRowShowsTrendAndSparkline();
    void trendFromHistory_data();
    void trendFromHistory();
    void planerCounts();
    void gaugeAndTypes_data();
    void gaugeAndTypes();
    void worldClock();
    void longTitles();
    void titleFitting_data();
    void titleFitting();
    void styleFollowsTheTheme();
    void screenshots_data();
    void screenshots();
    void look_data();
    void look();

private:
    std::unique_ptr<ScopedHome> m_home;
};

void tst_DashboardTile::init()
{
    m_home = std::make_unique<ScopedHome>();
    // The display settings live outside HOME: each case starts without a font size.
    QFile::remove(TESK::displaySettingsIniPath());
    // The font size can also stand in this second store, and a value left there would spoil the
    // row that expects no setting.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, TESK::storeOrganisation(TESK::SettingsStore::Install),
              TESK::storeApplication(TESK::SettingsStore::Install))
        .remove(QStringLiteral("Display/fontSize"));
}

void tst_DashboardTile::cleanup()
{
    m_home.reset();
}

// 0 means that no size is saved. The other sizes scale the base of 183 by 112, or 285 by 112 for
// the clock, by a tenth of the font size, held between 0.9 and 1.8.
void tst_DashboardTile::sizeFollowsTheFont_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("clockSize");

    QTest::newRow("no setting") << 0 << QSize(183, 112) << QSize(285, 112);
    // 8 would give 0.8 and is raised to 0.9: 183 becomes 164.7, rounded to 165, and 112 becomes
    // 100.8, rounded to 101.
    QTest::newRow("8 is held at 0.9") << 8 << QSize(165, 101) << QSize(257, 101);
    // Within the limits, so the factor is 1.2: 219.6 is rounded to 220 and 134.4 to 134.
    QTest::newRow("12") << 12 << QSize(220, 134) << QSize(342, 134);
    // 20 would give 2.0 and is lowered to 1.8: 329.4 is rounded to 329 and 201.6 to 202.
    QTest::newRow("20 is held at 1.8") << 20 << QSize(329, 202) << QSize(513, 202);
}

void tst_DashboardTile::sizeFollowsTheFont()
{
    QFETCH(int, fontSize);
    QFETCH(QSize, size);
    QFETCH(QSize, clockSize);
    if (fontSize > 0)
        QVERIFY(TESK::saveDisplaySetting("Display/fontSize", fontSize));
    // Created only after the font size is saved, so that the new tile can take it into account.
    auto item = tile();
    QCOMPARE(item->size(), size);
    item->setKpiValue(5, QString(), 2);
    // KPI mode leaves the size alone; only the clock mode below makes the tile wider.
    QCOMPARE(item->size(), size);
    item->setWorldClockMode(true);
    QCOMPARE(item->size(), clockSize);
    const auto *clock = item->findChild<WorldClockWidget *>(QStringLiteral("worldClockWidget"));
    QVERIFY(clock);
    // The clock fills the tile except for 5 pixels on each side, so 285 by 112 leaves it 275 by
    // 102.
    QCOMPARE(clock->geometry(), QRect(5, 5, clockSize.width() - 10, clockSize.height() - 10));
}

void tst_DashboardTile::iconsAndDeleteArea()
{
    auto item = tile();
    const auto *module = item->findChild<QLabel *>(QStringLiteral("moduleIcon"));
    const auto *action = item->findChild<QLabel *>(QStringLiteral("actionIcon"));
    QVERIFY(module);
    QVERIFY(action);
    // Both icons are 24 pixels wide and end at 175, which is 8 pixels from the right edge of the
    // 183 pixel tile. This one also keeps 8 pixels from the top, the action icon 8 from the
    // bottom.
    QCOMPARE(module->geometry(), QRect(151, 8, 24, 24));
    QCOMPARE(action->geometry(), QRect(151, 80, 24, 24));
    const QRect area = item->deleteRect();
    // The delete area is the action icon grown by 5 pixels on each side. The icon covers 151 to
    // 174 across and 80 to 103 down, so the area runs from 146 to 179 and from 75 to 108.
    QCOMPARE(area.left(), 146);
    QCOMPARE(area.right(), 179);
    QCOMPARE(area.top(), 75);
    QCOMPARE(area.bottom(), 108);
    // Clicks on the module icon go through to the tile, while the action icon receives its own.
    QVERIFY(module->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(!action->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A module icon the resources do not hold is left out; the delete area stays.
    auto plain = tile(QStringLiteral("no_such_icon"));
    QVERIFY(!plain->findChild<QLabel *>(QStringLiteral("moduleIcon")));
    QCOMPARE(plain->deleteRect(), area);
}

void tst_DashboardTile::newTaskTile()
{
    // The same constructor as for other tiles; with these arguments the tile must recognise itself
    // as the new-task tile.
    DashboardItem item(QStringLiteral("NEW"), QStringLiteral("neue-aufgabe"), QStringLiteral("Neu"),
                       QStringLiteral("neue-aufgabe"));
    QVERIFY(item.isNewTaskTile());
    QVERIFY(!item.findChild<QLabel *>(QStringLiteral("moduleIcon")));
    QVERIFY(item.findChild<QLabel *>(QStringLiteral("actionIcon")));
    // What the user sees: colours and fonts as the tile is shown.
    item.show();
    // The title label is looked up by position: the tests rely on it being the first label of the
    // tile.
    const QLabel *title = item.findChildren<QLabel *>().value(0);
    QVERIFY(title->font().bold());
    QCOMPARE(title->palette().color(QPalette::WindowText).name(), ThemeColors::brandingGold().name());
    // A new title keeps the bold gold.
    item.setText(QStringLiteral("Noch eine Aufgabe"));
    QVERIFY(title->font().bold());
    QCOMPARE(title->palette().color(QPalette::WindowText).name(), ThemeColors::brandingGold().name());
}

void tst_DashboardTile::kpiValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");

    // Two decimals are passed in each row, yet a whole number is shown without them.
    QTest::newRow("whole number") << 12.0 << "" << "12";
    QTest::newRow("two decimals") << 999.5 << "" << "999.50";
    // From 1000 on the value is shortened to one decimal and a K, and millions likewise to an M.
    QTest::newRow("thousand") << 1000.0 << "" << "1.0K";
    QTest::newRow("millions") << 2500000.0 << "" << "2.5M";
    // The unit follows after a blank.
    QTest::newRow("with a unit") << 42.0 << "kg" << "42 kg";
    QTest::newRow("negative") << -3.25 << "" << "-3.25";
}

void tst_DashboardTile::kpiValues()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    auto item = tile();
    QVERIFY(!item->isKpiMode());
    item->setKpiValue(value, unit, 2);
    QVERIFY(item->isKpiMode());
    QCOMPARE(valueText(*item), text);
}

void tst_DashboardTile::textInKpiMode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("title");

    QTest::newRow("number, then label") << "42 Offene Posten" << "42" << "Offene Posten";
    // The comma is read as a decimal sign, and 12,5 is shown with two decimals. The colon between
    // label and number belongs to neither.
    QTest::newRow("label, colon, comma number") << "Umsatz: 12,5" << "12.50" << "Umsatz";
    // More than two decimals in the text are kept instead of being rounded.
    QTest::newRow("three decimals kept") << "Quote: 7.125" << "7.125" << "Quote";
    // The value label exists in KPI mode but was never filled, so it stays empty while the title
    // changes.
    QTest::newRow("no number changes only the title") << "Ohne Zahl" << "" << "Ohne Zahl";
}

void tst_DashboardTile::textInKpiMode()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, title);
    auto item = tile();
    // The mode has to be set before the text, since setText() takes a number out only in KPI mode.
    item->setWidgetType(QStringLiteral("kpi"));
    item->setText(text);
    QCOMPARE(valueText(*item), value);
    // text() is what the title label shows now, title() is what the tile was created with.
    QCOMPARE(item->text(), title);
    QCOMPARE(item->title(), QStringLiteral("Umsatz")); // the constructor's title is kept
}

void tst_DashboardTile::textOutsideKpiModeLeavesTheValue()
{
    auto item = tile();
    // The same text that KPI mode splits into 42 and Offene Posten stays whole here.
    item->setText(QStringLiteral("42 Offene Posten"));
    QCOMPARE(item->text(), QStringLiteral("42 Offene Posten"));
    QVERIFY(!item->findChild<QLabel *>(QStringLiteral("kpiValue")));
    QVERIFY(!item->isKpiMode());
}

void tst_DashboardTile::kpiRowShowsTrendAndSparkline()
{
    auto item = tile();
    // isVisible() is false for children of a hidden tile, so it must be shown before the
    // visibility checks.
    item->show();
    item->setKpiValue(12, QString(), 2);
    item->setTrend(-7.6);
    const auto *value = item->findChild<QLabel *>(QStringLiteral("kpiValue"));
    const auto *arrow = item->findChild<TrendArrow *>();
    const auto *spark = item->findChild<SparklineWidget *>();
    QVERIFY(value && arrow && spark);
    QVERIFY(value->isVisible() && arrow->isVisible() && spark->isVisible());
    // The percentage is rounded to a whole number: -7.6 becomes -8%.
    QCOMPARE(arrow->text(), QStringLiteral("-8%"));
    // The row is laid out from left to right: the value starts at 10 and is 40 wide, so the arrow
    // starts at 50, and its 45 pixels put the sparkline at 95.
    QCOMPARE(value->geometry(), QRect(10, 78, 40, 20));
    QCOMPARE(arrow->geometry(), QRect(50, 80, 45, 20));
    QVERIFY(arrow->geometry().right() < spark->x());
    // The sparkline ends where the delete icon begins.
    QCOMPARE(spark->geometry(), QRect(95, 78, 50, 18));

    // A wide value pushes the row right; the sparkline gives way before the icon.
    item->setKpiValue(123.25, QStringLiteral("Stück"), 2);
    QVERIFY(value->width() > 40);
    QCOMPARE(arrow->x(), 10 + value->width());
    QCOMPARE(spark->x(), 10 + value->width() + 45);
    // The sparkline gets the space up to the icon at 151, at most 50 and never below 0. At 95
    // there would be 56 pixels and it takes 50; starting at 125 it would be left with 26.
    QCOMPARE(spark->width(), std::max(0, std::min(151 - spark->x(), 50)));
}

void tst_DashboardTile::trendFromHistory_data()
{
    QTest::addColumn<QList<double>>("history");
    QTest::addColumn<QString>("trend");

    // Only the ends count: from 100 to 125 is +25%, and the 110 between them has no influence.
    QTest::newRow("a quarter up") << QList<double>{100, 110, 125} << "+25%";
    // A change relative to 0 has no percentage, so the earlier trend stays.
    QTest::newRow("first value 0 keeps the trend") << QList<double>{0, 50} << "-5%";
    QTest::newRow("one value keeps the trend") << QList<double>{80} << "-5%";
}

void tst_DashboardTile::trendFromHistory()
{
    QFETCH(QList<double>, history);
    QFETCH(QString, trend);
    auto item = tile();
    // A recognisable earlier trend: the rows that must not compute a new one expect exactly this
    // -5%.
    item->setTrend(-5);
    item->setSparklineData(history);
    QCOMPARE(item->findChild<TrendArrow *>()->text(), trend);
    // The history itself is stored even where it gives no trend.
    QCOMPARE(item->findChild<SparklineWidget *>()->data(), history);
}

void tst_DashboardTile::planerCounts()
{
    auto item = tile();
    item->show();
    item->setPlanerData(0, 5);
    QVERIFY(item->isPlanerMode());
    // With a count of 0 both the icon and the number of the overdue part are hidden, so the tile
    // does not show a zero.
    QVERIFY(!item->findChild<QLabel *>(QStringLiteral("overdueIcon"))->isVisible());
    QVERIFY(!item->findChild<QLabel *>(QStringLiteral("overdueCount"))->isVisible());
    const auto *today = item->findChild<QLabel *>(QStringLiteral("todayCount"));
    QVERIFY(today->isVisible());
    QCOMPARE(today->text(), QStringLiteral("5"));
    QCOMPARE(today->geometry(), QRect(88, 78, 35, 20));
    // The opposite case on the same tile: the overdue part has to come back and the count for
    // today has to go.
    item->setPlanerData(3, 0);
    QVERIFY(item->findChild<QLabel *>(QStringLiteral("overdueCount"))->isVisible());
    QVERIFY(!today->isVisible());
}

// The three flags are the modes that setWidgetType() alone must switch on, before any data
// arrives.
void tst_DashboardTile::gaugeAndTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("kpi");
    QTest::addColumn<bool>("planer");
    QTest::addColumn<bool>("gauge");

    // Several type names lead to one mode: counter and sparkline to KPI, calendar to planer,
    // progress to gauge.
    QTest::newRow("counter") << "counter" << true << false << false;
    QTest::newRow("sparkline") << "sparkline" << true << false << false;
    QTest::newRow("calendar") << "calendar" << false << true << false;
    QTest::newRow("progress") << "progress" << false << false << true;
    // The comparison is case-sensitive, so Gauge switches nothing on. The tile still reports the
    // type as it was given.
    QTest::newRow("Gauge in capitals") << "Gauge" << false << false << false;
}

void tst_DashboardTile::gaugeAndTypes()
{
    QFETCH(QString, type);
    QFETCH(bool, kpi);
    QFETCH(bool, planer);
    QFETCH(bool, gauge);
    auto item = tile();
    item->setWidgetType(type);
    QCOMPARE(item->widgetType(), type);
    QCOMPARE(item->isKpiMode(), kpi);
    QCOMPARE(item->isPlanerMode(), planer);
    QCOMPARE(item->isGaugeMode(), gauge);
    // The gauge widget exists only once the tile is in gauge mode.
    QCOMPARE(item->findChild<GaugeWidget *>(QStringLiteral("gaugeWidget")) != nullptr, gauge);

    // Data adds its layout beside the earlier one.
    item->setGaugeData(30, 120);
    QVERIFY(item->isGaugeMode());
    // Gauge data does not end KPI mode; a counter tile is in both modes after this call.
    QCOMPARE(item->isKpiMode(), kpi);
    const auto *widget = item->findChild<GaugeWidget *>(QStringLiteral("gaugeWidget"));
    QCOMPARE(widget->geometry(), QRect(125, 50, 50, 30));
    // 30 of 120 is 25 percent, while the label shows the two raw numbers.
    QCOMPARE(widget->percentage(), 25.0);
    QCOMPARE(item->findChild<QLabel *>(QStringLiteral("gaugeLabel"))->text(), QStringLiteral("30 / 120"));
}

void tst_DashboardTile::worldClock()
{
    auto item = tile();
    // KPI mode is on first, so that the checks can show the clock ending it, unlike gauge data,
    // which leaves it on.
    item->setKpiValue(3, QString(), 2);
    item->setWorldClockCities({"BER", "TYO"});
    QVERIFY(item->isWorldClockMode());
    QVERIFY(!item->isKpiMode());
    // A clock tile has no delete area, and its action icon is hidden to match.
    QVERIFY(item->deleteRect().isNull());
    QCOMPARE(item->getWorldClockCities(), (QList<QString>{"BER", "TYO"}));
    item->show();
    QVERIFY(!item->findChild<QLabel *>(QStringLiteral("actionIcon"))->isVisible());

    QSignalSpy asked(item.get(), &DashboardItem::worldClockConfigRequested);
    // The clock begins at 5, 5, so a click at 3, 3 hits the tile itself. The right button must not
    // ask for the configuration.
    QTest::mouseClick(item.get(), Qt::RightButton, {}, QPoint(3, 3));
    QCOMPARE(asked.count(), 0);
    QTest::mouseClick(item.get(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(asked.count(), 1);
    // The clock itself asks too.
    QTest::mouseClick(item->findChild<WorldClockWidget *>(), Qt::LeftButton, {}, QPoint(20, 20));
    // Exactly one more: a click on the clock must not be counted a second time by the tile below
    // it.
    QCOMPARE(asked.count(), 2);
}

void tst_DashboardTile::longTitles()
{
    const QString many = QStringLiteral("Offene Aufträge der Kunden aus dem letzten Quartal mit Lieferverzug und "
                                        "Mahnstufe zwei oder höher");
    auto item = tile(QStringLiteral("testmodule"), many);
    const auto *label = item->findChildren<QLabel *>().value(0);
    // A title that does not fit ends in a single ellipsis character, U+2026.
    QVERIFY(item->text().endsWith(QChar(0x2026)));
    // Without that last character the rest must be an unchanged beginning of the full title, which
    // the tooltip still shows whole.
    QVERIFY(many.startsWith(item->text().chopped(1)));
    QCOMPARE(label->toolTip(), many);

    const QString word = QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitän");
    auto single = tile(QStringLiteral("testmodule"), word);
    // A single long word has no blank to cut at. It keeps its full text and is fitted by a smaller
    // font, as titleFitting() checks.
    QCOMPARE(single->text(), word);
}

void tst_DashboardTile::titleFitting_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("shrunk");

    QTest::newRow("one line") << QStringLiteral("Umsatz heute") << false;
    QTest::newRow("two lines") << QStringLiteral("Offene Posten der Kunden im Mai") << false;
    // Leading blanks, tabs and double blanks may not be tidied away when the title is wrapped into
    // lines.
    QTest::newRow("blanks of every kind") << QStringLiteral(" Umsatz \t heute ") << false;
    QTest::newRow("a word wider than the tile") << QStringLiteral("Donaudampfschifffahrtsgesellschaft") << true;
}

void tst_DashboardTile::titleFitting()
{
    QFETCH(QString, title);
    QFETCH(bool, shrunk);
    const int width = DashboardItem::tileTitleWidth();
    // The fitting works on a bare label, so it can be checked without building a tile.
    QLabel label;
    DashboardItem::fitTileTitle(&label, title, width);
    QCOMPARE(label.text(), title);
    QCOMPARE(label.toolTip(), title);
    QVERIFY(label.wordWrap());
    // The full size unless a word does not fit the width.
    const int points = QApplication::font().pointSize();
    // pointSize() is -1 when the application font is set in pixels; 10 is then taken as the full
    // size.
    const int full = points > 0 ? points : 10;
    QCOMPARE(label.font().pointSize() < full, shrunk);
    if (!shrunk)
        QCOMPARE(label.font().pointSize(), full);
}

void tst_DashboardTile::styleFollowsTheTheme()
{
    // The theme belongs to a shared object and outlasts the test function, so the starting theme
    // is set here and light is restored at the end.
    ThemeManager::instance()->setTheme(ThemeManager::Light);
    auto item = tile();
    item->setKpiValue(7, QString(), 2);
    item->show();
    // The catalogue takes the theme's sheets when it is first shown.
    DashboardConfigurationWidget catalogue;
    catalogue.show();
    // Reads the colour anew on each call, so the same line works before and after the theme
    // changes. Index 0 is the title label.
    const auto colourOf = [&item](int index) {
        return item->findChildren<QLabel *>().value(index)->palette().color(QPalette::WindowText).name();
    };
    const auto *value = item->findChild<QLabel *>(QStringLiteral("kpiValue"));
    const QString lightText = ThemeColors::textColor().name();
    QCOMPARE(colourOf(0), lightText);
    QCOMPARE(value->palette().color(QPalette::WindowText).name(), lightText);
    ThemeManager::instance()->setTheme(ThemeManager::Dark);
    const QString darkText = ThemeColors::textColor().name();
    // If both themes had the same text colour, the comparisons below would pass without any
    // restyling.
    QVERIFY(darkText != lightText);
    QCOMPARE(colourOf(0), darkText);
    QCOMPARE(value->palette().color(QPalette::WindowText).name(), darkText);
    // The catalogue is still open from before, so its sheets must have been renewed by the theme
    // change itself.
    QVERIFY(catalogue.listWidget()->styleSheet().contains(darkText));
    QVERIFY(catalogue.styleSheet().contains(ThemeColors::dialogBackground().name()));
    ThemeManager::instance()->setTheme(ThemeManager::Light);
}

void tst_DashboardTile::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void tst_DashboardTile::screenshots()
{
    QFETCH(bool, dark);
    ThemeManager::instance()->setTheme(dark ? ThemeManager::Dark : ThemeManager::Light);
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

    DashboardItem kpi(QStringLiteral("KPI"), QStringLiteral("testmodule"), QStringLiteral("Umsatz heute"), "p a");
    kpi.setWidgetType(QStringLiteral("kpi"));
    kpi.setKpiValue(12500, QStringLiteral("€"), 2);
    kpi.setSparklineData({80, 95, 90, 110, 125});
    DashboardItem planer(QStringLiteral("PLANER"), QStringLiteral("testmodule"), QStringLiteral("Termine"), "p a");
    planer.setPlanerData(2, 5);
    DashboardItem gauge(QStringLiteral("GAUGE"), QStringLiteral("testmodule"), QStringLiteral("Lager"), "p a");
    gauge.setGaugeData(72, 100);
    DashboardItem clock(QStringLiteral("WORLDCLOCK"), QString(), QStringLiteral("Weltzeit"), QString());
    clock.setWorldClockCities({"BER", "NYC", "TYO"});
    // The list only points to the tiles on the stack above, which stay alive until the function
    // ends.
    const QList<std::pair<DashboardItem *, QString>> tiles{
        {&kpi, "kpi"}, {&planer, "planer"}, {&gauge, "gauge"}, {&clock, "worldclock"}};
    for (const auto &[item, kind] : tiles) {
        item->show();
        // An empty result means that no screenshot was saved. The theme in the name keeps the
        // second row from overwriting the pictures of the first.
        QVERIFY(!saveScreenshot(item, QStringLiteral("dashboard_tile_%1_%2").arg(kind, theme)).isEmpty());
    }
    ThemeManager::instance()->setTheme(ThemeManager::Light);
}

void tst_DashboardTile::look_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("switched");

    // These names are compared literally in tileOfKind() and look(), so a change here has to be
    // made there too.
    const QStringList kinds{"plain", "new task", "kpi", "gauge", "secondary", "planer", "world clock"};
    for (const QString &kind : kinds) {
        QTest::newRow(qPrintable(kind + QStringLiteral(", light"))) << kind << false << false;
        QTest::newRow(qPrintable(kind + QStringLiteral(", dark"))) << kind << true << false;
        // dark describes the final state: the tile is built in the light theme and switched while
        // shown, and must then look like one built dark. Three rows for seven kinds make 21.
        QTest::newRow(qPrintable(kind + QStringLiteral(", made light, then dark"))) << kind << true << true;
    }
}

// Draws the same kind of tile twice, alone and through the scene, and puts both pictures through
// the same pixel checks for frame, corners and label colours.
void tst_DashboardTile::look()
{
    QFETCH(QString, kind);
    QFETCH(bool, dark);
    QFETCH(bool, switched);
    // A fixed time makes the clock pictures the same on each run.
    DashboardClock::setSource([] { return QDateTime(QDate(2026, 3, 2), QTime(9, 41), Qt::UTC); });
    ThemeManager::instance()->setTheme(dark && !switched ? ThemeManager::Dark : ThemeManager::Light);
    auto single = tileOfKind(kind);
    single->show();
    DashboardView view(QStringLiteral("1"), QStringLiteral("MAIN"), QString());
    auto embedded = tileOfKind(kind);
    // Taken before release(), after which embedded is null.
    const QString embeddedName = embedded->objectName();
    // release() gives the tile up to the view, so it must not be deleted here as well.
    view.addWidgetToScene(embedded.release(), QPoint(21, 0), QStringLiteral("p a"));
    // Switched while shown, alone and in the scene.
    if (switched)
        ThemeManager::instance()->setTheme(ThemeManager::Dark);
    // Converted to the format of the scene picture, so that both are compared on equal terms.
    const QImage alone = single->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage inScene = renderedInScene(view, embeddedName);
    // Put back before the first check, because a failing check leaves the function at once and the
    // fixed time would stay for later tests.
    DashboardClock::setSource({});
    QVERIFY(!inScene.isNull());

    const QString name = QString(kind + QLatin1Char('_') + QLatin1String(dark ? "dark" : "light")
                                 + QLatin1String(switched ? "_switched" : ""))
                             .replace(QLatin1Char(' '), QLatin1Char('_'));
    QVERIFY(!saveScreenshot(alone, QStringLiteral("dashboard_look_%1").arg(name)).isEmpty());
    QVERIFY(!saveScreenshot(inScene, QStringLiteral("dashboard_look_%1_in_scene").arg(name)).isEmpty());

    const QColor gold = ThemeColors::brandingGold();
    const QColor text = ThemeColors::textColor();
    // A missing label gives an empty rectangle, which showsColour() answers with false, so the
    // check fails instead of reading a null pointer.
    const auto label = [&](const char *objectName) {
        const auto *child = single->findChild<QLabel *>(QLatin1String(objectName));
        return child ? child->geometry() : QRect();
    };
    const QLabel *title = single->findChildren<QLabel *>().value(0);
    QVERIFY(title);
    for (const QImage &image : {alone, inScene}) {
        QCOMPARE(image.size(), single->size());
        const int w = image.width();
        const int h = image.height();
        // The reference for the background: in the middle of the top edge, two pixels below the
        // frame and above the contents.
        const QColor background = image.pixelColor(w / 2, 4);
        // Were the frame thicker than expected, this sample would be gold and the later
        // comparisons would mean nothing.
        QVERIFY(background.rgb() != gold.rgb());
        // A 2 px gold frame on every edge, the tile's background right inside it...
        const QList<std::pair<QPoint, QPoint>> edges{{{w / 2, 0}, {0, 1}},
                                                     {{w / 2, h - 1}, {0, -1}},
                                                     {{0, h / 2}, {1, 0}},
                                                     {{w - 1, h / 2}, {-1, 0}}};
        // Each pair holds an edge point and the step towards the middle. At the top these are rows
        // 0 and 1 in gold and row 2 in the background colour.
        for (const auto &[edge, inward] : edges) {
            QCOMPARE(image.pixelColor(edge).name(), gold.name());
            QCOMPARE(image.pixelColor(edge + inward).name(), gold.name());
            QCOMPARE(image.pixelColor(edge + 2 * inward).name(), background.name());
        }
        // ... rounded at the corners: the corner pixel is background, where the arc meets the
        // straight edge the frame is solid, and on the diagonal it is blended.
        const QList<std::pair<QPoint, QPoint>> corners{
            {{0, 0}, {1, 1}}, {{w - 1, 0}, {-1, 1}}, {{0, h - 1}, {1, -1}}, {{w - 1, h - 1}, {-1, -1}}};
        // The steps point into the tile, so one set of offsets serves all four corners: 8 pixels
        // along both edges, where the arc has ended, and 2 pixels diagonally, on the smoothed arc.
        for (const auto &[corner, inward] : corners) {
            QCOMPARE(image.pixelColor(corner).name(), background.name());
            QCOMPARE(image.pixelColor(corner + QPoint(8 * inward.x(), 0)).name(), gold.name());
            QCOMPARE(image.pixelColor(corner + QPoint(0, 8 * inward.y())).name(), gold.name());
            const QColor diagonal = image.pixelColor(corner + 2 * inward);
            QVERIFY2(diagonal.rgb() != gold.rgb() && diagonal.rgb() != background.rgb(),
                     qPrintable(diagonal.name()));
        }
        if (kind == QLatin1String("world clock")) {
            const QList<QLabel *> cityLabels =
                single->findChild<WorldClockWidget *>(QStringLiteral("worldClockWidget"))->findChildren<QLabel *>();
            // Three cities with two labels each, a code and a time.
            QCOMPARE(cityLabels.size(), 6);
            for (const QLabel *city : cityLabels) {
                // The geometry of a label is relative to its parent, so the parent's position is
                // added to get tile coordinates.
                const QRect area = city->geometry().translated(city->parentWidget()->pos());
                // A code such as BER has three characters and a time such as 09:41 has five. Codes
                // are drawn in a fixed grey, the rest in the theme's text colour.
                const bool isCode = city->text().size() == 3;
                QVERIFY2(showsColour(image, area, isCode ? QColor(0xb0, 0xb0, 0xb0) : text), qPrintable(city->text()));
            }
            // The checks below are for a title and value labels, which do not apply to the clock.
            continue;
        }
        // The title in the text colour, on the new-task tile in bold gold.
        QVERIFY(showsColour(image, title->geometry(), kind == QLatin1String("new task") ? gold : text));
        if (kind == QLatin1String("kpi"))
            QVERIFY(showsColour(image, label("kpiValue"), text));
        if (kind == QLatin1String("gauge"))
            QVERIFY(showsColour(image, label("gaugeLabel"), QColor(0x66, 0x66, 0x66)));
        if (kind == QLatin1String("secondary"))
            QVERIFY(showsColour(image, label("secondaryLabel"), QColor(0xcc, 0, 0)));
        if (kind == QLatin1String("planer")) {
            // Overdue and today have fixed colours of their own, which must be the same in the
            // light and the dark theme.
            QVERIFY(showsColour(image, label("overdueCount"), QColor(0xe7, 0x4c, 0x3c)));
            QVERIFY(showsColour(image, label("todayCount"), QColor(0xf3, 0x9c, 0x12)));
        }
    }
    // Bold is reserved for the new-task tile.
    QCOMPARE(title->font().bold(), kind == QLatin1String("new task"));
    // Reached only when the checks pass; a row that fails does no harm to the next, since each
    // sets its own theme first.
    ThemeManager::instance()->setTheme(ThemeManager::Light);
}

TESK_TEST_MAIN(tst_DashboardTile)
#include "tst_dashboardtile.moc"
