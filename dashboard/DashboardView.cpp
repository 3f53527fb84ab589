/*
 * Shows the tiles of one dashboard, lays them out in rows and keeps their values up to date. The
 * scene holds the tile list; the view adds tiles to it at their stored place and positions them in
 * updateItems(), which layout requests reach through one short timer. Fresh data is asked for in
 * two ways, by a periodic request through the owning screen handler and by polling on the
 * BackgroundClient, and onDashboardDataReceived() writes what arrives into the tiles by name. The
 * refresh settings live in a QSettings store and the tile order in DashboardSettings.
 */
#include "DashboardView.h"
#include "DashboardLogging.h"

#include "BackgroundClient.h"
#include "DashboardClock.h"
#include "DashboardItem.h"
#include "DashboardScene.h"
#include "DashboardSettings.h"
#include "DashboardSlots.h"
#include "MainFrame.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "StoreNames.h"
#include "ThemeColors.h"
#include "ThemeManager.h"

#include <QDebug>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QResizeEvent>
#include <QSettings>
#include <QTimer>

#include <cstdio>

namespace {

const QString autoRefreshKey = QStringLiteral("Dashboard/autoRefresh");
const QString refreshIntervalKey = QStringLiteral("Dashboard/refreshInterval");
const QString periodicKey = QStringLiteral("Dashboard/periodicRefreshSec");
const QString pollId = QStringLiteral("dashboard");

// The native store the "Dashboard/" keys live in, by name from the store table.
QString storeOrganisation()
{
    return TESK::storeOrganisation(TESK::SettingsStore::Install);
}

QString storeApplication()
{
    return TESK::storeApplication(TESK::SettingsStore::Install);
}

} // namespace

// The arguments are moved into the members, so the body must read m_firma, m_db and m_contextType;
// the parameters are spent by then.
DashboardView::DashboardView(QString firma, QString db, QString contextType, QWidget *parent)
    : QGraphicsView(parent)
    , m_firma(std::move(firma))
    , m_db(std::move(db))
    , m_contextType(std::move(contextType))
{
    m_updateTimer = new QTimer(this);
    // Single shot and restarted by each request: requests at 0, 20 and 40 ms lead to one layout at
    // about 90 ms.
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(50);
    connect(m_updateTimer, &QTimer::timeout, this, &DashboardView::updateItems);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &DashboardView::refreshItems);

    setMinimumSize(450, 350);
    // The view is still hidden here, so Qt holds the resize event back until it is shown. That
    // matters because resizeEvent() uses m_scene, which is created further down.
    resize(800, 600);
    // Loaded before a tile can arrive, since addWidgetToScene() takes each tile's place from this
    // list.
    m_tileOrder = DashboardSettings::tileOrder(m_contextType, m_firma, m_db);

    // The scene reads company, database and context type from the view: stored above.
    m_scene = new DashboardScene(this);
    m_scene->setSceneRect(0, 0, width(), height());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tiles flow from the top left corner whatever the scene's size.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScene(m_scene);
    // The colour is written into the style sheet as fixed text, so the same function has to run
    // again whenever the theme changes.
    applyStyle();
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &DashboardView::applyStyle);

    BackgroundClient *channel = BackgroundClient::instance();
    connect(channel, &BackgroundClient::dashboardDataReceived, this, &DashboardView::onDashboardDataReceived);
    connect(channel, &BackgroundClient::errorOccurred, this, &DashboardView::onBackgroundServiceError);

    const QSettings store(storeOrganisation(), storeApplication());
    // Only read here: the constructor does not start polling, startAutoRefresh() does.
    m_autoRefresh = store.value(autoRefreshKey, false).toBool();
    m_refreshInterval = store.value(refreshIntervalKey, 300000).toInt();

    m_periodicTimer = new QTimer(this);
    connect(m_periodicTimer, &QTimer::timeout, this, &DashboardView::sendRefreshRequest);
    // Started, not stored again: writing back what was just read cost every dashboard a locked,
    // synced rewrite of the settings file.
    const int seconds = store.value(periodicKey, 60).toInt();
    // A stored 0 is what stopPeriodicRefresh() leaves behind and keeps the timer off. With nothing
    // stored the default of 60 gives a request every 60000 ms.
    if (seconds > 0)
        m_periodicTimer->start(seconds * 1000);
}

DashboardView::~DashboardView()
{
    BackgroundClient *channel = BackgroundClient::instance();
    // Cut first, so that a signal sent by the channel during the steps below cannot reach a view
    // that is being destroyed.
    disconnect(channel, nullptr, this, nullptr);
    // A polling this view started would go on asking for a dashboard nobody shows; the stored
    // switch stays as the user left it.
    if (m_pollingStarted)
        channel->stopPolling(pollId);
    if (m_periodicTimer) {
        m_periodicTimer->stop();
        delete m_periodicTimer;
        m_periodicTimer = nullptr;
    }
}

