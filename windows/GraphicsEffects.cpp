/*
 * Clears the effects at every depth below the widget; Qt deletes an effect that is replaced.
 */
#include "GraphicsEffects.h"

#include <QWidget>

void removeGraphicsEffects(QWidget *widget)
{
    if (!widget)
        return;
    const QList<QWidget *> descendants = widget->findChildren<QWidget *>();
    for (QWidget *child : descendants) {
        if (child->graphicsEffect())
            child->setGraphicsEffect(nullptr);
    }
}
