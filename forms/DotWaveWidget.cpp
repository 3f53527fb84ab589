/*
 * Draws seven dots whose height, size and opacity follow one sine wave, shifted a little on every
 * timer tick. start, stop and the show and hide events all end in updateTimer, which alone creates
 * or kills the timer, so repeated calls never leave two running.
 */
#include "DotWaveWidget.h"

#include "ThemeColors.h"

#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace {
constexpr double twoPi = 6.283185307179586;
constexpr int tickMs = 40;
}

DotWaveWidget::DotWaveWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(120, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DotWaveWidget::start()
{
    m_running = true;
    // Under a hidden parent the widget is not visible yet; showEvent then starts the timer later.
    show();
    updateTimer();
}

void DotWaveWidget::stop()
{
    m_running = false;
    updateTimer();
    hide();
}

void DotWaveWidget::updateTimer()
{
    if (m_running && isVisible()) {
        if (m_timerId == 0)
            m_timerId = startTimer(tickMs, Qt::CoarseTimer);
    } else if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void DotWaveWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // A full wave takes about 22 ticks of 40 ms, roughly 0.9 seconds.
    m_phase += 0.28;
    if (m_phase > twoPi)
        m_phase -= twoPi;
    update();
}

void DotWaveWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = width();
    const double h = height();
    const double cy = h * 0.5;
    const double amplitude = h * 0.5 - 3;
    const double spacing = w / (m_dotCount + 1);
    QColor colour = ThemeColors::progressBarChunk();
    for (int i = 0; i < m_dotCount; ++i) {
        // At height 16, u = 1 gives y 3, radius 3.4 and full opacity; u = -1 gives y 13, radius
        // 1.6 and opacity 0.3.
        const double u = std::sin(0.7 * i + m_phase);
        const double y = cy - u * amplitude;
        const double t = (1 + u) * 0.5;
        const double r = 1.8 * t + 1.6;
        colour.setAlphaF(float(0.7 * t + 0.3));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(spacing * (i + 1) - r, y - r, 2 * r, 2 * r));
    }
}

void DotWaveWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void DotWaveWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}