void DashboardView::applyStyle()
{
    setStyleSheet(QStringLiteral("border-style: none; background-color: %1;").arg(ThemeColors::backgroundColor().name()));
}

// Finds the handler by asking each one in the snapshot whether this view is its dashboard. The
// result is not kept, so each request uses the handler that owns the view at that moment; null
// means there is none and the caller has to give up.
ScreenHandler *DashboardView::owningScreenHandler() const
{
    const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
    for (ScreenHandler *handler : handlers) {
        if (handler && handler->dashboard() == this)
            return handler;
    }
    return nullptr;
}

QPoint DashboardView::nextInsertPos(const QSize &tileSize) const
{
    // In a view 800 wide, a tile of 200 at x 600 just fits, while at x 601 it goes to the left
    // margin of the next row. The function only proposes a place; m_nextPos moves on when
    // addWidgetToScene() has used one.
    if (m_nextPos.x() + tileSize.width() > width())
        return QPoint(leftMargin, m_nextPos.y() + tileSize.height() + gap);
    return m_nextPos;
}

void DashboardView::addWidgetToScene(DashboardItem *tile, QPoint pos, QString runtxt)
{
    if (!tile)
        return;
    const QString name = tile->objectName();
    fprintf(stderr, "DEBUG addWidgetToScene: widget=%s pos=(%d,%d) runtxt=%s\n", name.toUtf8().constData(), pos.x(),
            pos.y(), runtxt.toUtf8().constData());
    // A tile with this run text is left out of the catalogue; other tiles are entered there as
    // subscribed.
    if (runtxt != QLatin1String("neue-aufgabe"))
        m_scene->addItemToConfig(name, tile->title(), tile->icon(), runtxt, true);
    // From here on the scene's isShown() answers true for this name.
    m_scene->recordTitle(name, tile->text());

    // The proxy takes ownership of the tile, so deleting the proxy deletes the tile as well. Qt
    // accepts only a widget without a parent here.
    QGraphicsProxyWidget *proxy = m_scene->addWidget(tile);
    fprintf(stderr, "DEBUG addWidgetToScene: proxy created, visible=%d\n", proxy->isVisible() ? 1 : 0);
    // A tile the stored order does not name goes last: the names of all shown tiles, read for
    // each new one, made filling a dashboard quadratic in its tiles.
    const qsizetype shown = m_scene->dashboardItems().size();
    const int index = m_tileOrder.contains(name)
                          ? DashboardSettings::tileInsertIndex(m_tileOrder, m_scene->tileNames(), name)
                          : int(shown);
    m_scene->insertTile(index, proxy);
    // Compared with the count before the insertion: a smaller index means tiles behind the new one
    // must move along. The layout runs later from the timer, so it overrides the position set
    // below. A tile added at the end keeps the position it was given.
    if (index < shown)
        refreshItems();

    proxy->setPos(pos);
    proxy->resize(tile->size());
    fprintf(stderr, "DEBUG addWidgetToScene: widget added to scene, dashboardItem.count=%lld\n",
            static_cast<long long>(m_scene->dashboardItems().size()));
    // Based on the position actually used, so a caller that passes its own pos also moves the
    // place proposed for the next tile.
    m_nextPos = QPoint(pos.x() + tile->width() + gap, pos.y());
}

void DashboardView::updateWidgetFromScene(QGraphicsProxyWidget *proxy, QString icon, QString text, QString runtxt)
{
    Q_UNUSED(icon);
    if (!proxy)
        return;
    auto *tile = qobject_cast<DashboardItem *>(proxy->widget());
    if (!tile)
        return;
    // The icon argument is not applied; only the run text and the label change.
    tile->setRuntxt(runtxt);
    tile->setText(text);
    // The proxy is given the tile's size again, in case the new text changed it.
    proxy->resize(tile->size());
}

void DashboardView::refreshItems()
{
    m_updateTimer->start();
}

