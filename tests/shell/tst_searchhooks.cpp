/*
 * Checks what the main window does with choices from the search popup, and with the theme, toast
 * and window navigator calls beside it. Tests set up programs with program(), call the MainFrame
 * methods directly and read what a program would have been sent from the recorded invocations
 * through sent(). That works only because initMain() switches recording on. SearchExec, which
 * builds the command and the reply text, is also tested by itself.
 */
#include "TestMain.h"

#include "DashboardView.h"
#include "FglForm.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "NotificationManager.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "SearchExec.h"
#include "StderrCapture.h"
#include "ThemeManager.h"
#include "UniversalSearch.h"
#include "WindowNavigator.h"

#include <QAction>
#include <QPointer>
#include <QScreen>

#include <memory>

class tst_SearchHooks : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void init();
    void cleanup();

    void commands_data();
    void commands();
    void replyEscapesTheAttribute();
    void navigationGoesToTheFirstMaster_data();
    void navigationGoesToTheFirstMaster();
    void recentRecord_data();
    void recentRecord();
    void unsafeNamesAreRefused();
    void toggleThemeFromSystem();
    void toasts_data();
    void toasts();
    void navigatorToggles();
    void searchPopupIsMadeOnce();

private:
    // Sets up a program without any connection: requests a handler, gives it a program name and,
    // if asked, a current form. Handlers come into being in the order of the calls, which matters
    // where the first match is wanted.
    ScreenHandler *program(int processId, const QString &name, bool withForm = true);
    // The texts passed to sendDirect on this handler, in order. An invocation without arguments
    // would appear as an empty string and so still be counted.
    static QStringList sent(ScreenHandler *handler);

    std::unique_ptr<MainFrame> m_mainFrame;
    // Forms, dashboards and popups which cleanup() deletes before the main frame. Entries turn
    // null if an object is deleted earlier, and deleting null does nothing.
    QList<QPointer<QObject>> m_owned;
};

void tst_SearchHooks::init()
{
    m_mainFrame = std::make_unique<MainFrame>();
}

void tst_SearchHooks::cleanup()
{
    for (const QPointer<QObject> &object : std::as_const(m_owned))
        delete object.data();
    m_owned.clear();
    releaseMainFrame(m_mainFrame);
}

ScreenHandler *tst_SearchHooks::program(int processId, const QString &name, bool withForm)
{
    ScreenHandler *handler = m_mainFrame->requestScreenHandler(1, processId, nullptr);
    ScreenHandlerTestAccess(handler).setProgrammName(name);
    if (withForm) {
        // The form name is built from the program name: "p_master" gives "w_p_master".
        auto *form = new FglForm(QStringLiteral("w_") + name, 0, 0);
        m_owned << form;
        ScreenHandlerTestAccess(handler).setCurrForm(form);
    }
    return handler;
}

QStringList tst_SearchHooks::sent(ScreenHandler *handler)
{
    QStringList replies;
    for (const ScreenHandler::Invocation &invocation : handler->invocations()) {
        if (invocation.slot == QLatin1String("sendDirect"))
            replies << invocation.arguments.value(0);
    }
    return replies;
}

void tst_SearchHooks::commands_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("command");

    QTest::newRow("with company and database") << "p_kunden" << "01" << "brisel_db" << "fglgo p_kunden 01 brisel_db";
    QTest::newRow("without them") << "p_kunden" << "" << "" << "fglgo p_kunden";
    // Company and database are added as a pair or not at all, so "01" without a database is
    // dropped and the bare command remains.
    QTest::newRow("company alone is not enough") << "p_kunden" << "01" << "" << "fglgo p_kunden";
    // An empty expected command, here and in the two rows below, stands for a refusal of the whole
    // call. The offending part is not cut out or quoted.
    QTest::newRow("blank in the program") << "p_kunden; rm -rf ~" << "" << "" << "";
    QTest::newRow("quote in the database") << "p_kunden" << "01" << "db\"x" << "";
    QTest::newRow("empty program") << "" << "01" << "db" << "";
}

void tst_SearchHooks::commands()
{
    QFETCH(QString, program);
    QFETCH(QString, company);
    QFETCH(QString, database);
    QFETCH(QString, command);
    QCOMPARE(SearchExec::navigationCommand(program, company, database), command);
}

void tst_SearchHooks::replyEscapesTheAttribute()
{
    // The ampersand has to be replaced before the other characters: done last, it would turn
    // "&lt;" into "&amp;lt;". The ">" stays as it is.
    QCOMPARE(SearchExec::reply(QStringLiteral("fglgo a&b <c> \"d\"")),
             QStringLiteral("<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"fglgo a&amp;b &lt;c> &quot;d&quot;\"/>"));
    QCOMPARE(SearchExec::recordCommand("01", "db", "p_kunden", "kunden", 17, "4711"),
             QStringLiteral("fglgo p_run_alles 01 db p_kunden kunden 17 4711"));
    // A letter in the last field is enough to refuse the command: "4711" passes above, "47a" does
    // not. The same goes for a blank inside a name below. An empty and a null QString compare
    // equal, so either counts as a refusal.
    QCOMPARE(SearchExec::recordCommand("01", "db", "p_kunden", "kunden", 17, "47a"), QString());
    QCOMPARE(SearchExec::recordCommand("01", "db", "p_kunden", "kun den", 17, "4711"), QString());
}

