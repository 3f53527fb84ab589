/*
 * Draws a list of numbers as a line scaled to the widget's size. setData stores the values with
 * their smallest and largest, and paintEvent works out the points from these on each repaint, so a
 * resize needs no extra step. The setters only store and call update().
 */
#include "SparklineWidget.h"

#include "ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

SparklineWidget::SparklineWidget(QWidget *parent)
    : QWidget(parent)
    , m_lineColor(ThemeColors::brandingGold())
    , m_fillColor(ThemeColors::brandingGold().lighter(150))
{
    setMinimumSize(60, 20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SparklineWidget::setData(const QList<double> &values)
{
    m_data = values;
    // Starts from the first value, not from 0, so that a series such as 50, 60 keeps 50 as its
    // minimum. An empty list gives 0 for both.
    m_minimum = values.isEmpty() ? 0 : values.first();
    m_maximum = m_minimum;
    for (double v : values) {
        m_minimum = qMin(m_minimum, v);
        m_maximum = qMax(m_maximum, v);
    }
    update();
}

void SparklineWidget::setLineColor(const QColor &color)
{
    m_lineColor = color;
    update();
}

void SparklineWidget::setFillColor(const QColor &color)
{
    m_fillColor = color;
    update();
}

void SparklineWidget::setShowArea(bool show)
{
    m_showArea = show;
    update();
}

void SparklineWidget::paintEvent(QPaintEvent *)
{
    const qsizetype n = m_data.size();
    // One value gives no line, and n - 1 below would divide by zero.
    if (n < 2)
        return;
    const double w = width();
    const double h = height();
    const double range = m_maximum - m_minimum;
    // A tenth of the range is left free above and below. A flat series has no range, so a fixed
    // 0.1 keeps hi - lo from being zero and puts the line at half height.
    const double padding = range < 0.001 ? 0.1 : 0.1 * range;
    const double lo = m_minimum - padding;
    const double hi = m_maximum + padding;
    QList<QPointF> points;
    points.reserve(n);
    // Y grows downwards, hence the subtraction. For 10 and 20 in a 64 by 24 widget, lo is 9 and hi
    // 21; the points are about (2, 20.3) and (62, 3.7).
    for (qsizetype i = 0; i < n; ++i)
        points << QPointF(2 + double(i) * (w - 4) / double(n - 1), (h - 2) - (m_data.at(i) - lo) / (hi - lo) * (h - 4));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_showArea) {
        QPainterPath area(QPointF(points.first().x(), h - 2));
        for (const QPointF &p : points)
            area.lineTo(p);
        area.lineTo(points.last().x(), h - 2);
        area.closeSubpath();
        QColor fill = m_fillColor;
        fill.setAlpha(80);
        painter.fillPath(area, fill);
    }
    QPainterPath line(points.first());
    for (qsizetype i = 1; i < n; ++i)
        line.lineTo(points.at(i));
    painter.setPen(QPen(m_lineColor, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_lineColor);
    painter.drawEllipse(QRectF(points.last().x() - 3, points.last().y() - 3, 6, 6));
}
