// The Gantt view over a screen array built from form XML: the time model, the layout rules
// and the scene by item names and data slots, clicks and the saved hide choice.
#include "TestMain.h"

#include "FglTypes.h"
#include "GanttFixture.h"
#include "Screenshot.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QToolButton>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_gantt {

namespace {

using Row = GanttFixture::Row;
// Written in the day.month.year order that initTestCase sets through DBDATE. workingDays counts
// from the same date, so the two must change together.
const QString monday = QStringLiteral("03.02.2025"); // a Monday

// Builds the row the tests put first, which carries the chart settings and also declares line L1.
// It therefore takes source row 0 and counts as a chart item itself, so the rows behind it start
// at 1. Numbers go in as text, with a decimal comma where needed.
Row header(int days, const QString &dayStart = QStringLiteral("0"), const QString &bands = QString(),
           const QString &bandHours = QString())
{
    return {{"art", "L"}, {"linie", "L1"}, {"text", "Linie 1"}, {"start", monday}, {"tage", QString::number(days)},
            {"tagesbeginn", dayStart}, {"baender", bands}, {"band_std", bandHours}};
}

// Declares a further line. Without a text the key serves as the label too.
Row line(const QString &key, const QString &text = QString())
{
    return {{"art", "L"}, {"linie", key}, {"text", text.isEmpty() ? key : text}};
}

// Builds a row of a kind that lies in time: A is a working window, B a bar, M a marker; F makes a
// legend entry and needs only its text. Hours are clock hours of the given date and may run past
// 24, so 22 to 30 ends at 06:00 on the next day.
Row span(const QString &kind, const QString &key, const QString &date, const QString &from, const QString &to,
         const QString &text = QString())
{
    return {{"art", kind}, {"linie", key}, {"tag", date}, {"von", from}, {"bis", to}, {"text", text}};
}

// Finds scene items by the name in data slot 0. Slot 1 holds a number whose meaning depends on the
// item: the source row for bars and markers, the clock hour for ticks and their labels. The result
// comes in stacking order, not from left to right, so callers sort before they compare positions.
QList<QGraphicsItem *> named(GanttWidget *gantt, const QString &name)
{
    QList<QGraphicsItem *> found;
    for (QGraphicsItem *item : gantt->scene()->items(Qt::AscendingOrder))
        if (item->data(0).toString() == name)
            found << item;
    return found;
}

// Working windows 8 to 16 on every day for every line given.
QList<Row> workingDays(const QStringList &keys, int days)
{
    // Gives one row per line and day, so two lines over two days make four. Tests append these
    // rows behind the others, which keeps the source rows of bars and lines unchanged.
    QList<Row> rows;
    for (const QString &key : keys)
        for (int d = 0; d < days; ++d)
            rows << span("A", key, QDate(2025, 2, 3).addDays(d).toString("dd.MM.yyyy"), "8", "16");
    return rows;
}

} // namespace

// Qt Test runs the private slots in order and pairs each test with the _data slot of the same
// name. init() runs before every data row as well, so each row starts with an empty chart and no
// saved hide choice.
class tst_Gantt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tableNamesMakeACharts_data();
    void tableNamesMakeACharts();
    void columnsByEnding();
    void timeModel_data();
    void timeModel();
    void nonWorkingIntervals();
    void firstRowSettings_data();
    void firstRowSettings();
    void labelStep();
    void ticksFollowTheDayStart();
    void barsPastMidnight();
    void barWidthsAndHeaders();
    void hiddenTimeInTheScene();
    void bandsAndLegend();
    void clickOnABarMovesTheCursor();
    void hideFlagIsSaved();
    void dropTargets();
    void dropRules();
    void dropValues_data();
    void dropValues();
    void edgeZones_data();
    void edgeZones();

private:
    // Replaced by init() for each test and data row. The new fixture is built before the
    // assignment destroys the former one.
    std::unique_ptr<GanttFixture> f;
};

void tst_Gantt::initTestCase()
{
    // The environment map is shared by all tests here, so a test that changes DBDATE has to put
    // this value back.
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4."));
}

