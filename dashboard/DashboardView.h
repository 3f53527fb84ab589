#pragma once

#include <QGraphicsView>
#include <QString>

class DashboardItem;
class DashboardScene;
class QGraphicsProxyWidget;

// Stand-in of a screen handler's dashboard view: made for one company and one database,
// it owns its scene.
class DashboardView : public QGraphicsView
{
    Q_OBJECT

public:
    DashboardView(QString company, QString database, QWidget *parent = nullptr);
    DashboardView(QString firma, QString db, QString contextType, QWidget *parent = nullptr);

    QString contextType() const { return m_contextType; }
    // The next free tile position for a tile of that size.
    QPoint nextInsertPos(QSize size) const;
    // Puts a tile into the scene and records its name and run text in the scene's table.
    void addWidgetToScene(DashboardItem *item, QPoint position, QString runtxt);
    void updateWidgetFromScene(QGraphicsProxyWidget *proxy, QString icon, QString text, QString runtxt);

    QString company() const { return m_company; }
    QString database() const { return m_database; }
    DashboardScene *scene() const { return m_scene; }

private:
    QString m_company;
    QString m_database;
    QString m_contextType;
    DashboardScene *m_scene;
};
