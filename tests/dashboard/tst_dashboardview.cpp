// A dashboard as the user works with it, on a real X server: tiles in the flowing grid, clicks
// that launch, drags that reorder (stored and reported), the delete icon, the catalogue, the
// periodic refresh request and the server's tile data.
#include "TestMain.h"

#include "BackgroundClient.h"
#include "BackgroundRequestLine.h"
#include "DashboardClock.h"
#include "DashboardConfigurationWidget.h"
#include "DashboardItem.h"
#include "DashboardScene.h"
#include "DashboardSettings.h"
#include "DashboardView.h"
#include "FglForm.h"
#include "MainFrameTeardown.h"
#include "ScopedHome.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "Settings.h"
#include "ThemeManager.h"
#include "TrendArrow.h"

#include <QGraphicsProxyWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QSettings>
#include <QTimer>
#include <QXmlStreamReader>

#include <memory>

namespace {

// The odd milliseconds matter: the ids of the order and refresh requests end in this number, as in
// reorder_1700000000123, so a clock cut to whole seconds would show up in the comparisons.
const QDateTime fixedNow = QDateTime::fromMSecsSinceEpoch(1700000000123);

} // namespace

// Drives a real DashboardView with mouse and key events and checks three things: the scene's
// tiles, the stored settings, and the calls the ScreenHandler recorded. Nothing is sent to a real
// server; recording has to be on before a handler is used, which is why initMain sets it. A test
// calls makeView first, or takes the handler's dashboard, because addTile, drag and viewportPoint
// work on m_view.
class tst_DashboardView : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    // The lines these tests look for are debug lines of "tesk.dashboard", off by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tesk.dashboard.debug=true")); }
    void init();
    void cleanup();

    void flowingGrid();
    void storedOrderPlacesArrivingTiles();
    void dragReordersStoresAndReports();
    void dropOnItsOwnPlaceChangesNothing();
    void clicks_data();
    void clicks();
    void deleteIconUnsubscribes();
    void removalByName();
    void catalogueSortsAndFilters();
    void catalogueSubscribesOnOk();
    void catalogueEscapeSendsNothing();
    void refreshRequest_data();
    void refreshRequest();
    void periodicRefresh_data();
    void periodicRefresh();
    void serverData();
    void autoRefreshFollowsTheChannel();
    void firstRowStaysWholeOnTheForm_data();
    void firstRowStaysWholeOnTheForm();

private:
    DashboardView *makeView(const QString &firma = QStringLiteral("1"), const QString &contextType = QString());
    DashboardItem *addTile(const QString &name, const QString &runtxt = QStringLiteral("prog arg"));
    QStringList sent(const char *slot) const;
    QList<BackgroundRequestLine> requests() const;
    QPoint viewportPoint(const QPointF &scenePoint) const;
    void drag(const QPointF &from, const QPointF &to);

    // Created before any other fixture object and reset after them, so that the settings are
    // opened and the view is destroyed while it still stands.
    std::unique_ptr<ScopedHome> m_home;
    std::unique_ptr<MainFrame> m_mainFrame;
    // Borrowed from m_mainFrame, which hands it out in init; not to be used once the main frame is
    // released.
    ScreenHandler *m_handler = nullptr;
    // A guarded pointer, because some tests delete the view themselves. It then turns null and the
    // delete in cleanup does nothing.
    QPointer<DashboardView> m_view;
};

// QtTest runs this before each test function and again before each data row, so no row sees the
// tiles, settings or recorded calls of another.
void tst_DashboardView::init()
{
    m_home = std::make_unique<ScopedHome>();
    // Stored values decide what a new view does: a periodicRefreshSec left by one row would change
    // the timer in the next, and the default row needs the key to be absent.
    QSettings(QStringLiteral("BRISEL"), QStringLiteral("TESK")).clear();
    DashboardClock::setSource([] { return fixedNow; });
    m_mainFrame = std::make_unique<MainFrame>();
    m_handler = m_mainFrame->requestScreenHandler(1, 4711, nullptr);
}

// Takes things down from the user to the used: the view first, while the client and the handler it
// talks to still exist, the home last.
void tst_DashboardView::cleanup()
{
    delete m_view.data();
    // The client is a single instance that outlives the test, so it is detached before the main
    // frame goes and keeps no handler that belonged to this test.
    BackgroundClient::instance()->setScreenHandler(nullptr);
    releaseMainFrame(m_mainFrame);
    m_handler = nullptr;
    // The clock source is global too; the empty one replaces the lambda set in init.
    DashboardClock::setSource({});
    m_home.reset();
}

