/*
 * A QTabWidget whose constructor passes on the parent and traces the call.
 */
#include "TabWidget.h"

#include "Trace.h"

TabWidget::TabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    TESK::trace("TabWidget", "TabWidget", "QWidget *parent");
}
