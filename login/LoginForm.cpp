/*
 * Builds the login window and takes a login from the typed fields to a running session over one of
 * three roads: SSH, WebSocket or proxy. okPressed() checks the input, stores it and starts the
 * road; the SSH and WebSocket roads then report back through slots, while the proxy road waits for
 * its connection. Each road stops at a gate until an update check ends, and
 * onStartupUpdateCheckFinished() then lets the session go on or cancels it. The flags
 * loginInProgress, startupUpdateCheckQueued, waitingForSshLaunch and webSocketGateClosed hold that
 * state, so a path that ends an attempt has to reset those it set.
 */
#include "LoginForm.h"
#include "LoginLogging.h"

#include "ButtonStyle.h"
#include "ClientSocket.h"
#include "ClientTcp.h"
#include "DebugWindow.h"
#include "Diagnostics.h"
#include "Dialog.h"
#include "DisplaySettings.h"
#include "DownloadManager.h"
#include "LoginUpdateHost.h"
#include "HostsData.h"
#include "LoginPasswordStore.h"
#include "LoginSettingValues.h"
#include "LoginSlots.h"
#include "MainFrame.h"
#include "MakerMessage.h"
#include "MasterUpdate.h"
#include "NetBirdInstaller.h"
#include "NotificationManager.h"
#include "OptionsTab.h"
#include "QuickSupport.h"
#include "Settings.h"
#include "SplashScreen.h"
#include "SshDiagnostics.h"
#include "SupportInformation.h"
#include "TSSH.h"
#include "ThemeColors.h"
#include "UserStatistic.h"
#include "followTheme.h"
#include "WebSocketTransport.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QErrorMessage>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>


namespace {

const QString startupLogName = QStringLiteral("startup.log");

// The one factory shared by all login forms, made at first use. It is returned by reference
// because setUpdateCheckFactory() assigns through it.
LoginForm::UpdateCheckFactory &updateCheckFactory()
{
    static LoginForm::UpdateCheckFactory factory;
    return factory;
}

// A factory that was set wins; an empty one tests false and a DownloadManager is made instead.
// That manager gets its host and the source fetched beforehand here, before runUpdateCheck()
// starts its search.
QObject *makeUpdateCheck(LoginForm *form, bool interactive, const QString &fetchedSource)
{
    if (const LoginForm::UpdateCheckFactory &factory = updateCheckFactory())
        return factory(interactive, fetchedSource);
    auto *manager = new DownloadManager(interactive);
    manager->setHost(std::make_unique<LoginUpdateHost>(form));
    manager->setPrefetchedSource(fetchedSource);
    return manager;
}

// Carries the end of one update check, with the reason it was started for, to the gate.
class UpdateGateRelay : public QObject
{
    Q_OBJECT

public:
    // The check is the relay's parent, so both die together. The form is held in a QPointer
    // instead: a check can outlast it, and its result is then dropped.
    UpdateGateRelay(LoginForm *form, const QString &reason, QObject *check)
        : QObject(check)
        , m_form(form)
        , m_reason(reason)
    {
    }

public slots:
    void finished(bool updateStarted)
    {
        if (m_form)
            m_form->onStartupUpdateCheckFinished(updateStarted, m_reason);
    }

private:
    QPointer<LoginForm> m_form;
    QString m_reason;
};

} // namespace

