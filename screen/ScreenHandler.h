#pragma once

#include <QAtomicInt>
#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class Context;
class FglForm;
class DashboardView;
class Prompt;
class QKeyEvent;
class QKeySequence;
class HtmlEditor;
class TextEditorWidget;
class QTimer;

// Stand-in of the screen handler of one running 4GL program, with the interface the protocol
// engine relies on. Until the real screen subsystem replaces it, it is a recording object:
//
//   * every slot appends one Invocation (slot name, arguments as text) to a thread-safe log,
//     then does what it can without the widgets of later subsystems, then emits invoked(name);
//   * arguments become text as follows: QString as is, int as decimal, bool "true"/"false",
//     QStringList its items joined by "|", QUrl its toString(), QDomDocument its compact text;
//   * tests read the log with invocations() / invokedSlots(), wait on invoked(QString),
//     and start afresh with clearInvocations().
//
// Answers the program itself gets (browser id, subscriptions, office program, combo-box queries
// without a form, progress window) go out as the one-line front-call reply through
// makeFglFormResponse. Services that need real windows (dialogs, charts, message boxes,
// file browsers, prompts) only record.
//
// The handler is created on a protocol thread and moved to the GUI thread; the constructor
// therefore creates no widget.
class ScreenHandler : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QWidget>)

public:
    struct Invocation
    {
        QString slot;
        QStringList arguments;
    };

    explicit ScreenHandler(QObject *parent = nullptr);
    ~ScreenHandler() override;

    // ---- recording log (thread-safe) ----
    QList<Invocation> invocations() const;
    QStringList invokedSlots() const;
    void clearInvocations();

    // ---- fields read by the protocol engine ----
    int pid = 0;   // envelope ID, set by the main window at creation
    int p_pid = 0; // envelope PID

    // ---- fields read and written by the shell, the forms and the window management ----
    QPointer<FglForm> p_fglform;        // the current form (GUI thread)
    QPointer<DashboardView> mDashboard; // the dashboard view, null until created
    QString programm_name;              // program name without "./"
    bool b_runinfo = false;             // a RUN of this program is running
    int i_mode = 0;                     // RUN mode; 2: the parent keeps running
    QString programm_name_run;          // program started by that RUN
    int p_pid_p = 0;                    // process id of the RUN child, 0 until found
    QPointer<ScreenHandler> p_runParent;
    QPointer<ScreenHandler> fallbackContainerParent;
    int m_runParentMode = 0;
    bool b_runParentViaActiveOrigin = false;
    QString qs_moduleContext;
    QString qs_contextType;
    QString qs_companyId;
    QString qs_firma;
    QString qs_databaseName;
    Prompt *p_prompt = nullptr;          // the open PROMPT window
    QList<QKeyEvent *> ql_keybuffer;     // type-ahead key events; owned
    QString qs_lastWatchdogVerdict;      // last input-watchdog verdict text
    QPointer<QWidget> p_lastTriggeredButton; // option button of the last triggered action
    QList<Context *> ql_context;         // dialog contexts by nesting level; owned

    // The handler whose program announced a RUN, and its mode; consumed by the main window.
    static QPointer<ScreenHandler> pendingRunParent;
    static int pendingRunMode;

    ScreenHandler *runParentHandler() const { return p_runParent.data(); }
    ScreenHandler *containerParentFallback() const { return fallbackContainerParent.data(); }

    // Dialog contexts: the one of that nesting level, created on demand; the last one.
    Context *getContext(int index);
    void freeContext(int index);
    Context *getCurrentContext() const;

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
    // The ENV pairs of PROGRAMSTARTUP ("A4GL_VERSION", "XML_VERSION"); missing names read empty.
    QString envValue(const QString &name) const;
    QHash<QString, QString> environment() const;

    // Number of windows created minus one (-1 before the first); safe from any thread.
    int getCurrForm() const;
    int getCurrWindow() const;

    // GUI thread: the current form, or null.
    FglForm *currForm() const;
    // GUI thread: the dashboard view, null until a form attribute "dashboard" created one.
    DashboardView *dashboard() const;
    void setDashboard(DashboardView *view);
    // GUI thread: the HTML editor made by the last createEditor, or null. Its closed flag is
    // atomic, so the session that waits for it may poll it from its own thread.
    HtmlEditor *currentEditor() const;

    // Sends one reply: directly on the direct-reply session when set, else by fglFormResponse.
    void makeFglFormResponse(QString reply);

    // Registers the "pics" search path prefix (working directory pics/ and images/, earlier
    // paths, ":/pics/"). Called directly from a protocol thread.
    static void setSearchPaths();

    // GUI thread: true while a form window of this handler is open.
    bool hasOpenWindow() const;

    // Held replies that the next waitForEvent calls will send, one per call (GUI thread).
    int heldReplyCount() const;
    bool isProtocolTimerActive() const;

signals:
    void fglFormResponse(QString reply);
    // Emitted after a slot has recorded itself and done its work.
    void invoked(QString slotName);

