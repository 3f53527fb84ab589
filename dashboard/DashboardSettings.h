#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the user chose for a dashboard: the tile order (in settings.ini), the subscriptions and
// the world clock cities (in dashboard_settings.ini beside it), and the one-time move of the old
// per-dashboard groups of settings.ini into the new file. Static functions, no state; every
// function that touches dashboard_settings.ini opens it for that call only. GUI thread, except
// the migration, which runs at start-up before the event loop.
class DashboardSettings
{
public:
    DashboardSettings() = delete;

    static QString settingsFilePath();
    static QString mainSettingsFilePath();

    // firma + "_" + db.
    static QString buildSectionName(const QString &firma, const QString &db);
    // "TileOrder_<context type or MASTER>_<firma>_<db>".
    static QString tileOrderGroup(const QString &contextType, const QString &firma, const QString &db);

    static QStringList tileOrder(const QString &contextType, const QString &firma, const QString &db);
    static void setTileOrder(const QString &contextType, const QString &firma, const QString &db,
                             const QStringList &names);
    // Where a tile arriving now goes among the shown ones so that the display keeps the stored
    // order; tiles the order does not know stay behind the ones it knows.
    static int tileInsertIndex(const QStringList &order, const QStringList &shown, const QString &name);

    static bool isSubscribed(const QString &firma, const QString &db, const QString &name);
    static void setSubscription(const QString &firma, const QString &db, const QString &name, bool on);
    static QStringList getSubscriptions(const QString &firma, const QString &db);
    static QString getSubscriptionsString(const QString &firma, const QString &db);

    static bool isMigrationComplete();
    static void setMigrationComplete();
    // True when at least one group was copied; false once the marker is set.
    static bool migrateFromSettingsIni();

    // The callers pass the dashboard's database first, then its company.
    static QList<QString> getWorldClockCities(const QString &db, const QString &firma);
    static void setWorldClockCities(const QString &db, const QString &firma, const QList<QString> &codes);
    static bool hasWorldClockConfig(const QString &db, const QString &firma);
};