// Builds the view as the handler's dashboard, but leaves it hidden. Tests that use the mouse or
// expect a refresh request have to show it first. Settings the view reads at its start, such as
// the tile order or the refresh period, must be stored before this call.
DashboardView *tst_DashboardView::makeView(const QString &firma, const QString &contextType)
{
    m_view = new DashboardView(firma, QStringLiteral("MAIN"), contextType);
    m_handler->setDashboard(m_view);
    // The grid places below depend on this width: columns start at 21 and are 195 apart, so the
    // fourth tile ends at 606 + 183 = 789 and a fifth would start at 801, outside the 800.
    m_view->resize(800, 400);
    return m_view;
}

// Asks the view for the next free place and hands the tile over there, the same two steps for each
// tile. The default runtxt has two words, the least that a click can launch.
DashboardItem *tst_DashboardView::addTile(const QString &name, const QString &runtxt)
{
    auto *tile = new DashboardItem(name, QStringLiteral("testmodule"), QStringLiteral("Tile ") + name, runtxt);
    m_view->addWidgetToScene(tile, m_view->nextInsertPos(tile->size()), runtxt);
    return tile;
}

// Returns the first argument of each recorded call to the given slot, in the order of the calls.
// The record is not emptied between calls of this method, so counts add up over a test: a size
// that stays 1 after a second action means that action sent nothing.
QStringList tst_DashboardView::sent(const char *slot) const
{
    // A call may still wait in the event queue; without this, a check for no request could pass
    // merely because the request had not arrived.
    QCoreApplication::sendPostedEvents();
    QStringList texts;
    for (const ScreenHandler::Invocation &invocation : m_handler->invocations()) {
        // An invocation without arguments gives an empty string here instead of an index out of
        // range.
        if (invocation.slot == QLatin1String(slot))
            texts << invocation.arguments.value(0);
    }
    return texts;
}

// Parses each recorded request line back into type, id and params. A line that cannot be read
// still counts in the size, so tests look at wellFormed as well.
QList<BackgroundRequestLine> tst_DashboardView::requests() const
{
    QList<BackgroundRequestLine> parsed;
    for (const QString &line : sent("sendBackgroundRequest"))
        parsed << readBackgroundRequest(line.toUtf8());
    return parsed;
}

// QTest's mouse calls expect positions relative to the viewport, while the tests think in grid
// places. Mapping at the moment of use keeps a place right even if the view has scrolled.
QPoint tst_DashboardView::viewportPoint(const QPointF &scenePoint) const
{
    return m_view->mapFromScene(scenePoint);
}

// Moves in eight equal steps instead of one jump, so the scene sees the tile travel. From x 450 to
// 60 each step is about 49 px, far more than the 10 px below which a press and release still count
// as a click.
void tst_DashboardView::drag(const QPointF &from, const QPointF &to)
{
    QWidget *viewport = m_view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, viewportPoint(from));
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(viewport, viewportPoint(from + (to - from) * i / steps));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, viewportPoint(to));
}

// Checks the layout arithmetic: a tile is 183 by 112 with a gap of 12, which gives steps of 195
// across and 124 down.
void tst_DashboardView::flowingGrid()
{
    makeView();
    for (const char *name : {"A", "B", "C", "D", "E"})
        addTile(QString::fromLatin1(name));
    m_view->updateItems();
    QList<QPointF> places;
    for (QGraphicsProxyWidget *proxy : m_view->scene()->dashboardItems())
        places << proxy->pos();
    // The fifth tile would start at 606 + 195 = 801, past the scene's width, so it wraps to x 21
    // in the second row.
    QCOMPARE(places, (QList<QPointF>{{21, 0}, {216, 0}, {411, 0}, {606, 0}, {21, 124}}));
    // The next tile added at the end follows the fifth.
    QCOMPARE(m_view->nextInsertPos(QSize(183, 112)), QPoint(216, 124));

    // Narrower than one tile: even the first starts a new row.
    m_view->scene()->setSceneRect(0, 0, 150, 400);
    m_view->updateItems();
    // With 150 px for a tile of 183, the wrap happens before the first tile is placed, so it
    // stands at 124 and not at 0. The layout must not loop looking for a row that fits.
    QCOMPARE(m_view->scene()->dashboardItems().first()->pos(), QPointF(21, 124));
}

// Tiles may arrive in another order than the stored one. A goes to the end, X is not in the stored
// order and goes to the end too, then B is put before A because the store says so.
void tst_DashboardView::storedOrderPlacesArrivingTiles()
{
    DashboardSettings::setTileOrder(QString(), "1", "MAIN", {"B", "A"});
    makeView();
    QCOMPARE(m_view->tileOrder(), (QStringList{"B", "A"}));
    addTile("A");
    addTile("X");
    // A and X were appended at the place nextInsertPos gave them, so no new layout is due yet.
    QVERIFY(!m_view->updateTimer()->isActive());
    addTile("B");
    QCOMPARE(m_view->scene()->tileNames(), (QStringList{"B", "A", "X"}));
    QVERIFY(m_view->updateTimer()->isActive()); // inserted before the end: laid out again
    QTRY_COMPARE(m_view->scene()->dashboardItems().first()->pos(), QPointF(21, 0));
}