void tst_Gantt::init()
{
    // The hide choice another case saved would be read back.
    QFile::remove(QDir::homePath() + QStringLiteral("/.tesk/settings.ini"));
    f = std::make_unique<GanttFixture>();
    // A failure in init() makes Qt Test skip the test function, so the tests can use the chart
    // pointer without checking it.
    QVERIFY(f->gantt);
    // The size fixes how much room the time axis has. Seven days at 8 px per hour need 1344 px,
    // more than the form is wide, which is why tests with long axes can count on the smallest
    // scale.
    f->array.form->resize(900, 500);
}

// The start and the ending of the name are both matched by case: one capital in either place and
// the table stays an ordinary one.
void tst_Gantt::tableNamesMakeACharts_data()
{
    QTest::addColumn<QString>("tabName");
    QTest::addColumn<bool>("chart");
    QTest::newRow("lower case") << "s_plan_gantt" << true;
    QTest::newRow("capital S") << "S_plan_gantt" << false;
    QTest::newRow("capital G") << "s_plan_Gantt" << false;
}

void tst_Gantt::tableNamesMakeACharts()
{
    QFETCH(QString, tabName);
    QFETCH(bool, chart);
    GanttFixture other(tabName);
    QCOMPARE(other.gantt != nullptr, chart);
    // isHidden() reports the explicit hide flag, so it tells the two cases apart although the form
    // is never shown here. isVisible() would be false for both.
    QCOMPARE(other.table()->isHidden(), chart);
    if (chart)
        QCOMPARE(other.gantt->tableView(), other.table());
}

void tst_Gantt::columnsByEnding()
{
    // G_ART in capitals is the kind; of two _text columns the later one counts.
    ArrayForm array({{"s_x_gantt", {"G_ART", "g_linie", "g_text", "g2_text", "g_start", "g_tage"}}});
    auto *gantt = array.form->findChild<GanttWidget *>();
    // The kind is given in lower case and is expected back as a capital L.
    array.fill("s_x_gantt", {{"l", "L1", "first", "second", monday, "1"}});
    // The first check after a fill polls through the event loop, because the chart need not have
    // taken over the rows when fill() returns. The plain compares that follow rely on this wait.
    QTRY_COMPARE(gantt->chartItems().size(), 1);
    QCOMPARE(gantt->chartItems().at(0).kind, QChar('L'));
    QCOMPARE(gantt->chartItems().at(0).text, QStringLiteral("second"));
}

void tst_Gantt::timeModel_data()
{
    // Hours count from the start of the axis, not from midnight of each day: 34 is 10:00 on the
    // second day. The visible value is what remains after taking off the hidden time before it,
    // here 34 - 8 - 16 = 10.
    QTest::addColumn<double>("hours");
    QTest::addColumn<double>("visible");
    QTest::addColumn<double>("back"); // hoursForX(xForHours(hours))
    // Two days, windows 8-16: hidden (0,8), (16,32), (40,48).
    QTest::newRow("inside the first window") << 10.0 << 2.0 << 10.0;
    // A hidden hour collapses onto the cut, so the way back cannot restore it and gives the end of
    // the gap: 4 becomes 8, and 20 becomes 32 below.
    QTest::newRow("inside the first gap") << 4.0 << 0.0 << 8.0;
    QTest::newRow("inside the long gap") << 20.0 << 8.0 << 32.0;
    QTest::newRow("second window") << 34.0 << 10.0 << 34.0;
    // Hours outside the axis are clamped first. 60 becomes 48, and 48 less 8, 16 and 8 hidden
    // hours leaves 16; the way back from there gives the axis end 48, not 40 where the last gap
    // begins.
    QTest::newRow("past the axis end") << 60.0 << 16.0 << 48.0;
    QTest::newRow("before the axis") << -5.0 << 0.0 << 8.0;
}

void tst_Gantt::timeModel()
{
    QFETCH(double, hours);
    QFETCH(double, visible);
    QFETCH(double, back);
    f->fill(QList<Row>{header(2)} + workingDays({"L1"}, 2));
    QTRY_COMPARE(f->gantt->dayCount(), 2);
    // The intervals depend on both the filled rows and this switch, so it is set only after the
    // wait and before anything is mapped.
    f->gantt->setHideNonWorkingTime(true);
    QCOMPARE(f->gantt->nonWorking(), (QList<GanttWidget::Interval>{{0, 8}, {16, 32}, {40, 48}}));
    QCOMPARE(f->gantt->mappedHours(hours), visible);
    QCOMPARE(f->gantt->xForHours(hours), visible * f->gantt->pxPerHour());
    QCOMPARE(f->gantt->hoursForX(f->gantt->xForHours(hours)), back);
}

