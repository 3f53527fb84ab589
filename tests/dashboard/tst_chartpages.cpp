// The chart window, the KPI chart and the OLAP view with their real pages and the bundled
// chart library: what the native side builds, what the page draws, what a click sends back.
#include "TestMain.h"

#include "ArrayForm.h"
#include "ChartWidget.h"
#include "KpiGraphWidget.h"
#include "OlapWidget.h"
#include "PageScript.h"
#include "Screenshot.h"
#include "ThemeColors.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The name is taken relative to the temp folder, and a folder inside it has to exist already.
// Truncate drops what an earlier test left under the same name. The QFile closes at the end of the
// function, so the content is on disk before the caller lets a widget read it. QVERIFY returns
// only from this helper: a failed open marks the test as failed, but the caller goes on.
void writeTemp(const QString &name, const QByteArray &content)
{
    QFile file(QDir::temp().filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The drawn chart option as JSON.
QJsonObject option(QWebEngineView *view, const QString &element = QStringLiteral("c"))
{
    // Without a chart on the element the script answers '', which parses to an empty object, so
    // callers can poll with isEmpty() until the chart is drawn. getOption() returns the merged
    // option, in which series, xAxis and yAxis are arrays even if one object was set; hence the
    // at(0) in the tests.
    const QString text = js(view, QStringLiteral("(function(){var i=echarts.getInstanceByDom(document.getElementById('%1'));"
                                                 "return i?JSON.stringify(i.getOption()):'';})()")
                                      .arg(element))
                             .toString();
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A missing series or an index past the end gives an empty array rather than a failure, because
// QJsonArray::at() answers undefined there. That makes it usable inside the QTRY macros while the
// page is still drawing.
QJsonArray seriesData(const QJsonObject &option, int index = 0)
{
    return option.value("series").toArray().at(index).toObject().value("data").toArray();
}

// The contrast ratio of two colours as the web's accessibility rules define it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    // Each channel is made linear before weighting. The weights add up to 1, so white has
    // luminance 1 and black 0.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger value on top makes the order of the two colours irrelevant, and the 0.05
    // keeps black from dividing by zero. White on black gives (1 + 0.05) / (0 + 0.05) = 21, equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A CSS colour "rgb(r, g, b)" or "rgba(r, g, b, a)"; invalid for anything else.
QColor cssColour(const QString &text)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("rgba?\\((\\d+), (\\d+), (\\d+)(, ([\\d.]+))?\\)")).match(text);
    // An alpha of 0 counts as no colour, so "rgba(0, 0, 0, 0)" is invalid and not black. Any other
    // alpha is dropped: "rgba(10, 20, 30, 0.5)" becomes the opaque 10, 20, 30.
    if (!match.hasMatch() || (!match.captured(5).isEmpty() && match.captured(5).toDouble() == 0))
        return QColor();
    return QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

// The fields the OLAP tests place beside the tables. The tests write the os_ fields to choose the
// slice and the total; the od_ fields are where a drill in the page leaves its dimension, level
// and member.
const QStringList olapFields{"os_akt_zeilen", "os_akt_spalten", "os_total1", "od_dim", "od_ebene", "od_member"};

} // namespace

// Most tests go in two steps. First the call the widget built for its page is compared as text
// through pendingScript(), which needs no loaded page; then the window is shown and the page is
// asked over JavaScript what it drew. The slots ending in _data feed the rows to the slot of the
// same name without the ending. Each test builds its own widget or form, but the files in the temp
// folder and the theme are shared, so a test writes its file before reading it.
class tst_ChartPages : public QObject
{
    Q_OBJECT

private slots:
    void csvNumbers_data();
    void csvNumbers();
    void frontFileResults_data();
    void frontFileResults();
    void chartReachesThePage();
    void lineAndPieCharts();
    void dataFileIsUtf8();
    void everyKindLoadsThePage();

    void kpiSeries();
    void kpiNumbersAndDates_data();
    void kpiNumbersAndDates();
    void kpiPresetsAndLineRange();
    void kpiCoalescesAndIgnoresRemovals();

    void olapSlice_data();
    void olapSlice();
    void olapDrillWritesTheFields();
    void olapServerTextsStayText();
    void olapGrandTotal();
    void olapTableReadsInBothThemes_data();
    void olapTableReadsInBothThemes();

private:
    static QString chartCall(const QByteArray &file, int *result = nullptr);
};

// Builds a bar chart from the bytes through a real file and returns the call meant for the page.
// The widget is never shown, so this checks the native side alone. A null result pointer means the
// caller does not want the return code.
QString tst_ChartPages::chartCall(const QByteArray &file, int *result)
{
    writeTemp(QStringLiteral("chart.dat"), file);
    ChartWidget chart;
    const int r = chart.createBarChart(QStringLiteral("chart.dat"));
    if (result)
        *result = r;
    return chart.pendingScript();
}

// The value column is what stands between the bar and the line end; the json column is how that
// number has to appear in the call's values array.
void tst_ChartPages::csvNumbers_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("json");
    QTest::newRow("decimal comma") << QByteArray("1,5") << "1.5";
    // The KPI chart reads this German form (see kpiNumbersAndDates_data), the chart file does not:
    // the expected value is 0, not 1234.5.
    QTest::newRow("thousands point and comma reads 0") << QByteArray("1.234,5") << "0";
    QTest::newRow("blanks around") << QByteArray(" 2 ") << "2";
    QTest::newRow("letter") << QByteArray("x") << "0";
    // An empty value still makes a point: "Jan|" keeps its category and gets 0, so categories and
    // values stay equally long.
    QTest::newRow("empty field") << QByteArray("") << "0";
    QTest::newRow("exponent") << QByteArray("2e3") << "2000";
    // JSON has no notation for infinity, so a value that parses as infinite must be replaced by a
    // finite one before it goes into the call.
    QTest::newRow("infinite reads 0") << QByteArray("inf") << "0";
}