// Grabs C, which covers x 411 to 594, at 450 and drops it at 60, inside A. C takes A's place and
// the tiles between move back by one, giving C, A, B, D, E.
void tst_DashboardView::dragReordersStoresAndReports()
{
    makeView();
    for (const char *name : {"A", "B", "C", "D", "E"})
        addTile(QString::fromLatin1(name));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    // Puts the tiles on their grid places at once, without waiting for the timer, so that the
    // scene points used below hit the intended tiles.
    m_view->updateItems();

    drag(QPointF(450, 40), QPointF(60, 40));
    QCOMPARE(m_view->scene()->tileNames(), (QStringList{"C", "A", "B", "D", "E"}));
    QCOMPARE(DashboardSettings::tileOrder(QString(), "1", "MAIN"), (QStringList{"C", "A", "B", "D", "E"}));
    const QList<BackgroundRequestLine> sentRequests = requests();
    // One request for the whole drag, sent at the drop and not at each move.
    QCOMPARE(sentRequests.size(), 1);
    const BackgroundRequestLine &order = sentRequests.first();
    QVERIFY(order.wellFormed);
    QCOMPARE(order.type, QStringLiteral("dashboard_order"));
    QCOMPARE(order.id, QStringLiteral("reorder_1700000000123"));
    QCOMPARE(order.params.value("action").toString(), QStringLiteral("REORDER"));
    QCOMPARE(order.params.value("firma").toString(), QStringLiteral("1"));
    QCOMPARE(order.params.value("db").toString(), QStringLiteral("MAIN"));
    // Only its presence is checked, because the value depends on who runs the test.
    QVERIFY(order.params.contains("user"));
    // The order numbers start at 1, and all tiles are listed, including D and E, which did not
    // move.
    const QJsonArray expected{QJsonObject{{"widget", "C"}, {"order", 1}}, QJsonObject{{"widget", "A"}, {"order", 2}},
                              QJsonObject{{"widget", "B"}, {"order", 3}}, QJsonObject{{"widget", "D"}, {"order", 4}},
                              QJsonObject{{"widget", "E"}, {"order", 5}}};
    QCOMPARE(order.params.value("order").toArray(), expected);
    // A drag must not also launch the tile's program when the button is released.
    QVERIFY(sent("sendDirect").isEmpty());
    // The dropped tile snaps into the grid and the others make room.
    QTRY_VERIFY(!m_view->updateTimer()->isActive());
    QList<QPointF> places;
    // The items come in tile order, so finding the same five places in the same sequence proves
    // that C now really stands in the first one.
    for (QGraphicsProxyWidget *proxy : m_view->scene()->dashboardItems())
        places << proxy->pos();
    QCOMPARE(places, (QList<QPointF>{{21, 0}, {216, 0}, {411, 0}, {606, 0}, {21, 124}}));
    // The dropped tile lies level with the others again and does not stay raised above them.
    QCOMPARE(m_view->scene()->dashboardItems().first()->zValue(), 0.0);
    saveScreenshot(m_view, QStringLiteral("dashboard_after_drag"));
}

// Both points lie inside B, which covers x 216 to 399. The way of 30 by 20 px is about 36 px, too
// long for a click and too short to change the order, so nothing is launched, sent or stored.
void tst_DashboardView::dropOnItsOwnPlaceChangesNothing()
{
    makeView();
    for (const char *name : {"A", "B", "C"})
        addTile(QString::fromLatin1(name));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->updateItems();
    drag(QPointF(250, 40), QPointF(280, 60));
    QCOMPARE(m_view->scene()->tileNames(), (QStringList{"A", "B", "C"}));
    QVERIFY(requests().isEmpty());
    QVERIFY(sent("sendDirect").isEmpty());
    QVERIFY(DashboardSettings::tileOrder(QString(), "1", "MAIN").isEmpty());
}

