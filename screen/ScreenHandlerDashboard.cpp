// Tiles of the program's dashboard, the subscriptions the program asks for, and the
// out-of-band requests the dashboard sends through the program's connection.
#include "ScreenHandler.h"
#include "ScreenHandlerShared.h"
#include "ScreenLogging.h"

#include "BackgroundClient.h"
#include "DashboardItem.h"
#include "DashboardScene.h"
#include "DashboardSettings.h"
#include "DashboardView.h"
#include "Trace.h"
#include "ModalScope.h"
#include "Settings.h"
#include "WorldClockConfigDialog.h"
#include "WorldClockWidget.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>

#include <cstdio>

namespace {

// The numbers of a tile's data: a JSON array, each element read as a number (0 when none).
QList<double> tileNumbers(const QString &historyJson)
{
    QList<double> numbers;
    // Text that does not open with a bracket gives no numbers. This also covers the world clock,
    // whose text is a country and not an array.
    if (!historyJson.startsWith(QLatin1Char('[')))
        return numbers;
    const QJsonDocument doc = QJsonDocument::fromJson(historyJson.toUtf8());
    // Broken JSON gives a null document, which is no array, so it ends as an empty list too.
    if (!doc.isArray())
        return numbers;
    // An element that is no number keeps its place as 0, so [3, "x", 5] becomes 3, 0, 5. The count
    // matters, because applyTileData() chooses the display by it.
    for (const QJsonValue &value : doc.array())
        numbers << value.toDouble(0);
    return numbers;
}

// The count of numbers chooses the display: two make a gauge or planer tile, one or more than two
// a sparkline, and none leaves the tile as it is. The verb is used only in the log text.
void applyTileData(DashboardItem *tile, const QString &aktivitaet, const QString &widgetType,
                   const QString &historyJson, const char *verb)
{
    const QList<double> numbers = tileNumbers(historyJson);
    const QByteArray name = aktivitaet.toUtf8();
    if (numbers.size() == 2) {
        // Two numbers are a gauge if the type says so or the name ends in "_OF". The types
        // "calendar" and "planer" override that ending: [7, 10] with type "gauge" shows 7 of 10,
        // while with "planer" it means 7 overdue and 10 today.
        const bool gauge = widgetType != QLatin1String("calendar")
                           && (widgetType == QLatin1String("gauge") || widgetType == QLatin1String("percentage")
                               || aktivitaet.endsWith(QLatin1String("_OF")));
        if (widgetType != QLatin1String("planer") && gauge) {
            tile->setGaugeData(numbers.at(0), numbers.at(1));
            fprintf(stderr, "DEBUG addDashboardItem: widget=%s %s gauge data current=%.2f max=%.2f\n",
                    name.constData(), verb, numbers.at(0), numbers.at(1));
        } else {
            // The conversion cuts off decimals, so 2.9 is shown as 2.
            tile->setPlanerData(int(numbers.at(0)), int(numbers.at(1)));
            fprintf(stderr, "DEBUG addDashboardItem: widget=%s %s planer data overdue=%d today=%d\n",
                    name.constData(), verb, int(numbers.at(0)), int(numbers.at(1)));
        }
    } else if (!numbers.isEmpty()) {
        tile->setSparklineData(numbers);
        fprintf(stderr, "DEBUG addDashboardItem: widget=%s %s %d sparkline points\n", name.constData(), verb,
                int(numbers.size()));
    }
}

} // namespace

void ScreenHandler::addDashboardItem(QString aktivitaet, QString icon, QString text, QString runtxt)
{
    // This short form counts as not subscribed. Such a tile refreshes one already in the scene,
    // but otherwise gets no further than the configuration.
    addDashboardItem(aktivitaet, icon, text, runtxt, false, QString(), QString(), QString());
}

