/*
 * Runs the client's main window: it installs the services that sessions use, applies the stored
 * settings, puts up the tray icon, opens the ports and shows the login form. Each port has a
 * ClientTcp listener as a direct child of the window, while m_clientTcp points to the latest one
 * that was kept. Debug text and web socket messages go through that pointer and are dropped when
 * it is null. Other threads reach the window through lastmainframe with queued calls. After each
 * showing, the window is watched for a short time and moved back if its frame lies off the screen.
 */
#include "MainFrame.h"
#include "ShellLogging.h"

#include "ApplicationKeyFilter.h"
#include "ClientTcp.h"
#include "CommandLine.h"
#include "DesktopServices.h"
#include "DebugWindow.h"
#include "Diagnostics.h"
#include "Dialog.h"
#include "Action.h"
#include "DisplaySettings.h"
#include "HeadlessPlatform.h"
#include "LoginForm.h"
#include "NotificationManager.h"
#include "RingMenu.h"
#include "SelfTestKeyFilter.h"
#include "SessionHost.h"
#include "Settings.h"
#include "StoreNames.h"
#include "ThemeColors.h"
#include "ThemeManager.h"
#include "followTheme.h"
#include "frameOnScreen.h"

#include <QApplication>
#include <QDebug>
#include <QHostAddress>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

// Points to the newest window and is null once that one is gone, so users have to test it.
MainFrame *MainFrame::lastmainframe = nullptr;
QString MainFrame::progName;

namespace {

// This value also stands for "no port given": the constructor opens no listener for it on account
// of the command line, only when startPort asks for one.
constexpr quint16 defaultPort = 1350;

// Without a tray (a bare X server, some Wayland desktops) the client works on; it says so once.
void reportMissingTray()
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    qCWarning(lcShell, "MainFrame: no system tray available, running without a tray icon");
}

QIcon trayIconImage()
{
    // main() gave the program its icon: the same object keeps one copy of its pixmap, not two.
    QIcon icon = QApplication::windowIcon();
    // An icon made from a missing file need not be null, so its sizes are checked too. The order
    // is program icon, built-in picture, then the style's computer symbol.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = QIcon(QStringLiteral(":pics/tesk.png"));
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return icon;
}

} // namespace

MainFrame::MainFrame(QWidget *parent, quint16 startPort)
    : QMainWindow(parent)
    , i_closing(0)
{
    teskdebug("MainFrame", "MainFrame", "QWidget *parent");
    RingMenu::installMenuTrace();
    // Set before the services are installed, because DesktopServices reaches the window through
    // this pointer.
    lastmainframe = this;
    IDesktopServices::install(DesktopServices::instance());
    ISessionHost::install(SessionHost::instance());

    auto *selfTest = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+D")), this);
    selfTest->setContext(Qt::ApplicationShortcut);
    connect(selfTest, &QShortcut::activated, this, &MainFrame::runSelfTest);
    auto *selfTestKeys = new SelfTestKeyFilter(this);
    qApp->installEventFilter(selfTestKeys);
    connect(selfTestKeys, &SelfTestKeyFilter::requested, this, &MainFrame::runSelfTest);
    // Qt asks the filter installed last first, so this one sees a key before the self-test filter
    // does. Swapping the two installations changes which of them can hold an event back.
    QCoreApplication::instance()->installEventFilter(new ApplicationKeyFilter(this));

    ReadSettings();

    // An absent key reads "-1", which counts as set.
    b_savedDebug = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("debugTESK")).toInt() != 0;

    bool debug = false;
    // The debug switch has to be known before the first listenToPort, which passes b_debugmodus on
    // to the new listener.
    const quint16 port = commandLinePort(QCoreApplication::arguments(), &debug);
    if (debug)
        b_debugmodus = true;

    // The listeners come before the login form: building it was most of the window's start-up.
    if (port != defaultPort)
        listenToPort(port);
    // With port 1400 on the command line and startPort 1350, two listeners are opened; with 1400
    // for both, listensOn finds the first and no second is tried. If the first port was in use,
    // m_portInUse is still set and the second is skipped, so no second error dialog appears.
    if (startPort) {
        // The proxy is set before the listener, as it always was.
        addSystemProxy();
        // "-p" with this very port: listening on it already.
        m_listensAtStart = listensOn(startPort) || (!m_portInUse && listenToPort(startPort));
    }

    m_loginForm = new LoginForm(this);
    setCentralWidget(m_loginForm);
    loginUser = m_loginForm->userName();
    connect(this, SIGNAL(debugSignal()), m_loginForm, SLOT(debugCheck()));

    setWindowTitle(tr("TESK - Brisel Desktop Client"));
}

