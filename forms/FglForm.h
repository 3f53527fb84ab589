#pragma once

#include "Diagnostics.h"

#include "Context.h"
#include "DialogInputState.h"
#include "FglTypes.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QSet>
#include <QSize>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class Action;
class Actions;
class ActionMenu;
class Context;
class Dialog;
class FormField;
class Pulldown;
class RingMenu;
class RingMenuPulldown;
class ScreenHandler;
class TableView;
class ToolBar;
class QAction;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QDropEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QLineEdit;
class QMouseEvent;
class QMenu;
class QPrinter;
class QTableView;
class QTimer;
class ContainerGroup;

// The available area of the screen the widget is on (else its native window's, the one
// under the mouse, the primary one); null without any screen.
QRect availableGeometryForForm(const QWidget *widget);

// The form window of one 4GL window.
class FglForm : public QMainWindow
{
    Q_OBJECT
    // Style sheets read this property by name on the widget and each of its ancestors, twice
    // for every widget they style; found here, the search ends before QWidget's sixty.
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)
    Q_MOC_INCLUDE(<QAction>)
    Q_PROPERTY(QStringList lastTableDrop READ lastTableDrop WRITE setLastTableDrop)
    Q_PROPERTY(QStringList lastGanttDrop READ lastGanttDrop WRITE setLastGanttDrop)
    Q_PROPERTY(QString windowType READ windowType WRITE setWindowType)
    Q_PROPERTY(QString sizable READ sizable WRITE setSizable)
    Q_PROPERTY(QString ringMenuPosition READ ringMenuPosition WRITE setRingMenuPosition)
    Q_PROPERTY(QString actionPanelPosition READ actionPanelPosition WRITE setActionPanelPosition)
    Q_PROPERTY(QString toolBarPosition READ toolBarPosition WRITE setToolBarPosition)
    Q_PROPERTY(QString startMenuPosition READ startMenuPosition WRITE setStartMenuPosition)
    Q_PROPERTY(bool defaultStatusBar READ defaultStatusBar WRITE setDefaultStatusBar)