// The launch line is built from the words of runtxt: the first two, then company and database,
// then the rest. So "prog arg x" becomes "prog arg 1 MAIN x". An empty launch column means that no
// call is expected.
void tst_DashboardView::clicks_data()
{
    QTest::addColumn<QString>("runtxt");
    QTest::addColumn<QPoint>("jitter");
    QTest::addColumn<QString>("launch");

    QTest::newRow("three words") << "prog arg x" << QPoint(0, 0)
                                 << "<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"prog arg 1 MAIN x\"/>";
    QTest::newRow("runs of blanks") << "  prog   arg " << QPoint(0, 0)
                                    << "<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"prog arg 1 MAIN\"/>";
    // A move of 5 and 4 px stays below 10 whether it is measured straight (about 6.4) or as a sum
    // (9).
    QTest::newRow("less than 10 px is still a click") << "prog arg" << QPoint(5, 4)
                                                      << "<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"prog arg 1 MAIN\"/>";
    QTest::newRow("one word launches nothing") << "prog" << QPoint(0, 0) << "";
    QTest::newRow("quotes are escaped") << "prog a\"b" << QPoint(0, 0)
                                        << "<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"prog a&quot;b 1 MAIN\"/>";
}

void tst_DashboardView::clicks()
{
    QFETCH(QString, runtxt);
    QFETCH(QPoint, jitter);
    QFETCH(QString, launch);
    makeView();
    addTile("A", runtxt);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->updateItems();
    // The expected message has to be announced before the click. QtTest also fails the test if the
    // warning never comes, so this checks that it is written.
    if (launch.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable("DashboardScene: runtxt has insufficient parts: " + runtxt));
    const QPoint at = viewportPoint(QPointF(60, 40));
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseMove(m_view->viewport(), at + jitter);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, at + jitter);
    QCOMPARE(sent("sendDirect"), launch.isEmpty() ? QStringList() : QStringList{launch});
    QVERIFY(requests().isEmpty());
}

// Covers both meanings of the icon's corner: on an ordinary tile it removes and unsubscribes, on
// the new-task tile it opens the catalogue.
void tst_DashboardView::deleteIconUnsubscribes()
{
    makeView();
    addTile("A");
    addTile("B");
    DashboardItem *fresh = nullptr;
    {
        fresh = new DashboardItem("NEW", "neue-aufgabe", "Neu", "neue-aufgabe");
        m_view->addWidgetToScene(fresh, m_view->nextInsertPos(fresh->size()), "neue-aufgabe");
    }
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->updateItems();

    // The delete area of the first tile: x 146..179, y 75..108 inside it.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, viewportPoint(QPointF(21 + 150, 90)));
    QCOMPARE(m_view->scene()->tileNames(), (QStringList{"B", "NEW"}));
    QVERIFY(!m_view->scene()->isShown("A"));
    const QList<BackgroundRequestLine> sentRequests = requests();
    QCOMPARE(sentRequests.size(), 1);
    QVERIFY(sentRequests.first().wellFormed);
    QCOMPARE(sentRequests.first().type, QStringLiteral("dashboard_subscribe"));
    QCOMPARE(sentRequests.first().id, QStringLiteral("unsub_A"));
    // Compares the whole object, so an additional key would fail as well as a missing one.
    QCOMPARE(sentRequests.first().params,
             (QJsonObject{{"action", "UNSUBSCRIBE"}, {"db", "MAIN"}, {"firma", "1"}, {"widget", "A"}}));
    // Back in the catalogue, to be added again.
    QListWidget *list = m_view->scene()->configWidget()->listWidget();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->data(DashboardConfigurationWidget::nameRole).toString(), QStringLiteral("A"));
    // B moves up to the first place only when the layout timer has run. The click below needs
    // settled tiles.
    QTRY_COMPARE(m_view->scene()->dashboardItems().first()->pos(), QPointF(21, 0));

    // The new-task tile's icon does not delete: a click opens the catalogue.
    const QPointF newTask = m_view->scene()->dashboardItems().at(1)->pos();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, viewportPoint(newTask + QPointF(160, 90)));
    QCOMPARE(m_view->scene()->tileNames(), (QStringList{"B", "NEW"}));
    QVERIFY(m_view->scene()->configWidget()->isVisible());
    // Still the one request from the removal of A; the click on the new-task tile added none.
    QCOMPARE(requests().size(), 1);
    // A plain close would act like OK and subscribe whatever is checked.
    m_view->scene()->configWidget()->closeWithoutSave();
}

// Removing by name does the same as the icon on screen, tile gone and entry back in the catalogue,
// but sends no unsubscribe request. A name that is not shown only leaves a debug line, which
// appears because initTestCase switches the category on.
void tst_DashboardView::removalByName()
{
    makeView();
    addTile("A");
    addTile("B");
    m_view->scene()->removeWidgetByName("A");
    QCOMPARE(m_view->scene()->tileNames(), QStringList{"B"});
    QCOMPARE(m_view->scene()->configWidget()->listWidget()->count(), 1);
    QTest::ignoreMessage(QtDebugMsg, "DashboardScene::removeWidgetByName: widget not found: \"A\"");
    m_view->scene()->removeWidgetByName("A");
    QVERIFY(requests().isEmpty());
}

