#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

// The recent values of a key figure as a small line with an end dot, inside a dashboard tile.
class SparklineWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SparklineWidget(QWidget *parent = nullptr);

    void setData(const QList<double> &values);
    void setLineColor(const QColor &color);
    void setFillColor(const QColor &color);
    void setShowArea(bool show);

    QList<double> data() const { return m_data; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_data;
    QColor m_lineColor;
    QColor m_fillColor;
    bool m_showArea = true;
    double m_minimum = 0;
    double m_maximum = 0;
};
