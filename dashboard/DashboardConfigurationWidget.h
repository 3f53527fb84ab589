#pragma once

#include <QPointer>
#include <QWidget>

class ScreenHandler;

// Stand-in of the dashboard configuration list; saving a choice adds the tile through the
// screen handler's addDashboardItem.
class DashboardConfigurationWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardConfigurationWidget(ScreenHandler *handler, QWidget *parent = nullptr);

private:
    QPointer<ScreenHandler> m_handler;
};