public:
    // The two ints are not used. The name "dummy_brisel" marks the placeholder form.
    FglForm(QString name, int, int, QWidget *parent = nullptr);
    ~FglForm() override;

    QString windowName() const { return m_windowName; }

    // ---- used by the protocol engine and the screen handler ----
    // Table name, 1-based row and column name of the current screen-array cell;
    // "", "0", "" when the form shows no screen array in a table.
    QStringList currentCellReference() const;
    void setCurrentCellReference(const QStringList &reference);
    // Source cell reference followed by target cell reference of the last table cell drop.
    QStringList lastTableDrop() const;
    void setLastTableDrop(const QStringList &drop);
    // Row and the two time values of the last Gantt bar drop.
    QStringList lastGanttDrop() const;
    void setLastGanttDrop(const QStringList &drop);

    // Id of the field with that name ("name[3]" looks up "name"), -1 when there is none.
    int findFieldIdByName(QString name) const;
    QObject *findFieldByName(QString name) const;
    QList<QObject *> findFieldsByName(QString name) const;
    QObject *findFieldById(int id) const;
    void addField(const QString &name, int id);

    void checkState();
    void checkActions();
    int stateChecks() const { return m_stateChecks; }
    int actionChecks() const { return m_actionChecks; }

    // Form name and numeric window id given by the screen handler at creation.
    QString formName() const { return m_formName; }
    void setFormName(const QString &name);
    int windowId() const { return m_windowId; }
    void setWindowId(int id) { m_windowId = id; }

    // Armed while the runtime waits for the user's next event (b_getch_swin).
    bool isWaitingForResponse() const { return m_input.b_getch_swin; }
    void setWaitingForResponse(bool waiting) { m_input.b_getch_swin = waiting; }

    // ---- input engine ----
    bool screenRecord() const;
    void addFormEvent(Fgl::Event event);
    void queueInitialActivationEvents(const QList<Fgl::Event> &events);
    void setCurrentWidget(QWidget *widget);
    void setUserInputEnabled(bool enabled);
    void replayNextClick();
    void initActions();
    void showStatusProgress(QString text);
    void hideStatusProgress();

    // ---- actions, menus and tool bar ----
    QAction *enabledActionForShortcut(const QKeySequence &sequence) const;
    void addFormAction(QAction *action);
    void checkShortcuts();
    void checkToolBar();
    void setActions(QDomDocument document);
    void setToolBar(QDomDocument document);
    RingMenu *menu() const;
    void setMenu(RingMenu *menu);
    void removeMenu();
    void setMenuEnabled(bool enable);
    // The ring menus of the form, bottom first; an entry the server or the user closed is null.
    QList<RingMenu *> ringMenus() const;
    void setDialog(Dialog *dialog);
    Dialog *dialog() const;
    void setRingMenuPulldown(RingMenuPulldown *pulldown);
    RingMenuPulldown *ringMenuPulldown() const;
    void setPulldown(Pulldown *pulldown);
    Pulldown *pulldown() const;
    void setActionMenu(ActionMenu *menu);
    ActionMenu *actionMenu() const;
    ToolBar *toolBar() const;
    void setActionMenuEnabled(bool enable);
    void applyActionMenuMinimumHeight();
    void createContextMenu(QPoint const &position);
    // Entries that click the visible action-panel buttons, enabled while the form is armed.
    void addDialogActions(QMenu *menu);
    void addHelpActions(QMenu *menu, QWidget *widget);
    void addTableMenuEntries(QMenu *menu, TableView *view, const QPoint &position);
    // A new "Show/Hide Fields" menu owned by the caller, or null when it would be empty.
    QMenu *createMenuHideShowFields(QObject *parent);
    void resetFieldSettings();

    // ---- layout, geometry and chrome ----
    void setFormLayout(QDomDocument const &document);
    void createStatusBar();
    QTableView *disabledTableAt(const QPoint &position) const;
    void forwardTableDrag(QDropEvent *event);
    void leaveDragTable();
    void restoreDeferredTableSettings();
    void restoreDeferredTableSettings(const QList<TableView *> &tables);
    void applyVisibilityOverrides();
    void refitToContentIfScrolling();
    void applyVisualMaximize();
    void restoreWindowSize();
    QString settingsKey() const;
    void setContainerContextId(const QString &contextId);
    void setTabHosted(bool hosted);
    void setInContainer(bool on);
    void joinGroup(ContainerGroup *group);
    void leaveGroup();
    bool canSnapToContainers() const;
    void growHostingWindowFor(int height);
    void setHeaderLogo(QString path);
    void setLogo(QString path);
    void showBranding(bool show, const QString &version);
    void showColorBar(QString colour);
    void setScreenHandler(ScreenHandler *handler);
    ScreenHandler *screenHandler() const;

    // ---- hard copy ----
    static QPixmap hardCopy(QWidget *widget);
    static void printHardCopy(QWidget *widget);
    static void saveHardCopy(QWidget *widget);
    static void copyHardCopy(QWidget *widget);
    void printScreenshot();
    void saveScreenshot();
    void copyScreenshot();

    // ---- properties ----
    QString windowType() const { return m_windowType; }
    // Style sheets write these; nothing in the client acts on them.
    void setWindowType(const QString &value);
    QString sizable() const { return m_sizable; }
    void setSizable(const QString &value);
    QString ringMenuPosition() const { return m_ringMenuPosition; }
    void setRingMenuPosition(const QString &value) { m_ringMenuPosition = value.toLower(); }
    QString actionPanelPosition() const { return m_actionPanelPosition; }
    void setActionPanelPosition(const QString &value) { m_actionPanelPosition = value.toLower(); }
    QString toolBarPosition() const { return m_toolBarPosition; }
    void setToolBarPosition(const QString &value);
    QString startMenuPosition() const { return m_startMenuPosition; }
    void setStartMenuPosition(const QString &value) { m_startMenuPosition = value; }

    // ---- dialog state shared with the screen handler, the key filter and the reply ----
    // The dialogs the program runs on the form, their handlers and the outgoing event queue.
    const DialogInputState &dialogInput() const { return m_dialogInput; }
    DialogInputState &dialogInput() { return m_dialogInput; }
    // Handlers of each dialog on the stack, innermost last.
    const QList<QList<Fgl::Event>> &eventStack() const { return m_dialogInput.eventStack(); }
    const QList<Fgl::Event> &registeredEvents() const { return m_dialogInput.registeredEvents(); }
    // False while the program sorts its arrays itself (ON KEY F29).
    bool isSortAllowed() const { return m_dialogInput.isSortAllowed(); }
    void setSortAllowed(bool allowed) { m_dialogInput.setSortAllowed(allowed); }
    // The dialog context of the current wait; null when none or gone.
    Context *context() const { return m_input.m_context.data(); }
    void setContext(Context *context) { m_input.m_context = context; }
    int lastCursor() const { return m_input.m_lastCursor; }
    QTimer *rowChangeTimer() const { return m_input.rowChangeTimer; }
    bool rowChangeSent() const { return m_input.rowChangeSent; }
    void setRowChangeSent(bool sent) { m_input.rowChangeSent = sent; }
    bool sendFieldValues() const { return m_input.m_sendFieldValues; }
    void setSendFieldValues(bool send) { m_input.m_sendFieldValues = send; }
    bool bufferTouched() const { return m_input.m_bufferTouched; }
    bool menuCommandSent() const { return m_input.m_menuCommandSent; }
    void setMenuCommandSent(bool sent) { m_input.m_menuCommandSent = sent; }
    // FIELD_ORDER CONSTRAINED.
    bool fieldOrderOption() const { return m_input.m_fieldOrderOption; }
    void setFieldOrderOption(bool constrained) { m_input.m_fieldOrderOption = constrained; }
    bool userActionPending() const { return m_input.m_userActionPending; }
    void setUserActionPending(bool pending) { m_input.m_userActionPending = pending; }
    bool focusPending() const { return m_input.m_focusPending; }
    void clearPendingClick() { m_input.m_pendingClick = nullptr; }
    // Set by the screen handler while it shows buffered text of a busy program in the field.
    void setEchoingTypeAhead(bool echoing) { m_input.m_echoingTypeAhead = echoing; }
    QWidget *autoPopupCombo() const { return m_input.m_autoPopupCombo.data(); }
    const QList<QPointer<QWidget>> &inputBlockedWidgets() const { return m_input.m_inputBlockedWidgets; }

    // ---- moves the form makes itself while the program is busy ----
    const QList<QPointer<QWidget>> &localMovePath() const { return m_localMove.m_localMovePath; }
    void appendLocalMove(QWidget *widget) { m_localMove.m_localMovePath.append(widget); }
    void setLocalMoveMode(bool on) { m_localMove.m_localMoveMode = on; }
    int lastArrayKey() const { return m_localMove.m_lastArrayKey; }
    // Tests drive it: the next array key counts as a fresh press.
    void forgetArrayKeyRepeat() { m_localMove.m_arrayKeyClock.invalidate(); }

    // ---- fields of the form ----
    const QList<QPointer<QObject>> &fieldWidgets() const { return m_fields.m_fieldWidgets; }
    void addFieldWidget(QObject *field) { m_fields.m_fieldWidgets.append(QPointer<QObject>(field)); }
    // Guarded: the server can delete the field widgets of a form at any time.
    const QList<QPointer<FormField>> &fglFields() const { return m_fields.m_fglFields; }
    void addFglField(FormField *field);
    const QList<QPointer<QWidget>> &inputWidgets() const { return m_fields.m_inputWidgets; }
    void addInputWidget(QWidget *widget) { m_fields.m_inputWidgets.append(QPointer<QWidget>(widget)); }
    const QHash<QString, QList<Fgl::Link>> &screenRecords() const { return m_fields.m_screenRecords; }
    void addScreenRecordLink(const QString &record, const Fgl::Link &link)
    {
        m_fields.m_screenRecords[record].append(link);
        m_fields.m_linksByColumn.clear();
    }
    void setScreenRecord(const QString &record, const QList<Fgl::Link> &links)
    {
        m_fields.m_screenRecords.insert(record, links);
        m_fields.m_linksByColumn.clear();
    }
    QWidget *formWidget() const { return m_fields.m_formWidget.data(); }
    // Tests give a form a widget tree without parsing a form file.
    void setFormWidget(QWidget *widget) { m_fields.m_formWidget = widget; }
    bool hasTable() const { return m_fields.m_hasTable; }

    // ---- where the window is shown and how big ----
    bool mdiMode() const { return m_window.mdiMode; }
    bool isTabHosted() const { return m_window.m_tabHosted; }
    bool isPlacementAnchor() const { return m_window.m_placementAnchor; }
    void setPlacementAnchor(bool anchor) { m_window.m_placementAnchor = anchor; }
    bool sizeRestored() const { return m_window.m_sizeRestored; }
    void setSizeRestored(bool restored) { m_window.m_sizeRestored = restored; }
    // Content size the form needs; negative while not set.
    int contentWidth() const { return m_window.m_contentWidth; }
    int contentHeight() const { return m_window.m_contentHeight; }
    void setContentSize(const QSize &size)
    {
        m_window.m_contentWidth = size.width();
        m_window.m_contentHeight = size.height();
    }
    void setHostingInserted(bool inserted) { m_window.m_hostingInserted = inserted; }
    int refitPass() const { return m_window.m_refitPass; }
    bool isVisualMaximized() const { return m_window.m_visualMaximized; }
    bool sizeFromContent() const { return m_window.m_sizeFromContent; }
    qint64 snapAllowedAfter() const { return m_window.m_snapAllowedAfter; }
    // Delays of the geometry steps; tests shorten them.
    void setSaveEnableDelayMs(int ms) { m_window.m_saveEnableDelayMs = ms; }
    void setSnapGraceMs(int ms) { m_window.m_snapGraceMs = ms; }

    // ---- life of the window ----
    // The placeholder form of the screen handler ("dummy_brisel").
    bool isDummy() const { return m_life.b_dummy; }
    void setDummy(bool dummy) { m_life.b_dummy = dummy; }
    bool allowClose() const { return m_life.b_allowClose; }
    void setAllowClose(bool allow) { m_life.b_allowClose = allow; }
    bool isDestroying() const { return m_life.m_destroying; }

    // ---- chrome ----
    QString customerLogoPath() const { return m_chrome.customerLogoPath; }
    QWidget *brandingWidget() const { return m_chrome.m_brandingWidget; }
    QHBoxLayout *mainRowLayout() const { return m_chrome.m_mainRowLayout; }
    QVBoxLayout *frameLayout() const { return m_chrome.m_frameLayout; }
    QToolButton *helpButton() const { return m_chrome.m_helpButton; }
    QWidget *startMenuSplitter() const { return m_chrome.m_startMenuSplitter; }

    // ---- option events of the running MENU and the action defaults ----
    const QList<Fgl::Event> &menuOptionEvents() const { return m_menus.m_menuOptionEvents; }
    void addMenuOptionEvent(const Fgl::Event &event) { m_menus.m_menuOptionEvents.append(event); }
    const QList<Fgl::Event> &dialogOptionEvents() const { return m_menus.m_dialogOptionEvents; }
    void addDialogOptionEvent(const Fgl::Event &event) { m_menus.m_dialogOptionEvents.append(event); }
    void addPulldownOptionEvent(const Fgl::Event &event) { m_menus.m_pulldownOptionEvents.append(event); }
    Actions *actionDefaults() const;
    void setActionDefaults(Actions *defaults);
    bool isMenuEnabled() const { return m_menus.m_menuEnabled; }

    // ---- form window frame, form layout and field visibility ----
    void retireCurrentLayout();
    // The label widgets that head columns of the form's tables.
    QSet<QLabel *> tableColumnHeaderLabels() const;
    QWidget *formFrame() const { return m_frame; }
    // The header band, built on first need (a hosted form never shows it).
    QWidget *headerWidget();
    QWidget *colorBar() const { return m_colorBar; }
    QLabel *logoLabel()
    {
        headerWidget();
        return m_logoLabel;
    }
    QScrollArea *scrollArea() const;
    // The disabled table that currently receives forwarded drag events.
    TableView *dragTable() const;
    QTimer *settingsSaveTimer() const { return m_settingsSaveTimer; }