void tst_Gantt::nonWorkingIntervals()
{
    // Three lines, the third without working windows: nothing is hidden, the others are shaded.
    f->fill(QList<Row>{header(1), line("L2"), line("L3")} + workingDays({"L1", "L2"}, 1));
    QTRY_COMPARE(f->gantt->lines(), (QStringList{"L1", "L2", "L3"}));
    // With an empty key the question is about all lines together. L1 and L2 have the same time
    // off, but L3 has none, and that is enough to leave the result empty.
    QVERIFY(f->gantt->nonWorkingIntervals(QString()).isEmpty());
    QCOMPARE(f->gantt->nonWorkingIntervals("L1"), (QList<GanttWidget::Interval>{{0, 8}, {16, 24}}));
    QVERIFY(f->gantt->nonWorkingIntervals("L3").isEmpty());
    f->gantt->setHideNonWorkingTime(true);
    QVERIFY(f->gantt->nonWorking().isEmpty());
    // L1 and L2 each get two shaded stretches, 0 to 8 and 16 to 24, which makes four. L3 gets
    // none, and without a cut there is no jump mark.
    QCOMPARE(named(f->gantt, "shade").size(), 4);
    QCOMPARE(named(f->gantt, "jump").size(), 0);
}

void tst_Gantt::firstRowSettings_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<int>("dayCount");
    QTest::newRow("decimal comma truncated") << "2,5" << 2;
    QTest::newRow("negative is no chart") << "-1" << 0;
    QTest::newRow("not a number") << "zwei" << 0;
    QTest::newRow("absurdly long is capped") << "100000000" << 3660;
}

void tst_Gantt::firstRowSettings()
{
    QFETCH(QString, days);
    QFETCH(int, dayCount);
    Row first = header(1);
    first["tage"] = days;
    f->fill({first, span("B", "L1", monday, "8", "12", "Auftrag")});
    // Waits for the two rows rather than for the day count, since a wait for 0 days could succeed
    // before the rows are read. The rows are kept as chart items even when the day count is 0;
    // only the scene stays empty.
    QTRY_COMPARE(f->gantt->chartItems().size(), 2);
    QCOMPARE(f->gantt->dayCount(), dayCount);
    QCOMPARE(named(f->gantt, "bar").size(), dayCount > 0 ? 1 : 0);
    if (dayCount == 0)
        QVERIFY(f->gantt->scene()->items().isEmpty());
}

void tst_Gantt::labelStep()
{
    // Font and pixel size are fixed because the label step follows from the measured width of two
    // digits.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    f->gantt->setFont(font);
    // About 20 px for a label: more than two hours at 8 px per hour, at most three.
    const double needed = QFontMetricsF(font).horizontalAdvance(QStringLiteral("00")) + 6;
    // Checks the premise of the numbers below: at 8 px per hour two hours give 16 px, too little
    // for a label, and three give 24 px, enough. If the font measures differently, the test stops
    // here and prints the width.
    QVERIFY2(needed > 16 && needed <= 24, qPrintable(QString::number(needed)));
    // Eight days never fit: 8 px per hour.
    f->fill({header(8)});
    QTRY_COMPARE(f->gantt->dayCount(), 8);
    QCOMPARE(f->gantt->pxPerHour(), 8.0);
    QCOMPARE(f->gantt->labelStep(), 3);
    QCOMPARE(named(f->gantt, "ticklabel").first()->data(1).toInt() % 3, 0);
    // One day over 30 px per hour labels every hour.
    f->table()->setText(QStringLiteral("1"), 0, 11);
    // Leaves 30 px for each of the 24 hours, 720 in all, after the header column, the frame on
    // both sides and the room for a vertical scroll bar.
    f->gantt->resize(int(f->gantt->headerWidth()) + 24 * 30 + 2 * f->gantt->frameWidth()
                         + f->gantt->verticalScrollBar()->sizeHint().width(), 300);
    // The edit in row 0 brings the day count from 8 to 1 without a new fill, so a changed cell
    // alone has to rebuild the chart.
    QTRY_COMPARE(f->gantt->dayCount(), 1);
    QTRY_VERIFY(f->gantt->pxPerHour() >= 20);
    QCOMPARE(f->gantt->labelStep(), 1);
    QCOMPARE(named(f->gantt, "ticklabel").size(), 24);
}

