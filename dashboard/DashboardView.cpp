#include "DashboardView.h"

#include "DashboardItem.h"
#include "DashboardScene.h"

#include <QGraphicsProxyWidget>

DashboardView::DashboardView(QString company, QString database, QWidget *parent)
    : QGraphicsView(parent)
    , m_company(std::move(company))
    , m_database(std::move(database))
    , m_scene(new DashboardScene(this))
{
    setScene(m_scene);
}

DashboardView::DashboardView(QString firma, QString db, QString contextType, QWidget *parent)
    : DashboardView(std::move(firma), std::move(db), parent)
{
    m_contextType = std::move(contextType);
}

QPoint DashboardView::nextInsertPos(QSize size) const
{
    const int count = int(m_scene->tileNames.size());
    return QPoint(0, count * (size.height() + 10));
}

void DashboardView::addWidgetToScene(DashboardItem *item, QPoint position, QString runtxt)
{
    if (!item)
        return;
    QGraphicsProxyWidget *proxy = m_scene->addWidget(item);
    proxy->setObjectName(item->objectName());
    proxy->setPos(position);
    m_scene->tileNames.insert(item->objectName(), runtxt);
}

void DashboardView::updateWidgetFromScene(QGraphicsProxyWidget *proxy, QString icon, QString text, QString runtxt)
{
    Q_UNUSED(icon);
    if (!proxy)
        return;
    if (auto *item = qobject_cast<DashboardItem *>(proxy->widget())) {
        item->setText(text);
        m_scene->tileNames.insert(item->objectName(), runtxt);
    }
}