// Places the tiles from left to right in list order, starting from the top each time. It relies on
// neither m_nextPos nor earlier positions, so it can be repeated at will.
void DashboardView::updateItems()
{
    qCDebug(lcDashboard) << "refreshing items" << m_scene->dashboardItems();
    int x = leftMargin;
    int y = 0;
    const int sceneWidth = int(m_scene->sceneRect().width());
    const QList<QGraphicsProxyWidget *> proxies = m_scene->dashboardItems();
    // Tiles already stacked in the order of the list stay in the scene: taking out and putting
    // back each tile of a full dashboard cost more than placing them.
    const bool restack = !stackedInOrder(proxies);
    for (QGraphicsProxyWidget *proxy : proxies) {
        auto *tile = qobject_cast<DashboardItem *>(proxy->widget());
        if (!tile)
            continue;
        const int w = tile->width();
        const int h = tile->height();
        // In a scene 800 wide, a tile 200 wide at x 610 would end at 810 and therefore opens a new
        // row. The step down is the height of that tile plus the gap.
        if (x + w > sceneWidth) {
            x = leftMargin;
            y += h + gap;
        }
        proxy->setPos(x, y);
        tile->show();
        proxy->resize(tile->size());
        // Taken out and put back, so tiles of equal z stack in the order of the list.
        if (restack) {
            // removeItem() hands ownership of the proxy to the caller and addItem() gives it back,
            // so nothing that can return early belongs between the two.
            m_scene->removeItem(proxy);
            m_scene->addItem(proxy);
        }
        x += w + gap;
    }
}

// Tells whether the scene already stacks the given tiles in list order. For the list A B C and the
// scene order A C B, A matches 0, then C is found with 2 where 1 is expected, and the answer is
// false.
bool DashboardView::stackedInOrder(const QList<QGraphicsProxyWidget *> &proxies) const
{
    // Keyed by the QGraphicsItem base, because that is the pointer type items() returns; inserting
    // a proxy converts its pointer to match.
    QHash<const QGraphicsItem *, qsizetype> position;
    position.reserve(proxies.size());
    for (qsizetype i = 0; i < proxies.size(); ++i)
        position.insert(proxies.at(i), i);
    qsizetype next = 0;
    for (const QGraphicsItem *item : m_scene->items(Qt::AscendingOrder)) {
        const auto found = position.constFind(item);
        // Items that are not in the list do not affect the order of the tiles and are skipped.
        if (found == position.constEnd())
            continue;
        if (found.value() != next)
            return false;
        ++next;
    }
    // A smaller count means a listed tile is not in the scene, and the caller then restacks.
    return next == proxies.size();
}

void DashboardView::resizeEvent(QResizeEvent *)
{
    // The scene is what the viewport shows, inside the view's margins: a scene larger than the
    // viewport would be centred in it and cut the first row of tiles at the top.
    const QRectF shown(0, 0, viewport()->width(), viewport()->height());
    m_scene->setSceneRect(shown);
    setSceneRect(shown);
    // Through the timer, so dragging the window edge does not lay out every tile for each step.
    m_updateTimer->start();
}

void DashboardView::saveTileOrder()
{
    // The copy in memory is replaced together with the stored one, so tiles that arrive later
    // follow the new order without another read. The list holds just the tiles shown now; a name
    // not among them drops out of the stored order.
    m_tileOrder = m_scene->tileNames();
    DashboardSettings::setTileOrder(m_contextType, m_firma, m_db, m_tileOrder);
}

void DashboardView::sendRefreshRequest()
{
    // Nothing is requested while nobody can see the tiles. The timer keeps running, so requests
    // resume at the next tick after the view is visible again.
    if (!isVisible() || (window()->windowState() & Qt::WindowMinimized))
        return;
    QJsonObject params{{QStringLiteral("firma"), m_firma}, {QStringLiteral("db"), m_db}};
    // The master dashboard is identified by company and database alone. Empty and "MASTER" mean
    // the same, as they do in tileOrderGroup().
    if (!m_contextType.isEmpty() && m_contextType != QLatin1String("MASTER")) {
        params.insert(QStringLiteral("context_type"), m_contextType);
        params.insert(QStringLiteral("context_value"), m_contextValue);
    }
    // The current time in milliseconds is part of the request id, which tells successive requests
    // apart.
    const QString request = BackgroundClient::requestElement(
        QStringLiteral("dashboard_refresh"),
        QStringLiteral("refresh_") + QString::number(DashboardClock::now().toMSecsSinceEpoch()), params);
    ScreenHandler *handler = owningScreenHandler();
    if (!handler)
        return;
    qCDebug(lcDashboard) << "DashboardView: Sending periodic refresh request";
    HandlerCall::post(handler, DashboardSlots::sendBackgroundRequest, Q_ARG(QString, request));
}

