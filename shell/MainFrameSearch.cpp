/*
 * Connects the search window and the window navigator to the main frame. A search hit ends either
 * as a theme switch done here or as an EXEC command that SearchExec builds from the hit and the
 * dashboard's company and database. Both EXEC paths look up the master menu's handler first, treat
 * an empty command as a refusal, and send through sendExec. The two windows are created on first
 * use and kept in members, and the navigator's action is checked or unchecked whenever the code
 * here shows or hides its window.
 */
#include "MainFrame.h"
#include "ShellLogging.h"

#include "DashboardView.h"
#include "HandlerCall.h"
#include "NotificationManager.h"
#include "ScreenHandler.h"
#include "SearchExec.h"
#include "ThemeColors.h"
#include "ThemeManager.h"
#include "UniversalSearch.h"
#include "WindowNavigator.h"

#include <QAction>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

void MainFrame::showUniversalSearch()
{
    teskdebug("MainFrame", "showUniversalSearch", "");
    // The connections belong inside this branch: made on every call, they would run each slot
    // several times for one signal.
    if (!universalSearch) {
        universalSearch = new UniversalSearch(nullptr);
        connect(universalSearch, &UniversalSearch::commandRequested, this, &MainFrame::onUniversalSearchCommand);
        connect(universalSearch, &UniversalSearch::navigationRequested, this, &MainFrame::onUniversalSearchNavigation);
        connect(universalSearch, &UniversalSearch::recentRecordSelected, this,
                &MainFrame::onUniversalSearchRecentRecord);
    }
    universalSearch->showSearch();
}

void MainFrame::onUniversalSearchCommand(QString action)
{
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("onUniversalSearchCommand"), action);
    // Any other action ends here and leaves only the trace line above.
    if (action != QLatin1String("toggle_theme"))
        return;
    ThemeManager *themes = ThemeManager::instance();
    // The stored preference decides, not the colours on screen. Dark becomes Light, and every
    // other preference becomes Dark.
    themes->setTheme(themes->userPreference() == ThemeManager::Dark ? ThemeManager::Light : ThemeManager::Dark);
    // The mode is read after setTheme, so the message names the state after the switch.
    NotificationManager::instance()->showInfo(
        tr("Theme changed to %1").arg(ThemeColors::isDarkMode() ? tr("Dark") : tr("Light")), 2000);
}

// The target method is named by a string, so the compiler does not notice a renamed method or a
// changed parameter type. Callers pass a handler they have checked for null and a command that is
// not empty.
void MainFrame::sendExec(ScreenHandler *handler, const QString &command)
{
    HandlerCall::run(handler, "sendDirect", Q_ARG(QString, SearchExec::reply(command)));
}

void MainFrame::onUniversalSearchNavigation(QString program)
{
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("onUniversalSearchNavigation"), program);
    ScreenHandler *master = masterMenuHandler();
    if (!master) {
        qCDebug(lcShell) << "UniversalSearch: Could not find master menu to navigate to:" << program;
        return;
    }
    const DashboardView *dashboard = master->dashboard();
    // A missing dashboard does not stop the navigation here. Company and database are then empty,
    // and navigationCommand decides whether a command can still be built.
    const QString company = dashboard ? dashboard->company() : QString();
    const QString database = dashboard ? dashboard->database() : QString();
    const QString command = SearchExec::navigationCommand(program, company, database);
    // An empty command means refusal. The warning prints all three inputs, so the log shows which
    // value was not a plain name.
    if (command.isEmpty()) {
        qCWarning(lcShell, "UniversalSearch: refused EXEC, not a plain name: program '%s' firma '%s' db '%s'",
                  program.toLocal8Bit().constData(), company.toLocal8Bit().constData(),
                  database.toLocal8Bit().constData());
        return;
    }
    sendExec(master, command);
}

void MainFrame::onUniversalSearchRecentRecord(QString program, QString tableName, int seriell, QString nrKennung)
{
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("onUniversalSearchRecentRecord"),
              QStringLiteral("%1, %2, %3, %4").arg(program, tableName).arg(seriell).arg(nrKennung));
    ScreenHandler *master = masterMenuHandler();
    if (!master) {
        fprintf(stderr, "UniversalSearch: Could not find master menu for record navigation\n");
        return;
    }
    const DashboardView *dashboard = master->dashboard();
    // A record needs both company and database, so this path gives up before building a command,
    // unlike onUniversalSearchNavigation.
    if (!dashboard || dashboard->company().isEmpty() || dashboard->database().isEmpty()) {
        fprintf(stderr, "UniversalSearch: Could not get firma/db for record navigation\n");
        return;
    }
    const QString command = SearchExec::recordCommand(dashboard->company(), dashboard->database(), program,
                                                      tableName, seriell, nrKennung);
    if (command.isEmpty()) {
        qCWarning(lcShell, "UniversalSearch: refused EXEC, not a plain name or number: program '%s' table '%s' id '%s'",
                  program.toLocal8Bit().constData(), tableName.toLocal8Bit().constData(),
                  nrKennung.toLocal8Bit().constData());
        return;
    }
    // Logs the text after SearchExec::reply, the same form that sendExec hands over.
    fprintf(stderr, "UniversalSearch: Sending TRIGGERED EXEC: %s\n",
            SearchExec::reply(command).toLocal8Bit().constData());
    sendExec(master, command);
}

void MainFrame::toggleWindowNavigator()
{
    teskdebug("MainFrame", "toggleWindowNavigator", "");
    // A new navigator is still hidden, so the first call goes on into the show branch below.
    if (!windowNavigator) {
        windowNavigator = new WindowNavigator(nullptr);
        windowNavigator->setWindowTitle(tr("Window Navigator"));
        windowNavigator->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        windowNavigator->resize(250, 400);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Placed only at creation, so a position the user chose later is kept. On an area 1920
            // wide starting at 0, right() is 1919 and x becomes 1919 - 250 - 20 = 1649.
            windowNavigator->move(area.right() - windowNavigator->width() - 20, area.top() + 100);
        }
    }
    if (windowNavigator->isVisible()) {
        windowNavigator->hide();
        windowNavigatorAction->setChecked(false);
    } else {
        windowNavigator->show();
        windowNavigator->raise();
        windowNavigator->refreshWindowList();
        windowNavigatorAction->setChecked(true);
    }
}

void MainFrame::showWindowNavigator(bool show)
{
    teskdebug("MainFrame", "showWindowNavigator", "bool show");
    if (show) {
        if (!windowNavigator) {
            // Toggling is right only because no window exists yet: it creates the navigator and
            // shows it.
            toggleWindowNavigator();
        } else if (!windowNavigator->isVisible()) {
            windowNavigator->show();
            windowNavigator->raise();
            windowNavigator->refreshWindowList();
            windowNavigatorAction->setChecked(true);
        }
    } else if (windowNavigator && windowNavigator->isVisible()) {
        // Hiding never creates the window, and a navigator that is already hidden is left alone.
        windowNavigator->hide();
        windowNavigatorAction->setChecked(false);
    }
}

void MainFrame::showToast(QString message, int type, int durationMs)
{
    // Types outside 0 to 3 become 3, so both -1 and 7 are shown as type 3.
    if (type < 0 || type > 3)
        type = 3;
    NotificationManager::instance()->showToast(message, type, durationMs);
}
