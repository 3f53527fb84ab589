/*
 * Paints a tool button as a hover fill with only the style's label on top, so no button frame
 * appears. Entering and leaving request a repaint, which keeps the fill in step with the mouse.
 */
#include "TitleButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

TitleButton::TitleButton(const QColor &hover, QWidget *parent)
    : QToolButton(parent)
    , m_hover(hover)
{
}

void TitleButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (option.state & QStyle::State_MouseOver)
        painter.fillRect(rect(), m_hover);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
}

void TitleButton::enterEvent(QEnterEvent *event)
{
    QToolButton::enterEvent(event);
    update();
}

void TitleButton::leaveEvent(QEvent *event)
{
    QToolButton::leaveEvent(event);
    update();
}
