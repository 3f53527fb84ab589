#pragma once

#include "ArrayRowBatch.h"
#include "FglTypes.h"
#include "KeyBuffer.h"
#include "TypeAheadEcho.h"

#include <QAtomicInt>
#include <QDomDocument>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class Context;
class FglForm;
class DashboardView;
class HostingWindow;
class Prompt;
class QKeyEvent;
class QKeySequence;
class HtmlEditor;
class TextEditorWidget;
class QTimer;
class TableView;
class ModuleContainer;
class ComboBox;
class DashboardItem;
class Progress;
class WebBrowser;

// The GUI-side driver of one running 4GL program. The protocol session reaches it almost only
// by queued invocations of its slots by name, so the slots are the command API of the screen.
// It lives in the GUI thread; its windows, dialogs, timers and replies hang off it.
//
// Test hook: with setRecording(true) every slot also appends one Invocation (slot name,
// arguments as text: QString as is, int decimal, bool "true"/"false", QStringList joined by
// "|", QUrl its toString(), QDomDocument its compact text) to a thread-safe log and emits
// invoked(name) when it is done; modal message boxes are then not run, since no user answers
// them. Off by default.
class ScreenHandler : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QWidget>)
    // Tests set single pieces of state that no command sets alone (tests/support).
    friend class ScreenHandlerTestAccess;

