#include "WorldClockWidget.h"

WorldClockWidget::WorldClockWidget(QWidget *parent)
    : QWidget(parent)
{
}

QList<QString> WorldClockWidget::defaultCities(QString country)
{
    Q_UNUSED(country);
    return {};
}
