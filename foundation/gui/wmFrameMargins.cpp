/*
 * Derives a window's frame from the platform window first, else from the widget's own geometry.
 */
#include "wmFrameMargins.h"

#include <QWidget>
#include <QWindow>

QMargins wmFrameMargins(const QWidget *widget)
{
    if (!widget)
        return QMargins();
    if (const QWindow *window = widget->windowHandle()) {
        const QMargins native = window->frameMargins();
        // All-zero margins may mean the frame is not known yet, so the widget's geometry is asked
        // too.
        if (!native.isNull())
            return native;
    }
    const QRect geometry = widget->geometry();
    const QRect frame = widget->frameGeometry();
    // A frame starting at x 10 around contents at x 14 gives a left margin of 4.
    return QMargins(geometry.left() - frame.left(), geometry.top() - frame.top(), frame.right() - geometry.right(),
                    frame.bottom() - geometry.bottom());
}

QRect wmFrameGeometry(const QWidget *widget)
{
    if (!widget)
        return QRect();
    if (!widget->isWindow())
        return widget->frameGeometry();
    return widget->geometry().marginsAdded(wmFrameMargins(widget));
}