// The last argument says whether the tile is already shown. SHOWN is therefore held back from the
// list, the second R2 adds nothing, and WIDGETS is left out although it is passed as not shown.
void tst_DashboardView::catalogueSortsAndFilters()
{
    makeView();
    DashboardScene *scene = m_view->scene();
    scene->addItemToConfig("R10", "report 10", "x", "p a", false);
    scene->addItemToConfig("ALPHA", "Alpha", "x", "p a", false);
    scene->addItemToConfig("R2", "Report 2", "x", "p a", false);
    scene->addItemToConfig("R2", "Report 2", "x", "p a", false);
    scene->addItemToConfig("WIDGETS", "Widgets", "x", "p a", false);
    scene->addItemToConfig("SHOWN", "Shown", "x", "p a", true);
    QListWidget *list = scene->configWidget()->listWidget();
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    // Sorting ignores case and reads digits as numbers: 2 comes before 10, where a comparison by
    // character would put "report 10" first.
    QCOMPARE(texts, (QStringList{"Alpha", "Report 2", "report 10"}));

    // The filter ignores case and hides rows without removing them, so the row numbers stay valid
    // while it is set.
    scene->configWidget()->filterEdit()->setText("REP");
    QVERIFY(list->item(0)->isHidden());
    QVERIFY(!list->item(1)->isHidden());
    scene->configWidget()->filterEdit()->clear();
    QVERIFY(!list->item(0)->isHidden());

    // Learnt as shown first, listed once removed, with what was learnt first.
    scene->addItemToConfig("SHOWN", "Renamed", "y", "q b", false);
    QCOMPARE(list->count(), 4);
    // The title of the first call is kept; "Renamed" from the second is dropped. "Shown" sorts
    // behind the two reports.
    QCOMPARE(list->item(3)->text(), QStringLiteral("Shown"));
}

// Follows an entry from the catalogue to a tile: checked, confirmed with F12, requested, shown,
// and taken off the list.
void tst_DashboardView::catalogueSubscribesOnOk()
{
    makeView();
    m_view->show();
    DashboardScene *scene = m_view->scene();
    scene->addItemToConfig("SALES", "Umsatz", "testmodule", "p_umsatz run", false);
    scene->addItemToConfig("STOCK", "Lager", "testmodule", "p_lager run", false);
    scene->addItemToConfig("OPEN", "Offen", "testmodule", "p_offen run", false);
    DashboardConfigurationWidget *catalogue = scene->configWidget();
    catalogue->show();
    // Its buttons' shortcuts answer only in the active window; the window manager activates late.
    catalogue->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(catalogue, 30000));
    QListWidget *list = catalogue->listWidget();
    // Rows follow the sorted titles Lager, Offen, Umsatz, not the order in which the entries were
    // added.
    list->item(0)->setCheckState(Qt::Checked); // Lager
    list->item(2)->setCheckState(Qt::Checked); // Umsatz
    saveScreenshot(catalogue, QStringLiteral("dashboard_catalogue"));
    QTest::keyClick(catalogue, Qt::Key_F12);
    QTRY_VERIFY(!catalogue->isVisible());

    // The tiles may appear after the window has closed, so the count is waited for.
    QTRY_COMPARE(scene->tileNames().size(), 2);
    // Tiles and requests come in list order, Lager before Umsatz, although SALES was added first.
    QCOMPARE(scene->tileNames(), (QStringList{"STOCK", "SALES"}));
    QStringList ids;
    for (const BackgroundRequestLine &request : requests()) {
        QVERIFY(request.wellFormed);
        QCOMPARE(request.type, QStringLiteral("dashboard_subscribe"));
        QCOMPARE(request.params.value("action").toString(), QStringLiteral("SUBSCRIBE"));
        QCOMPARE(request.params.value("firma").toString(), QStringLiteral("1"));
        ids << request.id;
    }
    QCOMPARE(ids, (QStringList{"sub_STOCK", "sub_SALES"}));
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Offen"));
    // The runtxt given to the catalogue has to reach the new tile, or a click on it could not
    // launch the program.
    QCOMPARE(scene->tileByName("SALES")->runtxt(), QStringLiteral("p_umsatz run"));
}

