#include "DashboardView.h"

#include "DashboardScene.h"

DashboardView::DashboardView(QString company, QString database, QWidget *parent)
    : QGraphicsView(parent)
    , m_company(std::move(company))
    , m_database(std::move(database))
    , m_scene(new DashboardScene(this))
{
    setScene(m_scene);
}