MainFrame::~MainFrame()
{
    // The listeners go first so that no session asks this window for a handler any more.
    qDeleteAll(findChildren<ClientTcp *>(QString(), Qt::FindDirectChildrenOnly));
    // A window made later may have taken the pointer over; it must then stay.
    if (lastmainframe == this)
        lastmainframe = nullptr;
}

// The last port given wins: 1400 followed by 1500 returns 1500. *debug is only ever raised to
// true, so the caller has to set it to false first, and it may be null.
quint16 MainFrame::commandLinePort(const QStringList &arguments, bool *debug)
{
    const CommandLine line = CommandLine::parseEvery(arguments);
    quint16 port = defaultPort;
    for (quint16 given : line.ports) {
        port = given;
        qCDebug(lcShell) << "Using non-standard port:" << port;
    }
    if (line.debug && debug)
        *debug = true;
    return port;
}

void MainFrame::ReadSettings()
{
    teskdebug("MainFrame", "ReadSettings", "");

    // Once per installation the shared settings start empty for the new layout. The marker is
    // written first: when settings-local.ini cannot keep it, emptying settings.ini here would
    // repeat at every start and wipe the user's settings each time.
    const QString marker = QStringLiteral("firstStartWithNewDesign");
    if (TESK::readSettingsFromLocalIni(QString(), marker).toInt() == -1) {
        TESK::saveSettingsToLocalIni(QString(), marker, QStringLiteral("1"));
        if (TESK::readSettingsFromLocalIni(QString(), marker) == QLatin1String("1"))
            TESK::clearSettingsIni();
        else
            qCWarning(lcShell, "MainFrame: settings-local.ini keeps no marker, settings.ini left as it is");
    }

    QSettings store(TESK::storeOrganisation(TESK::SettingsStore::Theme),
                    TESK::storeApplication(TESK::SettingsStore::Theme));
    const QString fontText = store.value(QStringLiteral("font")).toString();
    const QFont base = TESK::applicationFont();
    if (!fontText.isEmpty()) {
        QFont font;
        // A failed fromString may leave the font half filled, so a fresh default font is used
        // instead.
        if (!font.fromString(fontText))
            font = QFont();
        // Only the face and style of the stored font count; a font saved at 14 points with an
        // application font of 10 points is shown at 10.
        font.setPointSizeF(base.pointSizeF());
        QApplication::setFont(font);
    } else {
        QApplication::setFont(base);
    }

    ThemeManager::instance()->applyTheme();

    // The tray icon does not take ownership of its context menu, so the parentless menu is tied to
    // the end of this window.
    auto *menu = new QMenu();
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    connect(menu->addAction(tr("Show Login Window")), &QAction::triggered, this, &MainFrame::showWindow);
    connect(menu->addAction(tr("Hide Login Window")), &QAction::triggered, this, &QWidget::hide);
    menu->addSeparator();
    windowNavigatorAction = menu->addAction(tr("Window Navigator"));
    windowNavigatorAction->setCheckable(true);
    connect(windowNavigatorAction, &QAction::triggered, this, &MainFrame::toggleWindowNavigator);
    menu->addSeparator();
    connect(menu->addAction(tr("Exit")), &QAction::triggered, this, &MainFrame::closeAction);

    m_trayIcon = new QSystemTrayIcon(trayIconImage(), this);
    m_trayIcon->setContextMenu(menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainFrame::trayIconClicked);
    // The tray is looked for only this once. Without one the icon object exists but stays hidden,
    // which setSystemTrayMessage recognises and then writes to the log instead.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->setVisible(true);
    else
        reportMissingTray();

    NotificationManager::instance()->setParentWidget(this);

    followThemeFirst(this, [this] {
        setStyleSheet(QStringLiteral("QMainWindow { margin-top: 15px; background-color: %1; }")
                          .arg(ThemeColors::backgroundColor().name()));
    });
}

ClientTcp *MainFrame::clientTcp() const
{
    return m_clientTcp.data();
}

