// The chart view the report window renders: axis rule, series slots, pie and the picture.
#include "TestMain.h"

#include "GraphView.h"
#include "Screenshot.h"

#include <QBarSet>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <memory>

namespace {

// Kind 0 lands in the bar slots and kind 1 in the line slots. Without a colour argument the series
// carries an invalid QColor, and the view then draws it in the slot's own colour.
GraphView::Series series(int kind, QList<double> values, QString name = QString(), QColor colour = QColor())
{
    GraphView::Series s;
    s.kind = kind;
    s.values = values;
    s.name = name;
    s.colour = colour;
    return s;
}

// Samples every second pixel in both directions, a quarter of the image, so a count of 500 stands
// for about 2000 pixels. The match is exact: edge pixels blended with the background do not count.
int pixels(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            n += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    return n;
}

} // namespace

class tst_GraphView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void yAxisRule_data();
    void yAxisRule();
    void fixedRangeSticks();
    void seriesBeyondTheSlotsWidenTheRange();
    void pieAndBack();
    void pictureShowsBothBarColours();
    void fallbackRendersNothing();

private:
    // Null when the view has no such object or it is of another type, so a test checks it once
    // before reading the range.
    static QValueAxis *yAxis(GraphView &view) { return qobject_cast<QValueAxis *>(view.seriesObject("yAxis")); }

    std::unique_ptr<GraphView> m_view;
};

// Qt Test runs this before each test function and each data row. A fresh view matters because a
// fixed range, a pie or the fallback would otherwise carry over into the next test.
void tst_GraphView::init()
{
    // The chart module's view; this program finds the module where the build puts it.
    m_view.reset(GraphView::create());
    QVERIFY(m_view->isReady());
}

void tst_GraphView::cleanup()
{
    m_view.reset();
}

void tst_GraphView::yAxisRule_data()
{
    QTest::addColumn<QList<double>>("first");
    QTest::addColumn<QList<double>>("second");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    // The range always includes 0 and is padded by 8 % of its span plus 1. Here the span is 105,
    // so the top is 105 + 8.4 + 1 = 114.4; a lower end of 0 gets no padding.
    QTest::newRow("all positive starts at 0") << QList<double>{5, 40} << QList<double>{105} << 0.0 << 114.4;
    // Span 100 gives a padding of 9 at both ends: -20 - 9 and 80 + 9.
    QTest::newRow("negative minimum is padded") << QList<double>{-20, 10} << QList<double>{80} << -29.0 << 89.0;
    QTest::newRow("no values") << QList<double>{} << QList<double>{} << 0.0 << 1.0;
    // The upper end is raised to 0 first, so the span is 10 and the padding 1.8 on either side.
    QTest::newRow("all negative") << QList<double>{-10} << QList<double>{-2} << -11.8 << 1.8;
}

void tst_GraphView::yAxisRule()
{
    QFETCH(QList<double>, first);
    QFETCH(QList<double>, second);
    QFETCH(double, min);
    QFETCH(double, max);
    GraphView &view = *m_view;
    QList<GraphView::Series> list;
    // An empty first column stands for a chart without any series; the second column is then not
    // used.
    if (!first.isEmpty())
        list << series(0, first) << series(1, second);
    view.setData({"a", "b"}, list);
    QVERIFY(yAxis(view));
    // The padded ends are not exact in binary, hence a tolerance instead of equality.
    QVERIFY2(qAbs(yAxis(view)->min() - min) < 1e-9, qPrintable(QString::number(yAxis(view)->min())));
    QVERIFY2(qAbs(yAxis(view)->max() - max) < 1e-9, qPrintable(QString::number(yAxis(view)->max())));
    // The slots exist even without data: bar sets are emptied, line series hidden.
    if (list.isEmpty()) {
        for (const char *name : {"barSet0", "barSet1", "barSet2"})
            QCOMPARE(qobject_cast<QBarSet *>(view.seriesObject(name))->count(), 0);
        for (const char *name : {"line0", "line1", "line2", "line3"})
            QVERIFY(!qobject_cast<QLineSeries *>(view.seriesObject(name))->isVisible());
    }
}

void tst_GraphView::fixedRangeSticks()
{
    GraphView &view = *m_view;
    view.setValueRange(0, 50);
    QCOMPARE(yAxis(view)->max(), 50.0);
    // By the padding rule 500 would raise the top to 541; the range set beforehand wins.
    view.setData({"a"}, {series(0, {500})});
    QCOMPARE(yAxis(view)->min(), 0.0);
    QCOMPARE(yAxis(view)->max(), 50.0);
    view.setData({"a"}, {series(1, {-70})});
    QCOMPARE(yAxis(view)->max(), 50.0);
}

