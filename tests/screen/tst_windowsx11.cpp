// Window placement under a real X server and window manager.
#include "TestMain.h"

#include "ContainerManager.h"
#include "FglForm.h"
#include "HostingWindow.h"
#include "MainFrame.h"
#include "ModuleContainer.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Screenshot.h"
#include "Settings.h"
#include "WindowManagerWait.h"
#include "XDoTool.h"
#include "wmFrameMargins.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QMutexLocker>
#include <QSize>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

namespace {

void registerHandler(ScreenHandler *handler, bool on)
{
    QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
    if (on)
        MainFrame::ql_screenhandler.append(handler);
    else
        MainFrame::ql_screenhandler.removeAll(handler);
}

// OPEN WINDOW with a small form, DISPLAY FORM and the input wait that places it.
FglForm *openAndWait(ScreenHandler *handler, const QString &name)
{
    handler->createWindow(name, QString(), 0, 0, 0, 0, name, QStringLiteral("1"));
    handler->handleXMLForm(name, QStringLiteral("<Form><Grid><Label text=\"%1\" posX=\"0\" posY=\"0\"/></Grid></Form>").arg(name),
                           false);
    handler->displayForm(name);
    handler->waitForEvent();
    return handler->currForm();
}

void giveContent(FglForm *form)
{
    auto *widget = new QWidget(form->formFrame());
    widget->setFixedSize(300, 200);
    form->setFormWidget(widget);
}

// Every size the X server reports for one window, in the order the answers reach the client.
class ConfigureRecorder : public QAbstractNativeEventFilter
{
public:
    explicit ConfigureRecorder(WId window)
        : m_window(xcb_window_t(window))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ConfigureRecorder() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_CONFIGURE_NOTIFY)
            return false;
        const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        if (configure->window == m_window)
            sizes.append(QSize(configure->width, configure->height));
        return false;
    }

    QList<QSize> sizes;

private:
    xcb_window_t m_window;
};

} // namespace

class tst_WindowsX11 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void looseWindowsStackAgainstTheAnchor();
    void lateAnswerWithTheShownSizeIsAskedAgain();
    void runChildOpensBesideItsWaitingParent();
    void geometrySurvivesARestart();
    void looseFormSnapsToAModuleContainerOnlyAfterTheGrace();

private:
    ScreenHandler *parent = nullptr;
    bool compressEvents = true;
};

void tst_WindowsX11::init()
{
    TESK::clearSettingsIni();
    ScreenHandler::clearPendingRun();
    compressEvents = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    parent = new ScreenHandler;
    ScreenHandlerTestAccess(parent).setProcessId(4100);
    registerHandler(parent, true);
    parent->createWindow("dummy_brisel", QString(), 0, 0, 100, 100, QString(), "1");
}

void tst_WindowsX11::cleanup()
{
    registerHandler(parent, false);
    parent->closeAllWindows();
    delete parent;
    for (HostingWindow *host : HostingWindow::allWindows())
        delete host;
    ContainerManager::instance()->setMdiEnabled(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, compressEvents);
}

void tst_WindowsX11::looseWindowsStackAgainstTheAnchor()
{
    ContainerManager::instance()->setMdiEnabled(true);
    FglForm *main = openAndWait(parent, "w_main");
    // The size the input wait gave the form. The window was shown smaller before; the window
    // manager's answer to that show can come after this size and hold for a while.
    const QSize wanted = main->size();
    QVERIFY(main->isPlacementAnchor());
    QVERIFY(main->isWindow());
    QVERIFY(QTest::qWaitForWindowExposed(main, kWindowManagerMs));
    main->move(400, 120);
    // The next window is placed against the anchor as it is then: wait for all of it.
    QTRY_VERIFY_WITH_TIMEOUT(main->pos() == QPoint(400, 120) && main->size() == wanted, kWindowManagerMs);

    FglForm *second = openAndWait(parent, "w_second");
    QVERIFY(!second->isPlacementAnchor());
    QVERIFY(QTest::qWaitForWindowExposed(second, kWindowManagerMs));
    QVERIFY(!main->isEnabled());
    // Right edges line up, client areas start level.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(second->frameGeometry().right() - main->frameGeometry().right()) <= 2, kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(second->geometry().top(), main->geometry().top(), kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), second, kWindowManagerMs);
    saveScreenshot(second, QStringLiteral("screen-loose-second-window-over-anchor"));
}

