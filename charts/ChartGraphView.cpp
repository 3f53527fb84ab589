/*
 * Draws bar, line and pie charts with Qt Charts. The constructor builds one chart with three bar
 * sets and four lines on shared axes, a second chart for the pie, and files the bar sets, lines,
 * axes and pie by object name in m_objects. setData and setPie look these up through seriesObject,
 * refill them and bring the matching view to the front. The lookup gives null until the
 * constructor has called setReady, so the casts that follow it are checked. A fixed value range,
 * once set, takes the place of the one computed from the data.
 */
#include "ChartGraphView.h"

#include "ThemeColors.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <QLayout>

namespace {

// Used when a series comes without a valid colour of its own.
const QColor defaultBar(QStringLiteral("#3987e5"));
const QColor defaultLine(QStringLiteral("#199e70"));

// Wraps a chart with the look both views share. The view takes ownership of the chart, and the
// parent owns the view.
QChartView *chartView(QChart *chart, QWidget *parent)
{
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    chart->setBackgroundRoundness(10);
    chart->setMargins(QMargins(14, 14, 14, 14));
    chart->setAnimationOptions(QChart::NoAnimation);
    return view;
}

} // namespace

ChartGraphView::ChartGraphView(QWidget *parent)
    : GraphView(parent)
{
    // The layout comes from the GraphView base, which has to have set one by now.
    QLayout *layout = this->layout();
    auto *chart = new QChart;
    chart->setObjectName(QStringLiteral("graphsView"));
    auto *bars = new QBarSeries;
    for (int i = 0; i < 3; ++i) {
        auto *set = new QBarSet(QString());
        set->setObjectName(QStringLiteral("barSet%1").arg(i));
        // The series takes ownership of the set; m_objects just keeps a pointer to it.
        bars->append(set);
        m_objects.insert(set->objectName(), set);
    }
    chart->addSeries(bars);
    auto *xAxis = new QBarCategoryAxis;
    xAxis->setObjectName(QStringLiteral("xAxis"));
    auto *yAxis = new QValueAxis;
    yAxis->setObjectName(QStringLiteral("yAxis"));
    yAxis->setRange(0, 100);
    // Both axes must belong to the chart before a series can be attached to them.
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    bars->attachAxis(xAxis);
    bars->attachAxis(yAxis);
    m_objects.insert(xAxis->objectName(), xAxis);
    m_objects.insert(yAxis->objectName(), yAxis);
    for (int i = 0; i < 4; ++i) {
        auto *line = new QLineSeries;
        line->setObjectName(QStringLiteral("line%1").arg(i));
        chart->addSeries(line);
        // Lines share the category axis with the bars. Category i sits at position i, so a point
        // with x = i lands in the middle of bar group i.
        line->attachAxis(xAxis);
        line->attachAxis(yAxis);
        line->setVisible(false);
        m_objects.insert(line->objectName(), line);
    }
    m_quickWidget = chartView(chart, this);
    m_quickWidget->setRubberBand(QChartView::RectangleRubberBand);
    layout->addWidget(m_quickWidget);

    auto *pieChart = new QChart;
    auto *pie = new QPieSeries;
    pie->setObjectName(QStringLiteral("pie"));
    pieChart->addSeries(pie);
    m_objects.insert(pie->objectName(), pie);
    m_pieView = chartView(pieChart, this);
    m_pieView->hide();
    layout->addWidget(m_pieView);

    // From here on seriesObject returns objects.
    setReady();
    applyTheme();
}

// Returns null before the view is ready and for a name that was not filed.
QObject *ChartGraphView::seriesObject(const char *name) const
{
    return isReady() ? m_objects.value(QString::fromLatin1(name)) : nullptr;
}

void ChartGraphView::hideChart()
{
    m_quickWidget->hide();
    m_pieView->hide();
}

void ChartGraphView::applyTheme()
{
    const bool dark = ThemeColors::isDarkMode();
    const QColor surface(dark ? "#1c1c1a" : "#ffffff");
    const QColor grid(dark ? "#3a3a38" : "#e2e2e2");
    const QColor axis(dark ? "#9a9a9a" : "#666666");
    for (QChartView *view : {m_quickWidget, m_pieView}) {
        QChart *chart = view->chart();
        // Comes first because setting a theme overwrites brushes, fonts and colours; the settings
        // below would be lost if it came after them.
        chart->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
        chart->setBackgroundBrush(surface);
        chart->setBackgroundPen(Qt::NoPen);
        chart->setPlotAreaBackgroundVisible(false);
        chart->setTitleBrush(axis);
        QFont title = chart->titleFont();
        title.setPixelSize(13);
        chart->setTitleFont(title);
        chart->legend()->setLabelColor(axis);
        view->setBackgroundBrush(surface);
        // The pie chart has no axes, so this loop does nothing for it.
        for (QAbstractAxis *a : chart->axes()) {
            a->setGridLineColor(grid);
            a->setMinorGridLineColor(grid);
            a->setLinePenColor(grid);
            a->setLabelsColor(axis);
            a->setGridLineVisible(true);
        }
    }
}

void ChartGraphView::setPieMode(bool on)
{
    m_pieMode = on;
    m_quickWidget->setVisible(!on);
    m_pieView->setVisible(on);
}

// Goes by the mode and not by the widgets' visibility, so it also answers correctly while the
// whole widget is hidden.
QChartView *ChartGraphView::visibleView() const
{
    return m_pieMode ? m_pieView : m_quickWidget;
}

