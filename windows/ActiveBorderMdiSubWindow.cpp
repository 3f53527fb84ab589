/*
 * Adds a frame to an MDI sub-window's painting and a report to its closing, both after the base
 * class has done its part.
 */
#include "ActiveBorderMdiSubWindow.h"

#include "DisplaySettings.h"
#include "ThemeColors.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPainter>

ActiveBorderMdiSubWindow::ActiveBorderMdiSubWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMdiSubWindow(parent, flags)
{
}

ActiveBorderMdiSubWindow::~ActiveBorderMdiSubWindow() = default;

void ActiveBorderMdiSubWindow::paintEvent(QPaintEvent *event)
{
    QMdiSubWindow::paintEvent(event);
    if (!TESK::activeWindowGlowEnabled() || !mdiArea() || mdiArea()->activeSubWindow() != this)
        return;
    QPainter painter(this);
    painter.setPen(QPen(ThemeColors::brandingGold(), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A two-pixel pen centred one pixel inside the edge fills the outer two pixels.
    painter.drawRect(QRectF(1.0, 1.0, width() - 2, height() - 2));
}

void ActiveBorderMdiSubWindow::closeEvent(QCloseEvent *event)
{
    // Read before the base class handles the close, after which another sub-window may be current.
    const bool wasCurrent = mdiArea() && mdiArea()->currentSubWindow() == this;
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && m_closeCallback)
        m_closeCallback(wasCurrent);
}