public slots:
    void fieldEvent(Fgl::Event event, QWidget *widget = nullptr);
    bool addToQueue(Fgl::Event event);
    void addToQueue(QList<Fgl::Event> events);
    void actionTriggered();
    void acceptTriggered();
    void sendFieldChange();
    void sendMenuCommand(QString exec);
    void checkField();
    void nextfield(bool change = true);
    void prevfield(bool change = true);
    void error(const QString &text);
    void setBufferTouched();
    void setLastCursor(int oldPosition, int newPosition);
    void setLastCursor();
    // The status line's message with an animated icon ("Waiting for Server.").
    void setMessageWithIcon(const QString &text, const QString &icon);
    void closeMessageWithIcon();
    bool isWaitingForServer() const;
    void dragSuccess();
    void insert();
    void remove();
    void onActionMenuChanged();
    void onRingMenuChanged();
    void saveFieldSettings(QAction *action);
    void writeSettingsLocal();
    void readSettingsLocal();

    // ---- input engine: dialog states, event queue, field moves, checks, keys ----
public:
    void setState(Fgl::State state);
    void revertState(Fgl::State state);
    // The top of the dialog-state stack; 0 without a dialog.
    Fgl::State currentState() const;
    const QList<Fgl::State> &stateStack() const { return m_dialogInput.stateStack(); }
    // The field the cursor is in; null when there is none or it is gone.
    QWidget *currentWidget() const { return m_input.m_currentWidget.data(); }
    // The events waiting for the program's next input request, oldest first.
    const QList<Fgl::Event> &eventQueue() const { return m_dialogInput.eventQueue(); }
    // The BEFORE and AFTER FIELD handlers a move from field index from to index to passes.
    QList<Fgl::Event> getInputEvents(int from, int to, bool backwards, bool firstBefore, bool lastAfter);
    void queueResolvedEvent(const Fgl::Event &event, QWidget *widget);
    void jumpToField(QWidget *target, bool sendEvents);
    void setCurrentField(QString fieldName, bool sendEvents);
    void flushLocalFieldMove();
    QList<QWidget *> formElements() const;
    // m_fieldWidgets in order, null for destroyed objects (column delegates are no widgets).
    QList<QObject *> formFieldsSnapshot() const;

    // A field the first field of a dialog may be: shown, enabled, not NOENTRY and able to take
    // the keyboard focus.
    bool isEnterable(const QWidget *widget) const;
    // Whether the cursor can be put into the widget at all; while input is blocked its own
    // focus policy counts. A field that cannot take the focus would show the cursor in one
    // field while the keys go to another.
    bool takesFocus(const QWidget *widget) const;
    // The key fills an auto-next field, so the cursor moves on once the field has it.
    bool keyMovesOn(const QObject *watched, const QKeyEvent *event) const;

