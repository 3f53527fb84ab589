/*
 * Paints a value as a share of its maximum on a small fixed-size bar. The setters store their
 * values and request a repaint, and painting takes both width and colour from the clamped
 * percentage.
 */
#include "GaugeWidget.h"

#include <QPainter>

GaugeWidget::GaugeWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(50, 30);
}

void GaugeWidget::setData(double current, double maximum)
{
    m_current = current;
    m_maximum = maximum;
    update();
}

void GaugeWidget::setColors(const QColor &bar, const QColor &track)
{
    m_barColor = bar;
    m_trackColor = track;
    update();
}

double GaugeWidget::percentage() const
{
    // Also avoids dividing by zero; such a gauge shows the bare track.
    if (m_maximum <= 0)
        return 0;
    return qBound(0.0, m_current / m_maximum * 100.0, 100.0);
}

void GaugeWidget::paintEvent(QPaintEvent *)
{
    static const QColor kLow(QStringLiteral("#e74c3c"));
    static const QColor kMid(QStringLiteral("#f39c12"));
    static const QColor kHigh(QStringLiteral("#27ae60"));
    const int top = (height() - 10) / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_trackColor);
    painter.drawRoundedRect(QRectF(0, top, width(), 10), 3, 3, Qt::AbsoluteSize);
    const double level = percentage();
    if (level > 0) {
        // At least 6 pixels, twice the corner radius, so 5 percent of 50 pixels is still visible.
        const int w = qMax(6, int(level / 100.0 * width()));
        painter.setBrush(level < 33 ? kLow : level < 66 ? kMid : kHigh);
        painter.drawRoundedRect(QRectF(0, top, w, 10), 3, 3, Qt::AbsoluteSize);
    }
}
