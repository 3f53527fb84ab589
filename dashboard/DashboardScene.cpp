/*
 * Turns mouse input on the tiles into launches, reorders and unsubscribes. A press notes the tile,
 * enough movement makes it a drag, and the release either activates the tile or moves it within
 * dashboardItem, the list that holds the display order. Requests and launches leave through the
 * screen handler of the view, which is found as the scene's parent. Deleting, removing or dragging
 * a tile ends with updateItems(), the signal on which the view refreshes its layout.
 */
#include "DashboardScene.h"
#include "DashboardLogging.h"

#include "BackgroundClient.h"
#include "DashboardClock.h"
#include "DashboardConfigurationWidget.h"
#include "DashboardItem.h"
#include "DashboardSlots.h"
#include "DashboardView.h"
#include "MainFrame.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "SearchExec.h"

#include <QApplication>
#include <QDebug>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonObject>
#include <QTransform>

#include <cmath>

namespace {

// Run text that marks the tile opening the catalogue. It is a single word, so launchItem() would
// refuse it; activateItem() has to test for it first.
const QString newTaskRun = QStringLiteral("neue-aufgabe");

} // namespace

DashboardScene::DashboardScene(QGraphicsView *view)
    : QGraphicsScene(nullptr)
{
    // dashboardView() casts this parent back to the view, so requests and launches depend on it.
    setParent(view);
    m_configWidget = new DashboardConfigurationWidget;
    if (auto *dashboard = qobject_cast<DashboardView *>(view))
        m_configWidget->setDashboard(dashboard);
    if (view) {
        // Connected by name because QGraphicsView itself declares no refreshItems(); the slot is
        // looked up at run time in the view's real class.
        connect(m_configWidget, SIGNAL(updateItems()), view, SLOT(refreshItems()));
        connect(this, SIGNAL(updateItems()), view, SLOT(refreshItems()));
    }
}

DashboardScene::~DashboardScene()
{
    // removeItem() hands ownership of a proxy to the caller, which is why the list is deleted
    // explicitly afterwards. Each proxy deletes its embedded tile.
    for (QGraphicsProxyWidget *proxy : std::as_const(dashboardItem)) {
        proxy->hide();
        removeItem(proxy);
        if (QWidget *widget = proxy->widget())
            widget->hide();
    }
    qDeleteAll(dashboardItem);
    dashboardItem.clear();
    // The catalogue has no owner of its own: it goes with its dashboard, subscribing nothing.
    m_configWidget->setDiscarding(true);
    delete m_configWidget;
}

DashboardView *DashboardScene::dashboardView() const
{
    return qobject_cast<DashboardView *>(parent());
}

QStringList DashboardScene::tileNames() const
{
    QStringList names;
    for (QGraphicsProxyWidget *proxy : dashboardItem) {
        if (proxy->widget())
            names << proxy->widget()->objectName();
    }
    return names;
}

// The cast also skips proxies whose widget is gone or is no DashboardItem, so a proxy returned
// from here holds a tile.
QGraphicsProxyWidget *DashboardScene::proxyByName(const QString &name) const
{
    for (QGraphicsProxyWidget *proxy : dashboardItem) {
        if (qobject_cast<DashboardItem *>(proxy->widget()) && proxy->widget()->objectName() == name)
            return proxy;
    }
    return nullptr;
}

DashboardItem *DashboardScene::tileByName(const QString &name) const
{
    QGraphicsProxyWidget *proxy = proxyByName(name);
    return proxy ? qobject_cast<DashboardItem *>(proxy->widget()) : nullptr;
}

void DashboardScene::insertTile(int index, QGraphicsProxyWidget *proxy)
{
    if (!proxy)
        return;
    // With three tiles an index of 7 becomes 3 (append) and -1 becomes 0 (front). This changes the
    // list only and does not add the proxy to the scene.
    dashboardItem.insert(std::clamp<qsizetype>(index, 0, dashboardItem.size()), proxy);
}

void DashboardScene::addItemToConfig(QString name, QString title, QString icon, QString runtxt, bool subscribed)
{
    m_configWidget->addItem(name, title, icon, runtxt, subscribed);
}

void DashboardScene::sendToOwner(const QString &request)
{
    const DashboardView *view = dashboardView();
    ScreenHandler *handler = view ? view->owningScreenHandler() : nullptr;
    if (handler)
        HandlerCall::post(handler, DashboardSlots::sendBackgroundRequest, Q_ARG(QString, request));
}

// Callers end a drag of this proxy first. The tile goes back to the catalogue as not subscribed,
// and deletion is deferred because this can run inside a mouse event on that very tile.
void DashboardScene::takeOut(QGraphicsProxyWidget *proxy, DashboardItem *tile)
{
    removeItem(proxy);
    dashboardItem.removeOne(proxy);
    m_itemTitles.remove(tile->objectName());
    m_configWidget->addItem(tile->objectName(), tile->title(), tile->icon(), tile->runtxt(), false);
    tile->hide();
    proxy->deleteLater();
}

void DashboardScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // QGraphicsItem is no QObject, hence dynamic_cast. The press is not passed to the base class,
    // so the scene alone decides what a click on a tile means.
    auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(itemAt(event->scenePos(), QTransform()));
    if (!proxy) {
        cancelDrag();
        return;
    }
    auto *tile = qobject_cast<DashboardItem *>(proxy->widget());
    if (!tile)
        return;
    // The press in the tile's own coordinates: a proxy's coordinates are its widget's.
    const QPoint point = proxy->mapFromScene(event->scenePos()).toPoint();
    const QRect area = tile->deleteRect();
    // The new-task tile cannot be deleted: a press on its icon counts as a press on the tile.
    if (area.isValid() && area.contains(point) && tile->runtxt() != newTaskRun) {
        deleteByClick(proxy, tile);
        return;
    }
    m_dragItem = proxy;
    m_dragStartPos = event->scenePos();
    m_dragging = false;
    // Keeps the grabbed point under the cursor: a press at (130, 50) on a tile at (100, 40) gives
    // (30, 10), and moving to (200, 90) puts the tile at (170, 80).
    m_dragOffset = event->scenePos() - proxy->pos();
}

void DashboardScene::deleteByClick(QGraphicsProxyWidget *proxy, DashboardItem *tile)
{
    const DashboardView *view = dashboardView();
    // Checked before anything changes: the request needs the view's company and database, so
    // without a view the tile stays.
    if (!view) {
        qCWarning(lcDashboard, "DashboardScene: Cannot get parent DashboardView");
        return;
    }
    const QString name = tile->objectName();
    cancelDrag();
    takeOut(proxy, tile);
    const QJsonObject params{{QStringLiteral("widget"), name},
                             {QStringLiteral("firma"), view->company()},
                             {QStringLiteral("db"), view->database()},
                             {QStringLiteral("action"), QStringLiteral("UNSUBSCRIBE")}};
    sendToOwner(BackgroundClient::requestElement(QStringLiteral("dashboard_subscribe"), QStringLiteral("unsub_") + name,
                                                 params));
    emit updateItems();
}

void DashboardScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The guarded pointer also turns null when the tile is deleted during a drag; cancelDrag()
    // then takes back the closed-hand cursor.
    if (!m_dragItem) {
        cancelDrag();
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    if (!m_dragging) {
        const QPointF delta = event->scenePos() - m_dragStartPos;
        // Horizontal and vertical distance are added: (6, 3) makes 9 and is still a click, (6, 4)
        // makes 10 and starts the drag. Once started, moving back does not undo it.
        if (std::abs(delta.x()) + std::abs(delta.y()) < dragThreshold)
            return;
        m_dragging = true;
        m_dragItem->setZValue(100.0);
        QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    }
    m_dragItem->setPos(event->scenePos() - m_dragOffset);
}

void DashboardScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_dragItem) {
        cancelDrag();
        QGraphicsScene::mouseReleaseEvent(event);
        return;
    }
    QGraphicsProxyWidget *proxy = m_dragItem.data();
    const bool dragged = m_dragging;
    // Cleared before activation, so that code run by the launch finds no drag pending.
    m_dragItem.clear();
    m_dragging = false;
    if (!dragged) {
        if (auto *tile = qobject_cast<DashboardItem *>(proxy->widget()))
            activateItem(tile);
        return;
    }
    QApplication::restoreOverrideCursor();
    proxy->setZValue(0.0);
    const qsizetype from = dashboardItem.indexOf(proxy);
    if (from < 0) {
        emit updateItems();
        return;
    }
    const int to = calculateDropIndex(proxy->pos());
    // Dropped on its own slot, the tile keeps its index, nothing is saved or sent, and the refresh
    // below puts it back in place.
    if (to >= 0 && to != from) {
        dashboardItem.move(from, to);
        if (DashboardView *view = dashboardView())
            view->saveTileOrder();
        sendOrderUpdate();
    }
    emit updateItems();
}

