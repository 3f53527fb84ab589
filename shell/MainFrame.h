#pragma once

#include "MdiLog.h"
#include "ScreenHandlerRegistry.h"
#include "Trace.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <mutex>

class ScreenHandler;
class ClientTcp;
class LoginForm;
class UniversalSearch;
class WindowNavigator;
class QAction;
class QCloseEvent;
class QContextMenuEvent;
class QMoveEvent;
class QNetworkProxy;
class QTimer;


// The client's one top-level window: hosts the login window, owns the tray icon and the
// listener for 4GL runtimes, keeps the registry of screen handlers (one per running program)
// and carries the quit paths and the hooks of the universal search, the window navigator and
// the toasts.
class MainFrame : public QMainWindow
{
    Q_OBJECT

public:
    // With a start port: also takes the system proxy and listens there, both before the login
    // form is built, so that runtimes can connect as early as possible; what connects is served
    // once the event loop runs.
    explicit MainFrame(QWidget *parent = nullptr, quint16 startPort = 0);
    ~MainFrame() override;

    static MainFrame *lastmainframe;

    // Registry of the running programs' screen handlers (ScreenHandlerRegistry, screen/): this
    // window registers and removes them; every access holds ql_screenhandlerMutex (or uses the
    // snapshot).
    static inline QList<ScreenHandler *> &ql_screenhandler = ScreenHandlerRegistry::handlers;
    static inline std::recursive_mutex &ql_screenhandlerMutex = ScreenHandlerRegistry::mutex;
    static QList<ScreenHandler *> screenHandlerSnapshot() { return ScreenHandlerRegistry::snapshot(); }
    // The protocol session a handler was requested for (null for handlers requested without).
    static QObject *screenHandlerSession(const ScreenHandler *handler)
    { return ScreenHandlerRegistry::session(handler); }
    static void forgetScreenHandlerSession(QObject *session) { ScreenHandlerRegistry::forgetSession(session); }

    // Developer trace, written only with "-D" (TESK::trace in foundation; the flag is its switch).
    static inline bool &b_debugmodus = TESK::traceEnabled;
    static void teskdebug(const char *className, const char *function, const char *arguments)
    { TESK::trace(className, function, arguments); }
    static void teskdebug(const QString &className, const QString &function, const QString &arguments)
    { TESK::trace(className, function, arguments); }

    // Links RUN parents to their children by program name; any thread (runs on the GUI thread).
    static void check_new_pids();

    // Called directly from a protocol thread: the handler is created on the GUI thread (the
    // caller waits) and is registered when this returns.
    void requestScreenHandler(int pid, int p_pid);
    // Same, bound to one protocol session, so two connections sending the same ID and PID get
    // two handlers. Returns the registered handler; null when the wait was cancelled (the
    // session or the application is going away).
    ScreenHandler *requestScreenHandler(int pid, int p_pid, QObject *session);

    // The handler that owns the keyboard: the one whose form holds the focus, else the last
    // one with a visible form in the active window. GUI thread.
    static ScreenHandler *findFocusedScreenHandler();
    // True for the master menu program: its name contains "master", or its current window's
    // name begins with "w_master" (any case).
    static bool isMasterLikeHandler(ScreenHandler *handler);
    // The first registered handler with a form whose program name contains "master".
    static ScreenHandler *masterMenuHandler();
    // Gives the focus to the deepest running program of the RUN chain of that process.
    bool setFocusOn(int p_pid);

    // Creates a listener and listens on the port; false when the port is in use or cannot be
    // opened (the user is told). The address is loopback unless TESK_LISTEN_ADDRESS names
    // another.
    bool listenToPort(quint16 port);
    ClientTcp *clientTcp() const;
    // A listener of this window listens on that port.
    bool listensOn(quint16 port) const;
    // The last listenToPort found its port taken by another program.
    bool portInUse() const { return m_portInUse; }
    // The constructor's start port is listened on (or was already, by "-p" with that port).
    bool listensAtStart() const { return m_listensAtStart; }

