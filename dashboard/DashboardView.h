#pragma once

#include <QGraphicsView>
#include <QString>

class DashboardScene;

// Stand-in of a screen handler's dashboard view: made for one company and one database,
// it owns its scene.
class DashboardView : public QGraphicsView
{
    Q_OBJECT

public:
    DashboardView(QString company, QString database, QWidget *parent = nullptr);

    QString company() const { return m_company; }
    QString database() const { return m_database; }
    DashboardScene *scene() const { return m_scene; }

private:
    QString m_company;
    QString m_database;
    DashboardScene *m_scene;
};