// Ticks stand on full clock hours, not on full hours of the axis. With a day start of 6:30 the
// first one is 7:00, half an hour into the axis.
void tst_Gantt::ticksFollowTheDayStart()
{
    f->fill({header(1, "6,5")});
    QTRY_COMPARE(f->gantt->dayStartHour(), 6.5);
    QList<QGraphicsItem *> ticks = named(f->gantt, "tick");
    std::sort(ticks.begin(), ticks.end(), [](QGraphicsItem *a, QGraphicsItem *b) {
        return a->boundingRect().center().x() < b->boundingRect().center().x();
    });
    QVERIFY(!ticks.isEmpty());
    QCOMPARE(ticks.first()->data(1).toInt(), 7);
    QCOMPARE(static_cast<QGraphicsLineItem *>(ticks.first())->line().x1(), f->gantt->xForHours(0.5));

    // With a day start on a full hour the first tick falls on the axis start itself, at x 0.
    GanttFixture six;
    six.fill({header(1, "6")});
    QTRY_COMPARE(six.gantt->dayStartHour(), 6.0);
    QList<QGraphicsItem *> sixTicks = named(six.gantt, "tick");
    // Larger than any x on this axis, so the first tick replaces it. With no ticks it would stay
    // and fail the compare below.
    double leftmost = 1e9;
    int clock = -1;
    for (QGraphicsItem *tick : sixTicks) {
        const double x = static_cast<QGraphicsLineItem *>(tick)->line().x1();
        if (x < leftmost) {
            leftmost = x;
            clock = tick->data(1).toInt();
        }
    }
    QCOMPARE(leftmost, 0.0);
    QCOMPARE(clock, 6);
}

void tst_Gantt::barsPastMidnight()
{
    f->fill({header(3), span("B", "L1", monday, "22", "30", "Nacht")});
    QTRY_COMPARE(named(f->gantt, "bar").size(), 1);
    const QDate tuesday(2025, 2, 4);
    // Hour 30 of Monday and hour 6 of Tuesday are the same moment and must share one x. The bar
    // stays a single item across midnight.
    QCOMPARE(f->gantt->xForTime(QDate(2025, 2, 3), 30), f->gantt->xForTime(tuesday, 6));
    auto *bar = static_cast<QGraphicsRectItem *>(named(f->gantt, "bar").first());
    // A bar is drawn 1 px short of its end time, which keeps a gap to a bar that follows directly.
    QCOMPARE(bar->rect().right() + 1, f->gantt->xForTime(tuesday, 6));
}

void tst_Gantt::barWidthsAndHeaders()
{
    // Seven days at 8 px per hour: 1.25 h is 10 px, 0.25 h is 2 px.
    const QString longName(60, QLatin1Char('W'));
    f->fill({header(7), line("L2", longName), span("B", "L1", monday, "1", "2,25", "zehn"),
             span("B", "L1", monday, "4", "4,25", "zwei"), span("B", "L9", monday, "4", "6", "ohne Linie"),
             span("M", "L2", monday, "3", "4")});
    // Three bar rows give two bars, because line L9 is not declared anywhere and its bar is left
    // out.
    QTRY_COMPARE(named(f->gantt, "bar").size(), 2);
    QCOMPARE(f->gantt->pxPerHour(), 8.0);
    QList<double> widths;
    for (QGraphicsItem *bar : named(f->gantt, "bar"))
        widths << static_cast<QGraphicsRectItem *>(bar)->rect().width();
    std::sort(widths.begin(), widths.end());
    // The 10 px bar loses the 1 px gap and measures 9. The 2 px bar is not reduced to 1, so it
    // stays visible.
    QCOMPARE(widths, (QList<double>{2, 9}));
    QCOMPARE(named(f->gantt, "marker").size(), 1);
    // Source rows count every row, including the bar that is not drawn: header 0, L2 1, the three
    // bars 2 to 4, the marker 5.
    QCOMPARE(named(f->gantt, "marker").first()->data(1).toInt(), 5);
    // Sixty wide letters would need far more room, so the column stops at 280 px, unless the hide
    // button with its 4 px needs more.
    QCOMPARE(f->gantt->headerWidth(), qMax(280.0, double(f->gantt->hideToggle()->sizeHint().width() + 4)));
    // The height without bands and legend; bandsAndLegend() shows 76 with both.
    QCOMPARE(f->gantt->headerHeight(), 36.0);
    // Each bar carries its source row.
    QList<int> rows;
    for (QGraphicsItem *bar : named(f->gantt, "bar"))
        rows << bar->data(1).toInt();
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (QList<int>{2, 3}));
    saveScreenshot(f->array.form.get(), QStringLiteral("gantt-bars-and-headers"));
}

