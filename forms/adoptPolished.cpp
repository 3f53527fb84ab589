/*
 * Polishes a new widget while it has no parent, then moves it in.
 */
#include "adoptPolished.h"

#include <QWidget>

void adoptPolished(QWidget *widget, QWidget *parent)
{
    if (!widget || !parent)
        return;
    widget->ensurePolished();
    widget->setParent(parent);
}