public:
    struct Invocation
    {
        QString slot;
        QStringList arguments;
    };

    // A dashboard tile asked for before the program's dashboard exists.
    struct PendingDashboardItem
    {
        QString aktivitaet;
        QString icon;
        QString text;
        QString runtxt;
        QString historyJson;
        QString widgetType;
        QString secondaryText;
        bool subscribed = false;
    };
    static constexpr int maxPendingDashboardItems = 500;
    int pendingDashboardItemCount() const { return int(m_pendingDashboardItems.size()); }

    explicit ScreenHandler(QObject *parent = nullptr);
    ~ScreenHandler() override;

    // ---- recording log (test hook, thread-safe) ----
    // The engine's calls into the handler, as HandlerCall delivers them.
    static void setRecording(bool on);
    static bool isRecording();
    void appendInvocation(const Invocation &invocation);
    QList<Invocation> invocations() const;
    QStringList invokedSlots() const;
    void clearInvocations();
    // Constructed and not yet destroyed: an address the session thread holds may be gone.
    static bool isLive(const ScreenHandler *handler);
    // The live handler's number, unique in the process; 0 when that address holds none.
    static int liveSerial(const ScreenHandler *handler);

    // ---- shared by all handlers ----
    // Handlers created so far; the newest is named after it.
    static int handlerCount();
    // The handler whose program announced a RUN, and its mode; consumed by the main window.
    static ScreenHandler *pendingRunParent();
    static int pendingRunMode();
    static void setPendingRun(ScreenHandler *parent, int mode);
    static void clearPendingRun();
    // The handler whose launch animation runs, null when none.
    static ScreenHandler *launchAnimHandler();

    // ---- program and RUN state (GUI thread) ----
    // ENVELOPE ID; every event reply carries it as ENVELOPEID.
    int envelopeId() const { return m_run.pid; }
    // ENVELOPE PID: the process id of the 4GL program.
    int processId() const { return m_run.p_pid; }
    void setEnvelopeIds(int pid, int p_pid);
    // The program name without "./", as the GUI thread keeps it.
    QString guiThreadProgramName() const { return m_run.programm_name; }
    // A RUN of this program is running; its mode (2: the parent keeps running) and program.
    bool runInfo() const { return m_run.b_runinfo; }
    int runMode() const { return m_run.i_mode; }
    QString runProgramName() const { return m_run.programm_name_run; }
    // Process id of the RUN child, 0 until found.
    int runChildPid() const { return m_run.p_pid_p; }
    void setRunChildPid(int p_pid) { m_run.p_pid_p = p_pid; }
    // The mode-2 RUN still to be passed on, empty when none.
    QString pendingRunName() const { return m_run.qs_pendingRunName; }
    bool pendingRunMode2() const { return m_run.b_pendingRunMode2; }
    // A child program took the mode-2 RUN over.
    void clearPendingRunMode2();
    // Disables the current window 1 s after a RUN start; null when none runs.
    QTimer *runDisableTimer() const;

    // ---- RUN links ----
    ScreenHandler *runParentHandler() const { return m_runLink.p_runParent.data(); }
    ScreenHandler *containerParentFallback() const { return m_runLink.fallbackContainerParent.data(); }
    int runParentMode() const { return m_runLink.m_runParentMode; }
    bool runParentViaActiveOrigin() const { return m_runLink.b_runParentViaActiveOrigin; }
    // The RUN parent found for this handler: both parent links, how it was found, its mode.
    void linkRunParent(ScreenHandler *parent, bool viaActiveOrigin, int mode);
    // Both parent links gone; the mode stays.
    void dropRunParent() { linkRunParent(nullptr, false, m_runLink.m_runParentMode); }
    void setRunParentMode(int mode) { m_runLink.m_runParentMode = mode; }

    // ---- window context as the GUI thread keeps it ----
    QString windowModuleContext() const { return m_context.qs_moduleContext; }
    QString windowContextType() const { return m_context.qs_contextType; }
    QString windowCompanyId() const { return m_context.qs_companyId; }
    QString firma() const { return m_context.qs_firma; }
    QString databaseName() const { return m_context.qs_databaseName; }
    // Title of all windows of the program.
    QString interfaceText() const { return m_context.qs_interfaceText; }

    // ---- windows ----
    // Windows in order of creation, newest last.
    QList<QPointer<FglForm>> forms() const { return m_window.ql_forms; }
    // The hidden placeholder window, null when none.
    FglForm *dummyForm() const;
    int formShown() const { return m_window.i_formShown; }
    // The program's progress window, null when none.
    Progress *progressWindow() const;
    // The newest PROMPT window, null when none.
    Prompt *prompt() const;
    // Hides, closes and drops the newest PROMPT window.
    void discardPrompt();

    // ---- input ----
    // Dialog contexts by nesting level.
    QList<Context *> contexts() const;
    // Type-ahead key events.
    const KeyBuffer &keyBuffer() const { return m_input.ql_keybuffer; }
    void bufferKey(std::unique_ptr<QKeyEvent> key);
    void bufferKey(QKeyEvent *key) { bufferKey(std::unique_ptr<QKeyEvent>(key)); } // takes ownership
    // The keys shown while the program was busy stay shown but are not typed again.
    void clearKeyBuffer()
    {
        m_input.ql_keybuffer.clear();
        m_input.typeAheadEcho.clear();
    }
    bool replaying() const { return m_input.b_replaying; }
    bool firstWaitDone() const { return m_input.b_firstWaitDone; }
    // The operation that last disarmed the form; the watchdog's last verdict.
    QString lastDisarm() const { return m_input.qs_lastDisarm; }
    QString lastWatchdogVerdict() const { return m_input.qs_lastWatchdogVerdict; }
    void setLastTriggeredButton(QWidget *button);
    // NEXT FIELD loop breaker: the current run of identical requests.
    QString lastNextFieldName() const { return m_input.lastNextFieldName; }
    int nextFieldRepeatCount() const { return m_input.nextFieldRepeatCount; }

    // ---- protocol timer, input watchdog, loading bar, launch animation ----
    int protocolTimeouts() const { return m_watchdog.i_protocolTimeouts; }
    qint64 stuckSince() const { return m_watchdog.i64_stuckSince; }
    bool waitToastShown() const { return m_watchdog.b_waitToastShown; }
    qint64 recoveredAt() const { return m_watchdog.i64_recoveredAt; }
    qint64 recoveredStuckMs() const { return m_watchdog.i64_recoveredStuckMs; }
    qint64 busySince() const { return m_watchdog.i64_busySince; }
    bool loadingBarShown() const { return m_watchdog.b_loadingBarShown; }
    FglForm *loadingBarForm() const;
    bool launchAnimRunning() const { return m_watchdog.b_launchAnimRunning; }
    qint64 launchAnimStart() const { return m_watchdog.i64_launchAnimStart; }

    // Timings that tests shorten or drive; the defaults are the client's.
    struct Timing
    {
        int protocolTimeoutMs = 5000;
        int watchdogPeriodMs = 2000;
        int loadingBarPeriodMs = 150;
        int launchAnimLimitMs = 15000;
        int launchAnimMinimumMs = 500;
    };
    void setTiming(const Timing &timing);
    // The clock of the watchdog, loading bar and launch animation (ms since the epoch).
    void setClock(std::function<qint64()> clock);
    qint64 now() const;

    // Dialog contexts: the one of that nesting level, created on demand; the last one.
    Context *getContext(int i_context);
    void freeContext(int i_context);
    Context *getCurrentContext() const;
    void setInputFields(QStringList qsl_fields);

    // Resource lists: command text to icon (.4id), key sequence or text to shortcut (.4sc).
    QString getIconForCommand(QString const &text) const;
    QString getShortcutForText(const QString &text) const;
    QString getTextForShortcut(const QKeySequence &sequence) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The session that gets replies directly (SSH-tunnel sessions only); null otherwise.
    // Written on the protocol thread, read on the GUI thread.
    void setDirectReplySession(QObject *session);
    QObject *directReplySession() const;

    // Thread-safe reads, also from protocol threads.
    QString programName() const;
    QString database() const;
    QString contextCompanyId() const;
    // The module context of the last setWindowContext that gave one.
    QString moduleContext() const;
    // The ENV pairs of PROGRAMSTARTUP ("A4GL_VERSION", "XML_VERSION"); missing names read empty.
    QString envValue(const QString &name) const;
    QHash<QString, QString> environment() const;

    // Number of windows created minus one (-1 before the first); safe from any thread.
    int getCurrForm() const;
    int getCurrWindow() const;

    // GUI thread: the current form, or null. The protocol engine asks for it only in calls it
    // runs on the GUI thread.
    FglForm *currForm() const;
    // GUI thread: the dashboard view, null until a form attribute "dashboard" created one.
    DashboardView *dashboard() const;
    void setDashboard(DashboardView *view);
    // GUI thread: the HTML editor made by the last createEditor, or null. Its closed flag is
    // atomic, so the session that waits for it may poll it from its own thread.
    HtmlEditor *currentEditor() const;

    // Hands one reply to the protocol session without any form handling.
    void makeFglFormResponse(QString reply);

    // Registers the "pics" search path prefix (working directory pics/ and images/, earlier
    // paths, ":/pics/"). Called directly from a protocol thread.
    static void setSearchPaths();

    // GUI thread: true while a form window of this handler is open.
    bool hasOpenWindow() const;

    int heldReplyCount() const { return int(m_input.ql_directReplies.size()); }
    bool isProtocolTimerActive() const;
    // Any thread, for an address the session holds. True while the handler lives and its
    // program has had no window and no form laid out: a reply then needs nothing of the GUI
    // thread (sendDirect would only hand it on), so its session may write it itself once the
    // GUI thread has run what the session sent before.
    static bool isWindowless(const ScreenHandler *handler);
    // Any thread. False while the live handler's protocol timer is stopped and no reply went
    // out since: the next envelope then need not stop it. True for a handler that is gone.
    static bool isProtocolTimerArmed(const ScreenHandler *handler);

    void checkFields();

    // Hides or shows fields and table columns named by canonical key or alias, in request
    // order (the last request for a key wins).
    void setFieldsHidden(const QList<std::pair<QString, bool>> &fields);

    // 1 while the program's progress window exists, else 0.
    int isProgressWindowOpen() const;

    // Starts the mail programs of the desktop services, detached; tests put a recorder here.
    // Null restores the real start.
    using ProgramStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void setProgramStarter(ProgramStarter starter);

    // GUI thread: the browser the help calls reuse, null when none; the help-chat context of
    // the last help call.
    WebBrowser *helpBrowser() const;

    // Kept for the desktop services although no command reaches them: the legacy update
    // check, its error notice, the office choice window and opening a transferred file.
    void checkForUpdate();
    void showUpdateError();
    void createStdProgWindow();
    void executeFile(int wait, QString fileName);
    QJsonObject lastHelpContext() const { return m_lastHelpContext; }