void tst_SearchHooks::navigationGoesToTheFirstMaster_data()
{
    QTest::addColumn<bool>("dashboard");
    QTest::addColumn<QString>("reply");
    QTest::newRow("dashboard with company and database")
        << true << "<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"fglgo p_artikel 01 brisel\"/>";
    // Company and database come from the dashboard; without one the command carries the program
    // name alone.
    QTest::newRow("no dashboard") << false << "<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"fglgo p_artikel\"/>";
}

void tst_SearchHooks::navigationGoesToTheFirstMaster()
{
    QFETCH(bool, dashboard);
    QFETCH(QString, reply);

    program(90, QStringLiteral("p_master"), false); // no form: not the master menu
    // Found although it is written in mixed case and is longer than "p_master". Process 90 was
    // requested earlier and would win by order if its missing form did not rule it out.
    ScreenHandler *first = program(100, QStringLiteral("P_Master_Menu"));
    ScreenHandler *second = program(200, QStringLiteral("p_master2"));
    if (dashboard) {
        auto *view = new DashboardView(QStringLiteral("01"), QStringLiteral("brisel"), QString());
        m_owned << view;
        first->setDashboard(view);
    }
    m_mainFrame->onUniversalSearchNavigation(QStringLiteral("p_artikel"));
    // The whole list is compared, so a second reply to the same program would fail too.
    QCOMPARE(sent(first), QStringList{reply});
    QVERIFY(sent(second).isEmpty());
}

void tst_SearchHooks::recentRecord_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<bool>("dashboard");
    QTest::addColumn<QString>("line");

    // The rows follow the steps of the lookup: first the master menu, then its dashboard, then the
    // sending. A dashboard needs a master here, because the test hangs it on that handler.
    QTest::newRow("no master menu") << false << false << "UniversalSearch: Could not find master menu for record navigation";
    QTest::newRow("master without dashboard") << true << false << "UniversalSearch: Could not get firma/db for record navigation";
    QTest::newRow("master with dashboard")
        << true << true
        << "UniversalSearch: Sending TRIGGERED EXEC: <TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"fglgo p_run_alles 01 brisel p_kunden "
           "kunden 17 4711\"/>";
}

void tst_SearchHooks::recentRecord()
{
    QFETCH(bool, master);
    QFETCH(bool, dashboard);
    QFETCH(QString, line);

    // Carries the same program name as the record that is opened below. The command must go to the
    // master menu and never to this program.
    ScreenHandler *other = program(50, QStringLiteral("p_kunden"));
    ScreenHandler *menu = master ? program(100, QStringLiteral("p_master")) : nullptr;
    if (dashboard) {
        auto *view = new DashboardView(QStringLiteral("01"), QStringLiteral("brisel"), QString());
        m_owned << view;
        menu->setDashboard(view);
    }
    // Made just before the call, so that the captured text holds what the call itself writes.
    StderrCapture capture;
    m_mainFrame->onUniversalSearchRecentRecord(QStringLiteral("p_kunden"), QStringLiteral("kunden"), 17, QStringLiteral("4711"));
    // A line has to match in full; on failure the whole captured text is printed.
    QVERIFY2(capture.lines().contains(line), qPrintable(capture.text()));
    QVERIFY(sent(other).isEmpty());
    // Only the row with a dashboard may send, and then once. The two failing rows must write their
    // line and send nothing.
    if (menu)
        QCOMPARE(sent(menu).size(), dashboard ? 1 : 0);
}

void tst_SearchHooks::unsafeNamesAreRefused()
{
    // Master menu and dashboard are both in place, so nothing but the names themselves can stop
    // the sending.
    ScreenHandler *menu = program(100, QStringLiteral("p_master"));
    auto *view = new DashboardView(QStringLiteral("01"), QStringLiteral("brisel"), QString());
    m_owned << view;
    menu->setDashboard(view);
    StderrCapture capture;
    m_mainFrame->onUniversalSearchNavigation(QStringLiteral("p_x\" PROGRAMNAME=\"evil"));
    m_mainFrame->onUniversalSearchRecentRecord(QStringLiteral("p_kunden"), QStringLiteral("kunden"), 17,
                                               QStringLiteral("4711 && reboot"));
    QVERIFY(sent(menu).isEmpty());
    // One refusal is logged for each of the two calls: the first has a blank and quotes in the
    // program name, the second blanks and ampersands in the last field.
    QCOMPARE(capture.lines().filter(QStringLiteral("UniversalSearch: refused EXEC")).size(), 2);
}

