#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QChart;
class QChartView;
class QLabel;

// A reusable bar, line and pie chart: up to three bar sets and four lines over categories, or
// one pie. The report's chart window renders it to a picture without ever showing it.
class GraphView : public QWidget
{
    Q_OBJECT

public:
    struct Series
    {
        int kind = 0; // 0 bar, 1 line; other kinds are left out
        QString name;
        QColor colour; // invalid: the default colour of the kind
        QList<double> values;
    };

    explicit GraphView(QWidget *parent = nullptr);

    void setData(const QStringList &categories, const QList<GraphView::Series> &series);
    void setPie(const QList<std::pair<QString, double>> &slices, const QList<QColor> &colors);
    // A fixed y range for this and every later setData.
    void setValueRange(double min, double max);
    void setAnnotation(const QString &text);
    void setZoomEnabled(bool on);
    // A picture of the chart; null when the chart could not be set up.
    QImage renderToImage(const QSize &size);

    bool isReady() const { return m_ready; }
    bool isPieMode() const { return m_pieMode; }
    // The chart object of that name (barSet0-2, line0-3, xAxis, yAxis, pie); null when the
    // chart is not ready or has none.
    QObject *seriesObject(const char *name) const;

public slots:
    void showFallback(const QString &reason);

private:
    void applyTheme();
    void setPieMode(bool on);
    QChartView *visibleView() const;

    QChartView *m_quickWidget = nullptr; // the bar and line chart
    QChartView *m_pieView = nullptr;
    QLabel *m_fallbackLabel = nullptr;
    bool m_ready = false;
    bool m_hasValueRange = false;
    double m_rangeMin = 0;
    double m_rangeMax = 0;
    bool m_pieMode = false;
    QHash<QString, QObject *> m_objects;
};
