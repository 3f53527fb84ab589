#pragma once

#include "SecretText.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QList>
#include <QPair>

#include <functional>

class ClientSocket;
class MakerMessage;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QErrorMessage;
class QLineEdit;
class QMenu;
class QMenuBar;
class QRadioButton;
class QTimer;
class TSSH;
class WebSocketTransport;

// The login window, the main window's central widget for the life of the process: the fields
// of a login, the choice of the road to the server (SSH, WebSocket gateway, proxy), the local
// preferences shown as check boxes, and Connect. It starts each road, follows its progress and
// failures, and holds every road at the start-up update gate until the update check decided.
// Its user and server fields are the client's record of the current login; the password of a
// completed login moves out of its field into one buffer of the window's own (loginPassword),
// where the later steps of the session find it.
class LoginForm : public QWidget
{
    Q_OBJECT

public:
    explicit LoginForm(QWidget *parent = nullptr);
    ~LoginForm() override;

    // The user name shown in the user field (the saved one after construction).
    QString userName() const;

    // The password of the current login: the field's text, or once a completed login emptied
    // the field, that login's; the attempt's own buffer while it holds the field's text. A
    // shared reference, no copy: the receiver wipes it (SecretText::wipe).
    QString loginPassword() const;

    // The login's fields; the update check and the diagnostic upload read their current text.
    QLineEdit *userEdit() const { return m_userEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *serverEdit() const { return m_serverEdit; }
    QLineEdit *portEdit() const { return m_portEdit; }
    QLineEdit *applicationEdit() const { return m_applicationEdit; }
    QRadioButton *sshButton() const { return m_sshButton; }
    QRadioButton *webSocketButton() const { return m_webSocketButton; }
    QRadioButton *proxyButton() const { return m_proxyButton; }
    QCheckBox *sslBox() const { return m_sslBox; }
    QCheckBox *savePasswordBox() const { return m_savePasswordBox; }
    QCheckBox *debugBox() const { return m_debugBox; }
    QCheckBox *softwareRenderingBox() const { return m_softwareRenderingBox; }
    QCheckBox *repgenBox() const { return m_repgenBox; }
    QCheckBox *dokgenBox() const { return m_dokgenBox; }
    QErrorMessage *errorBox();
    QAction *connectAction() const { return m_connectAction; }
    QAction *debugAction() const { return m_debugAction; }

    // The menus of the main window's menu bar ("&Options" and "&Help"; null without one) and
    // the actions whose ticks the handlers change.
    QMenu *optionsMenu() const { return m_optionsMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QMenu *displayMenu() const { return m_displayMenu; }
    QMenu *windowAnimationMenu() const { return m_windowAnimationMenu; }
    QAction *autoUpdateMenuAction() const { return autoUpdateAction; }
    QAction *rememberMainMenuAction() const { return rememberMenuAction; }
    QList<QAction *> numberFormatMenuActions() const { return numberFormatActions; }
    QAction *containerMenuAction() const { return containerModeAction; }
    QAction *tabsMenuAction() const { return m_tabsModeAction; }
    QAction *treeStyleAction() const { return treeMenuAction; }
    QAction *menuBarStyleAction() const { return menuBarMenuAction; }
    QAction *zebraRowsMenuAction() const { return m_zebraRowsAction; }
    QList<QAction *> themeMenuActions() const { return {themeAutomaticAction, themeLightAction, themeDarkAction}; }
    // The timer of sliderToast: null until the first change; a test may fire it at once.
    QTimer *sliderToastTimer() const { return toastTimer; }
    static constexpr int sliderToastDelayMs = 500;
    static constexpr int toastDurationMs = 5000;

    // State of the current attempt and of the update gate.
    bool isLoginInProgress() const { return loginInProgress; }
    bool isStartupUpdateCheckQueued() const { return startupUpdateCheckQueued; }
    bool isWaitingForSshLaunch() const { return waitingForSshLaunch; }
    bool isWebSocketGateClosed() const { return webSocketGateClosed; }
    QStringList heldWebSocketMessages() const { return pendingWebSocketMessages; }
    TSSH *currentSshSession() const;
    ClientSocket *currentProxySocket() const;
    WebSocketTransport *currentWebSocketTransport() const { return webSocketTransport; }

    // The update check a gate starts: an object with the signal checkFinished(bool) and the
    // slot searchForUpdate() that announces its end once; the gate deletes it afterwards. The
    // default is the client's DownloadManager; tests put a check of their own here.
    using UpdateCheckFactory = std::function<QObject *(bool interactive, const QString &fetchedSource)>;
    static void setUpdateCheckFactory(UpdateCheckFactory factory);

    // How long the proxy road waits for its connection.
    int proxyConnectTimeoutMs = 4000;
    // The port of the proxy road.
    static constexpr quint16 proxyPort = 3490;

    void loadSettings();
    void removeCursor();
    void handleServerConnectFailure(const QString &host, const QString &message);
    void queueStartupUpdateCheck(const QString &reason);
    void runUpdateCheck(bool interactive, const QString &reason, const QString &fetchedSource);
    void onStartupUpdateCheckFinished(bool updateStarted, const QString &reason);

public slots:
    void okPressed();
    void debugCheck();
    void debugToggle(bool checked);
    // The font options window of the login window's menu.
    void font();
    void showMessage(QString text);
    void showLogin();
    void hideLogin();
    void enableApp();
    void disableApp();
    void error(QString text);

    // SSH session reports.
    void m_c_established();
    void m_c_success();
    void m_c_envset();
    void m_c_executed(QString command);
    void m_c_readyToLaunch(QString command);
    void commandfailed(int code, QString command);
    void authfailed(int rc, QString text);
    void connectionfailed(int rc, QString text);
    // error() followed by fail(): the session gave up without one of the failure signals.
    void sessionFailed();

    // Questions of the SSH session thread (blocking calls from it).
    bool confirmHostKey(QString host, QString keyType, QString fingerprint);
    void reportHostKeyProblem(QString host, QString keyType, QString fingerprint, QString problem);
    QStringList answerPrompt(QString name, QString instruction, QString prompt, bool echo);

    // WebSocket gateway reports.
    void ws_connected();
    void ws_authenticated();
    void ws_authFailed(QString message);
    void ws_connectionError(QString message);
    void ws_messageReceived(QString message);

    void checkForUpdate();
    void showUpdateError();

    // Check boxes of the admin page.
    void changeGraphicSettings();
    void forceOpenWithLibre();

    // Help services; the Help menu's actions connect here, and hosts() is reached by name.
    void sendMessageWidget();
    void collectSupportInformations();
    void openTesk3();
    void openQuickSupport();
    void hosts();
    void showDocumentation();
    // The About window with the given parent (none from the menu); returns once it is shown.
    void aboutTESK(QWidget *parent = nullptr);

    // Local preferences of the options menu.
    void setAutoUpdate();
    void setRememberMenu();
    void removeIni();
    void clearIniFile();
    void setFormat(QString text);
    void toggleMdiMode(bool enabled);
    void setMainMenuStyle(const QString &menuType);
    void updateMainMenuChecks();
    void setOfficeInstallation();
    // Stores the boxes of the office window built last.
    void saveOfficeInstallation();
    void saveSettingsOnServer();
    void convertTextToIso();
    void welcomeBar();

    // Display settings and theme.
    void saveScaleFactor(int value);
    void saveFieldWidth(int value);
    void saveFontSize(int value);
    void saveButtonSize(int value);
    void saveWindowAnimation(int index);
    void saveZebraRows(bool on);
    void sliderToast(const QString &text);
    void setThemeAutomatic();
    void setThemeLight();
    void setThemeDark();
    void updateThemeMenuChecks();
    void showThemeRestartMessage();
    void resetFactor();
    void setFactorWidth(QString text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    using ChoiceGetter = std::function<int()>;
    using ChoiceSetter = void (LoginForm::*)(int);
    using ChoiceFormatter = std::function<QString(int)>;

    void createMenu(QMenuBar *bar);
    void createOptionsMenu(QMenuBar *bar);
    void createHelpMenu(QMenuBar *bar);
    QMenu *addChoiceMenu(const QString &label, int first, int last, int step, const ChoiceFormatter &formatter,
                         const ChoiceGetter &getter, ChoiceSetter setter);
    void refreshDisplayChoices();
    void applyNumberFormatTicks(const QString &screenFormat, const QString &separator);
    void setContainerTicks(bool containerMode);
    void storeOfficeChoice(QComboBox *tableBox, QComboBox *documentBox);
    // The warning toast of a setting that could not be written; false passes through.
    bool reportWrite(bool written);
    // A window of the login window's own that has no parent: it goes with the login window.
    void keepWindow(QWidget *window);
    // Zeroes and empties the password field.
    void forgetPasswordField();
    void recordLogin(const QString &server, const QString &user, const QString &password, int port,
                     const QString &application);
    void startSshRoad(const QString &server, const QString &user, const QString &password, int port,
                      const QString &application);
    void startWebSocketRoad(const QString &server, int port, const QString &application);
    void startProxyRoad(const QString &server, const QString &user, const QString &password,
                        const QString &application);
    void endSshAttempt();
    void closeSplash();
    void showSplash();
    void log(const QString &line);

    QErrorMessage *m_errorBox = nullptr;
    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    // The password of the last attempt; its field is emptied once the login is done.
    SecretText m_loginPassword;
    QLineEdit *m_serverEdit = nullptr;
    QLineEdit *m_portEdit = nullptr;
    QLineEdit *m_applicationEdit = nullptr;
    QRadioButton *m_sshButton = nullptr;
    QRadioButton *m_webSocketButton = nullptr;
    QRadioButton *m_proxyButton = nullptr;
    QCheckBox *m_sslBox = nullptr;
    QCheckBox *m_savePasswordBox = nullptr;
    QCheckBox *m_debugBox = nullptr;
    QCheckBox *m_softwareRenderingBox = nullptr;
    QCheckBox *m_repgenBox = nullptr;
    QCheckBox *m_dokgenBox = nullptr;
    QAction *m_connectAction = nullptr;
    QAction *m_cancelAction = nullptr;
    QAction *m_debugAction = nullptr;
    MakerMessage *m_makerMessage = nullptr;

    // Options and help menus.
    QMenu *m_optionsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QMenu *m_displayMenu = nullptr;
    QMenu *m_windowAnimationMenu = nullptr;
    QAction *autoUpdateAction = nullptr;
    QAction *rememberMenuAction = nullptr;
    QList<QAction *> numberFormatActions;
    QAction *containerModeAction = nullptr;
    QAction *m_tabsModeAction = nullptr;
    QAction *treeMenuAction = nullptr;
    QAction *menuBarMenuAction = nullptr;
    QAction *m_zebraRowsAction = nullptr;
    QAction *themeAutomaticAction = nullptr;
    QAction *themeLightAction = nullptr;
    QAction *themeDarkAction = nullptr;
    QList<QPair<ChoiceGetter, QActionGroup *>> choiceGroups;
    QTimer *toastTimer = nullptr;
    QString toastText;
    QPointer<QComboBox> documentProgramBox;
    QPointer<QComboBox> tableProgramBox;
    QList<QPointer<QWidget>> m_ownWindows;

    WebSocketTransport *webSocketTransport = nullptr; // owned (child)
    QPointer<TSSH> sshSession;
    QPointer<ClientSocket> proxySocket;
    bool m_shownOnce = false;
    bool loginInProgress = false;
    bool startupUpdateCheckQueued = false;
    bool waitingForSshLaunch = false;
    bool webSocketGateClosed = false;
    QStringList pendingWebSocketMessages;
};