void tst_SearchHooks::toggleThemeFromSystem()
{
    // The theme manager is shared by all tests, so the starting point is set here and not taken
    // for granted.
    ThemeManager::instance()->setTheme(ThemeManager::System);
    // Created after setTheme(), so that only toasts from the commands below are counted.
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    m_mainFrame->onUniversalSearchCommand(QStringLiteral("toggle_theme"));
    // From System the first toggle goes to Dark and the second to Light.
    QCOMPARE(ThemeManager::instance()->userPreference(), ThemeManager::Dark);
    m_mainFrame->onUniversalSearchCommand(QStringLiteral("toggle_theme"));
    QCOMPARE(ThemeManager::instance()->userPreference(), ThemeManager::Light);
    m_mainFrame->onUniversalSearchCommand(QStringLiteral("Toggle_Theme"));
    // Command names are matched with their case: "Toggle_Theme" changes nothing and shows no
    // toast, which is why the count below stays at two.
    QCOMPARE(ThemeManager::instance()->userPreference(), ThemeManager::Light);
    QCOMPARE(toasts.size(), 2);
    QCOMPARE(toasts.at(0), (QVariantList{QStringLiteral("Theme changed to Dark"), 3, 2000}));
    QCOMPARE(toasts.at(1), (QVariantList{QStringLiteral("Theme changed to Light"), 3, 2000}));
}

void tst_SearchHooks::toasts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("shownAs");
    QTest::newRow("error") << 1 << 1;
    // A type outside the known range falls back to 3, both above it (7) and below it (-1), while 1
    // is passed on unchanged.
    QTest::newRow("type 7 is information") << 7 << 3;
    QTest::newRow("negative is information") << -1 << 3;
}

void tst_SearchHooks::toasts()
{
    QFETCH(int, type);
    QFETCH(int, shownAs);
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    // As the protocol engine calls it: by name, queued, without a duration.
    QVERIFY(QMetaObject::invokeMethod(m_mainFrame.get(), "showToast", Qt::QueuedConnection,
                                      Q_ARG(QString, QStringLiteral("Gespeichert")), Q_ARG(int, type)));
    // The queued call runs only once the event loop does, and wait() runs it for up to two
    // seconds.
    QVERIFY(toasts.wait(2000));
    // The caller gave no duration, so the 4000 has to come from showToast() itself.
    QCOMPARE(toasts.first(), (QVariantList{QStringLiteral("Gespeichert"), shownAs, 4000}));
}

void tst_SearchHooks::navigatorToggles()
{
    // The navigator does not exist until it is first asked for.
    QVERIFY(!m_mainFrame->navigator());
    m_mainFrame->toggleWindowNavigator();
    WindowNavigator *navigator = m_mainFrame->navigator();
    QVERIFY(navigator);
    QVERIFY(navigator->isVisible());
    QVERIFY(m_mainFrame->navigatorAction()->isChecked());
    QCOMPARE(navigator->size(), QSize(250, 400));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is left + width - 1. On an area 1920 wide starting at 0, 0 the position is
    // 1919 - 250 - 20 = 1649 across and 100 down.
    QCOMPARE(navigator->pos(), QPoint(area.right() - 250 - 20, area.top() + 100));

    m_mainFrame->toggleWindowNavigator();
    // The second toggle hides the navigator and keeps the object, so the pointer stays usable and
    // the same one is shown again below.
    QVERIFY(!navigator->isVisible());
    QVERIFY(!m_mainFrame->navigatorAction()->isChecked());

    m_mainFrame->showWindowNavigator(true);
    QVERIFY(navigator->isVisible());
    QCOMPARE(m_mainFrame->navigator(), navigator);
    m_mainFrame->showWindowNavigator(false);
    QVERIFY(!navigator->isVisible());
    QVERIFY(!m_mainFrame->navigatorAction()->isChecked());
    m_owned << navigator;
}

void tst_SearchHooks::searchPopupIsMadeOnce()
{
    m_mainFrame->showUniversalSearch();
    UniversalSearch *popup = m_mainFrame->searchPopup();
    QVERIFY(popup);
    // The main window's popup and the global instance have to be one object, and a second call
    // must not replace it.
    QCOMPARE(UniversalSearch::instance(), popup);
    m_mainFrame->showUniversalSearch();
    QCOMPARE(m_mainFrame->searchPopup(), popup);
    m_owned << popup;

    // Its choices reach the main window.
    ScreenHandler *menu = program(100, QStringLiteral("p_master"));
    // The signal is emitted by hand, which tests the connection to the main window without typing
    // into the popup. There is no dashboard, so the bare command is expected.
    emit popup->navigationRequested(QStringLiteral("p_artikel"));
    QCOMPARE(sent(menu), QStringList{"<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"fglgo p_artikel\"/>"});
}

TESK_TEST_MAIN(tst_SearchHooks)
#include "tst_searchhooks.moc"