// Builds both pages, fills them from the settings and wires the buttons. The parent is optional:
// without one, Cancel has nothing to close and the Debug box no slot to call, so those connections
// are left out.
LoginForm::LoginForm(QWidget *parent)
    : QWidget(parent)
{
    MainFrame::teskdebug("LoginForm", "LoginForm", "QWidget *parent");
    auto *tabs = new QTabWidget(this);
    auto *userPage = new QWidget(tabs);
    auto *adminPage = new QWidget(tabs);
    auto *adminColumn = new QVBoxLayout(adminPage);
    auto *userColumn = new QVBoxLayout(userPage);

    if (auto *window = qobject_cast<QMainWindow *>(parent))
        createMenu(window->menuBar());

    // Admin page.
    auto *portLabel = new QLabel(tr("Port: (Default 22)"), adminPage);
    m_portEdit = new QLineEdit(adminPage);
    m_portEdit->setObjectName(QStringLiteral("portEdit"));
    auto *applicationLabel = new QLabel(tr("Application:"), adminPage);
    m_applicationEdit = new QLineEdit(QStringLiteral("tesk5"), adminPage);
    m_applicationEdit->setObjectName(QStringLiteral("applicationEdit"));
    auto *serverLabel = new QLabel(tr("Server:"), adminPage);
    m_serverEdit = new QLineEdit(adminPage);
    m_serverEdit->setObjectName(QStringLiteral("serverEdit"));
    auto *optionBox = new QGroupBox(adminPage);
    m_debugBox = new QCheckBox(QStringLiteral("Debug"), optionBox);
    m_savePasswordBox = new QCheckBox(QStringLiteral("Save Password"), optionBox);
    // Connected by name, so the parent needs no particular type here, only a slot of that name.
    if (parent)
        connect(m_debugBox, SIGNAL(clicked()), parent, LoginSlots::slotText(LoginSlots::mainWindowEnableDebug).constData());

    auto *renderingBox = new QGroupBox(adminPage);
    m_softwareRenderingBox = new QCheckBox(tr("Force Software Rendering"), renderingBox);
    m_softwareRenderingBox->setToolTip(tr("Disable hardware acceleration (use if display issues occur)"));
    // Ticked means a stored value of 0, the reverse of the usual on and off.
    // changeGraphicSettings() writes it back the same way round.
    m_softwareRenderingBox->setChecked(TESK::getGraphicSettings() == 0);
    connect(m_softwareRenderingBox, &QCheckBox::clicked, this, &LoginForm::changeGraphicSettings);

    const QString sshPortText = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("sshport"));
    bool portOk = false;
    const int sshPort = sshPortText.trimmed().toInt(&portOk);
    // Text that is no number, or a number below 1, becomes the default: "2222" stays 2222, while
    // "abc", "0" and an empty text show 22. The upper limit is tested in okPressed().
    m_portEdit->setText(portOk && sshPort >= 1 ? QString::number(sshPort) : QStringLiteral("22"));
    m_debugBox->setChecked(LoginSettings::parsesAsOneOf(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("debugTESK")), {1}));

    auto *methodBox = new QGroupBox(QStringLiteral("Connection Method:"), adminPage);
    m_proxyButton = new QRadioButton(QStringLiteral("Proxy"), methodBox);
    // Radio buttons with the same parent exclude each other, so ticking SSH two lines below
    // unticks this one. SSH is therefore the method shown unless loadSettings() finds another.
    m_proxyButton->setChecked(true);
    m_sshButton = new QRadioButton(QStringLiteral("SSH"), methodBox);
    m_sshButton->setChecked(true);
    m_webSocketButton = new QRadioButton(QStringLiteral("WebSocket"), methodBox);
    m_sslBox = new QCheckBox(QStringLiteral("SSL"), methodBox);
    m_sslBox->setChecked(true);
    auto *methodRow = new QHBoxLayout(methodBox);
    methodRow->addWidget(m_sshButton);
    methodRow->addWidget(m_webSocketButton);
    methodRow->addWidget(m_sslBox);
    methodRow->addWidget(m_proxyButton);

    adminColumn->addSpacing(13);
    adminColumn->addWidget(methodBox);
    adminColumn->addWidget(serverLabel);
    adminColumn->addWidget(m_serverEdit);
    adminColumn->addWidget(portLabel);
    adminColumn->addWidget(m_portEdit);
    adminColumn->addWidget(applicationLabel);
    adminColumn->addWidget(m_applicationEdit);
    auto *optionRow = new QHBoxLayout(optionBox);
    optionRow->addWidget(m_savePasswordBox);
    optionRow->addWidget(m_debugBox);
    adminColumn->addWidget(optionBox);
    auto *renderingRow = new QHBoxLayout(renderingBox);
    renderingRow->addWidget(m_softwareRenderingBox);
    adminColumn->addWidget(renderingBox);
    auto *templateBox = new QGroupBox(tr("Template Edits only in Libre Office"), adminPage);
    m_repgenBox = new QCheckBox(tr("Repgen"), templateBox);
    m_dokgenBox = new QCheckBox(tr("Dokgen"), templateBox);
    // An absent key reads "-1": ticked, like an explicit 1.
    m_repgenBox->setChecked(LoginSettings::parsesAsOneOf(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("rpgTemplates")), {1, -1}));
    m_dokgenBox->setChecked(LoginSettings::parsesAsOneOf(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("dgTemplates")), {1, -1}));
    // clicked() is sent for the user's clicks but not for setChecked(), so filling the boxes from
    // the settings writes nothing back.
    connect(m_repgenBox, &QCheckBox::clicked, this, &LoginForm::forceOpenWithLibre);
    connect(m_dokgenBox, &QCheckBox::clicked, this, &LoginForm::forceOpenWithLibre);
    auto *templateRow = new QHBoxLayout(templateBox);
    templateRow->addWidget(m_repgenBox);
    templateRow->addWidget(m_dokgenBox);
    adminColumn->addWidget(templateBox);
    adminColumn->addStretch();

    // User page.
    auto *userLabel = new QLabel(tr("User:"), userPage);
    m_userEdit = new QLineEdit(userPage);
    m_userEdit->setObjectName(QStringLiteral("userEdit"));
    m_userEdit->setMaximumWidth(125);
    // Focus given to the form as a whole lands in the user field.
    setFocusProxy(m_userEdit);
    auto *passwordLabel = new QLabel(tr("Password:"), userPage);
    m_passwordEdit = new QLineEdit(userPage);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setMaximumWidth(125);

    // Writes into the fields of both pages, so it has to come after the last of them is made.
    loadSettings();

    userColumn->addSpacing(13);
    userColumn->addWidget(userLabel);
    userColumn->addWidget(m_userEdit);
    userColumn->addWidget(passwordLabel);
    userColumn->addWidget(m_passwordEdit);
    userColumn->addStretch();

    m_connectAction = new QAction(tr("Connect"), this);
    m_connectAction->setObjectName(QStringLiteral("connectAction"));
    // An action's shortcuts work only through widgets that carry the action. That is why it is
    // added below to four of the fields and to the OK button.
    m_connectAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_F12)});
    connect(m_connectAction, &QAction::triggered, this, &LoginForm::okPressed);
    m_cancelAction = new QAction(tr("Cancel"), this);
    m_cancelAction->setShortcut(QKeySequence(Qt::Key_Escape));
    if (parent)
        connect(m_cancelAction, SIGNAL(triggered()), parent, LoginSlots::slotText(LoginSlots::mainWindowCloseAction).constData());
    for (QLineEdit *edit : {m_userEdit, m_passwordEdit, m_serverEdit, m_applicationEdit})
        edit->addAction(m_connectAction);

    auto *buttonRow = new QHBoxLayout;
    auto *okButton = new QPushButton(tr("O&K"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // pressed() fires when the button goes down, not when it is let go. okPressed() turns away a
    // second call while an attempt runs.
    connect(okButton, &QPushButton::pressed, this, &LoginForm::okPressed);
    okButton->addAction(m_connectAction);
    auto *cancelButton = new QPushButton(tr("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    if (parent)
        connect(cancelButton, SIGNAL(pressed()), parent, LoginSlots::slotText(LoginSlots::mainWindowCloseAction).constData());
    cancelButton->addAction(m_cancelAction);
    buttonRow->addWidget(okButton);
    buttonRow->addStretch();
    buttonRow->addWidget(cancelButton);

    tabs->addTab(userPage, tr("&User"));
    tabs->addTab(adminPage, tr("&Admin"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
    // Below the tabs, not on the user page: the admin page filled the window and left the user
    // who set the server there no OK or Cancel to press.
    const QMargins page = userColumn->contentsMargins();
    buttonRow->setContentsMargins(page.left(), 0, page.right(), page.bottom());
    layout->addLayout(buttonRow);

    qCDebug(lcLogin) << "LoginForm: Dark mode is" << (ThemeColors::isDarkMode() ? "ON" : "OFF");
    qCDebug(lcLogin) << "LoginForm: Tab colors - inactive bg:" << ThemeColors::tabBackgroundInactive()
             << "active bg:" << ThemeColors::tabBackgroundActive();
    // Chosen in the Options menu, a theme reaches the login window at once, not only after the
    // restart the client asks for.
    followThemeFirst(this, [this] {
        // The six colours are passed in one arg() call, in the order of %1 to %6. They are read
        // inside the lambda, so a later run picks up the colours of the theme then in force.
        setStyleSheet(QStringLiteral(
                          "QTabWidget::pane { border: 0px; top: 4px; } QTabWidget::tab-bar { left: 9px; top:14px; } "
                          "QTabBar::tab { color: %1; min-width: 44px; padding: 5.5px 6px 5.5px 6px; border: 1px solid %2; "
                          "border-bottom: 1px solid %2; background-color: %3; } QTabBar:tab:first { "
                          "border-top-left-radius: 4.2px; border-bottom-left-radius: 4.2px; } QTabBar:tab:last { "
                          "border-top-right-radius: 4.2px; border-bottom-right-radius: 4.2px; } QTabBar::tab:selected { "
                          "color: %4; background-color: %5; } QTabBar::tab:hover:!selected { background-color: %6; }")
                          .arg(ThemeColors::tabTextInactive().name(), ThemeColors::tabBorder().name(),
                               ThemeColors::tabBackgroundInactive().name(), ThemeColors::tabTextActive().name(),
                               ThemeColors::tabBackgroundActive().name(), ThemeColors::tabBackgroundHover().name()));
    });
    followTheme(okButton, [okButton] {
        ButtonStyle::applyStyle(okButton, ButtonStyle::Ok, QStringLiteral(":pics/svg/ja.svg"), 120);
    });
    followTheme(cancelButton, [cancelButton] {
        ButtonStyle::applyStyle(cancelButton, ButtonStyle::Cancel, QStringLiteral(":pics/svg/nein.svg"), 120);
    });
}

// Windows opened without a parent are not deleted by Qt along with the form, so it is done here.
// One already closed and deleted has left a null pointer, and deleting null does nothing.
LoginForm::~LoginForm()
{
    for (const QPointer<QWidget> &window : std::as_const(m_ownWindows))
        delete window.data();
}

// Registers a window that has no parent for deletion in the destructor. Entries of windows deleted
// since are dropped first, so the list does not grow with each window opened and closed.
void LoginForm::keepWindow(QWidget *window)
{
    m_ownWindows.removeAll(nullptr);
    m_ownWindows.append(window);
}

void LoginForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Typing starts in the user field, not on the tab bar.
    if (!m_shownOnce) {
        // Later shows, such as showLogin() after hideLogin(), leave the focus where it was.
        m_shownOnce = true;
        m_userEdit->setFocus();
    }
}

// Takes effect for checks started afterwards, whichever form starts them. An empty factory brings
// back the DownloadManager.
void LoginForm::setUpdateCheckFactory(UpdateCheckFactory factory)
{
    updateCheckFactory() = std::move(factory);
}

// Null before an attempt and again once its outcome is known. The session itself can still be
// alive then: the slots only clear the pointer, and the thread object is deleted after it
// finishes.
TSSH *LoginForm::currentSshSession() const
{
    return sshSession.data();
}

// Null once the update check has decided about the socket or the connection has failed. A socket
// that was released goes on without the form's pointer.
ClientSocket *LoginForm::currentProxySocket() const
{
    return proxySocket.data();
}

QString LoginForm::userName() const
{
    return m_userEdit->text();
}

// Fills the fields from the last login. An empty or absent value leaves its text field alone, so
// the application name set in the constructor stays as the default.
void LoginForm::loadSettings()
{
    MainFrame::teskdebug("LoginForm", "loadSettings", "");
    QSettings store;
    const QString server = store.value(QStringLiteral("server")).toString();
    if (!server.isEmpty())
        m_serverEdit->setText(server);
    const QString user = store.value(QStringLiteral("user")).toString();
    if (!user.isEmpty())
        m_userEdit->setText(user);

    // The store is asked only when an entry can exist: it may take a while to answer.
    const bool saved = store.value(QStringLiteral("save")).toString() == QLatin1String("yes");
    const QString legacyPassword = store.value(QStringLiteral("password")).toString();
    QString password;
    bool storeAnswered = false;
    // Two cases make the credential store worth asking: the user chose to save the password, or an
    // old clear-text one waits to be moved. storeAnswered tells an empty answer from no answer.
    if (saved || !legacyPassword.isEmpty())
        password = LoginPasswordStore::read(&storeAnswered);
    // The old value is used only when the credential store gave nothing. With "abc" in the store
    // and "old" in the settings, the field shows "abc".
    if (password.isEmpty() && !legacyPassword.isEmpty()) {
        password = legacyPassword;
        // Older versions kept it in clear: into the credential store, out of the file.
        if (storeAnswered && LoginPasswordStore::write(legacyPassword)) {
            // Emptied only after the write succeeded, otherwise the sole copy of the password
            // would be lost. sync() then brings the change to the settings at once.
            store.setValue(QStringLiteral("password"), QString());
            store.sync();
        } else {
            qCWarning(lcLogin) << "saved password left where it is, credential store:" << LoginPasswordStore::lastError();
        }
    } else if (saved && !storeAnswered) {
        // The user had asked for saving but the store gave no answer. The field stays empty and
        // the box is still ticked below.
        qCWarning(lcLogin) << "saved password not read, credential store:" << LoginPasswordStore::lastError();
    }
    if (!password.isEmpty())
        m_passwordEdit->setText(password);

    const QString application = store.value(QStringLiteral("application_tesk5")).toString();
    if (!application.isEmpty())
        m_applicationEdit->setText(application);

    const QString method = store.value(QStringLiteral("checked")).toString();
    // These words must match the ones recordLogin() writes. A value that is none of the three, as
    // on the first start, keeps the SSH button ticked.
    if (method == QLatin1String("ssh")) {
        m_sshButton->setChecked(true);
    } else if (method == QLatin1String("proxy")) {
        m_proxyButton->setChecked(true);
    } else if (method == QLatin1String("websocket")) {
        m_webSocketButton->setChecked(true);
        // Read only for this method, because recordLogin() writes it only for this method. An
        // absent key counts as SSL on.
        m_sslBox->setChecked(store.value(QStringLiteral("websocket_ssl"), true).toBool());
    }
    m_savePasswordBox->setChecked(saved);

    // toInt() turns text that is not a number into 0, so an unreadable position means coordinate
    // 0.
    const int x = TESK::readSettingsFromIni(QStringLiteral("Brisel AG"), QStringLiteral("posX")).toInt();
    const int y = TESK::readSettingsFromIni(QStringLiteral("Brisel AG"), QStringLiteral("posY")).toInt();
    move(x, y);
}

void LoginForm::log(const QString &line)
{
    TESK::appendDiagnosticLog(startupLogName, line);
}

// Shown for two seconds in the status bar of the parent window. With a parent that is no
// QMainWindow, or none, the text is dropped.
void LoginForm::showMessage(QString text)
{
    if (auto *window = qobject_cast<QMainWindow *>(parentWidget()))
        window->statusBar()->showMessage(text, 2000);
}

// Ends an attempt as far as the user is concerned: besides the cursor it resets loginInProgress,
// and until that happens okPressed() refuses each further try. Paths on which a login stops or
// completes have to come through here.
void LoginForm::removeCursor()
{
    loginInProgress = false;
    setCursor(Qt::ArrowCursor);
}

// The form is a child of the login window, so the parent is shown. On a form without a parent this
// does nothing.
void LoginForm::showLogin()
{
    if (parentWidget())
        parentWidget()->show();
}

void LoginForm::hideLogin()
{
    if (parentWidget())
        parentWidget()->hide();
}

void LoginForm::enableApp()
{
    m_applicationEdit->setEnabled(true);
}

void LoginForm::disableApp()
{
    m_applicationEdit->setEnabled(false);
}

// Unticks the menu entry, if there is one, without touching the debug window itself.
void LoginForm::debugCheck()
{
    MainFrame::teskdebug("LoginForm", "debugCheck", "");
    if (m_debugAction)
        m_debugAction->setChecked(false);
}

// Shows or hides the debug window of the main frame's listener. Without a MainFrame as parent, or
// before it has a listener, there is nothing to switch.
void LoginForm::debugToggle(bool checked)
{
    MainFrame::teskdebug("LoginForm", "debugToggle", checked ? "true" : "false");
    auto *frame = qobject_cast<MainFrame *>(parentWidget());
    ClientTcp *listener = frame ? frame->clientTcp() : nullptr;
    if (!listener)
        return;
    // The window is made the first time it is asked for. Switching off merely hides it, so the
    // next switching on shows the same window again.
    if (checked && !listener->debugWindow())
        listener->setDebugModus(true, frame);
    // Asked for anew, since the call above may just have made it.
    if (QWidget *window = listener->debugWindow())
        window->setVisible(checked);
}

// The window has no parent, so two things end its life: closing it, through WA_DeleteOnClose, or
// the form's destructor, through keepWindow().
void LoginForm::font()
{
    auto *options = new OptionsTab();
    options->setAttribute(Qt::WA_DeleteOnClose);
    options->setWindowTitle(tr("TESK - Font Settings"));
    connect(options, &OptionsTab::showMessage, this, &LoginForm::showMessage);
    options->move(QCursor::pos());
    keepWindow(options);
    options->show();
}

// Start of each login, from the button, the shortcuts or the automatic retry in
// handleServerConnectFailure(). The order is fixed: turn away duplicates, reset what the last
// attempt left, check the input, record it, then start the chosen road.
void LoginForm::okPressed()
{
    MainFrame::teskdebug("LoginForm", "okPressed", "");
    // loginInProgress covers the attempt up to its connection or failure. startupUpdateCheckQueued
    // covers the time after that on the proxy and WebSocket roads, when the cursor is normal again
    // but the update check has not decided yet.
    if (loginInProgress || startupUpdateCheckQueued) {
        log(QStringLiteral("LOGIN ignored duplicate attempt while already in progress"));
        return;
    }
    if (m_errorBox && m_errorBox->isVisible())
        m_errorBox->close();
    loginInProgress = true;
    // Forgets the socket and the held messages of an earlier attempt, so that the gate cannot
    // apply this attempt's update result to them.
    proxySocket.clear();
    webSocketGateClosed = false;
    pendingWebSocketMessages.clear();
    setCursor(Qt::WaitCursor);

    const QString server = m_serverEdit->text();
    const QString user = m_userEdit->text();
    const QString password = m_passwordEdit->text();
    const QString application = m_applicationEdit->text();
    const int port = m_portEdit->text().toInt();
    // Proxy is what remains when neither of the other two buttons is ticked. The same order of
    // tests is used again below and in recordLogin().
    const QString method = m_sshButton->isChecked()         ? QStringLiteral("ssh")
                           : m_webSocketButton->isChecked() ? QStringLiteral("websocket")
                                                            : QStringLiteral("proxy");
    log(QStringLiteral("LOGIN attempt user=%1 server=%2 port=%3 app=%4 method=%5")
            .arg(user, server, QString::number(port), application, method));

    // The password is tested before the server, so with both fields empty the user is asked for
    // the password first. Each refusal calls removeCursor(), or the next press would count as a
    // duplicate.
    if (password.isEmpty()) {
        log(QStringLiteral("LOGIN rejected locally: empty password"));
        m_passwordEdit->setFocus();
        showMessage(tr("Insert a Password!"));
        removeCursor();
        return;
    }

    // Nothing to connect to: said at once, no attempt made and nothing stored. An empty port
    // field leaves the SSH default.
    const QString portText = m_portEdit->text().trimmed();
    bool portOk = true;
    // For the range test: an empty field counts as 22, "abc" fails through portOk, and "70000" is
    // a number but above 65535.
    const int typedPort = portText.isEmpty() ? 22 : portText.toInt(&portOk);
    // The proxy road connects to the fixed proxyPort, so the content of the port field cannot stop
    // it.
    const bool proxy = !m_sshButton->isChecked() && !m_webSocketButton->isChecked();
    if (server.trimmed().isEmpty()) {
        log(QStringLiteral("LOGIN rejected locally: empty server"));
        m_serverEdit->setFocus();
        showMessage(tr("Insert a Server!"));
        removeCursor();
        return;
    }
    if (!proxy && (!portOk || typedPort < 1 || typedPort > 65535)) {
        log(QStringLiteral("LOGIN rejected locally: port is not a number"));
        m_portEdit->setFocus();
        showMessage(tr("The port must be a number from 1 to 65535!"));
        removeCursor();
        return;
    }

    // The attempt's password in a buffer of its own; the field is emptied once the login is done.
    m_loginPassword.set(password);
    // Recorded before anything is connected, so the entries are there at the next start even if
    // this login fails.
    recordLogin(server, user, m_loginPassword.value(), port, application);

    // The SSH session runs in a thread of its own and reports through slots. The proxy road waits
    // right here for its connection, up to proxyConnectTimeoutMs.
    if (m_sshButton->isChecked())
        startSshRoad(server, user, m_loginPassword.value(), port, application);
    else if (m_webSocketButton->isChecked())
        startWebSocketRoad(server, port, application);
    else
        startProxyRoad(server, user, m_loginPassword.value(), application);
}

// The password to use now. After "abc" was used and the field wiped, this gives the attempt's
// "abc"; once the user types "xyz" over it, it gives "xyz".
QString LoginForm::loginPassword() const
{
    // The attempt's buffer whenever the field shows the same text: a holder that outlives the
    // field's wiping (the diagnostic upload's thread, still connecting) would otherwise keep the
    // field's buffer once the field lets go of it, a second copy.
    const QString typed = m_passwordEdit->text();
    if (typed.isEmpty() || typed == m_loginPassword.value())
        return m_loginPassword.value();
    return typed;
}

// Called when a login has come far enough that the field is no longer needed: proxy connected, SSH
// command executed, or WebSocket authenticated. After an earlier failure the text stays for a
// retry.
void LoginForm::forgetPasswordField()
{
    // Taken from its end one character at a time: each removal writes the string's end mark
    // over the character it removes, in the field's own buffer, so the typed password is not
    // left in freed memory (a buffer the field shares is copied first and left to its holder).
    // Every road holds the attempt's copy instead.
    m_passwordEdit->end(false);
    // The length is taken once, before the first removal. end(false) above also dropped any
    // selection, which backspace() would otherwise remove in one go. Once the field is empty, a
    // further backspace() has no effect.
    for (qsizetype left = m_passwordEdit->text().size(); left > 0; --left)
        m_passwordEdit->backspace();
    // Also drops the edit history.
    m_passwordEdit->setText(QString());
}

// Stores what loadSettings() reads at the next start. The password goes to the credential store
// only; the settings get just the yes or no of the Save Password box.
void LoginForm::recordLogin(const QString &server, const QString &user, const QString &password, int port,
                            const QString &application)
{
    QSettings store;
    if (m_savePasswordBox->isChecked()) {
        // A failed write is logged and the login goes on, since the attempt has its own copy of
        // the password.
        if (!LoginPasswordStore::write(password))
            qCWarning(lcLogin) << "password not saved, credential store:" << LoginPasswordStore::lastError();
        store.setValue(QStringLiteral("save"), QStringLiteral("yes"));
    } else {
        // Logging in with the box unticked also deletes a password saved earlier.
        if (!LoginPasswordStore::remove())
            qCWarning(lcLogin) << "saved password not removed, credential store:" << LoginPasswordStore::lastError();
        store.setValue(QStringLiteral("save"), QStringLiteral("no"));
    }
    // Never the password itself: the key stays for older versions, empty.
    store.setValue(QStringLiteral("password"), QString());
    // Key names and method words are shared with loadSettings(), so a change to one needs the same
    // change in the other.
    store.setValue(QStringLiteral("server"), server);
    store.setValue(QStringLiteral("user"), user);
    store.setValue(QStringLiteral("port"), port);
    store.setValue(QStringLiteral("application_tesk5"), application);
    if (m_sshButton->isChecked()) {
        store.setValue(QStringLiteral("checked"), QStringLiteral("ssh"));
    } else if (m_webSocketButton->isChecked()) {
        store.setValue(QStringLiteral("checked"), QStringLiteral("websocket"));
        // Written for WebSocket only; a login by another method leaves the last SSL choice as it
        // was.
        store.setValue(QStringLiteral("websocket_ssl"), m_sslBox->isChecked());
    } else {
        store.setValue(QStringLiteral("checked"), QStringLiteral("proxy"));
    }
    // The SSH session reads the port from the store when it starts.
    store.sync();
}

// Makes the session thread, connects its reports to the form's slots and starts it. What follows
// happens in those slots: connected, authenticated, ready to launch, executed, or one of the
// failures.
void LoginForm::startSshRoad(const QString &server, const QString &user, const QString &password, int port,
                             const QString &application)
{
    log(QStringLiteral("LOGIN ssh start user=%1 server=%2 port=%3 app=%4")
            .arg(user, server, QString::number(port), application));
    TESK::saveSettingsToIni(QString(), QStringLiteral("sshport"), m_portEdit->text());

    auto *session = new TSSH(server, user, password, application, this);
    // Marks this session as the current attempt. sessionFailed() compares its sender with this
    // pointer, and clearing it forgets the session without stopping its thread.
    sshSession = session;
    // The form answers the session's questions, and the session has to know that before its thread
    // runs.
    session->setPromptTarget(this);
    // Failures reported as error() and fail() alone end the attempt too (the last link), else
    // Connect stayed refused.
    for (const LoginSlots::Link &link : LoginSlots::sessionReports)
        connect(session, LoginSlots::signalText(link.signal).constData(), this, LoginSlots::slotText(link.slot).constData());
    // Started after the reports are connected, since the thread may report at once and a signal
    // without a connection is lost.
    session->start(QThread::NormalPriority);
    connect(session, &QThread::finished, session, &QObject::deleteLater);
}

// Replaces the transport and begins to connect. The password is not handed over here:
// ws_connected() reads it from the field once the gateway has answered.
void LoginForm::startWebSocketRoad(const QString &server, int port, const QString &application)
{
    log(QStringLiteral("LOGIN websocket start user=%1 server=%2 port=%3 app=%4 ssl=%5")
            .arg(m_userEdit->text(), server, QString::number(port), application,
                 m_sslBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0")));
    // The form keeps one transport at a time. Deleting the old one also cuts its connections, so a
    // late report of it cannot reach the slots and be taken for the new attempt's.
    if (webSocketTransport) {
        webSocketTransport->disconnectFromServer();
        delete webSocketTransport;
        webSocketTransport = nullptr;
    }
    webSocketTransport = new WebSocketTransport(this);
    for (const LoginSlots::Link &link : LoginSlots::gatewayReports) {
        connect(webSocketTransport, LoginSlots::signalText(link.signal).constData(), this,
                LoginSlots::slotText(link.slot).constData());
    }
    // Last, after the reports are connected, so that no early result is missed.
    webSocketTransport->connectToServer(server, port, m_sslBox->isChecked());
}

// Connects while the caller waits, so success and failure are both dealt with before it returns.
// On success the socket stays held until the update check has ended.
void LoginForm::startProxyRoad(const QString &server, const QString &user, const QString &password,
                               const QString &application)
{
    auto *socket = new ClientSocket(nullptr, user, password, application);
    // Held before it connects. The matching release() is in onStartupUpdateCheckFinished(),
    // reached when no update was started.
    socket->hold();
    proxySocket = socket;
    log(QStringLiteral("LOGIN proxy start user=%1 server=%2 port=3490 app=%3").arg(user, server, application));
    socket->connectToHost(server, proxyPort);
    // Waits without returning to the event loop, so the form takes no input until the connection
    // stands, fails or the time runs out.
    if (socket->waitForConnected(proxyConnectTimeoutMs)) {
        log(QStringLiteral("LOGIN proxy connected server=%1").arg(server));
        // The socket answers the runtime's password question from the attempt's copy.
        forgetPasswordField();
        showSplash();
        // Queued before removeCursor() on purpose: startupUpdateCheckQueued is set by the time
        // loginInProgress is reset, leaving no gap in which a second press would be accepted.
        queueStartupUpdateCheck(QStringLiteral("proxy_connected"));
        removeCursor();
        return;
    }
    log(QStringLiteral("LOGIN proxy connect failed server=%1").arg(server));
    // Forgotten before it is aborted, so currentProxySocket() no longer offers it. It was made
    // without a parent, so its deletion has to be asked for here.
    proxySocket.clear();
    // Never used again.
    socket->abort();
    socket->deleteLater();
    // The attempt has to be over before the failure is handled: a reconnected VPN leads to another
    // okPressed(), which would be refused while loginInProgress is set.
    removeCursor();
    handleServerConnectFailure(server, tr("Could not connect to Host"));
    removeCursor();
}

void LoginForm::showSplash()
{
    // One splash serves every attempt; it is only hidden when it fades out.
    SplashScreen *splash = SplashScreen::instance();
    if (!splash)
        splash = new SplashScreen();
    splash->showSplash();
}

// Fades out the splash if one was ever made; a failure before the first splash finds none and does
// nothing.
void LoginForm::closeSplash()
{
    if (SplashScreen *splash = SplashScreen::instance())
        splash->finish(this);
}

QErrorMessage *LoginForm::errorBox()
{
    // Made at the first error: building it took a sixth of the login form's start-up.
    if (!m_errorBox)
        m_errorBox = new QErrorMessage(this);
    return m_errorBox;
}

// Logs and shows the text, nothing more. It does not end the attempt; the SSH failure slots call
// endSshAttempt() for that.
void LoginForm::error(QString text)
{
    log(QStringLiteral("LOGIN error=%1").arg(text));
    errorBox()->showMessage(text);
}

// Only the connection stands, authentication is still to come. The attempt therefore stays in
// progress and the password stays in its field.
void LoginForm::m_c_established()
{
    log(QStringLiteral("LOGIN ssh connected server=%1").arg(m_serverEdit->text()));
    showMessage(QStringLiteral("Verbindung hergestellt!"));
    showSplash();
}

void LoginForm::m_c_success()
{
    log(QStringLiteral("LOGIN ssh authenticated user=%1").arg(m_userEdit->text()));
    showMessage(QStringLiteral("Authentifizierung erfolgreich!"));
}

void LoginForm::m_c_envset()
{
    log(QStringLiteral("LOGIN ssh environment set"));
    showMessage(QStringLiteral("Umgebung wurde gesetzt!"));
}

// The SSH login has succeeded. The session is forgotten before the rest, so when it later ends,
// sessionFailed() no longer recognises it and leaves the form alone.
void LoginForm::m_c_executed(QString command)
{
    waitingForSshLaunch = false;
    sshSession.clear();
    // The login is complete: a failure before this point keeps the field for a retry.
    forgetPasswordField();
    log(QStringLiteral("LOGIN ssh command executed cmd=%1").arg(command));
    showMessage(QStringLiteral("Script : \"%1\" wird gestartet!").arg(command));
    removeCursor();
    auto *statistic = new UserStatistic(QStringLiteral("ssh"), m_userEdit->text());
    // The host is filled in before initialise() runs, as the constructor takes only the road and
    // the user.
    statistic->host = m_serverEdit->text();
    statistic->initialise();
}

// Common end of each failed SSH attempt: password back in the field, splash gone, form ready for
// another try.
void LoginForm::endSshAttempt()
{
    // A login that failed after its command ran (the program not on the server) gives the field
    // the password back for the retry, in the buffer it already lives in.
    if (m_passwordEdit->text().isEmpty() && !m_loginPassword.isEmpty())
        m_passwordEdit->setText(m_loginPassword.value());
    closeSplash();
    removeCursor();
}

// The remote command could not be run. As in the other failure slots, sshSession is cleared first,
// so a general failure report from the same session that follows is ignored and the user sees one
// error, not two.
void LoginForm::commandfailed(int code, QString command)
{
    Q_UNUSED(code);
    waitingForSshLaunch = false;
    sshSession.clear();
    log(QStringLiteral("LOGIN ssh command failed err=%1").arg(command));
    error(QStringLiteral("Script : %1 nicht gefunden!").arg(command));
    endSshAttempt();
}

void LoginForm::authfailed(int rc, QString text)
{
    Q_UNUSED(text);
    waitingForSshLaunch = false;
    sshSession.clear();
    log(QStringLiteral("LOGIN ssh auth failed rc=%1 user=%2").arg(rc).arg(m_userEdit->text()));
    // Only code 1 is told as a wrong user name or password; other codes get the general text. The
    // number is shown in both cases.
    const QString reason = rc == 1 ? QStringLiteral("Die Kombination aus Username und Passwort existiert nicht.")
                                   : QStringLiteral("Fehler beim Authentifizieren! Abbruch!");
    error(reason + QStringLiteral(" Fehlercode : ") + QString::number(rc));
    endSshAttempt();
}

void LoginForm::connectionfailed(int rc, QString text)
{
    waitingForSshLaunch = false;
    sshSession.clear();
    log(QStringLiteral("LOGIN ssh connection failed rc=%1 err=%2 server=%3").arg(rc).arg(text, m_serverEdit->text()));
    const QString message = QStringLiteral("Verbindung zum Host : ") + text + QStringLiteral(" fehlgeschlagen. Fehlercode : ")
                            + QString::number(rc);
    // Before the failure is handled, for two reasons: the retry it may queue needs loginInProgress
    // reset, and okPressed() reads the password from the field, which this call fills again if it
    // was empty.
    endSshAttempt();
    handleServerConnectFailure(m_serverEdit->text(), message);
}

// Catches failures that no more specific slot has dealt with. It shows no message, it only makes
// the form usable again.
void LoginForm::sessionFailed()
{
    // A session that already ended its attempt through a failure slot has been forgotten.
    if (sender() != sshSession.data())
        return;
    waitingForSshLaunch = false;
    sshSession.clear();
    endSshAttempt();
}

// Before showing the error it asks whether the maintenance VPN was the cause and could be brought
// back. Callers must have ended the attempt already, because one of the answers logs in again.
void LoginForm::handleServerConnectFailure(const QString &host, const QString &message)
{
    switch (NetBirdInstaller::reconnectIfOffline(host)) {
    case 3:
        log(QStringLiteral("LOGIN netbird reconnected -> auto-retry login"));
        NotificationManager::instance()->showInfo(tr("Maintenance VPN (NetBird) reconnected — signing you in…"), 4000);
        // The retry runs okPressed() from its start, so it reads the fields afresh and checks them
        // again. With the form as context, it is dropped if the form is destroyed within the 400
        // ms.
        QTimer::singleShot(400, this, &LoginForm::okPressed);
        break;
    case 2:
        log(QStringLiteral("LOGIN netbird NeedsLogin -> manual reconnect"));
        error(message
              + tr("\n\nThe maintenance VPN (NetBird) is not logged in. Please reconnect it, then try again."));
        break;
    case 4:
        log(QStringLiteral("LOGIN netbird reconnect failed"));
        error(message
              + tr("\n\nThe maintenance VPN (NetBird) appears offline and could not be reconnected "
                   "automatically. Please reconnect it, then try again."));
        break;
    // Neither answer adds advice about the VPN, so the plain connection error is shown. A number
    // not listed in this switch shows nothing.
    case 0:
    case 1:
        error(message);
        break;
    default:
        break;
    }
}

// Asks about a server with an unknown key and waits for the answer, which the session needs before
// it can go on. Only Yes gives true; No is the default button, so pressing Enter refuses.
bool LoginForm::confirmHostKey(QString host, QString keyType, QString fingerprint)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QStringLiteral("BRISEL"),
                                                tr("The server %1 is not known yet.\n\nKey type: %2\nSHA-256 "
                                                   "fingerprint: %3\n\nTrust this server and remember its key?")
                                                    .arg(host, keyType, fingerprint),
                                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("hostKeyQuestion"));
    box->setDefaultButton(QMessageBox::No);
    const int answer = box->exec();
    // exec() runs an event loop in which the form, and the box as its child, may be destroyed. The
    // QPointer is then null and the box must not be touched.
    if (box)
        box->deleteLater();
    return answer == QMessageBox::Yes;
}

// Tells of a key that did not pass. There is nothing to choose, so the box is shown without
// waiting and deletes itself when closed.
void LoginForm::reportHostKeyProblem(QString host, QString keyType, QString fingerprint, QString problem)
{
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("BRISEL"),
                                tr("%1: %2.\n\nThe server now shows this key:\nKey type: %3\nSHA-256 fingerprint: "
                                   "%4\n\nThe login was stopped. If the server's key was changed on purpose, remove "
                                   "its old entry from ~/.ssh/known_hosts.")
                                    .arg(host, problem, keyType, fingerprint),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("hostKeyProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

// Puts one question of the server to the user. The list tells two cases apart: cancelled gives an
// empty list, while OK on an empty field gives a list with one empty string.
QStringList LoginForm::answerPrompt(QString name, QString instruction, QString prompt, bool echo)
{
    QPointer<QInputDialog> dialog = new QInputDialog(this);
    dialog->setWindowTitle(name.isEmpty() ? QStringLiteral("BRISEL") : name);
    dialog->setLabelText(instruction.isEmpty() ? prompt : instruction + QStringLiteral("\n\n") + prompt);
    // The server says whether the answer may be seen while typing; without echo it is masked like
    // a password.
    dialog->setTextEchoMode(echo ? QLineEdit::Normal : QLineEdit::Password);
    const int result = dialog->exec();
    // The dialog went away with the form while it was open; that counts as cancelled.
    if (!dialog)
        return {};
    QStringList answer;
    if (result == QDialog::Accepted)
        answer.append(dialog->textValue());
    // The answer has been copied out. The text is taken from the dialog at once, because
    // deleteLater() acts only when control is back in the event loop.
    dialog->setTextValue(QString());
    dialog->deleteLater();
    return answer;
}

// Second step of the WebSocket road: the connection stands and the login data is sent. They are
// read from the fields now, so the password must not have been wiped before; that happens in
// ws_authenticated().
void LoginForm::ws_connected()
{
    MainFrame::teskdebug(QStringLiteral("LoginForm"), QStringLiteral("ws_connected"),
                         QStringLiteral("WebSocket connected to gateway"));
    log(QStringLiteral("LOGIN websocket connected server=%1 ssl=%2")
            .arg(m_serverEdit->text(), m_sslBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0")));
    showMessage(tr("Connected to gateway, authenticating..."));
    showSplash();
    if (webSocketTransport)
        webSocketTransport->sendGatewayLogin(m_userEdit->text(), m_passwordEdit->text(), m_applicationEdit->text());
}

// The gateway accepted the login. From here messages for the main frame are held back until the
// update check has ended.
void LoginForm::ws_authenticated()
{
    MainFrame::teskdebug(QStringLiteral("LoginForm"), QStringLiteral("ws_authenticated"),
                         QStringLiteral("Gateway authentication successful"));
    log(QStringLiteral("LOGIN websocket authenticated user=%1 app=%2").arg(m_userEdit->text(), m_applicationEdit->text()));
    showMessage(tr("Authentication successful!"));
    forgetPasswordField();
    // Closed before the check is queued, so that messages arriving in between are kept. The list
    // is emptied so that it holds only this session's messages.
    webSocketGateClosed = true;
    pendingWebSocketMessages.clear();
    // Before removeCursor(), as on the proxy road, so that one flag takes over from the other
    // without a gap.
    queueStartupUpdateCheck(QStringLiteral("websocket_authenticated"));
    removeCursor();
    auto *frame = qobject_cast<MainFrame *>(parentWidget());
    // Hands the connection to the main frame's listener; the form stays the transport's parent.
    if (frame && frame->clientTcp())
        frame->clientTcp()->setWebSocketTransport(webSocketTransport);
}

// The password stays in the field for a correction. The gate needs no reset, since it is closed
// only after a successful authentication.
void LoginForm::ws_authFailed(QString message)
{
    MainFrame::teskdebug(QStringLiteral("LoginForm"), QStringLiteral("ws_authFailed"), message);
    log(QStringLiteral("LOGIN websocket auth failed user=%1 reason=%2").arg(m_userEdit->text(), message));
    errorBox()->showMessage(tr("Authentication failed: %1").arg(message));
    closeSplash();
    removeCursor();
}

void LoginForm::ws_connectionError(QString message)
{
    MainFrame::teskdebug(QStringLiteral("LoginForm"), QStringLiteral("ws_connectionError"), message);
    log(QStringLiteral("LOGIN websocket connection error server=%1 error=%2").arg(m_serverEdit->text(), message));
    // The connection may break while the gate is closed. Messages held for it are of no use any
    // more, and the update check ending later then finds the gate open and leaves the transport
    // alone.
    webSocketGateClosed = false;
    pendingWebSocketMessages.clear();
    errorBox()->showMessage(tr("WebSocket connection error: %1").arg(message));
    closeSplash();
    removeCursor();
}

// Passes a gateway message on, or holds it while the gate is closed.
// onStartupUpdateCheckFinished() calls it again for each held message, in the order of arrival.
void LoginForm::ws_messageReceived(QString message)
{
    // Only the first 100 characters go to the trace.
    MainFrame::teskdebug(QStringLiteral("LoginForm"), QStringLiteral("ws_messageReceived"), message.left(100));
    if (webSocketGateClosed) {
        pendingWebSocketMessages.append(message);
        return;
    }
    if (auto *frame = qobject_cast<MainFrame *>(parentWidget()))
        frame->processWebSocketMessage(message);
}

// Starts the update check for the proxy and WebSocket roads, one at a time. The flag set here also
// makes okPressed() refuse until onStartupUpdateCheckFinished() resets it.
void LoginForm::queueStartupUpdateCheck(const QString &reason)
{
    if (startupUpdateCheckQueued) {
        log(QStringLiteral("LOGIN update check already queued reason=%1").arg(reason));
        return;
    }
    startupUpdateCheckQueued = true;
    log(QStringLiteral("LOGIN queue startup update check reason=%1 user=%2 server=%3")
            .arg(reason, m_userEdit->text(), m_serverEdit->text()));
    // With a delay of 0 the check starts from the event loop, after the calling slot has finished
    // its own steps. If the form is destroyed first, it does not start.
    QTimer::singleShot(0, this, [this, reason] { runUpdateCheck(false, reason, QString()); });
}

// Runs one update check and has its result brought to onStartupUpdateCheckFinished() together with
// the reason. It returns before the search begins; the reason is what tells the gate which road is
// waiting.
void LoginForm::runUpdateCheck(bool interactive, const QString &reason, const QString &fetchedSource)
{
    log(QStringLiteral("STARTUP checkForUpdate user=%1 server=%2 interactive=%3 reason=%4")
            .arg(m_userEdit->text(), m_serverEdit->text(), interactive ? QStringLiteral("1") : QStringLiteral("0"),
                 reason));
    auto *legacy = new MasterUpdate(nullptr);
    legacy->run();

    QObject *check = makeUpdateCheck(this, interactive, fetchedSource);
    // By name: the check of a test is not a DownloadManager. The relay dies with the check.
    auto *relay = new UpdateGateRelay(this, reason, check);
    const QByteArray finished = LoginSlots::signalText(LoginSlots::updateCheckFinished);
    // The relay is connected ahead of deleteLater(), and deletion waits for the event loop, so the
    // result is delivered while check and relay still exist.
    connect(check, finished.constData(), relay, SLOT(finished(bool)));
    connect(check, finished.constData(), check, SLOT(deleteLater()));
    // Started from the event loop, when both connections above are in place. With the check as
    // context, nothing is called on one that has been deleted.
    QTimer::singleShot(0, check, [check] {
        if (auto *manager = qobject_cast<DownloadManager *>(check))
            manager->searchForUpdate();
        else
            QMetaObject::invokeMethod(check, LoginSlots::methodName(LoginSlots::updateCheckSearch).constData());
    });
}

// The SSH session is about to run its command and waits for the form's word. The same check as on
// the other roads gives it, here with the update source the session already holds.
void LoginForm::m_c_readyToLaunch(QString command)
{
    log(QStringLiteral("LOGIN ssh ready to launch cmd=%1").arg(command));
    if (TSSH *session = sshSession.data()) {
        // Set before the check starts, because the gate acts on this road only while it is set.
        waitingForSshLaunch = true;
        runUpdateCheck(false, QStringLiteral("ssh_prelaunch"), session->updateSource());
        return;
    }
    log(QStringLiteral("LOGIN ssh readyToLaunch without pending TSSH"));
}

// The user's own request from the menu. Its reason matches none of the roads, so the result
// neither releases nor cancels a session.
void LoginForm::checkForUpdate()
{
    runUpdateCheck(true, QStringLiteral("manual"), QString());
}

// The gate at the end of each update check. The reason picks the road and updateStarted the
// outcome: false lets the waiting session go on, true ends it so that the update can proceed.
void LoginForm::onStartupUpdateCheckFinished(bool updateStarted, const QString &reason)
{
    const bool proxyRoad = reason == QLatin1String("proxy_connected");
    const bool webSocketRoad = reason == QLatin1String("websocket_authenticated");
    // Only these two roads go through queueStartupUpdateCheck(). A manual or SSH check that ends
    // meanwhile must not unlock a login still waiting for its own.
    if (proxyRoad || webSocketRoad)
        startupUpdateCheckQueued = false;
    log(QStringLiteral("LOGIN update check finished reason=%1 updateAvailable=%2 waitingForSsh=%3")
            .arg(reason, updateStarted ? QStringLiteral("1") : QStringLiteral("0"),
                 waitingForSshLaunch ? QStringLiteral("1") : QStringLiteral("0")));

    if (proxyRoad && proxySocket) {
        ClientSocket *socket = proxySocket.data();
        // Forgotten before the outcome is carried out, so a second result cannot release or shut
        // down the same socket again.
        proxySocket.clear();
        if (!updateStarted) {
            log(QStringLiteral("LOGIN proxy session continuing after update check"));
            socket->release();
        } else {
            log(QStringLiteral("LOGIN proxy session canceled due to available update"));
            socket->shutdown();
        }
        return;
    }
    // If the connection failed during the check, ws_connectionError() has opened the gate already
    // and nothing is left to decide.
    if (webSocketRoad && webSocketGateClosed) {
        // Opened before the held messages are passed on; with it still closed,
        // ws_messageReceived() would put each of them back on the list.
        webSocketGateClosed = false;
        // Takes the messages out and leaves the list empty. Held A, B and C are then delivered in
        // that order; if an update was started they are dropped.
        const QStringList held = std::exchange(pendingWebSocketMessages, QStringList());
        if (!updateStarted) {
            log(QStringLiteral("LOGIN websocket session continuing after update check"));
            for (const QString &message : held)
                ws_messageReceived(message);
        } else {
            log(QStringLiteral("LOGIN websocket session canceled due to available update"));
            if (webSocketTransport)
                webSocketTransport->disconnectFromServer();
        }
        return;
    }
    // All three must hold: a session that failed during the check has reset the flag and the
    // pointer, and a late result then changes nothing.
    if (reason == QLatin1String("ssh_prelaunch") && waitingForSshLaunch && sshSession) {
        waitingForSshLaunch = false;
        if (!updateStarted) {
            log(QStringLiteral("LOGIN ssh launch continuing after update check"));
            // The pointer is kept here, because the session still has to report whether its
            // command ran; m_c_executed() or a failure slot clears it.
            sshSession->allowExecute();
        } else {
            log(QStringLiteral("LOGIN ssh launch canceled due to available update"));
            sshSession->cancelExecute();
            sshSession.clear();
        }
    }
}

// Shown without a parent and above other windows, so it does not depend on the login window being
// visible. It deletes itself when closed.
void LoginForm::showUpdateError()
{
    auto *dialog = new Dialog(tr("TESK Update"), tr("TESK update available. Windows 7 or higher needed."), QString(),
                              QStringLiteral("stop"), nullptr, Qt::WindowStaysOnTopHint, false);
    dialog->setBriselStyle();
    dialog->createButton(1, QStringLiteral("Ok"), QStringLiteral("Ok"), QStringLiteral("ok_gruen.png"));
    QAction *ok = dialog->getAction(QStringLiteral("Ok"));
    ok->setShortcut(QKeySequence(Qt::Key_F12));
    connect(ok, SIGNAL(triggered()), dialog, SLOT(close()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->move(600, 400);
    dialog->show();
}

// A ticked box is stored as "0", matching the test in the constructor. When reportWrite() returns
// false the restart notice is left out, since there is no new setting to apply.
void LoginForm::changeGraphicSettings()
{
    if (!reportWrite(TESK::saveGraphicSettings(m_softwareRenderingBox->isChecked() ? QStringLiteral("0")
                                                                                      : QStringLiteral("1"))))
        return;
    NotificationManager::instance()->showInfo(tr("Rendering setting changed. Please restart TESK to apply."),
                                              toastDurationMs);
}

// Serves both boxes and writes both values whichever was clicked. Each write is made before the
// results are combined, so a failure of the first does not skip the second, and one report covers
// the two.
void LoginForm::forceOpenWithLibre()
{
    const bool repgen = TESK::saveSettingsToLocalIni(QString(), QStringLiteral("rpgTemplates"),
                                                     m_repgenBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    const bool dokgen = TESK::saveSettingsToLocalIni(QString(), QStringLiteral("dgTemplates"),
                                                     m_dokgenBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    reportWrite(repgen && dokgen);
}

void LoginForm::sendMessageWidget()
{
    // Made at the first use and used again for later messages.
    if (!m_makerMessage)
        m_makerMessage = new MakerMessage(this);
    m_makerMessage->sendMessageWidget();
}

void LoginForm::collectSupportInformations()
{
    SupportInformation::collect(this);
}

void LoginForm::openTesk3()
{
    // If the old program was not started, the client stays open.
    if (!SupportInformation::startTesk3(SupportInformation::tesk3ProgramPath(), this))
        return;
    // The old program has a moment to come up; then the client ends as on every quit.
    QTimer::singleShot(5000, Qt::CoarseTimer, QCoreApplication::instance(), [] {
        // The timer's context is the application, not the form, so the client also ends if the
        // form is gone by then. The main frame is looked up only now, five seconds later, for the
        // same reason.
        if (MainFrame::lastmainframe)
            MainFrame::lastmainframe->closeTESK();
        else
            QCoreApplication::quit();
    });
}

void LoginForm::openQuickSupport()
{
    QuickSupport::openQuickSupport(this);
}

void LoginForm::hosts()
{
    MainFrame::teskdebug("LoginForm", "hosts", "");
    // The form is the dialog's parent, so an editor still open is deleted with it. Each call makes
    // a new one.
    new HostsData(this);
}

#include "LoginForm.moc"
