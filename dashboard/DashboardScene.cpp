#include "DashboardScene.h"

#include <QGraphicsWidget>

DashboardScene::DashboardScene(QObject *parent)
    : QGraphicsScene(parent)
{
}

void DashboardScene::removeWidgetByName(QString name)
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        QGraphicsObject *object = item->toGraphicsObject();
        if (object && object->objectName() == name) {
            tileNames.remove(name);
            removeItem(item);
            delete item;
            return;
        }
    }
}

void DashboardScene::addItemToConfig(QString name, QString title, QString icon, QString runtxt, bool subscribed)
{
    configEntries.append({name, title, icon, runtxt, subscribed});
}
