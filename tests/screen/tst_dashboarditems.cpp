// Dashboard tiles the program adds: queued while there is no dashboard, updated by name, data
// by tile kind, and the world clock's removal request.
#include "TestMain.h"

#include "DashboardConfigurationWidget.h"
#include "DashboardItem.h"
#include "DashboardScene.h"
#include "DashboardSettings.h"
#include "DashboardView.h"
#include "ScopedHome.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Settings.h"
#include "WorldClockConfigDialog.h"

#include <QGraphicsProxyWidget>
#include <QListWidget>
#include <QTimer>

namespace {

// The tile widgets in the dashboard's scene, by object name.
QStringList tilesOf(DashboardView *view)
{
    QStringList names;
    // Other kinds of scene item are skipped. QGraphicsItem is no QObject, so the cast must be
    // dynamic_cast, not qobject_cast.
    for (QGraphicsItem *item : view->scene()->items()) {
        if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item); proxy && proxy->widget())
            names << proxy->widget()->objectName();
    }
    // The scene returns its items in no particular order, so only sorted names can be compared.
    // Duplicates stay in: a tile added twice fails the comparisons below.
    names.sort();
    return names;
}

// Finds a tile by the object name of its widget. The result is null when no widget has the name,
// and also when the first one that has it is not a DashboardItem.
DashboardItem *tileOf(DashboardView *view, const QString &name)
{
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item);
        if (proxy && proxy->widget() && proxy->widget()->objectName() == name)
            return qobject_cast<DashboardItem *>(proxy->widget());
    }
    return nullptr;
}

} // namespace

class tst_DashboardItems : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void itemsWaitForTheDashboardInOrder();
    void fullQueueDropsTheItem();
    void sameNameUpdatesTheShownTile();
    void notSubscribedGoesToTheConfigurationOnly();
    void worldClockRemovalSendsOneUnsubscribe();
    void worldClockAcceptStoresTheCities();
    void subscriptionsAnswer();

private:
    DashboardView *makeDashboard();

    std::unique_ptr<ScopedHome> m_home;
    // Owned by the test: made in init() and deleted in cleanup(), so no queue or dashboard carries
    // over from one test to the next.
    ScreenHandler *handler = nullptr;
};

void tst_DashboardItems::init()
{
    ScreenHandler::setRecording(false);
    m_home = std::make_unique<ScopedHome>();
    handler = new ScreenHandler;
    ScreenHandlerTestAccess(handler).setEnvelopeId(31);
}

void tst_DashboardItems::cleanup()
{
    // The handler goes before the home it was created in, the reverse of the order in init().
    delete handler;
    handler = nullptr;
    m_home.reset();
}

// The view takes F01 before db1, while DashboardSettings takes db1 first. Swapped, the tile would
// look for its cities under another key than the tests use.
DashboardView *tst_DashboardItems::makeDashboard()
{
    auto *view = new DashboardView("F01", "db1", QString());
    handler->setDashboard(view);
    return view;
}

void tst_DashboardItems::itemsWaitForTheDashboardInOrder()
{
    // The second call names the first tile again: replayed in order it updates, not adds.
    handler->addDashboardItem("SALES", "i", "Sales", "run1", true, "[1,2,3]", "", "");
    handler->addDashboardItem("STOCK", "i", "Stock", "run2", true, "", "", "");
    // Not subscribed, yet SALES stays on show: when this call is replayed, the first one has
    // already made the tile, so it only changes text and type.
    handler->addDashboardItem("SALES", "i", "Sales 2", "run3", false, "[3,10]", "gauge", "");
    // The queue counts calls, not names: three calls for two tiles.
    QCOMPARE(handler->pendingDashboardItemCount(), 3);
    DashboardView *view = makeDashboard();
    handler->flushPendingDashboardItems();
    QCOMPARE(handler->pendingDashboardItemCount(), 0);
    QCOMPARE(tilesOf(view), (QStringList{"SALES", "STOCK"}));
    QCOMPARE(tileOf(view, "SALES")->text(), QStringLiteral("Sales 2"));
    QCOMPARE(tileOf(view, "SALES")->widgetType(), QStringLiteral("gauge"));
    handler->flushPendingDashboardItems(); // nothing left
    QCOMPARE(tilesOf(view).size(), 2);
}

void tst_DashboardItems::fullQueueDropsTheItem()
{
    for (int i = 0; i < ScreenHandler::maxPendingDashboardItems; ++i)
        handler->addDashboardItem(QStringLiteral("T%1").arg(i), "", "", "", true, "", "", "");
    // Has to be set before the call that warns. The text must match exactly, and the test also
    // fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, "Dashboard not initialized and pending queue full - dropping item");
    handler->addDashboardItem("LATE", "", "", "", true, "", "", "");
    QCOMPARE(handler->pendingDashboardItemCount(), ScreenHandler::maxPendingDashboardItems);
}

void tst_DashboardItems::sameNameUpdatesTheShownTile()
{
    DashboardView *view = makeDashboard();
    handler->addDashboardItem("ORDERS", "i", "Orders", "run", true, "", "", "");
    handler->addDashboardItem("ORDERS", "j", "Orders today", "run2", false, "", "", "");
    QCOMPARE(tilesOf(view), QStringList{"ORDERS"});
    QCOMPARE(tileOf(view, "ORDERS")->text(), QStringLiteral("Orders today"));
    QCOMPARE(tileOf(view, "ORDERS")->runtxt(), QStringLiteral("run2"));
    // Remembered as subscribed whatever the call said: the catalogue lists nothing.
    QCOMPARE(view->scene()->configWidget()->listWidget()->count(), 0);
}