bool MainFrame::listensOn(quint16 port) const
{
    // The children are searched because m_clientTcp knows only one listener, while an earlier one
    // may still hold its port.
    const QList<ClientTcp *> listeners = findChildren<ClientTcp *>(QString(), Qt::FindDirectChildrenOnly);
    for (const ClientTcp *listener : listeners) {
        if (listener->isListening() && listener->serverPort() == port)
            return true;
    }
    return false;
}

// Opens one more listener and leaves earlier ones running. On failure it logs the reason, shows a
// dialog where there is a screen, and puts the earlier listener back into m_clientTcp. m_portInUse
// keeps the cause for the constructor and is reset on each call.
bool MainFrame::listenToPort(quint16 port)
{
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("listenToPort"), QStringLiteral("unsigned short port"));
    m_portInUse = false;
    const QPointer<ClientTcp> previous = m_clientTcp;
    m_clientTcp = new ClientTcp(this);

    // Runtimes reach the client through tunnels and proxies on this machine; other hosts only
    // when the administrator opens the port on purpose.
    QHostAddress address(QHostAddress::LocalHost);
    // Unset or blank means loopback, "any" in upper or lower case means all interfaces, and other
    // text must be a numeric address, since host names are not looked up.
    const QString wanted = qEnvironmentVariable("TESK_LISTEN_ADDRESS").trimmed();
    if (!wanted.isEmpty()) {
        if (wanted.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0)
            address = QHostAddress::Any;
        else if (!address.setAddress(wanted))
            qCWarning(lcShell, "MainFrame: TESK_LISTEN_ADDRESS '%s' is no address, listening on loopback",
                      wanted.toLocal8Bit().constData());
        // A failed setAddress can leave the address null, so loopback is put back before listen.
        if (address.isNull())
            address = QHostAddress::LocalHost;
    }
    const bool listening = m_clientTcp->listen(address, port);
    // Its debug window is built once the port is open: it took most of the time to listen.
    m_clientTcp->setDebugModus(b_debugmodus, this);

    // With this switch the result is true even if the port did not open, so no dialog gets in the
    // way; callers cannot take it as proof of a listening port.
    if (CommandLine::current().squish)
        return true;
    if (listening && m_clientTcp->errorString().isEmpty())
        return true;

    const QString error = m_clientTcp->errorString();
    qCDebug(lcShell) << "clientTcp->serverError(): " << error;
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                              QStringLiteral("SESSION listen failed port=%1 %2").arg(port).arg(error));
    const bool inUse = m_clientTcp->serverError() == QAbstractSocket::AddressInUseError;
    m_portInUse = inUse;
    const QString text = inUse ? tr("TESK5 is already running.")
                               : tr("There was an error while starting the application.\n\nError message: %1").arg(error);
    qCWarning(lcShell, "MainFrame: cannot listen on port %u (%s): %s", unsigned(port), error.toLocal8Bit().constData(),
              text.toLocal8Bit().constData());

    // Without a screen nobody could press the button.
    if (!isHeadlessPlatform()) {
        // The dialog is shown without waiting for an answer, so the constructor goes on to build
        // the login form behind it. It deletes itself when closed.
        auto *dialog = new Dialog(tr("TESK5"), text, QString(), QStringLiteral("stop"), this,
                                  Qt::WindowStaysOnTopHint, true);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setBriselStyle();
        const QString option = inUse ? QStringLiteral("Quit") : QStringLiteral("Ok");
        QPushButton *button = dialog->createButton(1, option, option,
                                                   inUse ? QStringLiteral("abbrechen_rot.png") : QStringLiteral("ok_gruen.png"));
        // The dialog may offer the option as an action or only as a button. Their signals differ
        // in name, so sender and signal are chosen at run time and connected by text.
        QObject *trigger = dialog->getAction(option);
        const char *signal = SIGNAL(triggered());
        if (!trigger) {
            trigger = button;
            signal = SIGNAL(clicked());
        }
        if (trigger) {
            // A taken port is treated as a client already running, so the button ends this one.
            // After other errors it only closes the dialog, and the client goes on without this
            // listener.
            if (inUse)
                connect(trigger, signal, qApp, SLOT(quit()));
            else
                connect(trigger, signal, dialog, SLOT(close()));
        }
        dialog->show();
        // Centred after show(), when the dialog has its laid-out size.
        dialog->move(geometry().center() - dialog->rect().center());
    }
    // A listener that does not listen must not look like one.
    m_clientTcp->deleteLater();
    // Null again if no earlier listener exists.
    m_clientTcp = previous;
    return false;
}