void ScreenHandler::addDashboardItem(QString aktivitaet, QString icon, QString text, QString runtxt,
                                     bool subscribed, QString historyJson, QString widgetType,
                                     QString secondaryText)
{
    // Widgets may only be touched in the GUI thread. A call from another thread is queued there
    // with copies of its arguments, and it is dropped if the handler is gone by the time it runs.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        const QPointer<ScreenHandler> self(this);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [=]() {
            if (self)
                self->addDashboardItem(aktivitaet, icon, text, runtxt, subscribed, historyJson, widgetType,
                                       secondaryText);
        }, Qt::QueuedConnection);
        return;
    }
    const QByteArray name = aktivitaet.toUtf8();
    DashboardView *view = m_window.mDashboard.data();
    if (!view) {
        // A full queue refuses the new item and keeps the older ones.
        if (m_pendingDashboardItems.size() >= maxPendingDashboardItems) {
            qCWarning(lcScreen, "Dashboard not initialized and pending queue full - dropping item");
            return;
        }
        // All eight values are kept, so flushPendingDashboardItems() can repeat the call
        // unchanged.
        m_pendingDashboardItems.append(
            {aktivitaet, icon, text, runtxt, historyJson, widgetType, secondaryText, subscribed});
        fprintf(stderr, "DEBUG addDashboardItem: dashboard not ready, queued '%s' (%lld pending)\n", name.constData(),
                static_cast<long long>(m_pendingDashboardItems.size()));
        return;
    }
    fprintf(stderr, "DEBUG addDashboardItem: widget=%s subscribed=%d historyJson=%s widgetType=%s secondary='%s'\n",
            name.constData(), subscribed ? 1 : 0, historyJson.left(50).toUtf8().constData(),
            widgetType.toUtf8().constData(), secondaryText.toUtf8().constData());

    auto *tile = new DashboardItem(aktivitaet, icon, text, runtxt);
    if (!widgetType.isEmpty())
        tile->setWidgetType(widgetType);
    tile->setSecondaryText(secondaryText);

    if (aktivitaet == QLatin1String("WORLDCLOCK")) {
        tile->setWorldClockMode(true);
        QList<QString> cities;
        // Cities stored for this database and company take precedence over the defaults.
        if (DashboardSettings::hasWorldClockConfig(view->database(), view->company())) {
            cities = DashboardSettings::getWorldClockCities(view->database(), view->company());
            fprintf(stderr, "DEBUG WORLDCLOCK: loaded %d cities from config\n", int(cities.size()));
        } else {
            // For this tile the history text carries a country instead of numbers; blank text
            // falls back to "D".
            const QString country = historyJson.trimmed().isEmpty() ? QStringLiteral("D") : historyJson.trimmed();
            cities = WorldClockWidget::defaultCities(country);
            fprintf(stderr, "DEBUG WORLDCLOCK: using %d default cities (country=%s)\n", int(cities.size()),
                    country.toUtf8().constData());
        }
        fprintf(stderr, "DEBUG WORLDCLOCK: cities=%s\n", QStringList(cities).join(QLatin1Char(',')).toUtf8().constData());
        tile->setWorldClockCities(cities);
        const QPointer<DashboardItem> guarded(tile);
        connect(tile, &DashboardItem::worldClockConfigRequested, this, [this, guarded]() {
            if (guarded)
                configureWorldClock(guarded.data());
        });
        fprintf(stderr, "DEBUG addDashboardItem: widget=%s WORLDCLOCK mode enabled with %d cities\n", name.constData(),
                int(cities.size()));
    }

    applyTileData(tile, aktivitaet, widgetType, historyJson, "set");
    const QPoint position = view->nextInsertPos(tile->size());
    DashboardScene *scene = view->scene();

    // Three cases follow: a tile in the scene is updated in place, one that is listed as shown but
    // has no proxy is left alone, and an unknown one is added to the scene or only to the
    // configuration.
    QGraphicsProxyWidget *shown = scene->proxyByName(aktivitaet);
    if (shown) {
        fprintf(stderr, "DEBUG addDashboardItem: widget=%s FOUND IN SCENE, updating\n", name.constData());
        if (auto *existing = qobject_cast<DashboardItem *>(shown->widget())) {
            if (!widgetType.isEmpty())
                existing->setWidgetType(widgetType);
            applyTileData(existing, aktivitaet, widgetType, historyJson, "updated");
            existing->setSecondaryText(secondaryText);
        }
        view->updateWidgetFromScene(shown, icon, text, runtxt);
        scene->addItemToConfig(aktivitaet, text, icon, runtxt, true);
        // The new tile has no parent and was not placed, so each way out that does not hand it to
        // addWidgetToScene() has to delete it.
        delete tile;
        return;
    }
    const bool inList = scene->isShown(aktivitaet);
    if (inList) {
        fprintf(stderr, "DEBUG addDashboardItem: widget=%s inList=%d\n", name.constData(), 1);
        fprintf(stderr, "DEBUG addDashboardItem: widget=%s SKIPPED (already in list)\n", name.constData());
        delete tile;
        return;
    }
    if (subscribed) {
        fprintf(stderr, "DEBUG addDashboardItem: widget=%s ADDING TO SCENE\n", name.constData());
        view->addWidgetToScene(tile, position, runtxt);
        return;
    }
    fprintf(stderr, "DEBUG addDashboardItem: widget=%s adding to config only (not subscribed)\n", name.constData());
    // The last argument is false here and true for the tile updated above: the item is recorded
    // without being shown.
    scene->addItemToConfig(aktivitaet, text, icon, runtxt, false);
    delete tile;
}