void tst_DashboardView::catalogueEscapeSendsNothing()
{
    makeView();
    DashboardScene *scene = m_view->scene();
    scene->addItemToConfig("SALES", "Umsatz", "x", "p a", false);
    DashboardConfigurationWidget *catalogue = scene->configWidget();
    catalogue->show();
    catalogue->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(catalogue, 30000));
    catalogue->listWidget()->item(0)->setCheckState(Qt::Checked);
    QTest::keyClick(catalogue, Qt::Key_Escape);
    QTRY_VERIFY(!catalogue->isVisible());
    // Escape also takes back the check mark. Otherwise the next OK would subscribe an entry the
    // user had given up.
    QCOMPARE(catalogue->listWidget()->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(catalogue->listWidget()->count(), 1);
    QVERIFY(requests().isEmpty());
    QVERIFY(scene->tileNames().isEmpty());

    // The window's close button subscribes like OK.
    catalogue->show();
    catalogue->listWidget()->item(0)->setCheckState(Qt::Checked);
    catalogue->close();
    QCOMPARE(requests().size(), 1);
}

// The context goes into the params only for a type that is neither empty nor exactly "MASTER". The
// comparison respects case, so "master" counts as a context. K42 is set in all rows and must stay
// out of the first two.
void tst_DashboardView::refreshRequest_data()
{
    QTest::addColumn<QString>("firma");
    QTest::addColumn<QString>("contextType");
    QTest::addColumn<QJsonObject>("params");

    QTest::newRow("main dashboard") << "1" << "" << QJsonObject{{"db", "MAIN"}, {"firma", "1"}};
    QTest::newRow("MASTER") << "1" << "MASTER" << QJsonObject{{"db", "MAIN"}, {"firma", "1"}};
    QTest::newRow("context dashboard")
        << "1" << "KUNDE"
        << QJsonObject{{"context_type", "KUNDE"}, {"context_value", "K42"}, {"db", "MAIN"}, {"firma", "1"}};
    QTest::newRow("master in small letters is a context")
        << "1" << "master"
        << QJsonObject{{"context_type", "master"}, {"context_value", "K42"}, {"db", "MAIN"}, {"firma", "1"}};
    // The characters & " < pass through JSON inside an XML attribute, so they must be escaped
    // twice and come back unchanged.
    QTest::newRow("company with markup") << "A&B\"<" << "" << QJsonObject{{"db", "MAIN"}, {"firma", "A&B\"<"}};
}

// A refresh is sent only while the user can see the dashboard: first tried hidden, then shown,
// then minimised, with exactly one request from the three calls.
void tst_DashboardView::refreshRequest()
{
    QFETCH(QString, firma);
    QFETCH(QString, contextType);
    QFETCH(QJsonObject, params);
    makeView(firma, contextType);
    m_view->setProperty("contextValue", QStringLiteral("K42"));
    m_view->sendRefreshRequest(); // hidden: nothing
    QVERIFY(requests().isEmpty());
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->sendRefreshRequest();
    const QStringList lines = sent("sendBackgroundRequest");
    QCOMPARE(lines.size(), 1);
    const BackgroundRequestLine request = readBackgroundRequest(lines.first().toUtf8());
    QVERIFY2(request.wellFormed, qPrintable(lines.first()));
    QCOMPARE(request.type, QStringLiteral("dashboard_refresh"));
    QCOMPARE(request.id, QStringLiteral("refresh_1700000000123"));
    QCOMPARE(request.params, params);
    // For the simplest row the text itself is compared, since a parsed comparison would not notice
    // a change in attribute order or escaping. The JSON keys come out sorted, db before firma.
    if (contextType.isEmpty() && firma == QLatin1String("1"))
        QCOMPARE(lines.first(), QStringLiteral("<BACKGROUNDREQUEST TYPE=\"dashboard_refresh\" ID=\"refresh_1700000000123\" "
                                               "PARAMS=\"{&quot;db&quot;:&quot;MAIN&quot;,&quot;firma&quot;:&quot;1&quot;}\"/>"));

    // Minimised: nothing.
    m_view->showMinimized();
    QTRY_VERIFY(m_view->windowState() & Qt::WindowMinimized);
    m_view->sendRefreshRequest();
    QCOMPARE(sent("sendBackgroundRequest").size(), 1);
}

// The setting is in seconds, the timer in milliseconds: 2 becomes 2000. An invalid QVariant stands
// for a setting that was never stored.
void tst_DashboardView::periodicRefresh_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("interval");

    QTest::newRow("default a minute") << QVariant() << 60000;
    QTest::newRow("two seconds") << QVariant(2) << 2000;
    QTest::newRow("0 switches it off") << QVariant(0) << 0;
}

