#include "formOccupiedExtent.h"

#include <QWidget>

QSize formOccupiedExtent(QWidget *widget)
{
    if (!widget)
        return QSize(-1, -1);
    return widget->size();
}