void tst_Gantt::hiddenTimeInTheScene()
{
    // Every line works 8 to 16 on the first two days; the third day has no window at all.
    QList<Row> rows{header(3), line("L2")};
    // The third day gets no window, so its 24 hours join the evening of the second day in one gap
    // from 40 to 72.
    rows += workingDays({"L1", "L2"}, 2);
    rows << span("B", "L1", monday, "9", "11", "Auftrag");
    f->fill(rows);
    QTRY_COMPARE(f->gantt->dayCount(), 3);
    QCOMPARE(named(f->gantt, "day").size(), 3);
    // Goes through the button as a user would, which also saves the choice; init() removes it
    // again for the next test.
    f->gantt->hideToggle()->click();
    QVERIFY(f->gantt->hidesNonWorkingTime());
    QCOMPARE(f->gantt->nonWorking(), (QList<GanttWidget::Interval>{{0, 8}, {16, 32}, {40, 72}}));
    // Of 72 hours, 8 + 16 + 32 = 56 are hidden, which leaves the two working days of 8 hours.
    QCOMPARE(f->gantt->mappedHours(72), 16.0);
    // Wholly hidden day: no day cell; cuts only inside the axis.
    QCOMPARE(named(f->gantt, "day").size(), 2);
    const QList<QGraphicsItem *> jumps = named(f->gantt, "jump");
    // Of the three gaps only 16 to 32 has visible time on both sides. The other two touch the ends
    // of the axis and get no mark.
    QCOMPARE(jumps.size(), 1);
    QCOMPARE(static_cast<QGraphicsLineItem *>(jumps.first())->line().x1(), f->gantt->xForHours(16));
    for (QGraphicsItem *tick : named(f->gantt, "tick")) {
        // Ticks stand in working time, at its edges, and at the axis end.
        const int clock = tick->data(1).toInt();
        // Clock 0 is let through for the axis end: hour 72 is midnight.
        QVERIFY2(clock == 0 || (clock >= 8 && clock <= 16), qPrintable(QString::number(clock)));
    }
    // One label where time was cut: the hour after the cut.
    QList<int> atCut;
    // A label sits 2 px to the right of its tick, hence the subtraction. Hours 16 and 32 share
    // this x, so labels for 16:00 and 8:00 could both land here and overprint each other.
    for (QGraphicsItem *label : named(f->gantt, "ticklabel"))
        if (qAbs(label->pos().x() - 2 - f->gantt->xForHours(16)) < 0.01)
            atCut << label->data(1).toInt();
    QCOMPARE(atCut, QList<int>{8});
    saveScreenshot(f->array.form.get(), QStringLiteral("gantt-working-time-only"));
}