// Ends only the listener that m_clientTcp points to; others stay open until the window is
// destroyed.
void MainFrame::cleanUp()
{
    teskdebug("MainFrame", "cleanUp", "");
    if (!m_clientTcp)
        return;
    m_clientTcp->close();
    delete m_clientTcp.data();
    m_clientTcp = nullptr;
}

void MainFrame::createStatusBar()
{
    teskdebug("MainFrame", "createStatusBar", "");
    statusBar()->showMessage(tr("Welcome..."));
}

void MainFrame::trayIconClicked(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click toggles the window; a right click opens the context menu, and double and
    // middle clicks are ignored.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    setVisible(!isVisible());
}

void MainFrame::showWindow()
{
    // Only the minimized flag is cleared, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

// Called by name from DesktopServices, so name and argument types must stay as they are. The
// message is shown for 10000 ms, that is 10 seconds, where the desktop honours the time.
void MainFrame::setSystemTrayMessage(QString title, QString message)
{
    if (m_trayIcon && m_trayIcon->isVisible())
        m_trayIcon->showMessage(title, message, QSystemTrayIcon::Information, 10000);
    else
        qCWarning(lcShell, "MainFrame: tray message (no tray): %s: %s", title.toLocal8Bit().constData(),
                  message.toLocal8Bit().constData());
}

void MainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window manager frames and places the window after it is shown; the moves it makes
    // meanwhile are checked, and once more when its frame is surely known.
    m_placingUntil = QDeadlineTimer(placingMs);
    QTimer::singleShot(placingMs, this, &MainFrame::keepFrameOnScreen);
}

void MainFrame::keepFrameOnScreen()
{
    // Cleared first, so that a move made by the correction below can ask for another check.
    m_onScreenCheckPending = false;
    // In these states the window manager decides the position, and a move would disturb it.
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        if (QScreen *shown = screen())
            moveFrameOntoScreen(this, shown->availableGeometry());
    }
}

void MainFrame::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Placed with its title bar on the screen, so that it can be moved and closed.
    if (!m_placingUntil.hasExpired() && !m_onScreenCheckPending) {
        // The flag turns a burst of moves into one check, which runs from the event loop after the
        // current move has been handled.
        m_onScreenCheckPending = true;
        QTimer::singleShot(0, this, &MainFrame::keepFrameOnScreen);
    }
    // An open menu is a window of its own and would stay behind when the frame moves, so it is
    // closed. menuWidget() is asked because menuBar() would create an empty bar where none exists.
    auto *bar = qobject_cast<QMenuBar *>(menuWidget());
    if (bar && bar->activeAction() && bar->activeAction()->menu() && bar->activeAction()->menu()->isVisible())
        bar->activeAction()->menu()->close();
}

// Left empty on purpose of effect: QMainWindow's own handler would offer a menu for hiding tool
// bars and docks.
void MainFrame::contextMenuEvent(QContextMenuEvent *event)
{
    Q_UNUSED(event);
}

bool MainFrame::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}

// ---- debug window hooks ----

void MainFrame::debugText(QString text)
{
    // Text that arrives while the debug window is missing or hidden is not kept for later.
    DebugWindow *window = m_clientTcp ? m_clientTcp->debugWindow() : nullptr;
    if (window && window->isVisible())
        window->textView()->append(text);
}

// The constructor connects this signal to the login form's debugCheck, which is how the form
// learns of the closing.
void MainFrame::debugClose()
{
    teskdebug("MainFrame", "debugClose", "");
    emit debugSignal();
}

void MainFrame::enableDebugModus()
{
    // Only the stored choice changes; b_debugmodus and the open listeners stay as they are. As an
    // absent key counts as set, the first call on a new installation stores "0".
    b_savedDebug = !b_savedDebug;
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("debugTESK"),
                                 b_savedDebug ? QStringLiteral("1") : QStringLiteral("0"));
}

void MainFrame::processWebSocketMessage(const QString &message)
{
    // Only the first 100 characters go to the debug log; the listener gets the whole message.
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("processWebSocketMessage"), message.left(100));
    if (m_clientTcp)
        m_clientTcp->processWebSocketData(message);
}