signals:
    void fglFormResponse(QString reply);
    void windowCreated();
    // Test hook: emitted after a slot has recorded itself and done its work.
    void invoked(QString slotName);

public slots:
    // Life cycle and protocol timer
    void checkFglformState();
    void setUpdatesEnabled(bool en);
    void setWaitCursor();
    void setClearEvents();
    void startProtocolTimer();
    void stopProtocolTimer();
    void protocolTimeout();

    // Input wait and replies
    void waitForEvent();
    void processResponse();
    void sendDirect(QString cmd);
    void batchEventConsumed();
    void setEvent(QString event, QString attribute, QString id);
    void clearEvents();
    void sendBeforeEvents();
    void replayKeyboard();

    // Dialog contexts
    void setFormOpts(QString type, bool value, int i_context);
    void setFormOpts(QString type, QString attribute, int value);
    void free(QString type);

    // Watchdog, loading bar, launch animation
    void checkInputWatchdog();
    void checkLoadingBar();
    void startLaunchAnimation();
    void stopLaunchAnimation();

    // Messages, boxes, prompts
    void MsgBox(QString title, QString text, QString logo, QString buttons, QString defButton,
                int reply);
    void createPrompt(QString text, int charMode, int fieldAttribute, QString style);
    void displayError(QString text);
    void displayMessage(QString text);
    void setInterfaceText(QString text);
    void setProgramName(QString name);

    // ---- slots whose full behaviour comes with later work ----
    void activeFocus();
    void closeAllWindows();
    void closeProgramm();
    void createPulldown(QString title, QString comment, QString style, QString image);
    void createPulldownButton(int buttonId, QString text, QString desc);
    void getLastSort(QString formName);
    void loadArrayValues(QStringList values, QStringList fieldNames);
    void setArrayFocus(QWidget *table, QString fieldName);
    void getItemTextComboBox(int fieldId, int index);
    void fornameComboBox(QString fieldName);

    // Program start and environment
    void setEnv(QString name, QString env);
    void setFirmaAndDatabase(QString company, QString database);
    void setRuninfo(int mode, QString cmd, int runCount, bool start);
    void setWindowContext(QString moduleContext, QString contextType, QString companyId);

    // Windows and forms
    void createWindow(QString windowTitle, QString style, int x, int y, int h, int w, QString id,
                      QString windowId);
    void closeWindow(QString windowName);
    void activeWindow(QString windowName);
    void setWindowTitle(QString title);
    void handleXMLForm(QString formName, QString xmlFormString, bool openWindow);
    void handleAubitForm(QString formName, QString xmlFormString, bool openWindow);
    // An open window's form as read from the envelope; recorded as handleAubitForm with its text.
    void handleAubitFormDocument(QString formName, QDomDocument document);
    void displayForm(QString formName);
    void setAttributes(QString field, QString attribute, QString value);
    void setElementHidden(QString name, bool hidden);
    void setNewTabName(QString oldTitle, QString newTitle);
    void showWindow();
    void raiseRelatedWindows();
    void doRaiseRelatedWindows();
    void setColumnLabel(QString field, QString label);
    void setOptions(QString type, QString value);

    // Fields
    void setFieldBuffer(QStringList fieldNames, QStringList fieldValues, int attr);
    void setFieldBuffer(int fieldNo, QString fieldValue, int attr);
    void clearFieldBuffer(QString fieldName);
    void setFieldEnabled(QString fieldName, bool enable, bool focus, int attr);
    void setFieldHidden(QString fieldName, bool hidden);
    void setFieldFocus(QString fieldName);
    void setFieldFocus();
    void setFieldOrder(QStringList fields);
    void setCursorPosition(int pos);
    void displayAt(int line, int column, bool clearLine, QString text);

    // Screen arrays
    void setArrayBuffer(int row, QStringList fieldValues);
    void setArrayBuffer(int row, QString tabName, QStringList fieldValues);
    // Many rows of one ROWS element at once: each row as setArrayBuffer would write it (with
    // its colours as setArrayColors), the tables looked up once and filled in bulk.
    void setArrayRows(ArrayRowBatch batch);
    void loadArrayValues(QStringList values);
    void setArrayColors(int row, QString tabName, QStringList cellBackgrounds,
                        QStringList cellForegrounds, QString rowBackground, QString rowForeground);
    void clearArrayColors(QString tabName);
    void clearArrayRowsFrom(QString tabName, int row);
    void clearDisplayArrayRows(QStringList fieldNames);
    void setArrLine(int line);
    void setScrLine(int line);
    void setScreenRecordEnabled(QString fieldName, bool enable, bool input);

    // Menus
    void createActionMenu();
    void createMenu(QString title, QString comment, QString style, QString image);
    void createMenuButton(int buttonId, QString text, QString desc, QStringList keys);
    void createMenuAction(int buttonId, QString text);
    void setIconForCommand(QString text);
    void showOption(QString name);
    void hideOption(QString name);
    void nextOption(QString name, int context);
    void setKeyLabel(QString key, QString text);

    // Resource files
    void handleXMLStyles(QString text);
    void handleXMLToolBar(QString text);
    void handleXMLActions(QString text);
    void handleXMLColors(QString text);
    void handleXMLStartMenu(QString text);
    void clearmenuCommands();
    void parseXmlFile(QDomDocument doc);
    void setMenuEnabled(bool enable);
    void createActionMenuButton(QString text, QString desc);
    void setStylesheetFile(QString stylesheetFile);
    void handleIconFile(QDomDocument doc);
    void handleShortcutsFile(QDomDocument doc);

    // Front-call services
    void createBrowser();
    void setUrl(int id, QUrl url, bool isoEncoding);
    void closeBrowser(int id);
    void getAbonnements(QString mandant, QString firma);
    void addDashboardItem(QString aktivitaet, QString icon, QString text, QString runtxt,
                          bool subscribed, QString historyJson, QString widgetType,
                          QString secondaryText);
    void addDashboardItem(QString aktivitaet, QString icon, QString text, QString runtxt);
    void flushPendingDashboardItems();
    void sendBackgroundRequest(QString request);
    void saveOfficeInstallation();
    void dial(QString number);
    void playSound(QString file);
    void openChartWindow(QString type, QString data);
    void createTextEditor(QString file, QString mode, int wrapColumn, bool isoEncoding,
                          bool monospace);
    // latin1: the file of a program whose locale is not UTF-8.
    void createEditor(QString file, bool latin1 = true);
    void printpdf(QString file);
    void openHelpUrl(QString address, QString language, QString name);
    void openHelpEditor(QString language, QString name, QString title, QString kind);
    void setClipboard(QString text);
    void getOpenWithProgram(QString ignored);
    void fileBrowser(QString function, QString defPath, QString fileNames, QString fileTypes,
                     QString caption);
    void getFileBrowser(QString function, QString file);
    void openEmail(QString target);
    void openEmailWithAttach(QString target);
    void openEmailWithTobit(QString target);
    void openLocalFile(QString name);
    void showStatusProgress(QString text);
    void updateStatusProgress(int value, QString text);
    void hideStatusProgress();
    void createProgressWindow(int answer);
    void setProgressVisible(int id, bool visible);
    void setProgressTitle(int id, QString title);
    void setProgressText(int id, QString text, int percent);
    void closeProgressWindow(int id);
    void addComboBoxItem(int fieldId, QString value, QString text);
    void removeComboBoxItem(int fieldId, QString text);
    void clearComboBox(int fieldId);
    void getColumnNameComboBox(int fieldId);
    void getTableNameComboBox(int fieldId);
    void getItemNameComboBox(int fieldId, int index);
    void getItemCountComboBox(int fieldId);
    void getIndexOfComboBox(int fieldId, QString value);

