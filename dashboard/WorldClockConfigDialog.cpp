#include "WorldClockConfigDialog.h"

WorldClockConfigDialog::WorldClockConfigDialog(QList<QString> cities, QWidget *parent)
    : QDialog(parent)
    , m_cities(cities)
{
}