void tst_DashboardView::periodicRefresh()
{
    QFETCH(QVariant, stored);
    QFETCH(int, interval);
    if (stored.isValid())
        QSettings(QStringLiteral("BRISEL"), QStringLiteral("TESK")).setValue("Dashboard/periodicRefreshSec", stored);
    // The period is read while the view is being built, so the setting above has to be written
    // first.
    makeView();
    QTimer *timer = m_view->periodicTimer();
    // The timer object exists even when the refresh is switched off; it is just not running.
    QVERIFY(timer);
    QCOMPARE(timer->isActive(), interval > 0);
    if (interval == 0)
        return;
    QCOMPARE(timer->interval(), interval);
    QVERIFY(requests().isEmpty()); // the first request follows one period later
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    // Shortens the running timer so that the test need not wait a minute. Two requests prove that
    // it repeats and is not a single shot.
    timer->setInterval(20);
    QTRY_VERIFY(requests().size() >= 2);
    QCOMPARE(requests().first().type, QStringLiteral("dashboard_refresh"));

    m_view->stopPeriodicRefresh();
    QVERIFY(!timer->isActive());
    // Reads as 0, the value that the third data row shows to mean switched off.
    QCOMPARE(QSettings(QStringLiteral("BRISEL"), QStringLiteral("TESK")).value("Dashboard/periodicRefreshSec").toInt(), 0);
}

// Feeds an answer through the client, as polling would, to three tiles: one set to kpi beforehand,
// one without a type, and one that becomes a gauge through the answer. The unknown id and the
// entry that is no object must not stop the others from being updated.
void tst_DashboardView::serverData()
{
    makeView();
    DashboardItem *kpi = addTile("SALES");
    kpi->setWidgetType("kpi");
    DashboardItem *plain = addTile("STOCK");
    DashboardItem *typed = addTile("OPEN");
    const QByteArray data = R"({"widgets":[
        {"id":"SALES","title":"Umsatz","value":2500000,"unit":"EUR","trend":12,"history":[1,2,3]},
        {"id":"STOCK","title":"Lager","value":12.5,"unit":"%"},
        {"id":"OPEN","type":"gauge","title":"Offen","value":"7"},
        {"id":"NOBODY","title":"x","value":1},
        "not an object"]})";
    BackgroundClient::instance()->handleResponse("dashboard", "ok", QString::fromUtf8(data));
    // 2500000 is shortened to 2.5M and followed by the unit.
    QCOMPARE(kpi->findChild<QLabel *>("kpiValue")->text(), QStringLiteral("2.5M EUR"));
    QCOMPARE(kpi->text(), QStringLiteral("Umsatz"));
    // The history runs from 1 to 3, and (3 - 1) / 1 gives +200%; the 12 sent as trend is ignored.
    QCOMPARE(kpi->findChild<TrendArrow *>()->text(), QStringLiteral("+200%")); // the history's trend wins
    QCOMPARE(plain->text(), QStringLiteral("Lager: 12.5 %"));
    QVERIFY(!plain->isKpiMode());
    QVERIFY(typed->isGaugeMode());
    QCOMPARE(typed->text(), QStringLiteral("Offen: 7"));
    // New data asks for another layout through the same timer as an inserted tile.
    QVERIFY(m_view->updateTimer()->isActive());

    // A trend alone, and a failing answer that changes nothing.
    BackgroundClient::instance()->handleResponse("dashboard", "ok", R"({"widgets":[{"id":"SALES","value":3,"trend":-4}]})");
    // Without a history the trend that was sent is shown as it is.
    QCOMPARE(kpi->findChild<TrendArrow *>()->text(), QStringLiteral("-4%"));
    QTest::ignoreMessage(QtDebugMsg, "DashboardView: Background service error - \"database down\"");
    BackgroundClient::instance()->handleResponse("dashboard", "error", "database down");
    // The value from the last good answer stays on the tile after the error.
    QCOMPARE(kpi->findChild<QLabel *>("kpiValue")->text(), QStringLiteral("3"));

    // A destroyed view no longer listens.
    delete m_view.data();
    BackgroundClient::instance()->handleResponse("dashboard", "ok", QString::fromUtf8(data));
}