private:
    // The company contexts protocol threads set, applied on the GUI thread in order. Called by
    // name, so nothing but m_stateMutex carries the values across.
    Q_INVOKABLE void applyCompanyContexts();
    void sendReply(const QString &text);
    void answerFrontCall(const QString &value);
    // One-line front-call answer with one SV per value.
    void sendFrontCallValues(const QStringList &values);
    // The current form's combo box of that field id; with columnTemplate also the template
    // combo box of a screen-array column.
    ComboBox *comboBoxOfField(int fieldId, bool columnTemplate) const;
    // Auxiliary windows: the module container they join (null: loose windows), how a loose
    // one is shown, and the pieces of the help browser.
    ModuleContainer *auxiliaryModule() const;
    void showLooseOverOpener(QWidget *window, bool maximised);
    // The program's text editors go when it ends; one running a dialog goes once that returns.
    void closeTextEditors();
    static void stopRunningLaunchAnimation();
    void showHelpChat(WebBrowser *browser, const QJsonObject &context);
    WebBrowser *browserOfNumber(int id) const;
    void configureWorldClock(DashboardItem *tile);
    FglForm *findForm(const QString &name) const;
    FglForm *newestForm() const;
    bool isMasterProgram() const;
    // The form's current dialog state, 0 without a form or dialog.
    static int topState(const FglForm *form);
    void showToast(const QString &text, int type, int durationMs) const;
    void showNewWindow(FglForm *form);
    void routeToHostingWindow(FglForm *form);
    // The keys shown while the program was busy go back to the front of the buffer, to be typed
    // where the input resumes; with a dialog end queued they stay as shown.
    void takeBackEcho();
    void checkColors();
    bool standDown() const;
    bool runChildAlive() const;
    bool editorOpen() const;
    bool focusElsewhere() const;
    void recoverWedgedInput(qint64 stuck, int keys);
    void startTimerLater(QTimer *timer, int ms);
    // The table of a screen-array column (its cell delegate), and the column; null otherwise.
    static TableView *columnTable(QObject *field, int *column = nullptr);
    // The table of the first screen-array column of a record on the current form.
    TableView *recordTable(const QString &recordName) const;
    // The form attribute "dashboard": creates the program's dashboard or updates its context.
    void showDashboard(const QString &value);

    // Shared by all handlers (the count under the live-handler lock, the rest GUI thread).
    struct SharedState
    {
        int cnt_screenhandler = 0;
        QPointer<ScreenHandler> pendingRunParent;
        int pendingRunMode = 0;
        QPointer<ScreenHandler> s_launchAnimHandler;
    };
    static SharedState s_shared;

    // The program and its RUN (GUI thread).
    struct RunState
    {
        int pid = 0;
        int p_pid = 0;
        QString programm_name;
        bool b_runinfo = false;
        int i_mode = 0;
        QString programm_name_run;
        int p_pid_p = 0;
        QString qs_pendingRunName;
        bool b_pendingRunMode2 = false;
        QPointer<QTimer> p_runDisableTimer;
    };
    RunState m_run;

    // The program that RUN this one.
    struct RunLinkState
    {
        QPointer<ScreenHandler> p_runParent;
        QPointer<ScreenHandler> fallbackContainerParent;
        int m_runParentMode = 0;
        bool b_runParentViaActiveOrigin = false;
    };
    RunLinkState m_runLink;

    // Window context, company and database (GUI-thread copies).
    struct ContextState
    {
        QString qs_moduleContext;
        QString qs_contextType;
        QString qs_companyId;
        QString qs_firma;
        QString qs_databaseName;
        QString qs_interfaceText;
    };
    ContextState m_context;

    // The program's windows (GUI thread).
    struct WindowState
    {
        QPointer<FglForm> p_fglform;
        QList<QPointer<FglForm>> ql_forms;
        QPointer<FglForm> p_dummyForm;
        int i_formShown = 0;
        QPointer<DashboardView> mDashboard;
        QPointer<Progress> p_progress;
        QPointer<Prompt> p_prompt;
        QString qs_stylesheetFile;
    };
    WindowState m_window;

    // Input waits, replies and type-ahead (GUI thread).
    struct InputState
    {
        std::vector<std::unique_ptr<Context>> ql_context;
        QStringList ql_directReplies;
        KeyBuffer ql_keybuffer;
        // Buffered keys shown in their field while the program is busy, typed again when it waits.
        TypeAheadEcho typeAheadEcho;
        bool b_replaying = false;
        bool b_releasePending = false;
        // The last reply ended the dialog (accept or interrupt): keys typed until the program
        // waits again belong to whatever input comes next, not to the field left behind.
        bool b_dialogEndSent = false;
        bool b_firstWaitDone = false;
        QString qs_lastDisarm;
        QString qs_lastWatchdogVerdict;
        QPointer<QWidget> p_lastTriggeredButton;
        QString lastNextFieldName;
        qint64 lastNextFieldStartMs = 0;
        int nextFieldRepeatCount = 0;
    };
    InputState m_input;

    // Protocol timer, input watchdog, loading bar and launch animation (GUI thread).
    struct WatchdogState
    {
        int b_waitingForServer = 1;
        int i_protocolTimeouts = 0;
        qint64 i64_stuckSince = 0;
        int i_lastKeyCount = 0;
        bool b_waitToastShown = false;
        qint64 i64_recoveredAt = 0;
        QString qs_recoveredForm;
        qint64 i64_recoveredStuckMs = 0;
        qint64 i64_busySince = 0;
        bool b_loadingBarShown = false;
        QPointer<FglForm> p_loadingBarForm;
        bool b_launchAnimRunning = false;
        qint64 i64_launchAnimStart = 0;
        QPointer<FglForm> p_launchAnimForm;
    };
    WatchdogState m_watchdog;

    static std::atomic<bool> s_recording;
    mutable QMutex m_logMutex;
    QList<Invocation> m_invocations;

    mutable QMutex m_stateMutex; // guards the fields below that protocol threads read or write
    QPointer<QObject> p_protocolHandler;
    QString m_programName;
    QString m_database;
    QString m_company;       // from setFirmaAndDatabase
    QString m_windowCompany; // from setWindowContext
    QList<std::pair<QString, QString>> m_pendingCompanies; // (company, database) not yet applied
    QString m_moduleContext;
    QHash<QString, QString> m_environment;

    QAtomicInt i_Frm; // windows created minus closed
    std::atomic<bool> m_windowless{true};          // written on the GUI thread, see isWindowless()
    std::atomic<bool> m_protocolTimerArmed{false}; // written on the GUI thread

    Timing m_timing;
    std::function<qint64()> m_clock;

    // GUI thread only.
    QTimer *p_protocolTimer = nullptr;
    QTimer *p_inputWatchdogTimer = nullptr;
    QTimer *p_loadingBarTimer = nullptr;
    QTimer *p_launchAnimTimer = nullptr;
    QSet<const QObject *> m_shownForms;
    QPointer<HostingWindow> m_hostingWindow;
    QPointer<HtmlEditor> m_currentEditor;
    QList<QPointer<HtmlEditor>> m_editors;
    QPointer<TextEditorWidget> p_textEditor;
    // Every text editor the program opened: a later call takes p_textEditor, the earlier ones
    // still go with the program.
    QList<QPointer<TextEditorWidget>> m_textEditors;
    // In UTF-8: kept for every form of the program, most of them never displayed again.
    QHash<QString, QByteArray> m_formTexts;
    // Forms laid out from their document whose text is not written yet (writeFormTexts).
    QHash<QString, QDomDocument> m_formDocuments;
    QStringList m_inputFields;
    int m_browserCount = 0;
    QList<QPointer<WebBrowser>> m_browsers; // by number; entries stay when closed
    QPointer<WebBrowser> m_helpBrowser;
    QPointer<QWidget> m_chartWindow;        // the last chart placed in a module container
    QJsonObject m_lastHelpContext;
    QList<PendingDashboardItem> m_pendingDashboardItems; // oldest first
    QPointer<QWidget> m_officeWindow;
    bool m_hasProgressWindow = false;
    bool m_clearEvents = false;

    // ---- menus and resource lists ----