// Walks the tiles through the flowing grid and returns the slot in the nearest row, then the
// nearest in x; ties keep the earlier one. In a scene 500 wide, three tiles of 200 by 100 have
// slots (21, 0), (233, 0) and (21, 112), so a drop at (240, 100) yields 2. It is -1 without tiles.
// Margin, gap and wrapping must stay in step with the view's layout.
int DashboardScene::calculateDropIndex(const QPointF &pos) const
{
    if (dashboardItem.isEmpty())
        return -1;
    const int sceneWidth = int(sceneRect().width());
    const int px = int(pos.x());
    const int py = int(pos.y());
    int x = DashboardView::leftMargin;
    int rowY = 0;
    int best = -1;
    int bestDy = 0;
    int bestDx = 0;
    for (qsizetype i = 0; i < dashboardItem.size(); ++i) {
        const QWidget *widget = dashboardItem.at(i)->widget();
        if (!widget)
            continue;
        const int w = widget->width();
        const int h = widget->height();
        int right = x + w;
        if (right > sceneWidth) {
            x = DashboardView::leftMargin;
            rowY += h + DashboardView::gap;
            right = DashboardView::leftMargin + w;
        }
        const int dy = std::abs(rowY - py);
        const int dx = std::abs(x - px);
        if (best < 0 || dy < bestDy || (dy == bestDy && dx < bestDx)) {
            best = int(i);
            bestDy = dy;
            bestDx = dx;
        }
        x = right + DashboardView::gap;
    }
    return best;
}

void DashboardScene::sendOrderUpdate()
{
    const DashboardView *view = dashboardView();
    if (!view) {
        qCWarning(lcDashboard, "DashboardScene: Cannot get parent DashboardView for order update");
        return;
    }
    QJsonArray order;
    // Positions count from 1 and follow the list index, so a proxy without a widget leaves a gap
    // in the numbers.
    for (qsizetype i = 0; i < dashboardItem.size(); ++i) {
        if (const QWidget *widget = dashboardItem.at(i)->widget())
            order.append(QJsonObject{{QStringLiteral("widget"), widget->objectName()},
                                     {QStringLiteral("order"), int(i + 1)}});
    }
    const QJsonObject params{{QStringLiteral("firma"), view->company()},
                             {QStringLiteral("db"), view->database()},
                             {QStringLiteral("user"),
                              MainFrame::lastmainframe ? MainFrame::lastmainframe->userName() : QString()},
                             {QStringLiteral("action"), QStringLiteral("REORDER")},
                             {QStringLiteral("order"), order}};
    qCDebug(lcDashboard) << "DashboardScene: Sending order update";
    // The time in the request id tells successive reorders apart.
    sendToOwner(BackgroundClient::requestElement(
        QStringLiteral("dashboard_order"),
        QStringLiteral("reorder_") + QString::number(DashboardClock::now().toMSecsSinceEpoch()), params));
}

void DashboardScene::activateItem(DashboardItem *tile)
{
    if (tile->runtxt() == newTaskRun) {
        // An open catalogue is brought to the front instead of being shown again.
        if (m_configWidget->isHidden()) {
            m_configWidget->show();
        } else {
            m_configWidget->activateWindow();
            m_configWidget->raise();
        }
    } else if (tile->isWorldClockMode()) {
        emit tile->worldClockConfigRequested();
    } else {
        launchItem(tile);
    }
}

void DashboardScene::launchItem(DashboardItem *tile)
{
    const DashboardView *view = dashboardView();
    if (!view) {
        qCWarning(lcDashboard, "DashboardScene: Cannot get parent DashboardView");
        return;
    }
    // Company and database go in after the first two words: "p m a" with company c1 and database
    // d1 becomes "p m c1 d1 a". Repeated spaces collapse, and fewer than two words launch nothing.
    const QStringList parts = tile->runtxt().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        qCWarning(lcDashboard).noquote() << "DashboardScene: runtxt has insufficient parts:" << tile->runtxt();
        return;
    }
    QStringList command{parts.at(0), parts.at(1), view->company(), view->database()};
    command += parts.mid(2);
    const QString line = command.join(QLatin1Char(' '));
    qCDebug(lcDashboard) << "DashboardScene: Launching program:" << line;
    if (ScreenHandler *handler = view->owningScreenHandler())
        HandlerCall::run(handler, DashboardSlots::sendDirect, Q_ARG(QString, SearchExec::reply(line)));
}

// Unlike deleteByClick() this sends no unsubscribe request. A drag of another tile carries on.
void DashboardScene::removeWidgetByName(const QString &name)
{
    QGraphicsProxyWidget *proxy = proxyByName(name);
    if (!proxy) {
        qCDebug(lcDashboard) << "DashboardScene::removeWidgetByName: widget not found:" << name;
        return;
    }
    if (m_dragItem == proxy)
        cancelDrag();
    takeOut(proxy, qobject_cast<DashboardItem *>(proxy->widget()));
    emit updateItems();
    qCDebug(lcDashboard) << "DashboardScene::removeWidgetByName: removed" << name;
}

void DashboardScene::cancelDrag()
{
    // Override cursors stack, so one is restored only if a drag set it; repeated calls do no harm.
    if (m_dragging)
        QApplication::restoreOverrideCursor();
    m_dragItem.clear();
    m_dragging = false;
}