// Auto-refresh needs a handler at the client. Without one the start is refused and not stored, so
// the switch does not claim a refresh that never ran.
void tst_DashboardView::autoRefreshFollowsTheChannel()
{
    makeView();
    QSettings store(QStringLiteral("BRISEL"), QStringLiteral("TESK"));
    BackgroundClient::instance()->setScreenHandler(nullptr);
    QTest::ignoreMessage(QtDebugMsg, "DashboardView: Cannot start auto-refresh - not connected to server");
    m_view->startAutoRefresh(1000);
    QVERIFY(!store.contains("Dashboard/autoRefresh"));
    QVERIFY(!m_view->isAutoRefresh());

    // The spy is set up before the start so that it cannot miss the first request.
    QSignalSpy replies(m_handler, &ScreenHandler::fglFormResponse);
    BackgroundClient::instance()->setScreenHandler(m_handler);
    m_view->startAutoRefresh(1000);
    QVERIFY(m_view->isAutoRefresh());
    QTRY_COMPARE(replies.count(), 1);
    QCOMPARE(replies.first().first().toString(),
             QStringLiteral("<BACKGROUNDREQUEST TYPE=\"dashboard\" ID=\"dashboard\" PARAMS=\"{&quot;mandant&quot;:&quot;1&quot;}\"/>"));
    // The view writes through a QSettings object of its own; the sync brings this one up to date
    // before it is read.
    store.sync();
    QCOMPARE(store.value("Dashboard/autoRefresh").toBool(), true);
    QCOMPARE(store.value("Dashboard/refreshInterval").toInt(), 1000);
    QVERIFY(BackgroundClient::instance()->pollTimer("dashboard"));

    // The view's end stops the polling and leaves the switch as the user left it.
    delete m_view.data();
    QVERIFY(!BackgroundClient::instance()->pollTimer("dashboard"));
    store.sync();
    QCOMPARE(store.value("Dashboard/autoRefresh").toBool(), true);
}


void tst_DashboardView::firstRowStaysWholeOnTheForm_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QList<int>>("heights");
    QTest::newRow("light theme") << false << QList<int>{420, 560, 760};
    QTest::newRow("dark theme") << true << QList<int>{380, 640};
}

// Lets the screen handler build the dashboard on a form, as in the running program, and resizes
// the form through several heights. With 900 px at most four tiles fit in a row, as a fifth would
// end at 801 + 183 = 984, so the six tiles need at least two rows.
void tst_DashboardView::firstRowStaysWholeOnTheForm()
{
    QFETCH(bool, dark);
    QFETCH(QList<int>, heights);
    ThemeManager::instance()->setTheme(dark ? ThemeManager::Dark : ThemeManager::Light);
    // The form the screen handler puts its dashboard on, below the form's own fields.
    m_handler->createWindow(QStringLiteral("Start"), QString(), 0, 0, 0, 0, QStringLiteral("w_start"), QStringLiteral("1"));
    QPointer<FglForm> form = m_handler->currForm();
    QVERIFY(form);
    m_handler->handleXMLForm(QStringLiteral("f_start"),
                             QStringLiteral("<Form name=\"f_start\" width=\"40\" height=\"2\"><VBox><Grid>"
                                            "<Label text=\"Willkommen\" posX=\"0\" posY=\"0\" gridWidth=\"12\"/>"
                                            "</Grid></VBox></Form>"),
                             true);
    // The value joins company and database with a bar. The handler creates the view itself here,
    // so it is fetched from there and makeView is not used.
    m_handler->setAttributes(QString(), QStringLiteral("dashboard"), QStringLiteral("1|MAIN"));
    m_view = m_handler->dashboard();
    QVERIFY(m_view);
    for (const char *name : {"A", "B", "C", "D", "E", "F"})
        addTile(QString::fromLatin1(name));
    form->setAllowClose(true);
    for (int height : heights) {
        form->resize(900, height);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QGraphicsProxyWidget *first = m_view->scene()->dashboardItems().first();
        const QRect viewport = m_view->viewport()->rect();
        // A lambda, because QTRY_VERIFY2 asks again until the layout has settled, and each time
        // needs the tile's current place in viewport coordinates.
        auto shown = [&] { return m_view->mapFromScene(first->sceneBoundingRect()).boundingRect(); };
        // Wherever the window's height leaves the tiles, the first row starts inside the view.
        QTRY_VERIFY2(shown().top() >= 0 && shown().left() >= 0,
                     qPrintable(QStringLiteral("height %1: first tile at %2,%3 in a viewport of %4x%5")
                                    .arg(height).arg(shown().left()).arg(shown().top())
                                    .arg(m_view->viewport()->width()).arg(m_view->viewport()->height())));
        // A viewport lower than one tile cannot show it whole; only the top and left edges are
        // required then.
        if (m_view->viewport()->height() >= first->size().height())
            QVERIFY2(shown().bottom() <= m_view->viewport()->rect().bottom(), qPrintable(QString::number(height)));
        // The view's scene rectangle equals the viewport, so there is nothing to scroll and the
        // first row cannot slip out of sight.
        QCOMPARE(m_view->sceneRect(), QRectF(viewport));
    }
    saveScreenshot(form, dark ? QStringLiteral("dashboard-first-row-dark") : QStringLiteral("dashboard-first-row-light"));
    delete form.data();
    // The theme belongs to a single instance shared by all tests, so the dark row sets it back.
    ThemeManager::instance()->setTheme(ThemeManager::Light);
}

TESK_TEST_MAIN(tst_DashboardView)
#include "tst_dashboardview.moc"