void ScreenHandler::configureWorldClock(DashboardItem *tile)
{
    DashboardView *view = m_window.mDashboard.data();
    // No dialog is opened while recording, nor without a dashboard to apply the result to.
    if (!view || isRecording())
        return;
    // Not a child of the dashboard: the program can close it while the dialog waits.
    QPointer<DashboardItem> item(tile);
    ModalScope scope({this, view});
    // The dialog may be destroyed while exec() runs its event loop, so it is held by a guarded
    // pointer and checked before the cities are read from it.
    QPointer<WorldClockConfigDialog> dialog = new WorldClockConfigDialog(tile->getWorldClockCities(), nullptr);
    scope.setDialog(dialog);
    const int result = scope.exec();
    const QList<QString> cities = dialog ? dialog->selectedCities() : QList<QString>();
    if (dialog)
        dialog->deleteLater();
    // Dashboard and tile may both have gone while the dialog was open. The pointers taken before
    // exec() are therefore not trusted; both are fetched again below.
    if (!m_window.mDashboard || !item || scope.cancelled())
        return;
    view = m_window.mDashboard.data();
    tile = item.data();
    if (result == QDialog::Accepted) {
        DashboardSettings::setWorldClockCities(view->database(), view->company(), cities);
        tile->setWorldClockCities(cities);
    } else if (result == WorldClockConfigDialog::RemoveResult) {
        // Both values are read before the removal, because the settings and the request need them
        // afterwards. The tile itself is not used again after removeWidgetByName().
        const QString company = view->company();
        const QString database = view->database();
        view->scene()->removeWidgetByName(QStringLiteral("WORLDCLOCK"));
        DashboardSettings::setWorldClockCities(database, company, {});
        const QJsonObject params{{QStringLiteral("widget"), QStringLiteral("WORLDCLOCK")},
                                 {QStringLiteral("firma"), company},
                                 {QStringLiteral("db"), database},
                                 {QStringLiteral("action"), QStringLiteral("UNSUBSCRIBE")}};
        const QString request = BackgroundClient::requestElement(QStringLiteral("dashboard_subscribe"),
                                                                 QStringLiteral("unsub_WORLDCLOCK"), params);
        // Queued, so the request goes out only after this method has returned and its modal scope
        // has ended. The method is found by its name as text, which the compiler does not check: a
        // rename has to be made here as well.
        QMetaObject::invokeMethod(this, "sendBackgroundRequest", Qt::QueuedConnection, Q_ARG(QString, request));
    }
}

void ScreenHandler::flushPendingDashboardItems()
{
    if (m_pendingDashboardItems.isEmpty())
        return;
    // The member is emptied before the replay. If the dashboard is still missing,
    // addDashboardItem() queues the items again, and that must not change the list being walked.
    const QList<PendingDashboardItem> pending = std::exchange(m_pendingDashboardItems, {});
    fprintf(stderr, "DEBUG dashboard: flushing %lld queued item(s)\n", static_cast<long long>(pending.size()));
    for (const PendingDashboardItem &item : pending)
        addDashboardItem(item.aktivitaet, item.icon, item.text, item.runtxt, item.subscribed, item.historyJson,
                         item.widgetType, item.secondaryText);
}

void ScreenHandler::sendBackgroundRequest(QString request)
{
    // The request travels as a form response, over the same path as the program's ordinary
    // answers.
    makeFglFormResponse(request);
}

void ScreenHandler::getAbonnements(QString mandant, QString firma)
{
    TESK::trace("ScreenHandler", "getAbonnements", "QString mandant, QString firma");
    // The settings group is the three parts joined without a separator: "10" and "01" give
    // "Dashboard1001". The answer lists the keys of that group.
    answerFrontCall(TESK::getAllKeysFromGroup(QStringLiteral("Dashboard") + mandant + firma));
}

void ScreenHandler::getLastSort(QString formName)
{
    // These starting values stand if the settings supply nothing, and the answer is then "1 DESC".
    int column = 0;
    QString order;
    TESK::readLastSortSettings(formName, &column, &order);
    if (order.isEmpty())
        order = QStringLiteral("DESC");
    // The stored column counts from 0 and the program's from 1, so column 2 with "ASC" is answered
    // as "3 ASC".
    answerFrontCall(QStringLiteral("%1 %2").arg(column + 1).arg(order));
}
