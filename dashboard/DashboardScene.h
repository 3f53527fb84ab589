#pragma once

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
};
