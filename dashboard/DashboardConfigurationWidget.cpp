#include "DashboardConfigurationWidget.h"

#include "ScreenHandler.h"

DashboardConfigurationWidget::DashboardConfigurationWidget(ScreenHandler *handler, QWidget *parent)
    : QWidget(parent)
    , m_handler(handler)
{
}