public:
    void createDialog(QString title, QString comment, QString style, QString image);
    void createDialogButton(int buttonId, QString text, QString desc);
    void createDialogAction(int buttonId, QString text);
    // Icon table entry: command text and icon name.
    struct IconEntry
    {
        QString text;
        QString icon;
    };
    QHash<QString, IconEntry> iconTable() const;
    QHash<QString, QString> shortcutTable() const;
    QString areaColour(const QString &formName) const { return m_areaColours.value(formName); }
    // The documents kept for the next new window: start menu (consumed), tool bar, the first
    // action-defaults slot, and the style document.
    QDomDocument startMenuDocument() const { return m_startMenuDoc; }
    QDomDocument takeStartMenuDocument();
    QDomDocument toolBarDocument() const { return m_toolBarDoc; }
    QDomDocument actionDefaultsDocument(int slot = 0) const;
    QDomDocument styleDocument() const { return m_styleDoc; }
    QString formText(const QString &formName) const
    {
        return m_formDocuments.contains(formName) ? m_formDocuments.value(formName).toString(1)
                                                  : QString::fromUtf8(m_formTexts.value(formName));
    }
    // Window creation: fills empty icon and shortcut tables from the built-in lists.
    void loadBuiltInResourceLists();
    // For window creation: fills empty tables from the built-in lists, then gives the new window
    // the default form style sheet, the first action defaults, the tool bar and the start menu.
    void applyResourceDocuments(FglForm *form);

