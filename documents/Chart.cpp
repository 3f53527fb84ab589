/*
 * Collects a report's bar or pie values as text, converts them to numbers for the graph view and
 * stores the view's picture as an image file. renderReportDiagram drives it: fill the lists, call
 * the initialiser for the kind, then saveImage. The initialisers read the lists at the moment of
 * the call, so anything added later is not drawn until they run again.
 */
#include "Chart.h"
#include "DocumentsLogging.h"

#include "DiagramData.h"
#include "GraphView.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QImage>

#include <cmath>
#include <utility>

namespace {

const QSize s_windowSize(1000, 800);
const QSize s_pictureSize(980, 760);

// Reads C notation; text that is no number counts as 0 and keeps its place in the series.
double cNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

Chart::Chart()
{
    view = GraphView::create(this);
    setCentralWidget(view);
    resize(s_windowSize);
}

void Chart::addBarSet(QString values)
{
    barSets.append(values);
}

void Chart::addXAxis(QString label)
{
    xAxisLabels.append(label);
}

void Chart::addYAxisDesc(QString description)
{
    yAxisDescriptions.append(description);
}

void Chart::initalize()
{
    GraphView::Series first;
    GraphView::Series second;
    first.kind = second.kind = 0;
    first.name = yAxisDescriptions.value(0);
    second.name = yAxisDescriptions.value(1);
    first.colour = QColor(QStringLiteral("#3987e5"));
    second.colour = QColor(QStringLiteral("#e58a39"));
    // A set holds one category's two values: "3.5|7" appends 3.5 to the first series and 7 to the
    // second. A set without '|' is skipped.
    for (const QString &set : std::as_const(barSets)) {
        const QStringList parts = set.split(QLatin1Char('|'));
        if (parts.size() < 2)
            continue;
        first.values.append(cNumber(parts.at(0)));
        second.values.append(cNumber(parts.at(1)));
    }
    view->setData(xAxisLabels, {first, second});
}

// "1.234,56" loses the group dot, becomes "1234.56" and rounds to 1235.
double Chart::sliceValue(QString text)
{
    text.remove(QLatin1Char('.'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return std::round(cNumber(text.trimmed()));
}

void Chart::initalizePieChart()
{
    QList<std::pair<QString, double>> slices;
    // A name without a matching value still gets a slice, of value 0.
    for (int i = 0; i < sliceNames.size(); ++i)
        slices.append({sliceNames.at(i), sliceValue(sliceValues.value(i))});
    view->setPie(slices, {});
}

bool Chart::saveImage(QString folder)
{
    return saveImage(folder, QStringLiteral("diagram.jpg"));
}

bool Chart::saveImage(const QString &folder, const QString &fileName)
{
    resize(s_windowSize);
    // The attribute must be set before show(): the window is then laid out without appearing, and
    // processEvents lets pending layout and paint events run before the view is rendered.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    show();
    QCoreApplication::processEvents();
    const QImage picture = view->renderToImage(s_pictureSize);
    hide();
    const QString pictures = folder + QStringLiteral("/Pictures");
    QDir().mkpath(pictures);
    if (!picture.isNull() && picture.save(pictures + QLatin1Char('/') + fileName))
        return true;
    qCDebug(lcDocuments) << "Chart::saveImage failed (null image =" << picture.isNull() << ")";
    return false;
}

bool renderReportDiagram(const DiagramData &data, const QString &folder, const QString &fileName)
{
    Chart chart;
    if (data.kind == DiagramData::Bar) {
        for (const QString &label : data.xAxisLabels)
            chart.addXAxis(label);
        for (const QString &description : data.yAxisDescriptions)
            chart.addYAxisDesc(description);
        for (const QString &set : data.barSets)
            chart.addBarSet(set);
        chart.initalize();
    } else if (data.kind == DiagramData::Pie) {
        chart.sliceNames = data.sliceNames;
        chart.sliceValues = data.sliceValues;
        chart.initalizePieChart();
    }
    return chart.saveImage(folder, fileName);
}
