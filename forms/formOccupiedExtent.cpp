#include "formOccupiedExtent.h"

#include <QWidget>

#include <algorithm>

QSize formOccupiedExtent(QWidget *widget)
{
    if (!widget)
        return QSize(-1, -1);
    int width = widget->width();
    int height = widget->height();
    const QList<QWidget *> descendants = widget->findChildren<QWidget *>();
    for (QWidget *child : descendants) {
        // A hidden child, or one inside a hidden parent, takes no room on screen.
        if (child->isWindow() || !child->isVisibleTo(widget))
            continue;
        const QPoint topLeft = child->mapTo(widget, QPoint(0, 0));
        width = std::max(width, topLeft.x() + child->width());
        height = std::max(height, topLeft.y() + child->height());
    }
    return QSize(width, height);
}