void tst_WindowsX11::lateAnswerWithTheShownSizeIsAskedAgain()
{
    ContainerManager::instance()->setMdiEnabled(true);
    parent->createWindow("w_late", QString(), 0, 0, 0, 0, "w_late", QStringLiteral("1"));
    parent->handleXMLForm("w_late", QStringLiteral("<Form><Grid><Label text=\"w_late\" posX=\"0\" posY=\"0\"/></Grid></Form>"),
                          false);
    parent->displayForm("w_late");
    FglForm *form = parent->currForm();
    QVERIFY(form->isVisible());
    ConfigureRecorder placed(form->winId());
    // The window stays unsettled while the test plays the window manager.
    form->setSaveEnableDelayMs(600000);
    const QSize shown = form->size();
    parent->waitForEvent();
    const QSize wanted = form->size();
    QVERIFY(wanted != shown);
    QVERIFY(QTest::qWaitForWindowExposed(form, kWindowManagerMs));
    // The widget takes on a size it asks for at once, the X window only once the window manager
    // carried the request out. The answer to the show may have been asked again just now: a stale
    // answer played before that is carried out after it and read in one go with its answer, and
    // Qt then tells the widget only the older of the two sizes.
    QTRY_VERIFY_WITH_TIMEOUT(!placed.sizes.isEmpty() && placed.sizes.last() == wanted && form->size() == wanted,
                             kWindowManagerMs);

    // The stale answer is watched where the X server sends it. The client's own placement steps
    // (the frame check, the on-screen check) send the wanted size too; answered in one go, the
    // widget never takes on the stale size (Qt sizes it from the latest answer), and Qt's event
    // compression would even hide the stale ConfigureNotify from a native filter.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    ConfigureRecorder answers(form->winId());
    // The window manager answers the show with the size of then, and drops the later request.
    QVERIFY(XDoTool::run({QStringLiteral("windowsize"), QString::number(form->winId()), QString::number(shown.width()),
                          QString::number(shown.height())}));
    QTRY_VERIFY_WITH_TIMEOUT(answers.sizes.contains(shown), kWindowManagerMs);
    // Asked again: the X window itself ends at the wanted size, not only the widget's idea of it.
    QTRY_VERIFY_WITH_TIMEOUT(answers.sizes.last() == wanted && form->size() == wanted, kWindowManagerMs);
}

void tst_WindowsX11::runChildOpensBesideItsWaitingParent()
{
    FglForm *main = openAndWait(parent, "w_menu");
    auto *host = qobject_cast<HostingWindow *>(main->window());
    QVERIFY(host);
    QVERIFY(QTest::qWaitForWindowExposed(host, kWindowManagerMs));

    parent->setRuninfo(0, "fglgo p_kunden", 1, true);
    QVERIFY(!main->isEnabled());
    QCOMPARE(ScreenHandler::pendingRunParent(), parent);

    ScreenHandler child;
    ScreenHandlerTestAccess(child).setProcessId(4200);
    registerHandler(&child, true);
    child.createWindow("dummy_brisel", QString(), 0, 0, 100, 100, QString(), "1");
    FglForm *kid = openAndWait(&child, "w_kunden");
    QCOMPARE(child.runParentHandler(), parent);
    QCOMPARE(kid->window(), host);
    QCOMPARE(host->activeForm(), kid);
    QVERIFY(kid->isEnabled());
    QVERIFY(!main->isEnabled());
    saveScreenshot(host, QStringLiteral("screen-run-child-beside-parent"));

    registerHandler(&child, false);
    child.closeAllWindows();
    parent->setRuninfo(0, QString(), 0, false);
    QVERIFY(main->isEnabled());
    QVERIFY(!ScreenHandler::pendingRunParent());
}