// Fills the slots in the order the series arrive: kinds 0, 1, 0 go to barSet0, line0 and barSet1.
// A fourth bar series or a fifth line is not drawn, though its values still count towards the axis
// range.
void ChartGraphView::setData(const QStringList &categories, const QList<GraphView::Series> &series)
{
    if (!isReady())
        return;
    setPieMode(false);
    if (auto *xAxis = qobject_cast<QBarCategoryAxis *>(seriesObject("xAxis"))) {
        xAxis->clear();
        xAxis->append(categories);
    }
    // Starting both at 0 keeps the zero line inside the computed range, even when all values are
    // well above or below it.
    double minimum = 0;
    double maximum = 0;
    for (const Series &s : series) {
        for (double v : s.values) {
            minimum = qMin(minimum, v);
            maximum = qMax(maximum, v);
        }
    }
    int bars = 0;
    int lines = 0;
    for (const Series &s : series) {
        if (s.kind == 0 && bars < 3) {
            auto *set = qobject_cast<QBarSet *>(seriesObject(qPrintable(QStringLiteral("barSet%1").arg(bars++))));
            if (!set)
                continue;
            // The set is reused from an earlier call, so its old values have to go before the new
            // ones are appended.
            set->remove(0, set->count());
            set->append(s.values);
            const QColor colour = s.colour.isValid() ? s.colour : defaultBar;
            set->setColor(colour);
            set->setBorderColor(colour);
            if (!s.name.isEmpty())
                set->setLabel(s.name);
        } else if (s.kind == 1 && lines < 4) {
            auto *line = qobject_cast<QLineSeries *>(seriesObject(qPrintable(QStringLiteral("line%1").arg(lines++))));
            if (!line)
                continue;
            QList<QPointF> points;
            // The index serves as x, which places each value over the category of the same index.
            for (qsizetype i = 0; i < s.values.size(); ++i)
                points << QPointF(double(i), s.values.at(i));
            line->replace(points);
            QPen pen(s.colour.isValid() ? s.colour : defaultLine, 3);
            line->setPen(pen);
            if (!s.name.isEmpty())
                line->setName(s.name);
            line->setVisible(true);
        }
    }
    // Empties the slots this call did not use, so values from an earlier call with more series do
    // not stay on screen.
    for (int b = bars; b < 3; ++b) {
        if (auto *set = qobject_cast<QBarSet *>(seriesObject(qPrintable(QStringLiteral("barSet%1").arg(b)))))
            set->remove(0, set->count());
    }
    for (int l = lines; l < 4; ++l) {
        if (auto *line = qobject_cast<QLineSeries *>(seriesObject(qPrintable(QStringLiteral("line%1").arg(l))))) {
            line->clear();
            line->setVisible(false);
        }
    }
    if (auto *yAxis = qobject_cast<QValueAxis *>(seriesObject("yAxis"))) {
        if (m_hasValueRange) {
            yAxis->setRange(m_rangeMin, m_rangeMax);
        } else {
            // Values from -50 to 100 give a pad of 150 * 0.08 + 1 = 13 and an axis from -63 to
            // 113; values from 20 to 100 give 0 to 109. The added 1 keeps the axis from collapsing
            // when there are no values or all are zero.
            const double pad = (maximum - minimum) * 0.08 + 1;
            yAxis->setRange(minimum < 0 ? minimum - pad : 0, maximum + pad);
        }
    }
}

void ChartGraphView::setPie(const QList<std::pair<QString, double>> &slices, const QList<QColor> &colors)
{
    if (!isReady())
        return;
    setPieMode(true);
    auto *pie = qobject_cast<QPieSeries *>(seriesObject("pie"));
    if (!pie)
        return;
    // Removes and deletes the old slices, so no pointer to a slice may be kept across calls.
    pie->clear();
    for (qsizetype i = 0; i < slices.size(); ++i) {
        QPieSlice *slice = pie->append(slices.at(i).first, slices.at(i).second);
        // Slices without a matching valid colour keep the one the chart theme gives them, so the
        // colour list may be shorter than the slice list.
        if (i < colors.size() && colors.at(i).isValid())
            slice->setColor(colors.at(i));
    }
}

// Stores the range as well as applying it, so later setData calls keep it instead of fitting the
// axis to their values.
void ChartGraphView::setValueRange(double min, double max)
{
    m_hasValueRange = true;
    m_rangeMin = min;
    m_rangeMax = max;
    if (auto *yAxis = qobject_cast<QValueAxis *>(seriesObject("yAxis")))
        yAxis->setRange(min, max);
}

void ChartGraphView::setAnnotation(const QString &text)
{
    if (!isReady())
        return;
    // Both charts get the title, so it stays right when the mode changes afterwards.
    m_quickWidget->chart()->setTitle(text);
    m_pieView->chart()->setTitle(text);
}

void ChartGraphView::setZoomEnabled(bool on)
{
    if (isReady())
        m_quickWidget->setRubberBand(on ? QChartView::RectangleRubberBand : QChartView::NoRubberBand);
}

QImage ChartGraphView::renderToImage(const QSize &size)
{
    if (!isReady())
        return QImage();
    QChartView *view = visibleView();
    QImage image;
    // On screen it is enough to resize the inner view. A hidden widget is first shown without
    // appearing on the screen, so that its layout gives the view a size, and is then hidden again.
    if (isVisible()) {
        view->resize(size);
        QApplication::processEvents();
        image = view->grab().toImage();
    } else {
        setAttribute(Qt::WA_DontShowOnScreen, true);
        resize(size);
        show();
        // Lets pending layout and paint events run before the grab. Other queued events are
        // handled here too, so callers must expect their own slots to run during this call.
        QApplication::processEvents();
        image = view->grab().toImage();
        hide();
        setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    return image;
}
