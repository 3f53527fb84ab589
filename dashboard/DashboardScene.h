#pragma once

#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

class DashboardConfigurationWidget;
class DashboardItem;
class DashboardView;
class QGraphicsProxyWidget;
class QGraphicsSceneMouseEvent;

// The scene of a dashboard view: the tiles in display order and the four things a user does
// with them: a click launches (or opens the catalogue, or the world clock's cities), a drag
// reorders, the delete icon unsubscribes, and a removal by name for the program. It owns the
// tile catalogue. The layout itself is the view's: the scene asks for it with updateItems().
class DashboardScene : public QGraphicsScene
{
    Q_OBJECT

public:
    static constexpr double dragThreshold = 10.0;

    explicit DashboardScene(QGraphicsView *view);
    ~DashboardScene() override;

    QList<QGraphicsProxyWidget *> dashboardItems() const { return dashboardItem; }
    // Object names of the tiles in display order.
    QStringList tileNames() const;
    DashboardItem *tileByName(const QString &name) const;
    QGraphicsProxyWidget *proxyByName(const QString &name) const;
    void insertTile(int index, QGraphicsProxyWidget *proxy);
    // Name to title label text of every tile shown.
    QHash<QString, QString> itemTitles() const { return m_itemTitles; }
    bool isShown(const QString &name) const { return m_itemTitles.contains(name); }
    void recordTitle(const QString &name, const QString &title) { m_itemTitles.insert(name, title); }
    DashboardConfigurationWidget *configWidget() const { return m_configWidget; }

    void addItemToConfig(QString name, QString title, QString icon, QString runtxt, bool subscribed);
    void removeWidgetByName(const QString &name);
    int calculateDropIndex(const QPointF &pos) const;
    void sendOrderUpdate();
    void launchItem(DashboardItem *tile);
    void activateItem(DashboardItem *tile);
    void cancelDrag();

signals:
    void updateItems();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    DashboardView *dashboardView() const;
    void deleteByClick(QGraphicsProxyWidget *proxy, DashboardItem *tile);
    void takeOut(QGraphicsProxyWidget *proxy, DashboardItem *tile);
    void sendToOwner(const QString &request);

    QList<QGraphicsProxyWidget *> dashboardItem;
    QHash<QString, QString> m_itemTitles;
    DashboardConfigurationWidget *m_configWidget = nullptr;
    QPointer<QGraphicsProxyWidget> m_dragItem;
    QPointF m_dragStartPos;
    QPointF m_dragOffset;
    bool m_dragging = false;
};
