#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QLabel;

// A reusable bar, line and pie chart: up to three bar sets and four lines over categories, or
// one pie. The report's chart window renders it to a picture without ever showing it.
// The charts come from the chart module (charts/), loaded at the first one, so Qt Charts and
// the OpenGL libraries it needs stay out of a client that draws none. What this class makes
// itself only shows that the chart is not available.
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

    // A chart of the chart module; without the module, a view showing that it is missing.
    static GraphView *create(QWidget *parent = nullptr);

    virtual void setData(const QStringList &categories, const QList<GraphView::Series> &series);
    virtual void setPie(const QList<std::pair<QString, double>> &slices, const QList<QColor> &colors);
    // A fixed y range for this and every later setData.
    virtual void setValueRange(double min, double max);
    virtual void setAnnotation(const QString &text);
    virtual void setZoomEnabled(bool on);
    // A picture of the chart; null when the chart could not be set up.
    virtual QImage renderToImage(const QSize &size);

    bool isReady() const { return m_ready; }
    virtual bool isPieMode() const { return false; }
    // The chart object of that name (barSet0-2, line0-3, xAxis, yAxis, pie); null when the
    // chart is not ready or has none.
    virtual QObject *seriesObject(const char *name) const;

public slots:
    void showFallback(const QString &reason);

protected:
    explicit GraphView(QWidget *parent = nullptr);
    // Called once the chart views are set up.
    void setReady() { m_ready = true; }
    // Hides the chart views for the fallback label.
    virtual void hideChart() {}

private:
    QLabel *m_fallbackLabel = nullptr;
    bool m_ready = false;
};
