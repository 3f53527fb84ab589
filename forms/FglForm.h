#pragma once

#include "FglTypes.h"

#include <QDomDocument>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

class Action;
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
class QDropEvent;
class QMenu;
class QTableView;
class QTimer;

// The form window of one 4GL window.
class FglForm : public QMainWindow
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QAction>)
    Q_PROPERTY(QStringList lastTableDrop READ lastTableDrop WRITE setLastTableDrop)
    Q_PROPERTY(QStringList lastGanttDrop READ lastGanttDrop WRITE setLastGanttDrop)
    Q_PROPERTY(QString windowType READ windowType WRITE setWindowType)
    Q_PROPERTY(QString sizable READ sizable WRITE setSizable)
    Q_PROPERTY(QString ringMenuPosition READ ringMenuPosition WRITE setRingMenuPosition)
    Q_PROPERTY(QString actionPanelPosition READ actionPanelPosition WRITE setActionPanelPosition)
    Q_PROPERTY(QString toolBarPosition READ toolBarPosition WRITE setToolBarPosition)
    Q_PROPERTY(QString startMenuPosition READ startMenuPosition WRITE setStartMenuPosition)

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
    bool isWaitingForResponse() const { return b_getch_swin; }
    void setWaitingForResponse(bool waiting) { b_getch_swin = waiting; }

    // ---- input engine ----
    bool screenRecord() const;
    Fgl::Event getFormEvent(Fgl::Event event, QWidget *widget);
    void addFormEvent(Fgl::Event event);
    void queueInitialActivationEvents(const QList<Fgl::Event> &events);
    void setCurrentWidget(QWidget *widget);
    void setFocusOnWidget(QWidget *widget, Qt::FocusReason reason);
    void setUserInputEnabled(bool enabled);
    QList<QWidget *> getConstrainList() const;
    void editcopy();
    void replayNextClick();
    void setState(Fgl::State state);
    void revertState(Fgl::State state);
    void initActions();
    void flushLocalFieldMove();
    // The form's message with an icon ("Waiting for Server."); true while it says "Waiting".
    bool isWaitingForServer() const;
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
    void setDialog(Dialog *dialog);
    Dialog *dialog() const { return m_dialog; }
    void setRingMenuPulldown(RingMenuPulldown *pulldown);
    RingMenuPulldown *ringMenuPulldown() const { return m_ringMenuPulldown; }
    void setPulldown(Pulldown *pulldown);
    void setActionMenu(ActionMenu *menu);
    ActionMenu *actionMenu() const { return m_actionMenu; }
    void setActionMenuEnabled(bool enable);
    void applyActionMenuMinimumHeight();
    void createContextMenu(QPoint const &position);
    void addHelpActions(QMenu *menu, QWidget *widget);
    void addTableMenuEntries(QMenu *menu, TableView *view, const QPoint &position);
    void createMenuHideShowFields(QObject *parent);
    void resetFieldSettings();
    void sendOnAction(const QString &name);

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
    void setWindowType(const QString &value) { m_windowType = value; }
    QString sizable() const { return m_sizable; }
    void setSizable(const QString &value) { m_sizable = value; }
    QString ringMenuPosition() const { return m_ringMenuPosition; }
    void setRingMenuPosition(const QString &value) { m_ringMenuPosition = value.toLower(); }
    QString actionPanelPosition() const { return m_actionPanelPosition; }
    void setActionPanelPosition(const QString &value) { m_actionPanelPosition = value.toLower(); }
    QString toolBarPosition() const { return m_toolBarPosition; }
    void setToolBarPosition(const QString &value) { m_toolBarPosition = value; }
    QString startMenuPosition() const { return m_startMenuPosition; }
    void setStartMenuPosition(const QString &value) { m_startMenuPosition = value; }

    // ---- state shared with the screen handler, the key filter and the window management ----
    QList<Fgl::State> m_stateStack;
    QList<QList<Fgl::Event>> m_eventStack;
    QList<Fgl::Event> m_registeredEvents;
    QList<Fgl::Event> m_eventQueue;
    bool b_getch_swin = false;
    bool mIsSortAllowed = true;
    Context *m_context = nullptr;
    QWidget *m_currentWidget = nullptr;
    int m_lastCursor = 1;
    QTimer *rowChangeTimer = nullptr;
    bool rowChangeSent = false;
    bool m_sendFieldValues = true;
    bool m_bufferTouched = false;
    bool m_menuCommandSent = false;
    bool m_fieldOrderOption = false;
    bool m_userActionPending = false;
    QList<QPointer<QWidget>> m_localMovePath;
    bool m_localMoveMode = false;

    QList<RingMenu *> m_ringMenus;
    Dialog *m_dialog = nullptr;
    RingMenuPulldown *m_ringMenuPulldown = nullptr;
    Pulldown *m_pulldown = nullptr;
    ActionMenu *m_actionMenu = nullptr;
    ToolBar *m_toolBar = nullptr;

    QList<QPointer<QObject>> m_fieldWidgets;
    QList<FormField *> m_fglFields;
    QList<QWidget *> m_inputWidgets;
    QHash<QString, QList<Fgl::Link>> m_screenRecords;
    QHash<QString, QList<Fgl::Link>> recordViewLinks;
    QPointer<QWidget> m_formWidget;
    QPointer<QWidget> m_pendingClick;

    bool mdiMode = false;
    bool m_tabHosted = false;
    QString m_containerContextId;
    bool m_placementAnchor = false;
    bool m_sizeRestored = false;
    // Content size the form needs; negative while not set.
    int m_contentWidth = -1;
    int m_contentHeight = -1;

    QString m_formName;
    QString customerLogoPath;
    bool b_dummy = false;
    bool b_allowClose = false;
    bool m_destroying = false;
    QWidget *m_brandingWidget = nullptr;
    QPointer<ScreenHandler> m_screenHandler;

public slots:
    void fieldEvent(Fgl::Event event, QWidget *widget = nullptr);
    void addToQueue(Fgl::Event event);
    void addToQueue(QList<Fgl::Event> events);
    void actionTriggered();
    void acceptTriggered();
    void sendFieldChange();
    void sendMenuCommand(QString exec);
    void checkField();
    void nextfield(bool change = true);
    void prevfield(bool change = true);
    void nextrow(bool change);
    void prevrow(bool change);
    void clearFieldFocus();
    QList<Fgl::Event> findContextEvents(Fgl::EventType type, const QString &attribute) const;
    void setMessageWithIcon(QString text, QString icon);
    void closeMessageWithIcon();
    void error(const QString &text);
    void setBufferTouched();
    void setLastCursor(int oldPosition, int newPosition);
    void setLastCursor();
    void dragSuccess();
    void insert();
    void remove();
    void onActionMenuChanged();
    void onRingMenuChanged();
    void saveFieldSettings(QAction *action);
    void writeSettingsLocal();

signals:
    void processResponse();
    void setClearEvents();
    void accepted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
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
};