void tst_Gantt::bandsAndLegend()
{
    // Names are trimmed and empty ones dropped, so this text yields four bands. At 8 hours each
    // only three fit into the day, and Extra is known by name but not drawn.
    Row first = header(1, "6", " Früh , Spät,,Nacht,Extra", "8");
    QList<Row> rows{first, span("F", QString(), QString(), QString(), QString(), "Geplant")};
    rows.last()["farbe"] = "blue";
    f->fill(rows);
    QTRY_COMPARE(f->gantt->bandNames(), (QStringList{"Früh", "Spät", "Nacht", "Extra"}));
    QCOMPARE(f->gantt->headerHeight(), 76.0);
    QStringList shown;
    // The name is read from the first child of the band item, so the order of its children matters
    // here.
    for (QGraphicsItem *band : named(f->gantt, "band"))
        shown << static_cast<QGraphicsSimpleTextItem *>(band->childItems().first())->text();
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, (QStringList{"Früh", "Nacht", "Spät"}));
    QCOMPARE(named(f->gantt, "legendstrip").size(), 1);
    QCOMPARE(named(f->gantt, "legend").size(), 1);
    QCOMPARE(named(f->gantt, "legendtext").size(), 1);

    GanttFixture none;
    // Band names with a band length of 0 hours give no bands, and the header keeps its small
    // height.
    Row noBands = header(1, "0", "A,B", "0");
    none.fill({noBands});
    QTRY_COMPARE(none.gantt->dayCount(), 1);
    QCOMPARE(none.gantt->headerHeight(), 36.0);
    QVERIFY(named(none.gantt, "band").isEmpty());
}

void tst_Gantt::clickOnABarMovesTheCursor()
{
    f->fill({header(1), span("B", "L1", monday, "2", "20", "Langer Auftrag"), span("M", "L1", monday, "21", "22")});
    f->array.form->show();
    f->table()->setEnabled(true); // as while its dialog runs
    QVERIFY(QTest::qWaitForWindowExposed(f->array.form.get()));
    QTRY_COMPARE(named(f->gantt, "bar").size(), 1);
    // The text is a child item lying over the bar. A click on it has to reach the bar's row all
    // the same.
    QGraphicsItem *text = named(f->gantt, "bar").first()->childItems().first();
    const QPoint onText = f->gantt->mapFromScene(text->sceneBoundingRect().center());
    QCOMPARE(f->gantt->barRowAt(onText), 1);
    const QPoint onMarker = f->gantt->mapFromScene(named(f->gantt, "marker").first()->sceneBoundingRect().center());
    QCOMPARE(f->gantt->barRowAt(onMarker), -1);
    QTest::mouseClick(f->gantt->viewport(), Qt::LeftButton, {}, onMarker);
    // The marker is clicked first, while no row is current. After the bar click a missing move
    // could not be told from a correct one.
    QCOMPARE(f->gantt->currentSourceRow(), -1);
    QTest::mouseClick(f->gantt->viewport(), Qt::LeftButton, {}, onText);
    QCOMPARE(f->gantt->currentSourceRow(), 1);
    // The current row is marked by one item of its own, which carries the source row like the bar
    // does.
    QCOMPARE(named(f->gantt, "current").size(), 1);
    QCOMPARE(named(f->gantt, "current").first()->data(1).toInt(), 1);
}

void tst_Gantt::hideFlagIsSaved()
{
    f->fill({header(1)});
    QTRY_COMPARE(f->gantt->dayCount(), 1);
    const QString group = f->array.form->settingsKey();
    f->gantt->hideToggle()->click();
    QCOMPARE(TESK::readSettingsFromIni(group, QStringLiteral("s_plan_gantt/ganttHideNonWorking")), QStringLiteral("1"));
    f->gantt->hideToggle()->click();
    // Switching off writes 0 instead of removing the entry.
    QCOMPARE(TESK::readSettingsFromIni(group, QStringLiteral("s_plan_gantt/ganttHideNonWorking")), QStringLiteral("0"));

    // A new chart of the same form reads it back.
    TESK::saveSettingsToIni(group, QStringLiteral("s_plan_gantt/ganttHideNonWorking"), QStringLiteral("1"));
    GanttFixture again;
    again.fill({header(1)});
    // Polls because the saved choice may be applied only once the rows are in. The button has to
    // follow it too, or the next click would start from the wrong state.
    QTRY_VERIFY(again.gantt->hidesNonWorkingTime());
    QVERIFY(again.gantt->hideToggle()->isChecked());
    // A value that is not a number counts as not hidden.
    TESK::saveSettingsToIni(group, QStringLiteral("s_plan_gantt/ganttHideNonWorking"), QStringLiteral("kaputt"));
    GanttFixture broken;
    broken.fill({header(1)});
    QTRY_COMPARE(broken.gantt->dayCount(), 1);
    QVERIFY(!broken.gantt->hidesNonWorkingTime());
}

