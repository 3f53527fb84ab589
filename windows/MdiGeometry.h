#pragma once

#include <QRect>
#include <QSize>

class QMdiSubWindow;
class QWidget;

// Frame width x (frame width + title bar height) of a sub-window's style; 0 x 0 for null.
QSize mdiFrameOverhead(const QMdiSubWindow *window);
// The size a sub-window needs to show `content` below its title bar, at least `minHeight`
// high and, for a real viewport, no larger than it.
QSize mdiSubWindowTarget(const QMdiSubWindow *window, QSize current, QSize content, int minHeight,
                         QSize viewport);
// The available area (screen minus panels) of the widget's screen, else of the primary screen;
// null without any screen.
QRect availableGeometryForWidget(const QWidget *widget);