public slots:
    Fgl::Event getFormEvent(Fgl::Event event, QWidget *widget);
    void setFocusOnWidget(QWidget *widget, Qt::FocusReason reason = Qt::OtherFocusReason);
    QList<QWidget *> getConstrainList() const;
    void editcopy();
    void sendOnAction(const QString &name);
    QList<Fgl::Event> findContextEvents(Fgl::EventType type, const QString &attribute) const;
    void setBufferNotTouched();
    bool getConstrained() const;
    void cancelTriggered();
    void accept();
    void clearCurrentFocus();
    void interrupt();
    void sendactivateinputevent();
    void dropSuccess();
    void exitMenu();
    void buttonClicked(QString id);
    void clearFieldFocus();
    QObject *commitCellEditor();
    void firstrow();
    void lastrow();
    void nextrow(bool change);
    void prevrow(bool change);
    void nexttab();
    void prevtab();
    void nextpage();
    void prevpage();
    void editcut();
    void editpaste();
    void disableForm();

signals:
    void sendDirect(QString text);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    // The menus, the dialog menu, the pulldowns, the action panel and the tool bar: the server
    // or the user can close each of them while the form lives, hence guarded.
    QList<QPointer<RingMenu>> m_ringMenus;
    QPointer<Dialog> m_dialog;
    QPointer<RingMenuPulldown> m_ringMenuPulldown;
    QPointer<Pulldown> m_pulldown;
    QPointer<ActionMenu> m_actionMenu;
    QPointer<ToolBar> m_toolBar;

    void raiseTabPagesFor(const QString &name);
    bool nextArrayField(bool change);
    void prevArrayField(bool change);
    void reportArrayDeadEnd(TableView *view, int row, int column, int rowCount, int colCount);
    // Holds the events of one insert or delete key and queues them together when it ends.
    class ArrayKeyEvents
    {
    public:
        explicit ArrayKeyEvents(FglForm *form);
        ~ArrayKeyEvents();
        ArrayKeyEvents(const ArrayKeyEvents &) = delete;
        ArrayKeyEvents &operator=(const ArrayKeyEvents &) = delete;

    private:
        QPointer<FglForm> m_form;
    };
    std::optional<QList<Fgl::Event>> m_heldEvents;
    void openAutoPopup(QPointer<QWidget> combo);
    QList<QWidget *> navigationList() const;
    bool isLastDialogField(QWidget *widget) const;
    bool filterMouseRelease(QObject *watched, QMouseEvent *event);
    bool filterKeyPress(QObject *watched, QKeyEvent *event);
    void checkConstructQuery(QLineEdit *field, QString text);
    bool filterInputEvent(QObject *watched, QEvent *event);
    bool showInputContextMenu(QObject *watched, QMouseEvent *event);
    // A refused INTEGER or SMALLINT query blocks Accept only while some field still holds one.
    void updateQueryAcceptBlock(QLineEdit *field, bool refused);
    void releaseQueryAcceptBlock();
    QList<QPointer<QLineEdit>> m_refusedQueryFields;
    bool hasRegisteredKey(const QString &code) const;
    // The link of a field name ("rec.col" or a plain column name of any record).
    const Fgl::Link *findLink(const QString &name, bool preferWidgets) const;


