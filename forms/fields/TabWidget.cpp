#include "TabWidget.h"

#include "MainFrame.h"

TabWidget::TabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    MainFrame::teskdebug("TabWidget", "TabWidget", "QWidget *parent");
}
