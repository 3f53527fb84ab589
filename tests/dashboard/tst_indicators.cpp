// The tile indicators as a person sees them: pixels of the trend arrow, the gauge and the
// sparkline painted into an image.
#include "TestMain.h"

#include "GaugeWidget.h"
#include "Screenshot.h"
#include "SparklineWidget.h"
#include "ThemeColors.h"
#include "TrendArrow.h"

#include <QImage>
#include <QPainter>

namespace {

// The widget painted over a plain white background.
QImage paint(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(QColor a, QColor b, int tolerance = 8)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the colour inside the rectangle.
int count(const QImage &image, const QRect &rect, QColor colour)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += near(image.pixelColor(x, y), colour) ? 1 : 0;
    return n;
}

// The x extent of the colour on the row through the middle.
int runLength(const QImage &image, QColor colour)
{
    const int y = image.height() / 2;
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += near(image.pixelColor(x, y), colour, 20) ? 1 : 0;
    return n;
}

} // namespace

class tst_Indicators : public QObject
{
    Q_OBJECT

private slots:
    void trendArrow_data();
    void trendArrow();
    void trendFontFollowsTheWidget();
    void gauge_data();
    void gauge();
    void sparklineRange_data();
    void sparklineRange();
    void sparklinePaintsFromTwoValues();
};

void tst_Indicators::trendArrow_data()
{
    QTest::addColumn<double>("trend");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("shape"); // 1 up, -1 down, 0 dash

    const QString grey = ThemeColors::textColorDisabled().name();
    QTest::newRow("rise rounds to +12%") << 12.4 << "+12%" << "#2ecc71" << 1;
    QTest::newRow("just above the threshold") << 0.7 << "+1%" << "#2ecc71" << 1;
    QTest::newRow("threshold itself is no change") << 0.5 << "0%" << grey << 0;
    QTest::newRow("fall below the threshold") << -0.6 << "-1%" << "#e74c3c" << -1;
    QTest::newRow("fall rounds to -4%") << -3.6 << "-4%" << "#e74c3c" << -1;
    QTest::newRow("minus threshold is no change") << -0.5 << "0%" << grey << 0;
}

void tst_Indicators::trendArrow()
{
    QFETCH(double, trend);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QFETCH(int, shape);
    TrendArrow arrow;
    arrow.resize(60, 20);
    arrow.setTrend(trend);
    QCOMPARE(arrow.text(), text);
    const QImage image = paint(&arrow);
    const QColor c(colour);
    const int cy = 10;
    // The mark lies in x 2..12; up: the tip row (cy - 4) is narrow, the base row (cy + 4) wide.
    const int top = count(image, QRect(2, cy - 4, 11, 1), c);
    const int bottom = count(image, QRect(2, cy + 4, 11, 1), c);
    const int middle = count(image, QRect(2, cy, 11, 1), c);
    if (shape == 1) {
        QVERIFY2(bottom > top + 4, qPrintable(QStringLiteral("up: %1 at the top, %2 at the base").arg(top).arg(bottom)));
    } else if (shape == -1) {
        QVERIFY2(top > bottom + 4, qPrintable(QStringLiteral("down: %1 at the base, %2 at the tip").arg(top).arg(bottom)));
    } else {
        QVERIFY2(middle >= 9, "the dash runs across the mark");
        QCOMPARE(top, 0);
        QCOMPARE(bottom, 0);
    }
    // The percentage is written in the same colour right of the mark.
    QVERIFY(count(image, QRect(14, 0, 46, 20), c) > 5);
    saveScreenshot(&arrow, QStringLiteral("trend-arrow-%1").arg(QString(QTest::currentDataTag()).replace(' ', '-')));
}

