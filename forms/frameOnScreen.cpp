/*
 * Fits a window with its frame into an area: it shrinks the window first and shifts it second,
 * since the position limits depend on the size the window really has after the resize.
 */
#include "frameOnScreen.h"

#include "wmFrameMargins.h"

#include <QRect>
#include <QWidget>
#include <QWindow>

#include <algorithm>

bool moveFrameOntoScreen(QWidget *window, const QRect &area)
{
    if (!window || !window->isWindow() || !area.isValid())
        return false;
    const QMargins frame = wmFrameMargins(window);
    const int maxWidth = area.width() - frame.left() - frame.right();
    const int maxHeight = area.height() - frame.top() - frame.bottom();
    if (maxWidth <= 0 || maxHeight <= 0)
        return false;
    bool changed = false;
    if (window->width() > maxWidth || window->height() > maxHeight) {
        window->resize(std::min(window->width(), maxWidth), std::min(window->height(), maxHeight));
        changed = true;
    }
    const QRect outer(window->geometry().topLeft() - QPoint(frame.left(), frame.top()),
                      QSize(window->width() + frame.left() + frame.right(), window->height() + frame.top() + frame.bottom()));
    QPoint at = outer.topLeft();
    // right() is left + width - 1, hence the + 1: in an area from 0 with width 1000, an outer
    // width of 300 allows x up to 700. The inner max keeps the limits in the order std::clamp
    // requires; a window still too wide lands at the left edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (at != outer.topLeft()) {
        // Placed by the client area: on X11, Qt 6.4 does not move a shown window by its frame
        // position.
        const QPoint client = at + QPoint(frame.left(), frame.top());
        if (QWindow *handle = window->windowHandle())
            handle->setPosition(client);
        else
            window->move(at);
        changed = true;
    }
    return changed;
}
