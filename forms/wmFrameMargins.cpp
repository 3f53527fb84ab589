/*
 * Gives zero margins for every widget, null included.
 */
#include "wmFrameMargins.h"

#include <QWidget>

QMargins wmFrameMargins(const QWidget *widget)
{
    Q_UNUSED(widget);
    return QMargins();
}