void tst_DashboardItems::notSubscribedGoesToTheConfigurationOnly()
{
    DashboardView *view = makeDashboard();
    handler->addDashboardItem("KPI_OF", "i", "Quote", "run", false, "[3,10]", "", "");
    QVERIFY(tilesOf(view).isEmpty());
    const QListWidget *list = view->scene()->configWidget()->listWidget();
    QCOMPARE(list->count(), 1);
    // The tile's name is read from the entry's nameRole data, not from its visible text.
    QCOMPARE(list->item(0)->data(DashboardConfigurationWidget::nameRole).toString(), QStringLiteral("KPI_OF"));

    // A name the scene lists without a shown tile is skipped.
    view->scene()->recordTitle("LISTED", "x");
    handler->addDashboardItem("LISTED", "i", "Listed", "run", true, "", "", "");
    QVERIFY(tilesOf(view).isEmpty());
}

void tst_DashboardItems::worldClockRemovalSendsOneUnsubscribe()
{
    DashboardView *view = makeDashboard();
    // Stored before the tile is added, because the new tile is expected to come up with these two
    // cities.
    DashboardSettings::setWorldClockCities("db1", "F01", {"BER", "NYC"});
    handler->addDashboardItem("WORLDCLOCK", "i", "Clock", "", true, "DE", "", "");
    DashboardItem *clock = tileOf(view, "WORLDCLOCK");
    QVERIFY(clock);
    QVERIFY(clock->isWorldClockMode());
    QCOMPARE(clock->getWorldClockCities(), (QList<QString>{"BER", "NYC"}));

    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    // Queued before the signal is emitted, because the emit returns only once the dialog is
    // closed. The timer fires in the dialog's own event loop and ends it with the removal result;
    // queued afterwards, it would never get its turn.
    QTimer::singleShot(0, []() {
        if (auto *dialog = qobject_cast<WorldClockConfigDialog *>(QApplication::activeModalWidget()))
            dialog->done(WorldClockConfigDialog::RemoveResult);
    });
    emit clock->worldClockConfigRequested();
    QVERIFY(tilesOf(view).isEmpty());
    // The tile is gone as soon as the emit returns, but the request may need another turn of the
    // event loop.
    QTRY_COMPARE(replies.count(), 1);
    // The parameters are a JSON object escaped for an XML attribute. The whole string is compared,
    // so the order of the keys counts too.
    QCOMPARE(replies.first().first().toString(),
             QStringLiteral("<BACKGROUNDREQUEST TYPE=\"dashboard_subscribe\" ID=\"unsub_WORLDCLOCK\" "
                            "PARAMS=\"{&quot;action&quot;:&quot;UNSUBSCRIBE&quot;,&quot;db&quot;:&quot;db1&quot;,"
                            "&quot;firma&quot;:&quot;F01&quot;,&quot;widget&quot;:&quot;WORLDCLOCK&quot;}\"/>"));
    QVERIFY(DashboardSettings::getWorldClockCities("db1", "F01").isEmpty());
    // Lets the event loop run once more, so that a second request still waiting there would be
    // counted.
    QTest::qWait(1);
    QCOMPARE(replies.count(), 1);
}

void tst_DashboardItems::worldClockAcceptStoresTheCities()
{
    DashboardView *view = makeDashboard();
    handler->addDashboardItem("WORLDCLOCK", "i", "Clock", "", true, "", "", "");
    DashboardItem *clock = tileOf(view, "WORLDCLOCK");
    QVERIFY(clock);
    // Set on the tile only. Accepting the dialog unchanged must carry TYO from the tile into the
    // settings.
    clock->setWorldClockCities({"TYO"});
    QTimer::singleShot(0, []() {
        if (auto *dialog = qobject_cast<WorldClockConfigDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    emit clock->worldClockConfigRequested();
    QCOMPARE(DashboardSettings::getWorldClockCities("db1", "F01"), (QList<QString>{"TYO"}));
    QCOMPARE(tilesOf(view), QStringList{"WORLDCLOCK"});
}

void tst_DashboardItems::subscriptionsAnswer()
{
    // The group name is Dashboard followed by the two arguments of getAbonnements() below, M1 and
    // F2. The key A comes back as the subscribed name, followed by a bar.
    QVERIFY(TESK::saveSettingsToIni("DashboardM1F2", "A", QStringLiteral("1")));
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    handler->getAbonnements("M1", "F2");
    handler->getLastSort("no_table");
    // Checked without waiting: both answers are sent before the calls return.
    QCOMPARE(replies.count(), 2);
    QCOMPARE(replies.at(0).at(0).toString(), QStringLiteral("<TRIGGERED ID=\"-123\"><SVS><SV>A|</SV></SVS></TRIGGERED>"));
    // The test stored no sort order for no_table, so this is the answer for an unknown table.
    QCOMPARE(replies.at(1).at(0).toString(), QStringLiteral("<TRIGGERED ID=\"-123\"><SVS><SV>1 DESC</SV></SVS></TRIGGERED>"));
}

// The moc include has to follow because the Q_OBJECT class is declared in this source file;
// without it the class's meta-object code would be missing at link time.
TESK_TEST_MAIN(tst_DashboardItems)
#include "tst_dashboarditems.moc"
