#include "ActiveBorderMdiSubWindow.h"

#include "ThemeColors.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPainter>

namespace {
bool s_glowEnabled = false;
}

ActiveBorderMdiSubWindow::ActiveBorderMdiSubWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMdiSubWindow(parent, flags)
{
}

void ActiveBorderMdiSubWindow::setActiveGlowEnabled(bool enabled)
{
    s_glowEnabled = enabled;
}

bool ActiveBorderMdiSubWindow::isActiveGlowEnabled()
{
    return s_glowEnabled;
}

void ActiveBorderMdiSubWindow::closeEvent(QCloseEvent *event)
{
    const bool wasCurrent = mdiArea() && mdiArea()->currentSubWindow() == this;
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && m_closeCallback)
        m_closeCallback(wasCurrent);
}

void ActiveBorderMdiSubWindow::paintEvent(QPaintEvent *event)
{
    QMdiSubWindow::paintEvent(event);
    if (!s_glowEnabled || !mdiArea() || mdiArea()->activeSubWindow() != this)
        return;
    QPainter painter(this);
    painter.setPen(QPen(ThemeColors::brandingGold(), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