signals:
    void processResponse();
    void setClearEvents();
    void accepted();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The input wait beside the dialog state: the armed flag, the context, the cursor and what the
    // next reply carries.
    struct InputState
    {
        bool b_getch_swin = false;
        // Guarded: the screen handler deletes the context when its dialog ends.
        QPointer<Context> m_context;
        // Guarded: the server can delete the field widgets of a form at any time.
        QPointer<QWidget> m_currentWidget;
        int m_lastCursor = 1;
        QTimer *rowChangeTimer = nullptr;
        bool rowChangeSent = false;
        bool m_sendFieldValues = true;
        bool m_bufferTouched = false;
        bool m_menuCommandSent = false;
        bool m_fieldOrderOption = false;
        bool m_userActionPending = false;
        // The field's focus and marking are on their way through the event loop.
        bool m_focusPending = false;
        QPointer<QWidget> m_pendingClick;
        bool m_echoingTypeAhead = false;
        QPointer<QWidget> m_autoPopupCombo;
        bool m_comboListPressed = false;
        QList<QPointer<QWidget>> m_inputBlockedWidgets;
        // The own focus policy of each blocked field, until input is enabled again.
        QHash<const QWidget *, std::pair<QPointer<QWidget>, Qt::FocusPolicy>> m_savedFocusPolicies;
    };
    struct LocalMoveState
    {
        QList<QPointer<QWidget>> m_localMovePath;
        bool m_localMoveMode = false;
        QElapsedTimer m_arrayKeyClock;
        int m_lastArrayKey = 0;
        QElapsedTimer m_keyRepeatClock;
    };
    struct FieldLists
    {
        QList<QPointer<QObject>> m_fieldWidgets;
        QList<QPointer<FormField>> m_fglFields;
        QList<QPointer<QWidget>> m_inputWidgets;
        QHash<QString, QList<Fgl::Link>> m_screenRecords;
        // The links of m_screenRecords by column name, in their order there: an INPUT looks up
        // every field by name. Built on the first look-up, emptied whenever a record changes.
        mutable QHash<QString, QList<const Fgl::Link *>> m_linksByColumn;
        QPointer<QWidget> m_formWidget;
        bool m_hasTable = false;
        bool m_tableSettingsRestored = false;
    };
    struct PlacementState
    {
        bool mdiMode = false;
        bool m_tabHosted = false;
        QString m_containerContextId;
        bool m_placementAnchor = false;
        bool m_sizeRestored = false;
        int m_contentWidth = -1;
        int m_contentHeight = -1;
        bool m_hostingInserted = false;
        int m_refitPass = 0;
        QPoint m_lastWindowPos;
        bool m_visualMaximized = false;
        bool m_visualMaximizing = false;
        QRect m_visualMaximizeRect;
        bool m_snapMoving = false;
        bool m_sizeFromContent = false;
        bool m_userResized = false;
        // Guarded: the group goes when its container closes.
        QPointer<ContainerGroup> m_group;
        qint64 m_snapAllowedAfter = 0;
        int m_saveEnableDelayMs = 1500;
        int m_snapGraceMs = 2000;
        // A window shown before its input wait sized and placed it: the window manager's late
        // answer to that show can bring back the size shown then and drop the later request.
        QSize m_sizeShown;
        QSize m_sizePlaced;
        QPoint m_posPlaced; // of the client area
        bool m_posChosen = false;
        int m_placementAskedAgain = 0;
    };
    struct LifeState
    {
        bool b_dummy = false;
        bool b_allowClose = false;
        bool m_destroying = false;
    };
    struct ChromeState
    {
        QString customerLogoPath;
        QWidget *m_brandingWidget = nullptr;
        QHBoxLayout *m_mainRowLayout = nullptr;
        QVBoxLayout *m_frameLayout = nullptr;
        QPointer<QScrollArea> m_scrollArea;
        QToolButton *m_helpButton = nullptr;
        bool m_defaultStatusBar = true;
        QWidget *m_startMenuSplitter = nullptr;
    };
    struct MenuState
    {
        // Option events of the running MENU, one list per menu kind.
        QList<Fgl::Event> m_menuOptionEvents;
        QList<Fgl::Event> m_dialogOptionEvents;
        QList<Fgl::Event> m_pulldownOptionEvents;
        // Guarded: the screen handler may own it.
        QPointer<Actions> m_actionDefaults;
        bool m_menuEnabled = false;
    };
    DialogInputState m_dialogInput;
    InputState m_input;
    LocalMoveState m_localMove;
    FieldLists m_fields;
    PlacementState m_window;
    LifeState m_life;
    ChromeState m_chrome;
    MenuState m_menus;
    QString m_formName;
    QPointer<ScreenHandler> m_screenHandler;
    QString m_windowName;
    QStringList m_currentCell;
    QStringList m_lastTableDrop;
    QStringList m_lastGanttDrop;
    QHash<QString, int> m_fieldIds;
    int m_windowId = 0;
    int m_stateChecks = 0;
    int m_actionChecks = 0;

    QString m_windowType = QStringLiteral("normal");
    QString m_sizable = QStringLiteral("yes");
    QString m_ringMenuPosition = QStringLiteral("right");
    QString m_actionPanelPosition = QStringLiteral("right");
    QString m_toolBarPosition = QStringLiteral("top");
    QString m_startMenuPosition = QStringLiteral("tree");

    QWidget *m_frame = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_headerPicture = nullptr;
    QLabel *m_logoLabel = nullptr;
    // A logo set before the header is built, applied when it is.
    QPixmap m_pendingLogo;
    Qt::TransformationMode m_pendingLogoMode = Qt::SmoothTransformation;
    QWidget *m_colorBar = nullptr;
    QTimer *m_settingsSaveTimer = nullptr;
    QPointer<TableView> m_dragTable;
    // Guarded: they live in the status line, which the form may be given anew.
    QPointer<QLabel> m_messageLabel;
    QPointer<QLabel> m_messageIconLabel;

    static constexpr int headerHeight = 55;
    void scheduleGeometrySave();
    // Until its placement settles, a loose window that lies (partly) off the available screen
    // area is moved back onto it, and shrunk when it is bigger.
    void scheduleOnScreenCheck();
    void keepFrameOnScreen();
    void askPlacementAgain();
    bool m_onScreenCheckPending = false;
    void buildFrame();
    void buildBranding();
    void wireFormWidgets();

    // ---- actions, menus, tool bar, chrome and hard copy ----
