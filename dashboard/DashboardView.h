#pragma once

#include <QGraphicsView>
#include <QJsonObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

class DashboardItem;
class DashboardScene;
class QGraphicsProxyWidget;
class QResizeEvent;
class QTimer;
class ScreenHandler;

// The dashboard of one 4GL form: its tiles in a flowing grid, kept up to date from the data the
// server sends over the background channel, with a periodic refresh request. Requests leave
// through the screen handler whose dashboard this view is. GUI thread only.
class DashboardView : public QGraphicsView
{
    Q_OBJECT
    Q_PROPERTY(QString contextValue MEMBER m_contextValue)

public:
    static constexpr int leftMargin = 21;
    static constexpr int gap = 12;

    DashboardView(QString firma, QString db, QString contextType, QWidget *parent = nullptr);
    ~DashboardView() override;

    QString company() const { return m_firma; }
    QString database() const { return m_db; }
    QString contextType() const { return m_contextType; }
    QString contextValue() const { return m_contextValue; }
    DashboardScene *scene() const { return m_scene; }
    QStringList tileOrder() const { return m_tileOrder; }
    bool isAutoRefresh() const { return m_autoRefresh; }
    int refreshInterval() const { return m_refreshInterval; }
    QTimer *periodicTimer() const { return m_periodicTimer; }
    QTimer *updateTimer() const { return m_updateTimer; }

    // The screen handler whose dashboard this view is; null when none is.
    ScreenHandler *owningScreenHandler() const;

    // Where a tile of that size goes when added at the end.
    QPoint nextInsertPos(const QSize &tileSize) const;
    void addWidgetToScene(DashboardItem *tile, QPoint pos, QString runtxt);
    // The icon is ignored: a shown tile keeps its icons.
    void updateWidgetFromScene(QGraphicsProxyWidget *proxy, QString icon, QString text, QString runtxt);
    void saveTileOrder();

    void startAutoRefresh(int intervalMs);
    void stopAutoRefresh();
    void startPeriodicRefresh(int seconds);
    void stopPeriodicRefresh();

public slots:
    void refreshItems();
    void updateItems();
    void onDashboardDataReceived(const QJsonObject &data);
    void onBackgroundServiceError(const QString &requestId, const QString &message);
    void sendRefreshRequest();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Whether the scene stacks the tiles bottom to top in the order of `proxies`.
    bool stackedInOrder(const QList<QGraphicsProxyWidget *> &proxies) const;
    void applyStyle();

    DashboardScene *m_scene = nullptr;
    QPoint m_nextPos{leftMargin, 0};
    QString m_firma;
    QString m_db;
    QString m_contextType;
    QString m_contextValue;
    QStringList m_tileOrder;
    bool m_autoRefresh = false;
    int m_refreshInterval = 300000;
    QTimer *m_periodicTimer = nullptr;
    QTimer *m_updateTimer = nullptr;
    // This view started the channel's polling, so its destruction ends it.
    bool m_pollingStarted = false;
};