void tst_ChartPages::csvNumbers()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, json);
    // The whole text can be compared because QJsonObject keeps its keys sorted: categories, kind,
    // title, values.
    QCOMPARE(chartCall("T|\nJan|" + value + "\n"),
             QStringLiteral("setChart({\"categories\":[\"Jan\"],\"kind\":\"bar\",\"title\":\"T\",\"values\":[%1]})").arg(json));
}

// A result of 0 goes with a built call, 1 with an empty one. A null content (QByteArray()) tells
// the test not to write a file for the row.
void tst_ChartPages::frontFileResults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("call");
    QTest::newRow("missing file") << "nofile.txt" << QByteArray() << 1 << "";
    // QByteArray("") is empty but not null, so this file is really written with no bytes, unlike
    // the row above, where it does not exist.
    QTest::newRow("empty file") << "empty.dat" << QByteArray("") << 1 << "";
    QTest::newRow("header only") << "header.dat" << QByteArray("Titel|\n") << 0
                                 << "setChart({\"categories\":[],\"kind\":\"bar\",\"title\":\"Titel\",\"values\":[]})";
    // Traced: "Jan|5" is the header, so Jan is the title and 5 is dropped; "nobar" and the blank
    // line have no bar and are skipped; "|7" is a point with an empty category; "Feb|2|extra" uses
    // only its second field. That leaves the values 7 and 2. The "\r\n" must not end up in any
    // text.
    QTest::newRow("header is never a point, short lines skipped, empty category kept")
        << "points.dat" << QByteArray("Jan|5\r\nnobar\n|7\n\nFeb|2|extra\n") << 0
        << "setChart({\"categories\":[\"\",\"Feb\"],\"kind\":\"bar\",\"title\":\"Jan\",\"values\":[7,2]})";
    QTest::newRow("name leading outside") << "../outside.dat" << QByteArray() << 1 << "";
    QTest::newRow("name with a folder") << "sub/chart.dat" << QByteArray() << 1 << "";
}

void tst_ChartPages::frontFileResults()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QString, call);
    if (!content.isNull())
        writeTemp(name, content);
    // Both exist, so only the name's form refuses them.
    QDir::temp().mkpath(QStringLiteral("sub"));
    // Written after the folder is made, since opening a file for writing does not create its
    // folder.
    writeTemp(QStringLiteral("sub/chart.dat"), "T|\nJan|1\n");
    // This goes into the parent of the temp folder, which therefore has to be writable: a failed
    // open in writeTemp fails the row.
    writeTemp(QStringLiteral("../outside.dat"), "T|\nJan|1\n");
    ChartWidget chart;
    QCOMPARE(chart.createBarChart(name), result);
    // A refused name must leave no call behind, so the row's expected text is empty whenever the
    // result is 1.
    QCOMPARE(chart.pendingScript(), call);
}

