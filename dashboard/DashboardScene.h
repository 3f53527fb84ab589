#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <QGraphicsScene>
#include <QString>

// Stand-in of the dashboard scene: the tiles are graphics widgets named after their tile.
class DashboardScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit DashboardScene(QObject *parent = nullptr);

    // Removes and deletes the tile whose object name equals `name`; nothing when none does.
    void removeWidgetByName(QString name);
    void addItemToConfig(QString name, QString title, QString icon, QString runtxt, bool subscribed);

    struct ConfigEntry
    {
        QString name;
        QString title;
        QString icon;
        QString runtxt;
        bool subscribed = false;
    };
    // Tile name to run text.
    QHash<QString, QString> tileNames;
    // The dashboard's configuration list.
    QList<ConfigEntry> configEntries;
};