    void ReadSettings();

    // The port of "-p" (1350 without; 0 when its value is no number) and whether "-D" is given.
    static quint16 commandLinePort(const QStringList &arguments, bool *debug);

    // Runs `method` later when a settings upload is in progress; false when none is (the caller
    // quits at once) or an earlier deferral gave up.
    bool deferQuitForSettingsUpload(void (MainFrame::*method)());

    QString userName() const { return loginUser; }
    void setUserName(const QString &name) { loginUser = name; }
    // The saved user name of the login window; the AI context's user id.
    QString loginUser;

    // The program path as it was started (argv[0]).
    static QString progName;

    // Set just before the process ends; polled by the SSH tunnel threads.
    QAtomicInt i_closing;
    // The saved debug flag ("debugTESK" of settings-local.ini).
    bool b_savedDebug = false;
    // The last key press seen by the key filter was an auto-repeat.
    bool b_keyAutoRepeat = false;

    LoginForm *loginForm() const { return m_loginForm; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    WindowNavigator *navigator() const { return windowNavigator; }
    QAction *navigatorAction() const { return windowNavigatorAction; }
    UniversalSearch *searchPopup() const { return universalSearch; }

    // Adopts the desktop's proxy for a plain web request as the application proxy.
    void addSystemProxy();
    // Installs the first proxy with a host name; false when there is none.
    static bool installFirstSystemProxy(const QList<QNetworkProxy> &proxies);

    // The text of the self-test report (Ctrl+Alt+Shift+D) for the current input state.
    static QString selfTestReport();

    // How the quit paths end the process; tests replace it. Default: _exit.
    static void (*s_endProcess)(int status);
    // Upper bound of the wait for the programs' last replies to leave the sockets.
    static int s_flushMs;

public slots:
    void cleanUp();
    void debugClose();
    void deleteScreenHandler(int pid, int p_pid);
    // Deletes only `handler` when it is still registered under that pair; the session road.
    void deleteScreenHandler(int pid, int p_pid, QObject *handler);
    void closeAction();
    void debugText(QString text);
    void closeTESK();
    void showToast(QString message, int type = 3, int durationMs = 4000);
    void enableDebugModus();
    void showWindow();
    void processWebSocketMessage(const QString &message);
    void trayIconClicked(QSystemTrayIcon::ActivationReason reason);
    void setSystemTrayMessage(QString title, QString message);
    void toggleWindowNavigator();
    void showWindowNavigator(bool show = true);
    void showUniversalSearch();
    void onUniversalSearchCommand(QString action);
    void onUniversalSearchNavigation(QString program);
    void onUniversalSearchRecentRecord(QString program, QString tableName, int seriell, QString nrKennung);
    void createStatusBar();
    void runSelfTest();

signals:
    void debugSignal();

protected:
    // Application-wide key filter: type-ahead buffering and shortcut routing.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // A while after each show the window's placement settles; moves then keep it on the screen.
    static constexpr int placingMs = 2000;
    QDeadlineTimer m_placingUntil{0};
    bool m_onScreenCheckPending = false;
    void keepFrameOnScreen();
    ScreenHandler *createScreenHandler(int pid, int p_pid, QObject *session);
    void linkRunParent(ScreenHandler *handler);
    void removeScreenHandler(ScreenHandler *handler);
    void saveMainWindowGeometry();
    void saveModuleContainers();
    void endProcess();
    void flushReplies();
    void sendExec(ScreenHandler *handler, const QString &command);

    QPointer<ClientTcp> m_clientTcp; // child; the newest listener
    LoginForm *m_loginForm = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QTimer *quitDeferTimer = nullptr;
    QElapsedTimer m_deferClock;
    bool b_quitDeferGaveUp = false;
    bool m_portInUse = false;
    bool m_listensAtStart = false;
    WindowNavigator *windowNavigator = nullptr;
    QAction *windowNavigatorAction = nullptr;
    UniversalSearch *universalSearch = nullptr;
};
