/*
 * Provides the chart's base view, which draws no chart and can only show a label in its place.
 * Callers go through create, which hands out the chart module's view when the module's factories
 * are available and otherwise this class with the fallback showing. The empty setters let callers
 * feed either one without asking which they got.
 */
#include "GraphView.h"

#include "ChartModule.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

GraphView::GraphView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GraphView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(320, 180);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_fallbackLabel = new QLabel(tr("Grafik nicht verfügbar"), this);
    m_fallbackLabel->setAlignment(Qt::AlignCenter);
    m_fallbackLabel->setWordWrap(true);
    // Stays hidden until showFallback, so a working chart never shows the text.
    m_fallbackLabel->hide();
    layout->addWidget(m_fallbackLabel);
}

GraphView *GraphView::create(QWidget *parent)
{
    if (const ChartFactories *factories = ChartModule::factories())
        return factories->createGraphView(parent);
    auto *missing = new GraphView(parent);
    missing->showFallback(QStringLiteral("the chart module is missing"));
    return missing;
}

void GraphView::setData(const QStringList &, const QList<GraphView::Series> &) {}

void GraphView::setPie(const QList<std::pair<QString, double>> &, const QList<QColor> &) {}

void GraphView::setValueRange(double, double) {}

void GraphView::setAnnotation(const QString &) {}

void GraphView::setZoomEnabled(bool) {}

QImage GraphView::renderToImage(const QSize &)
{
    // A null image tells the caller that there is no picture.
    return QImage();
}

QObject *GraphView::seriesObject(const char *) const
{
    return nullptr;
}

void GraphView::showFallback(const QString &reason)
{
    fprintf(stderr, ">>> GraphView: falling back to label (%s)\n", qPrintable(reason.trimmed()));
    m_ready = false;
    // Virtual, so a derived view clears its chart away before the label appears; here it does
    // nothing.
    hideChart();
    m_fallbackLabel->show();
}