void tst_Indicators::trendFontFollowsTheWidget()
{
    TrendArrow arrow;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(20);
    arrow.setFont(font);
    QCOMPARE(arrow.textFont().family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(arrow.textFont().pointSize(), 8);
    QCOMPARE(arrow.textFont().weight(), QFont::Bold);
}

void tst_Indicators::gauge_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("percentage");
    QTest::addColumn<int>("width"); // painted bar width, 0: only the track
    QTest::addColumn<QString>("colour");

    QTest::newRow("maximum 0 shows the track only") << 5.0 << 0.0 << 0.0 << 0 << "";
    QTest::newRow("1 % still paints 6 px") << 1.0 << 100.0 << 1.0 << 6 << "#e74c3c";
    QTest::newRow("32 % is low") << 32.0 << 100.0 << 32.0 << 16 << "#e74c3c";
    QTest::newRow("exactly 33 % is middle") << 33.0 << 100.0 << 33.0 << 16 << "#f39c12";
    QTest::newRow("exactly 66 % is high") << 66.0 << 100.0 << 66.0 << 33 << "#27ae60";
    QTest::newRow("above maximum fills the gauge") << 250.0 << 100.0 << 100.0 << 50 << "#27ae60";
    QTest::newRow("negative counts as empty") << -5.0 << 100.0 << 0.0 << 0 << "";
}

void tst_Indicators::gauge()
{
    QFETCH(double, current);
    QFETCH(double, maximum);
    QFETCH(double, percentage);
    QFETCH(int, width);
    QFETCH(QString, colour);
    GaugeWidget gauge;
    QCOMPARE(gauge.size(), QSize(50, 30));
    gauge.setData(current, maximum);
    QCOMPARE(gauge.percentage(), percentage);
    const QImage image = paint(&gauge);
    if (width == 0) {
        for (const char *level : {"#e74c3c", "#f39c12", "#27ae60"})
            QCOMPARE(runLength(image, QColor(level)), 0);
        QVERIFY(runLength(image, QColor("#555555")) >= 48);
    } else {
        // Rounded ends blend a pixel or so with the track.
        QVERIFY2(qAbs(runLength(image, QColor(colour)) - width) <= 1,
                 qPrintable(QStringLiteral("%1 px painted").arg(runLength(image, QColor(colour)))));
    }
    // Nothing above or below the 10 px bar.
    QCOMPARE(count(image, QRect(0, 0, 50, 9), QColor("#555555")), 0);
    QCOMPARE(count(image, QRect(0, 21, 50, 9), QColor("#555555")), 0);
}

void tst_Indicators::sparklineRange_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::newRow("none") << QList<double>{} << 0.0 << 0.0;
    QTest::newRow("all negative") << QList<double>{-3, -7, -1} << -7.0 << -1.0;
    QTest::newRow("mixed") << QList<double>{4, -2, 9, 0} << -2.0 << 9.0;
}

void tst_Indicators::sparklineRange()
{
    QFETCH(QList<double>, values);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    SparklineWidget spark;
    spark.setData(values);
    QCOMPARE(spark.minimum(), minimum);
    QCOMPARE(spark.maximum(), maximum);
}

void tst_Indicators::sparklinePaintsFromTwoValues()
{
    SparklineWidget spark;
    spark.resize(100, 30);
    const QColor line("#102030");
    const QColor fill("#40ff40");
    spark.setLineColor(line);
    spark.setFillColor(fill);
    const QImage white = paint(&spark);
    spark.setData({3.0});
    QCOMPARE(paint(&spark), white);

    // Two equal values: padded range, the line at mid height, the dot at the right end.
    spark.setData({5.0, 5.0});
    QImage image = paint(&spark);
    QVERIFY(count(image, QRect(10, 14, 80, 2), line) > 60);
    QCOMPARE(count(image, QRect(10, 0, 80, 10), line), 0);
    QVERIFY(count(image, QRect(93, 12, 6, 6), line) > 10);
    // The area below the line is the fill colour at alpha 80 over white.
    const QColor blended((255 * 175 + fill.red() * 80) / 255, (255 * 175 + fill.green() * 80) / 255,
                         (255 * 175 + fill.blue() * 80) / 255);
    QVERIFY(count(image, QRect(10, 20, 80, 5), blended) > 200);
    saveScreenshot(&spark, QStringLiteral("sparkline-flat"));

    spark.setShowArea(false);
    image = paint(&spark);
    QCOMPARE(count(image, QRect(10, 20, 80, 5), blended), 0);
    QVERIFY(count(image, QRect(10, 14, 80, 2), line) > 60);

    // A rise ends higher on the right than it starts on the left.
    spark.setData({0.0, 10.0});
    image = paint(&spark);
    QVERIFY(count(image, QRect(2, 20, 10, 8), line) > 0);
    QVERIFY(count(image, QRect(88, 2, 10, 8), line) > 0);
}

TESK_TEST_MAIN(tst_Indicators)
#include "tst_indicators.moc"