public slots:
    // Input, focus and replies of the form
    void activeFocus();
    void processResponse();
    void replayKeyboard();
    void sendBeforeEvents();
    void startProtocolTimer();
    void setClearEvents();
    void closeAllWindows();
    void closeProgramm();
    void createPulldown(QString title, QString comment, QString style, QString image);
    void createPulldownButton(int buttonId, QString text, QString desc);
    void getLastSort(QString formName);
    void loadArrayValues(QStringList values, QStringList fieldNames);
    void setArrayFocus(QWidget *table, QString fieldName);
    void getItemTextComboBox(int fieldId, int index);
    void fornameComboBox(QString fieldName);

    // Replies and the session
    void sendDirect(QString reply);
    void stopProtocolTimer();
    void waitForEvent();
    void batchEventConsumed();

    // Program start and environment
    void setProgramName(QString name);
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
    void setInterfaceText(QString text);
    void handleXMLForm(QString formName, QString xmlFormString, bool openWindow);
    void handleAubitForm(QString formName, QString xmlFormString, bool openWindow);
    void displayForm(QString formName);
    void setAttributes(QString field, QString attribute, QString value);
    void setElementHidden(QString name, bool hidden);
    void setNewTabName(QString oldTitle, QString newTitle);
    void setColumnLabel(QString field, QString label);
    void setOptions(QString type, QString value);
    void setWaitCursor();
    void checkFglformState();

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
    void loadArrayValues(QStringList values);
    void setArrayColors(int row, QString tabName, QStringList cellBackgrounds,
                        QStringList cellForegrounds, QString rowBackground, QString rowForeground);
    void clearArrayColors(QString tabName);
    void clearArrayRowsFrom(QString tabName, int row);
    void clearDisplayArrayRows(QStringList fieldNames);
    void setArrLine(int line);
    void setScrLine(int line);
    void setScreenRecordEnabled(QString fieldName, bool enable, bool input);

    // Dialogs, menus and events
    void setFormOpts(QString type, bool value, int context);
    void setFormOpts(QString type, QString attribute, int value);
    void setEvent(QString event, QString attribute, QString id);
    void createActionMenu();
    void createMenu(QString title, QString comment, QString style, QString image);
    void createMenuButton(int buttonId, QString text, QString desc, QStringList keys);
    void createMenuAction(int buttonId, QString text);
    void setIconForCommand(QString text);
    void showOption(QString name);
    void hideOption(QString name);
    void nextOption(QString name, int context);
    void setKeyLabel(QString key, QString text);
    void createPrompt(QString text, int charMode, int fieldAttribute, QString style);

    // Resource files
    void handleXMLStyles(QString text);
    void handleXMLToolBar(QString text);
    void handleXMLActions(QString text);
    void handleXMLColors(QString text);
    void handleXMLStartMenu(QString text);
    void clearmenuCommands();
    void parseXmlFile(QDomDocument doc);

    // Messages and boxes
    void displayMessage(QString text);
    void displayError(QString text);
    void MsgBox(QString title, QString text, QString logo, QString buttons, QString defButton,
                int reply);

    // Front-call services
    void createBrowser();
    void setUrl(int id, QUrl url, bool isoEncoding);
    void closeBrowser(int id);
    void getAbonnements(QString mandant, QString firma);
    void addDashboardItem(QString aktivitaet, QString icon, QString text, QString runtxt,
                          bool subscribed, QString historyJson, QString widgetType,
                          QString secondaryText);
    void dial(QString number);
    void playSound(QString file);
    void openChartWindow(QString type, QString data);
    void createTextEditor(QString file, QString mode, int wrapColumn, bool isoEncoding,
                          bool monospace);
    void createEditor(QString file);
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
    void record(const char *slot, const QStringList &arguments = {});
    void finish(const char *slot);
    void answerFrontCall(const QString &value);
    FglForm *findForm(const QString &name) const;

    mutable QMutex m_logMutex;
    QList<Invocation> m_invocations;

    mutable QMutex m_stateMutex; // guards the fields below that protocol threads read
    QPointer<QObject> m_directSession;
    QString m_programName;
    QString m_database;
    QString m_company;       // from setFirmaAndDatabase
    QString m_windowCompany; // from setWindowContext
    QString m_moduleContext;
    QHash<QString, QString> m_environment;

    QAtomicInt m_windowCount;

    // GUI thread only.
    QList<QPointer<FglForm>> m_forms;
    QPointer<HtmlEditor> m_currentEditor;
    QList<QPointer<HtmlEditor>> m_editors;
    QPointer<TextEditorWidget> m_textEditor;
    QStringList m_heldReplies;
    QHash<QString, QString> m_formTexts;
    QString m_lastReplyKind;
    QString m_interfaceText;
    int m_browserCount = 0;
    bool m_hasProgressWindow = false;
    QTimer *m_protocolTimer = nullptr;
};

Q_DECLARE_METATYPE(QDomDocument)
