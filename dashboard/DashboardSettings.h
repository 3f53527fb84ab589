#pragma once

#include <QList>
#include <QString>

// The dashboard settings file dashboard_settings.ini in the .tesk directory of the home.
class DashboardSettings
{
public:
    static bool hasWorldClockConfig(QString first, QString second);
    static QList<QString> getWorldClockCities(QString first, QString second);
    static void setWorldClockCities(QString first, QString second, QList<QString> cities);
    // Stand-in: nothing to move yet.
    static void migrateFromSettingsIni();

    static QString filePath();
};
