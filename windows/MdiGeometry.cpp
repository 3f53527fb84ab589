/*
 * Computes sub-window sizes from style metrics and finds the screen area open to a widget. A
 * target size first grows to the content plus frame overhead and is then cut to the viewport.
 */
#include "MdiGeometry.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWindow>
#include <QStyle>

QSize mdiFrameOverhead(const QMdiSubWindow *window)
{
    if (!window)
        return QSize(0, 0);
    const int frame = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // Two side frames, but one bottom frame plus the title bar: frame 4 and title 20 give 8 x 24.
    return QSize(2 * frame, frame + title);
}

QSize mdiSubWindowTarget(const QMdiSubWindow *window, QSize current, QSize content, int minHeight,
                         QSize viewport)
{
    int width = current.width();
    int height = qMax(current.height(), minHeight);
    if (content.width() >= 0 && content.height() >= 0) {
        const QSize overhead = mdiFrameOverhead(window);
        width = qMax(width, content.width() + overhead.width());
        height = qMax(height, content.height() + overhead.height());
    }
    // A viewport of 100 or less in either direction sets no limit. The cut comes last and beats
    // minHeight: 600 in a 500 high viewport ends as 500.
    if (viewport.width() > 100 && viewport.height() > 100) {
        width = qMin(width, viewport.width());
        height = qMin(height, viewport.height());
    }
    return QSize(width, height);
}

QRect availableGeometryForWidget(const QWidget *widget)
{
    QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen && widget && widget->windowHandle())
        screen = widget->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A work area the window manager has not finished computing can be larger than the screen.
    return screen ? screen->availableGeometry().intersected(screen->geometry()) : QRect();
}