void tst_ChartPages::chartReachesThePage()
{
    writeTemp(QStringLiteral("chart.dat"), "T|\nJan|1,5\nFeb|3\n");
    ChartWidget chart;
    // Built before the page has loaded: it waits and follows the surface colour.
    QCOMPARE(chart.createBarChart(QStringLiteral("chart.dat")), 0);
    chart.resize(600, 400);
    chart.show();
    QTRY_VERIFY_WITH_TIMEOUT(chart.isPageLoaded(), 30000);
    QJsonObject drawn;
    // The assignment inside the condition keeps the last polled option, so the checks below work
    // on one snapshot. The page can be loaded before the chart is drawn, hence the second wait.
    QTRY_VERIFY_WITH_TIMEOUT(!(drawn = option(chart.view())).isEmpty(), 20000);
    QCOMPARE(seriesData(drawn), (QJsonArray{1.5, 3}));
    QCOMPARE(drawn.value("xAxis").toArray().at(0).toObject().value("data").toArray(), (QJsonArray{"Jan", "Feb"}));
    QCOMPARE(drawn.value("series").toArray().at(0).toObject().value("type").toString(), QStringLiteral("bar"));
    // The theme colour arrives as an inline custom property on the root element, and name() gives
    // it in the "#rrggbb" form.
    QCOMPARE(js(chart.view(), "document.documentElement.style.getPropertyValue('--surface')").toString(),
             ThemeColors::backgroundColor().name());
    // Texts outside the number form are refused as surface colours.
    chart.view()->page()->runJavaScript("setSurface('red;x')");
    QCOMPARE(js(chart.view(), "document.documentElement.style.getPropertyValue('--surface')").toString(),
             ThemeColors::backgroundColor().name());

    // A chart built after the load is drawn at once.
    writeTemp(QStringLiteral("chart2.dat"), "T|\nMrz|9\n");
    QCOMPARE(chart.createBarChart(QStringLiteral("chart2.dat")), 0);
    // Until the new call is drawn the page still holds the two points 1.5 and 3, so this has to
    // poll; the single 9 cannot be mistaken for the old data.
    QTRY_COMPARE_WITH_TIMEOUT(seriesData(option(chart.view())), (QJsonArray{9}), 20000);
    saveScreenshot(&chart, QStringLiteral("chart-window-bar"));
}