void tst_Gantt::dropTargets()
{
    // Day start 6, bands of 8 hours, bars 6-10 and 10-12 o'clock.
    f->fill({header(2, "6", "F,S,N", "8"), span("B", "L1", monday, "6", "10", "eins"),
             span("B", "L1", monday, "10", "12", "zwei"), line("L2"), span("A", "L2", monday, "8", "16")});
    f->array.form->show();
    QTRY_COMPARE(named(f->gantt, "bar").size(), 2);
    // Turns an axis hour and a line index into a view point in the middle of a line, which is 28
    // px high. The axis starts at 6:00, so axis hour 3 is 09:00. The small offset keeps rounding
    // from landing before the hour asked for.
    auto at = [this](double hours, int lineIndex) {
        return f->gantt->mapFromScene(QPointF(f->gantt->xForHours(hours) + 0.01, lineIndex * 28 + 14));
    };
    GanttWidget::DropTarget target = f->gantt->dropTargetAt(at(3, 0)); // 09:00
    QVERIFY(target.valid);
    QCOMPARE(target.line, QStringLiteral("L1"));
    QCOMPARE(target.date, QDate(2025, 2, 3));
    QVERIFY(qAbs(target.hour - 9) < 0.01);
    // The first bar covers axis hours 0 to 4. The insert place is where it ends, in front of the
    // second bar, which is source row 2.
    QCOMPARE(target.insertHours, 4.0);
    QCOMPARE(target.insertRow, 2);
    // Right of every bar of the band: behind the last one.
    target = f->gantt->dropTargetAt(at(7, 0));
    // A row of -1 means there is no bar to insert before. The place is then the end of the last
    // bar, 4 + 2 = 6.
    QCOMPARE(target.insertRow, -1);
    QCOMPARE(target.insertHours, 6.0);
    // Axis hour 20 is 02:00 of the next date.
    target = f->gantt->dropTargetAt(at(20, 0));
    QCOMPARE(target.date, QDate(2025, 2, 4));
    QVERIFY(qAbs(target.hour - 2) < 0.01);
    // This band runs from 16 to 24 and holds no bar, so the insert place is its start.
    QCOMPARE(target.insertHours, 16.0);
    // L2 works 8 to 16: 17:00 (axis 11) is refused, 09:00 (axis 3) taken.
    QVERIFY(!f->gantt->dropTargetAt(at(11, 1)).valid);
    QVERIFY(f->gantt->dropTargetAt(at(3, 1)).valid);
    // Over the header column, below the last line, past the axis: nothing.
    QVERIFY(!f->gantt->dropTargetAt(QPoint(5, 60)).valid);
    // Two lines have the indexes 0 and 1, so index 2 is already below them.
    QVERIFY(!f->gantt->dropTargetAt(at(3, 2)).valid);
    QVERIFY(!f->gantt->dropTargetAt(at(48.5, 0)).valid);
}

void tst_Gantt::dropRules()
{
    // Source rows in this test: the header 0, line L2 1, the fixed bar 2, the free bar 3. The drop
    // checks below name the dragged bar by this number, and -1 stands for a cell from elsewhere.
    Row fixedBar = span("B", "L1", monday, "2", "4", "fest");
    fixedBar["fest"] = "j";
    f->fill({header(1), line("L2"), fixedBar, span("B", "L1", monday, "5", "6", "frei")});
    f->array.form->show();
    QTRY_COMPARE(named(f->gantt, "bar").size(), 2);
    auto at = [this](double hours, int lineIndex) {
        return f->gantt->mapFromScene(QPointF(f->gantt->xForHours(hours), lineIndex * 28 + 14));
    };
    // True means that the program is waiting for the user's input, and drops are possible only in
    // that state.
    f->array.form->setWaitingForResponse(true);
    GanttWidget::DropTarget target;
    // A fixed bar moves along its own line only; an unfixed one and a foreign cell go anywhere.
    QVERIFY(!f->gantt->dropAllowedAt(at(10, 1), 2, &target));
    // A refusal also leaves the target invalid, so a caller that looks only at the target decides
    // the same way.
    QVERIFY(!target.valid);
    QVERIFY(f->gantt->dropAllowedAt(at(10, 0), 2, &target));
    QCOMPARE(target.line, QStringLiteral("L1"));
    QVERIFY(f->gantt->dropAllowedAt(at(10, 1), 3, &target));
    QVERIFY(f->gantt->dropAllowedAt(at(10, 1), -1, &target));
    // While the program is busy nothing is allowed.
    f->array.form->setWaitingForResponse(false);
    QVERIFY(!f->gantt->dropAllowedAt(at(10, 0), 3, &target));
}

