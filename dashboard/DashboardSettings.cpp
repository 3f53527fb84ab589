#include "DashboardSettings.h"

#include <QDir>
#include <QSettings>

namespace {
QString worldClockGroup(const QString &first, const QString &second)
{
    return QStringLiteral("%1_%2_%3").arg(QStringLiteral("WorldClock"), first, second);
}
} // namespace

QString DashboardSettings::filePath()
{
    return QDir::homePath() + QStringLiteral("/.tesk/dashboard_settings.ini");
}

bool DashboardSettings::hasWorldClockConfig(QString first, QString second)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.contains(worldClockGroup(first, second) + QStringLiteral("/selectedCities"));
}

QList<QString> DashboardSettings::getWorldClockCities(QString first, QString second)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(worldClockGroup(first, second) + QStringLiteral("/selectedCities")).toStringList();
}

void DashboardSettings::setWorldClockCities(QString first, QString second, QList<QString> cities)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(worldClockGroup(first, second) + QStringLiteral("/selectedCities"), QStringList(cities));
}

void DashboardSettings::migrateFromSettingsIni()
{
}