private:
    QString resolveIcon(const QString &icon) const;
    // Reads the Icon and Shortcut children of a list document; the protocol thread calls it.
    static void readResourceList(const QDomDocument &doc, QList<QPair<QString, IconEntry>> &icons,
                                 QList<QPair<QString, QString>> &shortcuts);
    void showProtocolError(const QString &message, int line, int column, const QString &text);
    // A resource document from the program; a parse error is shown as a protocol error.
    QDomDocument parseResourceText(const QString &text);
    // The texts of the forms laid out from their documents, kept for DISPLAY FORM.
    void writeFormTexts();
    // SETARRLINE and SETSCRLINE: the dialog's tables move their cursor line, the option follows.
    void setTableLine(const QString &option, void (TableView::*setLine)(int), int line);
    // Both tables are written by the protocol thread and read on the GUI thread.
    mutable QMutex m_resourceMutex;
    QHash<QString, IconEntry> m_iconTable;
    QHash<QString, QString> m_shortcutTable;
    QHash<QString, QString> m_areaColours;
    QDomDocument m_startMenuDoc;
    QDomDocument m_toolBarDoc;
    QDomDocument m_actionDefaultDocs[3];
    QDomDocument m_styleDoc;
};

Q_DECLARE_METATYPE(QDomDocument)

