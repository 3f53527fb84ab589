/*
 * Declares a widget that keeps a bar and line view and a pie view side by side, with m_pieMode
 * saying which is in front, and reaches the drawn objects by name.
 */
#pragma once

#include "GraphView.h"

#include <QHash>

class QChartView;

// The chart behind GraphView: Qt Charts' bar, line and pie views.
class ChartGraphView : public GraphView
{
    Q_OBJECT

public:
    explicit ChartGraphView(QWidget *parent = nullptr);

    void setData(const QStringList &categories, const QList<GraphView::Series> &series) override;
    void setPie(const QList<std::pair<QString, double>> &slices, const QList<QColor> &colors) override;
    void setValueRange(double min, double max) override;
    void setAnnotation(const QString &text) override;
    void setZoomEnabled(bool on) override;
    QImage renderToImage(const QSize &size) override;
    bool isPieMode() const override { return m_pieMode; }
    QObject *seriesObject(const char *name) const override;

protected:
    void hideChart() override;

private:
    void applyTheme();
    void setPieMode(bool on);
    QChartView *visibleView() const;

    QChartView *m_quickWidget = nullptr; // the bar and line chart
    QChartView *m_pieView = nullptr;
    // Set by setValueRange and not reset in this class; while set, the two bounds below replace
    // the computed range.
    bool m_hasValueRange = false;
    double m_rangeMin = 0;
    double m_rangeMax = 0;
    bool m_pieMode = false;
    // Pointers by object name; the charts own the objects.
    QHash<QString, QObject *> m_objects;
};