public:
    void addFormAction(QString name, QString text, QString comment, QString image, QString accName,
                       QString accName2, QString accName3, QString accName4, QString defaultView);
    void checkGuiActions();
    // True when the form carried the action out itself.
    bool handleGuiAction(Action *action);
    void setToolBar(ToolBar *toolBar);
    // The area the toolBarPosition text names; NoToolBarArea for "none".
    Qt::ToolBarArea toolBarArea() const;
    void setStyles(const QDomDocument &doc);
    // The theme's sheet of a form that has no parent yet, set once it has one, is laid out or
    // polished, whichever comes first: a form styled as a top level and moved into its window
    // after restyles its whole tree.
    void setStyleSheetOnArrival(const QString &sheet);
    void applyPendingStyleSheet();
    // The sheet the form has, or gets on arrival.
    QString intendedStyleSheet() const;
    // The theme's (or the server's) sheet in force on the form, without the frame's rules the
    // form's own sheet carries before it; empty while it waits or when none is set.
    QString appliedThemeSheet() const;
    // Appends a menu or panel to the main row (once); the main row goes when a caller replaced
    // the form's central widget, and the widget then sits in the central widget.
    void addToMainRow(QWidget *widget);
    void setHeaderLogo(QPixmap pixmap);
    bool defaultStatusBar() const { return m_chrome.m_defaultStatusBar; }
    void setDefaultStatusBar(const bool &value);
    // Draws the hard copy onto a printer that is already set up; false when there is no picture.
    static bool printHardCopyTo(QPrinter *printer, QWidget *widget);

public slots:
    void setStartMenu(QDomDocument doc);
    void toolBarActionTriggered();
    void reopenPulldown();
    void checkMenu();

protected:
    void actionEvent(QActionEvent *event) override;

private:
    static QString frameRules();
    void setThemeSheet(const QString &sheet);
    void applyFrameLook();

    QString m_pendingStyleSheet;
    bool m_styleSheetPending = false;
    QString m_themeSheet;
    QString m_formSheet;
    bool m_themeSheetSet = false;
};