void tst_GraphView::seriesBeyondTheSlotsWidenTheRange()
{
    GraphView &view = *m_view;
    QList<GraphView::Series> list;
    // One bar series more than the three bar slots, and below one line more than the four line
    // slots.
    for (int i = 0; i < 4; ++i)
        list << series(0, {1, 2}, QStringLiteral("bar%1").arg(i));
    for (int i = 0; i < 5; ++i)
        list << series(1, {3, 4}, QStringLiteral("line%1").arg(i), QColor("#123456"));
    list << series(1, {}) << series(7, {}); // nothing of kind 7 is drawn
    // The bars were appended first, so index 3 is the fourth of them.
    list[3].values = {1, 900};              // the fourth bar series is left out ...
    view.setData({"a", "b"}, list);
    QCOMPARE(yAxis(view)->max(), 900 + 900 * 0.08 + 1); // ... but widens the range
    QCOMPARE(qobject_cast<QBarSet *>(view.seriesObject("barSet2"))->label(), QStringLiteral("bar2"));
    auto *line3 = qobject_cast<QLineSeries *>(view.seriesObject("line3"));
    QCOMPARE(line3->name(), QStringLiteral("line3"));
    QCOMPARE(line3->color(), QColor("#123456"));
    // A line point's x is the index of its value, which puts it on the category of the same index.
    QCOMPARE(line3->points(), (QList<QPointF>{{0, 3}, {1, 4}}));

    // A later call with fewer series empties the slots it does not use.
    view.setData({"a"}, {series(0, {1}), series(1, {2})});
    QCOMPARE(qobject_cast<QBarSet *>(view.seriesObject("barSet1"))->count(), 0);
    QVERIFY(!qobject_cast<QLineSeries *>(view.seriesObject("line1"))->isVisible());
    // The slot colours are back: the #123456 given to the first line earlier does not stick to
    // line0.
    QCOMPARE(qobject_cast<QBarSet *>(view.seriesObject("barSet0"))->color(), QColor("#3987e5"));
    QCOMPARE(qobject_cast<QLineSeries *>(view.seriesObject("line0"))->color(), QColor("#199e70"));
}

void tst_GraphView::pieAndBack()
{
    GraphView &view = *m_view;
    // Three slices but only two colours: the third slice must get a colour other than the
    // second's.
    view.setPie({{"A", 1}, {"B", 2}, {"C", 3}}, {QColor("#ff0000"), QColor("#00ff00")});
    QVERIFY(view.isPieMode());
    auto *pie = qobject_cast<QPieSeries *>(view.seriesObject("pie"));
    QCOMPARE(pie->count(), 3);
    QCOMPARE(pie->slices().at(0)->color(), QColor("#ff0000"));
    QCOMPARE(pie->slices().at(1)->color(), QColor("#00ff00"));
    QVERIFY(pie->slices().at(2)->color() != QColor("#00ff00"));
    QCOMPARE(pie->slices().at(2)->label(), QStringLiteral("C"));
    view.setData({"x"}, {series(0, {4})});
    QVERIFY(!view.isPieMode());
}

void tst_GraphView::pictureShowsBothBarColours()
{
    GraphView &view = *m_view;
    view.setAnnotation(QStringLiteral("Umsatz je Monat"));
    view.setData({"Jan", "Feb", "Mrz"}, {series(0, {10, 20, 30}, "2023", QColor("#d03030")),
                                         series(0, {15, 25, 35}, "2024", QColor("#30a030"))});
    const QImage image = view.renderToImage(QSize(980, 760));
    QCOMPARE(image.size(), QSize(980, 760));
    // Rendering works on a view that was never shown and must not bring it on screen.
    QVERIFY(!view.isVisible());
    QVERIFY2(pixels(image, QColor("#d03030")) > 500, "the first bar set is drawn");
    QVERIFY2(pixels(image, QColor("#30a030")) > 500, "the second bar set is drawn");
    // Saved for viewing only: the result is not checked, so an unwritable folder does not fail the
    // test.
    image.save(qEnvironmentVariable("TESK_SCREENSHOT_DIR", QStringLiteral(".")) + QStringLiteral("/graphview-two-bar-series.png"));

    // The same view switches to the pie and renders at another size, so nothing of the bar picture
    // may be needed for it.
    view.setPie({{"A", 1}, {"B", 3}}, {QColor("#2040c0"), QColor("#c0a020")});
    const QImage pie = view.renderToImage(QSize(600, 400));
    QVERIFY(pixels(pie, QColor("#2040c0")) > 500);
    QVERIFY(pixels(pie, QColor("#c0a020")) > 500);
}

void tst_GraphView::fallbackRendersNothing()
{
    GraphView &view = *m_view;
    view.showFallback(QStringLiteral("  no scene \n"));
    QVERIFY(!view.isReady());
    QVERIFY(view.renderToImage(QSize(200, 100)).isNull());
    QVERIFY(!view.seriesObject("yAxis"));
    view.setData({"a"}, {series(0, {1})}); // ignored, no crash
    auto *label = view.findChild<QLabel *>();
    QVERIFY(label);
    // The label shows a fixed text, not the reason handed to showFallback.
    QCOMPARE(label->text(), QStringLiteral("Grafik nicht verfügbar"));
    // isVisible() would be false here because the view itself is not shown; isHidden() tells
    // whether the label was hidden explicitly.
    QVERIFY(!label->isHidden());
}

TESK_TEST_MAIN(tst_GraphView)
#include "tst_graphview.moc"