class LineEditDelegate;
class TableView;

// The key a field name is compared by: trimmed, lower case, a leading "formonly." removed.
QString canonicalFieldKey(const QString &name);
// Every canonical key a table column answers to: heading label, column name, editor names.
QStringList tableColumnAllKeys(TableView *table, int column, LineEditDelegate *delegate);
// The name of a table column in saved column choices and trace lines.
QString tableColumnVisibilityKey(TableView *table, int column);
// Window placement helpers shared by the screen handler's slots (GUI thread).
// The hosting window of the handler's newest real window other than `except`; null when none.
HostingWindow *hostingWindowOfHandler(ScreenHandler *handler, FglForm *except);
void showAndActivateLooseWindow(QWidget *window, bool maximized);
// False when activating would take the focus from another program's active window.
bool mdiMayActivate(FglForm *form, QWidget *widget);
void moveCenteredOver(QWidget *widget, QWidget *anchor);
void routeToHostingWindow(FglForm *form, ScreenHandler *handler);
// Before the first layout of a new window's form: the form waits in the hosting window the tab
// route will give it, so that its fields are built where they are shown (HostingWindow::parkForm).
void parkForLayout(FglForm *form, ScreenHandler *handler);
// A waiting form becomes a window of its own again.
void releaseParkedForm(FglForm *form);
// The visible top-level window of the program (or of its RUN ancestors) to centre dialogs on.
QWidget *dialogAnchorWindow(ScreenHandler *handler);
void showCenteredOverOpener(QWidget *window, ScreenHandler *handler, bool maximized);

// RUN links between programs.
void setupTransientParentForRun(FglForm *form, ScreenHandler *child);
ScreenHandler *findRunParentHandlerForChild(int childPid);
ScreenHandler *resolveContainerParentHandler(ScreenHandler *handler);

// The text of the fatal "Form not found" dialog: the first 20 registered names, sorted.
QString formNotFoundText(const QString &formName, QStringList registered);

// The module container an auxiliary window of the program opens in; null: show it standalone.
ModuleContainer *pickAuxiliaryContainer(ScreenHandler *handler);