void DashboardView::onDashboardDataReceived(const QJsonObject &data)
{
    qCDebug(lcDashboard) << "DashboardView: Received dashboard data update";
    const QJsonArray widgets = data.value(QStringLiteral("widgets")).toArray();
    for (const QJsonValue &value : widgets) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        DashboardItem *tile = m_scene->tileByName(id);
        // Data for a tile that is not on this dashboard is ignored; an update does not create
        // tiles.
        if (!tile)
            continue;
        const QString type = entry.value(QStringLiteral("type")).toString();
        const QString title = entry.value(QStringLiteral("title")).toString();
        const QJsonValue rawValue = entry.value(QStringLiteral("value"));
        const QString unit = entry.value(QStringLiteral("unit")).toString();
        const QJsonArray history = entry.value(QStringLiteral("history")).toArray();
        // An entry without a type leaves the tile as it is. This has to stay ahead of the
        // isKpiMode() question below, which is put to the tile as updated.
        if (!type.isEmpty())
            tile->setWidgetType(type);
        const QString valueText = rawValue.isDouble() ? QString::number(rawValue.toDouble()) : rawValue.toString();
        // A KPI tile gets title, number and unit separately, with a text such as "12.5" converted
        // to a number and one that is not numeric becoming 0. Other tiles get one line: title
        // Orders, value 12 and unit pcs give "Orders: 12 pcs".
        if (tile->isKpiMode()) {
            tile->setText(title);
            tile->setKpiValue(rawValue.isDouble() ? rawValue.toDouble() : rawValue.toString().toDouble(), unit, 2);
            // Trend and history are optional. When one is missing, or the history is empty, the
            // tile is not touched and keeps what it showed.
            if (entry.contains(QStringLiteral("trend")))
                tile->setTrend(entry.value(QStringLiteral("trend")).toDouble());
            if (!history.isEmpty()) {
                QList<double> values;
                for (const QJsonValue &point : history)
                    values << point.toDouble();
                tile->setSparklineData(values);
            }
        } else {
            QString text = title + QStringLiteral(": ") + valueText;
            if (!unit.isEmpty())
                text += QLatin1Char(' ') + unit;
            tile->setText(text);
        }
        qCDebug(lcDashboard) << "DashboardView: Updated widget" << id << "with value" << valueText;
    }
    // Asked for once after the loop, since new texts can change tile sizes.
    refreshItems();
}

void DashboardView::onBackgroundServiceError(const QString &requestId, const QString &message)
{
    if (requestId.startsWith(QLatin1String("dashboard")))
        qCDebug(lcDashboard) << "DashboardView: Background service error -" << message;
}

void DashboardView::startAutoRefresh(int intervalMs)
{
    BackgroundClient *channel = BackgroundClient::instance();
    // Leaves before anything is changed, so a failed start alters neither the members nor the
    // stored switch.
    if (!channel->screenHandler()) {
        qCDebug(lcDashboard) << "DashboardView: Cannot start auto-refresh - not connected to server";
        return;
    }
    m_autoRefresh = true;
    m_refreshInterval = intervalMs;
    channel->startPolling(QStringLiteral("dashboard"), intervalMs, pollId, {{QStringLiteral("mandant"), m_firma}});
    // Remembered so that the destructor ends only a polling this view has started.
    m_pollingStarted = true;
    qCDebug(lcDashboard) << "DashboardView: Auto-refresh started with interval" << intervalMs << "ms";
    QSettings store(storeOrganisation(), storeApplication());
    store.setValue(autoRefreshKey, true);
    store.setValue(refreshIntervalKey, intervalMs);
}

void DashboardView::stopAutoRefresh()
{
    m_autoRefresh = false;
    BackgroundClient::instance()->stopPolling(pollId);
    m_pollingStarted = false;
    qCDebug(lcDashboard) << "DashboardView: Auto-refresh stopped";
    QSettings store(storeOrganisation(), storeApplication());
    // Only the switch is cleared; the stored interval stays for the next start.
    store.setValue(autoRefreshKey, false);
}

void DashboardView::startPeriodicRefresh(int seconds)
{
    if (!m_periodicTimer) {
        m_periodicTimer = new QTimer(this);
        connect(m_periodicTimer, &QTimer::timeout, this, &DashboardView::sendRefreshRequest);
    }
    // Starting a timer that already runs restarts it with the new interval, so no stop is needed
    // first.
    m_periodicTimer->start(seconds * 1000);
    qCDebug(lcDashboard) << "DashboardView: Periodic refresh started with interval" << seconds << "seconds";
    QSettings store(storeOrganisation(), storeApplication());
    store.setValue(periodicKey, seconds);
}

void DashboardView::stopPeriodicRefresh()
{
    if (m_periodicTimer) {
        m_periodicTimer->stop();
        qCDebug(lcDashboard) << "DashboardView: Periodic refresh stopped";
    }
    QSettings store(storeOrganisation(), storeApplication());
    // Stored as 0 rather than removed, because a missing key would read as the default of 60 and
    // switch the refresh on again in the next dashboard.
    store.setValue(periodicKey, 0);
}
