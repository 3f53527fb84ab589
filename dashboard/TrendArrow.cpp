/*
 * Shows a percentage as a coloured mark and a short text. setTrend stores the number and prepares
 * the text, while paintEvent picks shape and colour from the number; both use the same limits of
 * 0.5 and -0.5, which must be changed together.
 */
#include "TrendArrow.h"

#include "ThemeColors.h"

#include <QEvent>
#include <QPainter>
#include <QPolygonF>

TrendArrow::TrendArrow(QWidget *parent)
    : QWidget(parent)
    , m_neutralColor(ThemeColors::textColorDisabled())
{
    setMinimumSize(45, 20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuildFont();
}

void TrendArrow::setTrend(double percent)
{
    m_trend = percent;
    // 12.4 gives "+12%" and -3.6 gives "-4%", whose minus sign comes from the number itself. From
    // -0.5 to 0.5 the text is a plain "0%".
    if (percent > 0.5)
        m_text = QStringLiteral("+%1%").arg(percent, 0, 'f', 0);
    else if (percent < -0.5)
        m_text = QStringLiteral("%1%").arg(percent, 0, 'f', 0);
    else
        m_text = QStringLiteral("0%");
    update();
}

void TrendArrow::setPositiveColor(const QColor &color)
{
    m_positiveColor = color;
    update();
}

void TrendArrow::setNegativeColor(const QColor &color)
{
    m_negativeColor = color;
    update();
}

void TrendArrow::setNeutralColor(const QColor &color)
{
    m_neutralColor = color;
    update();
}

// Takes family and style from the widget's font but fixes size and weight. Only the copy changes,
// so this triggers no further FontChange.
void TrendArrow::rebuildFont()
{
    m_textFont = font();
    m_textFont.setPointSize(8);
    m_textFont.setWeight(QFont::Bold);
}

void TrendArrow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        rebuildFont();
}

void TrendArrow::paintEvent(QPaintEvent *)
{
    const int cy = height() / 2;
    const QColor colour = m_trend > 0.5 ? m_positiveColor : m_trend < -0.5 ? m_negativeColor : m_neutralColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_trend > 0.5 || m_trend < -0.5) {
        // With height 20, cy is 10: a rising trend has its tip at y 5 and its base at 15, a
        // falling one the reverse.
        const int tip = m_trend > 0.5 ? cy - 5 : cy + 5;
        const int base = m_trend > 0.5 ? cy + 5 : cy - 5;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(QPolygonF({QPointF(7, tip), QPointF(12, base), QPointF(2, base)}));
    } else {
        painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(QPointF(2, cy), QPointF(12, cy));
    }
    painter.setFont(m_textFont);
    painter.setPen(colour);
    painter.drawText(QRect(14, 0, width() - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
