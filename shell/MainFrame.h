#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>

class ScreenHandler;
class ClientTcp;
class QSystemTrayIcon;
class QTimer;

// The application's main window as far as the protocol engine uses it: registry of screen
// handlers, listener, debug feed and quit deferral. The login window host, tray menu and key
// filter of the full shell come later in this folder.
class MainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainFrame(QWidget *parent = nullptr);
    ~MainFrame() override;

    static MainFrame *lastmainframe;

    // Registry of the running programs' screen handlers, in order of creation. It is changed
    // from protocol threads, so every access holds ql_screenhandlerMutex (or uses the snapshot).
    static QList<ScreenHandler *> ql_screenhandler;
    static QRecursiveMutex ql_screenhandlerMutex;
    static QList<ScreenHandler *> screenHandlerSnapshot();
    // The protocol session a handler was requested for (null for handlers requested without).
    static QObject *screenHandlerSession(const ScreenHandler *handler);
    // A session that goes away: its handlers no longer belong to it (another session may be
    // created at the same address).
    static void forgetScreenHandlerSession(QObject *session);

    static bool b_debugmodus;
    static void teskdebug(const char *className, const char *function, const char *arguments);
    static void teskdebug(const QString &className, const QString &function, const QString &arguments);
    static void check_new_pids();

    // Called synchronously from a protocol thread: creates the handler, moves it to the GUI
    // thread and registers it.
    void requestScreenHandler(int pid, int p_pid);
    // Same, bound to one protocol session, so two connections sending the same ID and PID get
    // two handlers. Returns the registered handler.
    ScreenHandler *requestScreenHandler(int pid, int p_pid, QObject *session);

    // Creates the listener and listens on the port; false (after telling the user) when the
    // port cannot be opened. The address is loopback unless TESK_LISTEN_ADDRESS names another.
    bool listenToPort(quint16 port);
    ClientTcp *clientTcp() const;

    // Runs `method` later when a settings upload is in progress; false when none is (the caller
    // quits at once) or an earlier deferral gave up.
    bool deferQuitForSettingsUpload(void (MainFrame::*method)());

    QString userName() const { return loginUser; }
    void setUserName(const QString &name) { loginUser = name; }
    // The user id of the login.
    QString loginUser;

    // The program path as it was started (argv[0]).
    static QString progName;
    // True for the master menu program: its name contains "master", or its current window's
    // name begins with "w_master" (any case).
    static bool isMasterLikeHandler(ScreenHandler *handler);

    // Quit paths: save window geometry and container settings, close every program, end.
    void closeTESK();
    void closeAction();

protected:
    // Application-wide key filter: type-ahead buffering and shortcut routing.
    bool eventFilter(QObject *watched, QEvent *event) override;

public:

public slots:
    void deleteScreenHandler(int pid, int p_pid);
    // Deletes only `handler` when it is still registered under that pair; the session road.
    void deleteScreenHandler(int pid, int p_pid, QObject *handler);
    void debugText(QString text);
    void debugClose();
    void processWebSocketMessage(const QString &message);
    void showToast(QString message, int type, int duration);
    void setSystemTrayMessage(QString title, QString message);
    void enableDebugModus();

signals:
    void debugSignal();

private:
    void removeScreenHandler(ScreenHandler *handler);
    void pollDeferredQuit();

    ClientTcp *m_clientTcp = nullptr; // child; deleted first in the destructor
    QSystemTrayIcon *m_trayIcon = nullptr;
    QTimer *m_deferTimer = nullptr;
    QElapsedTimer m_deferClock;
    void (MainFrame::*m_deferredMethod)() = nullptr;
    bool m_deferGaveUp = false;
};