void tst_Gantt::dropValues_data()
{
    QTest::addColumn<QString>("dbdate");
    QTest::addColumn<QStringList>("values");
    // The values come as line, date and hour. The date follows DBDATE, while the hour has a
    // decimal point and two places in every format.
    QTest::newRow("DMY4.") << "DMY4." << QStringList{"L2", "04.02.2025", "10.50"};
    QTest::newRow("Y4MD-") << "Y4MD-" << QStringList{"L2", "2025-02-04", "10.50"};
    QTest::newRow("no DBDATE reads as MDY4/") << "" << QStringList{"L2", "02/04/2025", "10.50"};
}

void tst_Gantt::dropValues()
{
    QFETCH(QString, dbdate);
    QFETCH(QStringList, values);
    // Filled by hand, so the conversion is tested without rows or a mouse position.
    GanttWidget::DropTarget target;
    target.valid = true;
    target.line = QStringLiteral("L2");
    target.date = QDate(2025, 2, 4);
    target.hour = 10.5;
    Fgl::env.insert(QStringLiteral("DBDATE"), dbdate);
    const QStringList got = f->gantt->dragTimeValues(target);
    // Put back before the compare, because a failing QCOMPARE returns at once and would leave the
    // changed format to the tests that follow.
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4."));
    QCOMPARE(got, values);
}

void tst_Gantt::edgeZones_data()
{
    // x: from the header column's right edge when headerRelative, 0 for the middle, negative
    // from the right; y from the top, negative from the bottom.
    QTest::addColumn<bool>("headerRelative");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QPoint>("step");
    QTest::newRow("middle") << false << QPoint(0, 150) << QPoint(0, 0);
    // The left zone begins at the header column, not at the edge of the view: offsets 0 to 23
    // scroll and 24 does not. Points at y 150 stay clear of the upper and lower zones.
    QTest::newRow("header column edge zone") << true << QPoint(23, 150) << QPoint(-16, 0);
    QTest::newRow("just right of it") << true << QPoint(24, 150) << QPoint(0, 0);
    QTest::newRow("right edge zone") << false << QPoint(-25, 150) << QPoint(16, 0);
    QTest::newRow("just left of it") << false << QPoint(-26, 150) << QPoint(0, 0);
    QTest::newRow("top") << false << QPoint(0, 23) << QPoint(0, -16);
    // The two directions are decided separately, so a corner scrolls both ways at once.
    QTest::newRow("bottom right corner") << false << QPoint(-1, -1) << QPoint(16, 16);
}

void tst_Gantt::edgeZones()
{
    QFETCH(bool, headerRelative);
    QFETCH(QPoint, point);
    QFETCH(QPoint, step);
    f->fill({header(1)});
    QTRY_COMPARE(f->gantt->dayCount(), 1);
    // Read after the wait, since scroll bars that come or go with the filled chart would change
    // the viewport's size.
    const QSize viewport = f->gantt->viewport()->size();
    // Turns the data row's shorthand into viewport coordinates. The sign of x has to be checked
    // before it is replaced, and y follows its own rule.
    if (headerRelative)
        point.setX(int(f->gantt->headerWidth()) + point.x());
    else if (point.x() < 0)
        point.setX(viewport.width() + point.x());
    else if (point.x() == 0)
        point.setX(viewport.width() / 2);
    if (point.y() < 0)
        point.setY(viewport.height() + point.y());
    QCOMPARE(f->gantt->dragScrollDelta(point), step);
}

// The class is declared in a .cpp file, so the moc output has to be included below. It stands
// outside the namespace because moc writes the names fully qualified.
TESK_TEST_MAIN(tst_Gantt)
} // namespace tst_gantt

#include "tst_gantt.moc"