void tst_WindowsX11::geometrySurvivesARestart()
{
    QVERIFY(TESK::saveSettingsToIni("f_geo", "posX", QStringLiteral("200")));
    QVERIFY(TESK::saveSettingsToIni("f_geo", "posY", QStringLiteral("150")));
    QVERIFY(TESK::saveSettingsToIni("f_geo", "width", QStringLiteral("420")));
    QVERIFY(TESK::saveSettingsToIni("f_geo", "height", QStringLiteral("330")));

    // Closed before saving is switched on: it saves where the restore put it.
    {
        FglForm form("w_geo", 0, 0);
        form.setFormName("f_geo");
        giveContent(&form);
        form.setSaveEnableDelayMs(60000);
        form.setAllowClose(true);
        form.restoreWindowSize();
        QVERIFY(QTest::qWaitForWindowExposed(&form, kWindowManagerMs));
        QTRY_COMPARE_WITH_TIMEOUT(form.pos(), QPoint(200, 150), kWindowManagerMs);
        QCOMPARE(form.size(), QSize(420, 330));
        form.move(260, 260); // in the first moments: not recorded
        QTRY_COMPARE_WITH_TIMEOUT(form.pos(), QPoint(260, 260), kWindowManagerMs);
        form.close();
        QCOMPARE(TESK::readSettingsFromIni("f_geo", "posX"), QStringLiteral("200"));
        QCOMPARE(TESK::readSettingsFromIni("f_geo", "posY"), QStringLiteral("150"));
    }

    // Once saving is on, a move is saved a second later.
    {
        FglForm form("w_geo", 0, 0);
        form.setFormName("f_geo");
        giveContent(&form);
        form.setSaveEnableDelayMs(50);
        form.setAllowClose(true);
        form.restoreWindowSize();
        QVERIFY(waitForActiveWindow(&form));
        QTRY_VERIFY_WITH_TIMEOUT(form.sizeRestored(), kWindowManagerMs);
        form.resize(480, 360);
        form.move(300, 220);
        QTRY_COMPARE_WITH_TIMEOUT(form.pos(), QPoint(300, 220), kWindowManagerMs);
        QTRY_VERIFY_WITH_TIMEOUT(form.settingsSaveTimer() && form.settingsSaveTimer()->isActive(), kWindowManagerMs);
        QCOMPARE(form.settingsSaveTimer()->interval(), 1000);
        form.settingsSaveTimer()->stop();
        form.writeSettingsLocal();
        QCOMPARE(TESK::readSettingsFromIni("f_geo", "posX"), QStringLiteral("300"));
        QCOMPARE(TESK::readSettingsFromIni("f_geo", "width"), QStringLiteral("480"));
    }

    // The next start opens it there.
    FglForm again("w_geo", 0, 0);
    again.setFormName("f_geo");
    giveContent(&again);
    again.setAllowClose(true);
    again.restoreWindowSize();
    QVERIFY(QTest::qWaitForWindowExposed(&again, kWindowManagerMs));
    QTRY_COMPARE_WITH_TIMEOUT(again.pos(), QPoint(300, 220), kWindowManagerMs);
    QCOMPARE(again.size(), QSize(480, 360));
    saveScreenshot(&again, QStringLiteral("screen-form-geometry-after-restart"));
}

void tst_WindowsX11::looseFormSnapsToAModuleContainerOnlyAfterTheGrace()
{
    ModuleContainer *module = ContainerManager::instance()->getOrCreateModule("snap ctx", "01", 0);
    module->setGeometry(100, 100, 300, 300);
    module->show();
    QVERIFY(QTest::qWaitForWindowExposed(module, kWindowManagerMs));
    // Qt's own frameGeometry() may keep the 1x1 stub frame the window manager had at the first
    // show; the client reads the frame as the platform knows it now.
    QTRY_VERIFY_WITH_TIMEOUT(wmFrameGeometry(module).right() > 300, kWindowManagerMs);

    const QRect c = wmFrameGeometry(module);
    const QPoint near(c.right() + 5 + 12, c.top() + 10);
    const QPoint snapped(c.right() + 5, c.top());

    // Inside the grace a move beside the container stays where it was put. A grace of seconds
    // would still end during a slow activation on a loaded machine; this one outlasts the test.
    {
        FglForm early("w_snap", 0, 0);
        early.setFormName("f_snap_grace");
        giveContent(&early);
        early.setSaveEnableDelayMs(20);
        early.setSnapGraceMs(600000);
        early.setAllowClose(true);
        early.restoreWindowSize();
        QVERIFY(waitForActiveWindow(&early));
        QTRY_VERIFY_WITH_TIMEOUT(early.sizeRestored(), kWindowManagerMs);
        QVERIFY(!early.canSnapToContainers());
        early.move(near);
        QTRY_COMPARE_WITH_TIMEOUT(early.pos(), near, kWindowManagerMs);
        early.move(near + QPoint(1, 0));
        QTRY_COMPARE_WITH_TIMEOUT(early.pos(), near + QPoint(1, 0), kWindowManagerMs);
        QVERIFY(!early.canSnapToContainers());
    }

    // Once the grace is over, the same move snaps.
    FglForm form("w_snap", 0, 0);
    form.setFormName("f_snap");
    giveContent(&form);
    form.setSaveEnableDelayMs(20);
    form.setSnapGraceMs(300);
    form.setAllowClose(true);
    form.restoreWindowSize();
    QVERIFY(waitForActiveWindow(&form));
    QTRY_VERIFY_WITH_TIMEOUT(form.sizeRestored(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(form.canSnapToContainers(), kWindowManagerMs);
    form.move(near);
    QTRY_COMPARE_WITH_TIMEOUT(form.pos(), snapped, kWindowManagerMs);
    saveScreenshot(&form, QStringLiteral("screen-form-snapped-beside-container"));
    module->close();
}

TESK_TEST_MAIN(tst_WindowsX11)
#include "tst_windowsx11.moc"