void tst_ChartPages::lineAndPieCharts()
{
    writeTemp(QStringLiteral("line.dat"), "Umsatz|Euro\nJan|3\nFeb|4\n");
    ChartWidget line;
    QCOMPARE(line.createLineChart(QStringLiteral("line.dat")), 0);
    // For a line chart the header's second field is sent as yTitle. The bar calls above carry no
    // such key.
    QCOMPARE(line.pendingScript(), QStringLiteral("setChart({\"categories\":[\"Jan\",\"Feb\"],\"kind\":\"line\","
                                                  "\"title\":\"Umsatz\",\"values\":[3,4],\"yTitle\":\"Euro\"})"));
    // A header without a bar gives a title but no yTitle. The page then names the series after the
    // title, while the chart above is named after its yTitle "Euro".
    writeTemp(QStringLiteral("line1.dat"), "Umsatz\nJan|3\n");
    ChartWidget single;
    QCOMPARE(single.createLineChart(QStringLiteral("line1.dat")), 0);
    single.show();
    line.show();
    QTRY_VERIFY_WITH_TIMEOUT(line.isPageLoaded() && single.isPageLoaded(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(option(line.view()).value("series").toArray().at(0).toObject().value("name").toString(),
                              QStringLiteral("Euro"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(option(single.view()).value("series").toArray().at(0).toObject().value("name").toString(),
                              QStringLiteral("Umsatz"), 20000);

    writeTemp(QStringLiteral("pie.dat"), "Anteile|\nA|2\nB|1,5\n");
    ChartWidget pie;
    QCOMPARE(pie.createPieChart(QStringLiteral("pie.dat")), 0);
    // A pie has no categories and values arrays: each line becomes one slice with label and value,
    // which the page turns into the chart's name and value pairs checked below.
    QCOMPARE(pie.pendingScript(), QStringLiteral("setChart({\"kind\":\"pie\",\"slices\":[{\"label\":\"A\",\"value\":2},"
                                                 "{\"label\":\"B\",\"value\":1.5}],\"title\":\"Anteile\"})"));
    pie.show();
    QTRY_VERIFY_WITH_TIMEOUT(pie.isPageLoaded(), 30000);
    QJsonArray slices;
    QTRY_VERIFY_WITH_TIMEOUT(!(slices = seriesData(option(pie.view()))).isEmpty(), 20000);
    QCOMPARE(slices.at(1).toObject().value("name").toString(), QStringLiteral("B"));
    QCOMPARE(slices.at(1).toObject().value("value").toDouble(), 1.5);
}

void tst_ChartPages::dataFileIsUtf8()
{
    // UTF-8 in every session: the window no longer reads a program's file as Latin-1.
    writeTemp(QStringLiteral("utf8.dat"), QStringLiteral("Umsätze|\nMär|2\n").toUtf8());
    ChartWidget chart;
    QCOMPARE(chart.createBarChart(QStringLiteral("utf8.dat")), 0);
    QCOMPARE(chart.pendingScript(),
             QStringLiteral("setChart({\"categories\":[\"Mär\"],\"kind\":\"bar\",\"title\":\"Umsätze\",\"values\":[2]})"));
}

void tst_ChartPages::everyKindLoadsThePage()
{
    // The window of a kind that builds nothing ("Bar") shows the page, empty: made ready for
    // showing as the chart window does it.
    ChartWidget chart;
    chart.initialiseWidget();
    QVERIFY(chart.view());
    chart.show();
    QTRY_VERIFY_WITH_TIMEOUT(chart.isPageLoaded(), 30000);
    // The address shows that the chart page itself was loaded, and the empty call below that
    // nothing is waiting to be drawn on it.
    QCOMPARE(chart.view()->url(), QUrl(QStringLiteral("qrc:/web/tesk_chart.html")));
    QVERIFY(chart.pendingScript().isEmpty());
}

void tst_ChartPages::kpiSeries()
{
    ArrayForm f({{"s_kpi_graph", {"jahr", "monat", "umsatz", "marge"}}});
    auto *chart = f.form->findChild<KpiGraphWidget *>();
    QVERIFY(chart);
    QCOMPARE(chart->kind(), QStringLiteral("graph"));
    // The third row has neither a year nor a month above 0 and is dropped; its 999 would show up
    // in the data otherwise. The fourth has month 5 without a year and stays, as "05/00". "150,5"
    // is read with a decimal comma as 150.5.
    f.fill("s_kpi_graph", {{"2024", "1", "100", "20"}, {"2024", "2", "150,5", "30"}, {"", "0", "999", "999"},
                           {"", "5", "7", "1"}});
    f.form->show();
    const QString expected = QStringLiteral(
        "setSeries({\"axis\":\"cat\",\"cats\":[\"01/24\",\"02/24\",\"05/00\"],\"presets\":[],\"series\":["
        "{\"data\":[100,150.5,7],\"name\":\"Umsatz\",\"role\":\"bar\"},"
        "{\"data\":[20,30,1],\"name\":\"Rohertrag\",\"role\":\"line\"}]})");
    // Polled, because the call need not be there yet when fill() returns; it is compared before
    // the page has to be loaded.
    QTRY_COMPARE(chart->pendingScript(), expected);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isPageLoaded(), 30000);
    QJsonObject drawn;
    QTRY_VERIFY_WITH_TIMEOUT(!(drawn = option(chart->view())).isEmpty(), 20000);
    const QJsonArray series = drawn.value("series").toArray();
    QCOMPARE(series.size(), 2);
    QCOMPARE(series.at(0).toObject().value("name").toString(), QStringLiteral("Umsatz"));
    QCOMPARE(series.at(1).toObject().value("name").toString(), QStringLiteral("Rohertrag"));
    // The bar series carries exactly one marked point.
    QCOMPARE(series.at(0).toObject().value("markPoint").toObject().value("data").toArray().size(), 1);
    saveScreenshot(f.form.get(), QStringLiteral("kpi-graph-bar-and-line"));

    // The same columns as a line table: two lines without names, which the page calls Rohertrag.
    ArrayForm l({{"s_kpi_line", {"JAHR", "Monat", "umsatz", "marge"}}});
    auto *lines = l.form->findChild<KpiGraphWidget *>();
    QCOMPARE(lines->kind(), QStringLiteral("line"));
    // The headings "JAHR" and "Monat" differ in case from those of the first form, yet year and
    // month still have to be found: the category is "03/24".
    l.fill("s_kpi_line", {{"2024", "3", "1", "2"}});
    QTRY_COMPARE(lines->pendingScript(),
                 QStringLiteral("setSeries({\"axis\":\"cat\",\"cats\":[\"03/24\"],\"presets\":[],\"series\":["
                                "{\"data\":[1],\"name\":\"\",\"role\":\"line\"},{\"data\":[2],\"name\":\"\",\"role\":\"line\"}]})"));

    // A graph whose bar column is all 0 sends only the line; nothing at all leaves the chart.
    ArrayForm z({{"s_zero_graph", {"jahr", "monat", "umsatz", "marge", "label2"}}});
    auto *zero = z.form->findChild<KpiGraphWidget *>();
    // label2 names the second value column and is trimmed to "Marge". It stays with that column
    // although the bar series before it is left out.
    z.fill("s_zero_graph", {{"2024", "1", "0", "5", " Marge "}});
    QTRY_COMPARE(zero->pendingScript(),
                 QStringLiteral("setSeries({\"axis\":\"cat\",\"cats\":[\"01/24\"],\"presets\":[],\"series\":["
                                "{\"data\":[5],\"name\":\"Marge\",\"role\":\"line\"}]})"));
}

// The test makes one table row for each date, all with the same value. The axis is "day" if every
// first column is a date and "cat" otherwise; data is the expected list of numbers.
void tst_ChartPages::kpiNumbersAndDates_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("axis");
    QTest::addColumn<QString>("cats");
    QTest::addColumn<QString>("data");
    QTest::newRow("German number") << QStringList{"2024-03-05"} << "1.234,56" << "day" << "\"2024-03-05\"" << "1234.56";
    QTest::newRow("C number") << QStringList{"05.03.2024"} << "1234.56" << "day" << "\"2024-03-05\"" << "1234.56";
    // With slashes the month comes first, with points the day: "03/05/2024" and "05.03.2024" are
    // both the 5th of March. A comma for thousands before a decimal point is not read, so the
    // value is 0 and not 1234.56.
    QTest::newRow("grouped C number reads 0") << QStringList{"03/05/2024"} << "1,234.56" << "day" << "\"2024-03-05\""
                                              << "0";
    QTest::newRow("empty value reads 0") << QStringList{"2024/03/05"} << "" << "day" << "\"2024-03-05\"" << "0";
    // "05-03-2024" is read day first and still sent as 2024-03-05, although "Summe" makes the
    // whole axis a category axis. The text is trimmed, and two rows give the data "2,2".
    QTest::newRow("one non-date turns the axis") << QStringList{"05-03-2024", " Summe "} << "2" << "cat"
                                                 << "\"2024-03-05\",\"Summe\"" << "2,2";
}

void tst_ChartPages::kpiNumbersAndDates()
{
    QFETCH(QStringList, dates);
    QFETCH(QString, value);
    QFETCH(QString, axis);
    QFETCH(QString, cats);
    QFETCH(QString, data);
    ArrayForm f({{"s_day_line", {"datum", "wert"}}});
    auto *chart = f.form->findChild<KpiGraphWidget *>();
    QList<QStringList> rows;
    for (const QString &date : dates)
        rows << QStringList{date, value};
    rows << QStringList{"", "77"}; // no date: not used
    f.fill("s_day_line", rows);
    QTRY_COMPARE(chart->pendingScript(),
                 QStringLiteral("setSeries({\"axis\":\"%1\",\"cats\":[%2],\"presets\":[],\"series\":["
                                "{\"data\":[%3],\"name\":\"\",\"role\":\"line\"}]})")
                     .arg(axis, cats, data));
}

void tst_ChartPages::kpiPresetsAndLineRange()
{
    ArrayForm f({{"s_flat_line", {"datum", "wert", "presets"}}});
    auto *chart = f.form->findChild<KpiGraphWidget *>();
    QList<QStringList> rows;
    // Forty days, from 2 January to 10 February 2024, so that the largest preset of 30 visibly
    // cuts the series. Only the first row holds the presets text. Its empty entry and "Alle",
    // which has no number, give no preset.
    for (int d = 1; d <= 40; ++d)
        rows << QStringList{QDate(2024, 1, 1).addDays(d).toString(Qt::ISODate), "5",
                            d == 1 ? "7 Tage, 30 Tage,,Alle" : ""};
    f.fill("s_flat_line", rows);
    f.form->show();
    // Compared from the presets on, which leaves out the forty dates before them. All forty values
    // are sent; the cut to a range happens in the page.
    QTRY_VERIFY(chart->pendingScript().endsWith(
        QStringLiteral("\"presets\":[{\"label\":\"7 Tage\",\"n\":7},{\"label\":\"30 Tage\",\"n\":30}],"
                       "\"series\":[{\"data\":[5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,"
                       "5,5,5,5,5],\"name\":\"\",\"role\":\"line\"}]})")));
    QTRY_VERIFY_WITH_TIMEOUT(chart->isPageLoaded(), 30000);
    QJsonObject drawn;
    QTRY_VERIFY_WITH_TIMEOUT(!(drawn = option(chart->view())).isEmpty(), 20000);
    const QJsonObject y = drawn.value("yAxis").toArray().at(0).toObject();
    // All values are 5, so the data has no range of its own. The axis is widened by half a percent
    // each way: 5 * 0.005 = 0.025, giving 4.975 to 5.025. The tolerance allows for rounding in
    // floating point.
    QVERIFY2(qAbs(y.value("min").toDouble() - 4.975) < 1e-9, qPrintable(QString::number(y.value("min").toDouble())));
    QVERIFY(qAbs(y.value("max").toDouble() - 5.025) < 1e-9);
    // The largest preset is active: the last 30 points.
    QCOMPARE(seriesData(drawn).size(), 30);
    // The active button is the one with a class name, which the script marks with a star.
    QCOMPARE(js(chart->view(), "Array.from(document.querySelectorAll('#rangebar button')).map("
                                "function(b){return b.textContent+(b.className?'*':'');}).join('|')")
                 .toString(),
             QStringLiteral("7 Tage|30 Tage*"));
    // The trailing 1 gives the script a plain result to hand back. After the click only the last 7
    // points may remain.
    js(chart->view(), "document.querySelectorAll('#rangebar button')[0].click(); 1");
    QTRY_COMPARE_WITH_TIMEOUT(seriesData(option(chart->view())).size(), 7, 20000);
    saveScreenshot(f.form.get(), QStringLiteral("kpi-line-presets"));
}

void tst_ChartPages::kpiCoalescesAndIgnoresRemovals()
{
    ArrayForm f({{"s_count_graph", {"jahr", "monat", "umsatz"}}});
    auto *chart = f.form->findChild<KpiGraphWidget *>();
    f.fill("s_count_graph", {{"2024", "1", "1"}, {"2024", "2", "2"}});
    QTRY_VERIFY(!chart->pendingScript().isEmpty());
    const QString before = chart->pendingScript();
    TableModel *model = f.table("s_count_graph")->tableModel();
    model->removeRows(1, 1);
    // Lets anything the removal may have queued run first. Without it the comparison below would
    // hold even if a new call were on its way.
    QCoreApplication::processEvents();
    QCOMPARE(chart->pendingScript(), before);
    // Sets umsatz in the remaining row. The data is [3] and not [3,2], so the removal takes effect
    // with the next change of a value.
    f.table("s_count_graph")->setText(QStringLiteral("3"), 0, 2);
    QTRY_VERIFY(chart->pendingScript().contains(QStringLiteral("\"data\":[3]")));
}

// The dimensions are those filled in the test: Zeit with Jahr, Monat, Tag and Region with Land,
// Stadt. Drill means a deeper level exists, up a higher one. "Region.Stadt" is the last of two, so
// the columns can go up but not down.
void tst_ChartPages::olapSlice_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("rowDim");
    QTest::addColumn<QString>("colDim");
    QTest::addColumn<bool>("drillRow");
    QTest::addColumn<bool>("drillCol");
    QTest::addColumn<bool>("upRow");
    QTest::addColumn<bool>("upCol");
    QTest::newRow("first level") << "Zeit.Jahr" << "Region.Land" << "Zeit" << "Region" << true << true << false << false;
    // The blanks around the point do not matter: this is the level Monat of Zeit, with one level
    // above and one below it.
    QTest::newRow("middle level") << "Zeit . Monat" << "Region.Stadt" << "Zeit" << "Region" << true << false << true
                                  << true;
    QTest::newRow("last level") << "Zeit.Tag" << "Region.Land" << "Zeit" << "Region" << false << true << true << false;
    // Woche is not a level of Zeit: the rows stay open for drilling and offer no way up. The empty
    // column field falls back to Region, with neither direction offered.
    QTest::newRow("unknown level changes nothing") << "Zeit.Woche" << "" << "Zeit" << "Region" << true << false
                                                   << false << false;
    QTest::newRow("empty rows take the first dimension") << "" << "Region.Land" << "Zeit" << "Region" << true << true
                                                         << false << false;
}

void tst_ChartPages::olapSlice()
{
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(QString, rowDim);
    QFETCH(QString, colDim);
    QFETCH(bool, drillRow);
    QFETCH(bool, drillCol);
    QFETCH(bool, upRow);
    QFETCH(bool, upCol);
    ArrayForm f({{"s_olap_result", {"o_dim1", "o_dim2", "o_wert1"}}, {"s_olap_meta", {"m_art", "m_name", "m_ebenen"}}},
                olapFields);
    auto *olap = f.form->findChild<OlapWidget *>();
    QVERIFY(olap);
    // Umsatz stands first but has the kind "M", so the first dimension is Zeit, the first "D" row.
    // The level list may have blanks around its ">" signs.
    f.fill("s_olap_meta", {{"M", "Umsatz", ""}, {"D", "Zeit", "Jahr > Monat>Tag"}, {"D", "Region", "Land>Stadt"}});
    f.setField("os_akt_zeilen", rows);
    f.setField("os_akt_spalten", cols);
    // Called directly, so the members can be read at once, without a shown page or a run of the
    // event loop.
    olap->resolveSlice();
    QCOMPARE(olap->rowDim(), rowDim);
    QCOMPARE(olap->colDim(), colDim);
    QCOMPARE(olap->drillRow(), drillRow);
    QCOMPARE(olap->drillCol(), drillCol);
    QCOMPARE(olap->upRow(), upRow);
    QCOMPARE(olap->upCol(), upCol);
}

void tst_ChartPages::olapDrillWritesTheFields()
{
    ArrayForm f({{"s_olap_result", {"o_dim1", "o_dim2", "o_wert1"}}, {"s_olap_meta", {"m_art", "m_name", "m_ebenen"}}},
                olapFields);
    auto *olap = f.form->findChild<OlapWidget *>();
    // Region has a single level, so the columns can go neither down nor up, while Zeit.Monat can
    // do both. The checks on the buttons and headers rest on this difference.
    f.fill("s_olap_meta", {{"D", "Zeit", "Jahr>Monat>Tag"}, {"D", "Region", "Land"}});
    f.setField("os_akt_zeilen", "Zeit.Monat");
    f.setField("os_akt_spalten", "Region.Land");
    // "A&B/C" and "x y" hold characters that an encoding on the way back could damage; the form
    // has to receive them unchanged. The blank third row must not add a header to drill.
    f.fill("s_olap_result", {{"A&B/C", "CH", "1"}, {"x y", "DE", "2"}, {"", "", ""}});
    f.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(olap->isPageLoaded(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(js(olap->view(), "document.querySelectorAll('th.row.drill').length").toInt(), 2, 20000);
    // An empty inline display leaves the button visible, "none" hides it.
    QCOMPARE(js(olap->view(), "document.getElementById('up-row').style.display").toString(), QString());
    QCOMPARE(js(olap->view(), "document.getElementById('up-col').style.display").toString(), QStringLiteral("none"));
    // Column headers are plain at the last level.
    QCOMPARE(js(olap->view(), "document.querySelectorAll('th.col.drill').length").toInt(), 0);
    saveScreenshot(f.form.get(), QStringLiteral("olap-cross-table"));

    js(olap->view(), "document.querySelectorAll('th.row.drill')[0].click(); 1");
    // The click reaches the form asynchronously, so the member is polled. The dimension and level
    // are then read without waiting and have to be written no later than the member.
    QTRY_COMPARE_WITH_TIMEOUT(f.field("od_member"), QStringLiteral("A&B/C"), 20000);
    QCOMPARE(f.field("od_dim"), QStringLiteral("Zeit"));
    // The level written is the one on display, Monat, not the next one down, Tag.
    QCOMPARE(f.field("od_ebene"), QStringLiteral("Monat"));

    js(olap->view(), "document.querySelectorAll('th.row.drill')[1].click(); 1");
    QTRY_COMPARE_WITH_TIMEOUT(f.field("od_member"), QStringLiteral("x y"), 20000);

    // Up twice in a row still reaches the form each time (the title changes).
    f.setField("od_dim", QString());
    js(olap->view(), "olapDrillUp('row'); 1");
    QTRY_COMPARE_WITH_TIMEOUT(f.field("od_dim"), QStringLiteral("Zeit"), 20000);
    // Cleared again, since the "Zeit" of the first call would otherwise satisfy the next check
    // even if the second call never arrived.
    f.setField("od_dim", QString());
    js(olap->view(), "olapDrillUp('row'); 1");
    QTRY_COMPARE_WITH_TIMEOUT(f.field("od_dim"), QStringLiteral("Zeit"), 20000);
    QCOMPARE(f.field("od_ebene"), QStringLiteral("Monat"));

    // A heatmap shown before a new slice gives way to the cross table again.
    js(olap->view(), "setView('heatmap'); 1");
    QTRY_VERIFY_WITH_TIMEOUT(!option(olap->view()).value("series").toArray().isEmpty(), 20000);
    QCOMPARE(option(olap->view()).value("series").toArray().at(0).toObject().value("type").toString(),
             QStringLiteral("heatmap"));
    // Changing one value of the result table is enough to send a new slice, which has to bring the
    // cross table back.
    f.table("s_olap_result")->setText(QStringLiteral("5"), 1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(js(olap->view(), "document.getElementById('cross').style.display").toString(),
                              QStringLiteral("block"), 20000);
}

void tst_ChartPages::olapServerTextsStayText()
{
    ArrayForm f({{"s_olap_result", {"o_dim1", "o_dim2", "o_wert1"}}}, olapFields);
    auto *olap = f.form->findChild<OlapWidget *>();
    // The split at the point leaves "<b>Monat</b>" as the level, which the corner cell must show
    // with its tags as plain characters.
    f.setField("os_akt_zeilen", "<i>Zeit</i>.<b>Monat</b>");
    f.setField("os_akt_spalten", "Region.Land");
    // If the texts were taken as markup, the image's error handler would set a title starting with
    // "teskolap:". "__proto__" is a special key on plain JavaScript objects, so a page that
    // collected members that way would lose the row.
    f.fill("s_olap_result", {{"<b>x</b>", "<img src=x onerror=\"document.title='teskolap:reset'\">", "1"},
                             {"__proto__", "');alert(1);//", "2"}});
    f.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(olap->isPageLoaded(), 30000);
    // Two members and the row of totals make three headers.
    QTRY_COMPARE_WITH_TIMEOUT(js(olap->view(), "document.querySelectorAll('th.row').length").toInt(), 3, 20000);
    QCOMPARE(js(olap->view(), "document.querySelectorAll('#cross b, #cross img, #cross i').length").toInt(), 0);
    QCOMPARE(js(olap->view(), "document.querySelector('th.row').textContent").toString(), QStringLiteral("<b>x</b>"));
    QCOMPARE(js(olap->view(), "document.querySelector('th.corner').textContent").toString(),
             QStringLiteral("<b>Monat</b> \\ Land"));
    QCOMPARE(js(olap->view(), "document.querySelectorAll('th.row')[1].textContent").toString(),
             QStringLiteral("__proto__"));
    QVERIFY(!js(olap->view(), "document.title").toString().startsWith(QLatin1String("teskolap:")));
}

void tst_ChartPages::olapGrandTotal()
{
    ArrayForm f({{"s_olap_result", {"o_dim1", "o_dim2", "o_wert1"}}}, olapFields);
    auto *olap = f.form->findChild<OlapWidget *>();
    f.setField("os_akt_zeilen", "Zeit.Jahr");
    // 1.5 + 2 + 4 = 7.5, shown as "7,50". Both 2023 rows share one header; with the empty member
    // and the totals that makes the three checked below.
    f.fill("s_olap_result", {{"2023", "", "1,5"}, {"2023", "", "2"}, {"", "", "4"}});
    QTRY_VERIFY(olap->pendingScript().startsWith(QStringLiteral("setOlap(")));
    // With os_total1 empty no grand total is sent, so the figure in the page is its own sum.
    QVERIFY2(!olap->pendingScript().contains(QStringLiteral("\"grand\"")), qPrintable(olap->pendingScript()));
    f.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(olap->isPageLoaded(), 30000);
    // Equal members add up; a row with only a value counts under empty members.
    QTRY_COMPARE_WITH_TIMEOUT(js(olap->view(), "document.querySelector('td.grand') && document.querySelector('td.grand').textContent").toString(),
                              QStringLiteral("7,50"), 20000);
    QCOMPARE(js(olap->view(), "document.querySelectorAll('th.row').length").toInt(), 3);

    // A filled total field takes precedence over the sum and is trimmed. The text set below equals
    // the old one, so the rows still add up to 7.5 and the 100 can only come from this field.
    f.setField("os_total1", " 100 ");
    f.table("s_olap_result")->setText(QStringLiteral("2"), 1, 2);
    QTRY_VERIFY(olap->pendingScript().contains(QStringLiteral("\"grand\":100")));
    QTRY_COMPARE_WITH_TIMEOUT(js(olap->view(), "document.querySelector('td.grand').textContent").toString(),
                              QStringLiteral("100,00"), 20000);
}

void tst_ChartPages::olapTableReadsInBothThemes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

void tst_ChartPages::olapTableReadsInBothThemes()
{
    QFETCH(bool, dark);
    // The theme is set for the whole program, so the value found here is put back for the tests
    // that follow.
    const bool wasDark = ThemeColors::isDarkMode();
    ThemeColors::setDarkMode(dark);
    ArrayForm f({{"s_olap_result", {"o_dim1", "o_dim2", "o_wert1"}}}, olapFields);
    auto *olap = f.form->findChild<OlapWidget *>();
    f.setField("os_akt_zeilen", "Zeit.Jahr");
    f.setField("os_akt_spalten", "Region.Land");
    f.fill("s_olap_result", {{"2023", "CH", "0"}, {"2024", "DE", "12,5"}});
    f.form->resize(640, 320);
    f.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(olap->isPageLoaded(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(js(olap->view(), "document.querySelectorAll('th.row').length").toInt(), 3, 20000);
    // Switched back before the colours are read. The checks below still expect the theme under
    // test, so the drawn page has to keep the colours it was given.
    ThemeColors::setDarkMode(wasDark);

    // The colour a cell's text is drawn in and the ground below it, the first one not transparent
    // up the tree.
    auto look = [&](const QString &selector) {
        const QString script = QStringLiteral(
            "(function(){var e=document.querySelector('%1');var s=getComputedStyle(e);var g=e;"
            "var b=s.backgroundColor;while(g&&/rgba\\(.*, 0\\)|transparent/.test(b)){g=g.parentElement;"
            "b=g?getComputedStyle(g).backgroundColor:'';}return s.color+'|'+b;})()").arg(selector);
        // value() gives an empty string for a missing part, which cssColour turns into an invalid
        // colour, so a failed script shows up in the isValid() check below.
        const QStringList parts = js(olap->view(), script).toString().split(QLatin1Char('|'));
        return std::make_pair(cssColour(parts.value(0)), cssColour(parts.value(1)));
    };
    const QColor surface = cssColour(js(olap->view(), "getComputedStyle(document.body).backgroundColor").toString());
    QVERIFY(surface.isValid());
    // lightness() runs from 0 to 255; below the middle counts as dark.
    QCOMPARE(surface.lightness() < 128, dark);
    for (const char *cell : {"tbody td", "thead th.col", "th.row", "td.grand"}) {
        const auto [ink, ground] = look(QString::fromLatin1(cell));
        QVERIFY2(ink.isValid() && ground.isValid(), cell);
        // 4.5 is the web accessibility guideline's minimum for normal text. The grey #777777 on
        // white reaches about 4.48 and would just fail.
        QVERIFY2(contrast(ink, ground) >= 4.5,
                 qPrintable(QStringLiteral("%1: %2 on %3").arg(QString::fromLatin1(cell), ink.name(), ground.name())));
        // The table belongs to its window: a light window gets light cells.
        QCOMPARE(ground.lightness() < 128, dark);
    }
    saveScreenshot(f.form.get(), dark ? QStringLiteral("olap-cross-table-dark") : QStringLiteral("olap-cross-table-light"));
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here, after
// the class.
TESK_WEBENGINE_TEST_MAIN(tst_ChartPages)
#include "tst_chartpages.moc"
