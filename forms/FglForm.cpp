#include "FglForm.h"

#include "ScreenHandler.h"
#include "StatusBar.h"

#include <QCloseEvent>
#include <QRegularExpression>
#include <QTimer>

FglForm::FglForm(QString name, int, int, QWidget *parent)
    : QMainWindow(parent)
    , m_windowName(name)
{
    b_dummy = name == QLatin1String("dummy_brisel");
    m_stateStack.append(Fgl::State(0));
    m_eventStack.append(QList<Fgl::Event>());
    rowChangeTimer = new QTimer(this);
    rowChangeTimer->setSingleShot(true);
    connect(rowChangeTimer, &QTimer::timeout, this, &FglForm::sendFieldChange);
}

FglForm::~FglForm()
{
    m_destroying = true;
}

QStringList FglForm::currentCellReference() const
{
    if (m_currentCell.size() == 3)
        return m_currentCell;
    return {QString(), QStringLiteral("0"), QString()};
}

void FglForm::setCurrentCellReference(const QStringList &reference)
{
    m_currentCell = reference;
}

QStringList FglForm::lastTableDrop() const
{
    return m_lastTableDrop;
}

void FglForm::setLastTableDrop(const QStringList &drop)
{
    m_lastTableDrop = drop;
}

QStringList FglForm::lastGanttDrop() const
{
    return m_lastGanttDrop;
}

void FglForm::setLastGanttDrop(const QStringList &drop)
{
    m_lastGanttDrop = drop;
}

int FglForm::findFieldIdByName(QString name) const
{
    static const QRegularExpression subscript(QStringLiteral("\\[[^\\]]*\\]"));
    name.remove(subscript);
    return m_fieldIds.value(name, -1);
}

QObject *FglForm::findFieldByName(QString name) const
{
    Q_UNUSED(name);
    return nullptr;
}

QList<QObject *> FglForm::findFieldsByName(QString name) const
{
    Q_UNUSED(name);
    return {};
}

QObject *FglForm::findFieldById(int id) const
{
    Q_UNUSED(id);
    return nullptr;
}

void FglForm::addField(const QString &name, int id)
{
    m_fieldIds.insert(name, id);
}

void FglForm::checkState()
{
    ++m_stateChecks;
}

void FglForm::checkActions()
{
    ++m_actionChecks;
}

void FglForm::setFormName(const QString &name)
{
    m_formName = name;
    setObjectName(name);
}

// ---- input engine ----

bool FglForm::screenRecord() const
{
    return false;
}

Fgl::Event FglForm::getFormEvent(Fgl::Event event, QWidget *widget)
{
    Q_UNUSED(widget);
    return event;
}

void FglForm::addFormEvent(Fgl::Event event)
{
    Q_UNUSED(event);
}

void FglForm::queueInitialActivationEvents(const QList<Fgl::Event> &events)
{
    Q_UNUSED(events);
}

void FglForm::setCurrentWidget(QWidget *widget)
{
    m_currentWidget = widget;
}

void FglForm::setFocusOnWidget(QWidget *widget, Qt::FocusReason reason)
{
    Q_UNUSED(widget);
    Q_UNUSED(reason);
}

void FglForm::setUserInputEnabled(bool enabled)
{
    Q_UNUSED(enabled);
}

QList<QWidget *> FglForm::getConstrainList() const
{
    return {};
}

void FglForm::editcopy()
{
}

void FglForm::replayNextClick()
{
}

void FglForm::setState(Fgl::State state)
{
    m_stateStack.append(state);
    m_eventStack.append(QList<Fgl::Event>());
    mIsSortAllowed = true;
}

void FglForm::revertState(Fgl::State state)
{
    const int index = m_stateStack.lastIndexOf(state);
    if (index < 0)
        return;
    m_stateStack.removeAt(index);
    if (index < m_eventStack.size())
        m_eventStack.removeAt(index);
}

void FglForm::initActions()
{
}

void FglForm::flushLocalFieldMove()
{
    m_localMovePath.clear();
}

bool FglForm::isWaitingForServer() const
{
    return property("messageWithIcon").toString().contains(QLatin1String("waiting"), Qt::CaseInsensitive);
}

void FglForm::showStatusProgress(QString text)
{
    if (auto *bar = qobject_cast<StatusBar *>(statusBar()))
        bar->showProgress(text);
}

void FglForm::hideStatusProgress()
{
    if (auto *bar = qobject_cast<StatusBar *>(statusBar()))
        bar->hideProgress();
}

// ---- actions, menus and tool bar ----

QAction *FglForm::enabledActionForShortcut(const QKeySequence &sequence) const
{
    Q_UNUSED(sequence);
    return nullptr;
}

void FglForm::addFormAction(QAction *action)
{
    Q_UNUSED(action);
}

void FglForm::checkShortcuts()
{
}

void FglForm::checkToolBar()
{
}

void FglForm::setActions(QDomDocument document)
{
    Q_UNUSED(document);
}

void FglForm::setToolBar(QDomDocument document)
{
    Q_UNUSED(document);
}

RingMenu *FglForm::menu() const
{
    return m_ringMenus.isEmpty() ? nullptr : m_ringMenus.last();
}

void FglForm::setMenu(RingMenu *menu)
{
    Q_UNUSED(menu);
}

void FglForm::removeMenu()
{
}

void FglForm::setMenuEnabled(bool enable)
{
    Q_UNUSED(enable);
}

void FglForm::setDialog(Dialog *dialog)
{
    m_dialog = dialog;
}

void FglForm::setRingMenuPulldown(RingMenuPulldown *pulldown)
{
    m_ringMenuPulldown = pulldown;
}

void FglForm::setPulldown(Pulldown *pulldown)
{
    m_pulldown = pulldown;
}

void FglForm::setActionMenu(ActionMenu *menu)
{
    Q_UNUSED(menu);
}

void FglForm::setActionMenuEnabled(bool enable)
{
    Q_UNUSED(enable);
}

void FglForm::applyActionMenuMinimumHeight()
{
}

void FglForm::createContextMenu(QPoint const &position)
{
    Q_UNUSED(position);
}

void FglForm::addHelpActions(QMenu *menu, QWidget *widget)
{
    Q_UNUSED(menu);
    Q_UNUSED(widget);
}

void FglForm::addTableMenuEntries(QMenu *menu, TableView *view, const QPoint &position)
{
    Q_UNUSED(menu);
    Q_UNUSED(view);
    Q_UNUSED(position);
}

void FglForm::createMenuHideShowFields(QObject *parent)
{
    Q_UNUSED(parent);
}

void FglForm::resetFieldSettings()
{
}

void FglForm::sendOnAction(const QString &name)
{
    Q_UNUSED(name);
}

// ---- layout, geometry and chrome ----

void FglForm::setFormLayout(QDomDocument const &document)
{
    Q_UNUSED(document);
}

void FglForm::createStatusBar()
{
}

QTableView *FglForm::disabledTableAt(const QPoint &position) const
{
    Q_UNUSED(position);
    return nullptr;
}

void FglForm::forwardTableDrag(QDropEvent *event)
{
    Q_UNUSED(event);
}

void FglForm::leaveDragTable()
{
}

void FglForm::restoreDeferredTableSettings()
{
}

void FglForm::restoreDeferredTableSettings(const QList<TableView *> &tables)
{
    Q_UNUSED(tables);
}

void FglForm::applyVisibilityOverrides()
{
}

void FglForm::refitToContentIfScrolling()
{
}

void FglForm::applyVisualMaximize()
{
}

void FglForm::restoreWindowSize()
{
}

QString FglForm::settingsKey() const
{
    return m_formName;
}

void FglForm::setContainerContextId(const QString &contextId)
{
    m_containerContextId = contextId;
}

void FglForm::setTabHosted(bool hosted)
{
    m_tabHosted = hosted;
}

void FglForm::setInContainer(bool on)
{
    mdiMode = on;
}

void FglForm::setHeaderLogo(QString path)
{
    Q_UNUSED(path);
}

void FglForm::setLogo(QString path)
{
    customerLogoPath = path;
}

void FglForm::showBranding(bool show, const QString &version)
{
    Q_UNUSED(show);
    Q_UNUSED(version);
}

void FglForm::showColorBar(QString colour)
{
    Q_UNUSED(colour);
}

ScreenHandler *FglForm::screenHandler() const
{
    return m_screenHandler.data();
}

void FglForm::setScreenHandler(ScreenHandler *handler)
{
    m_screenHandler = handler;
}

// ---- hard copy ----

QPixmap FglForm::hardCopy(QWidget *widget)
{
    Q_UNUSED(widget);
    return QPixmap();
}

void FglForm::printHardCopy(QWidget *widget)
{
    Q_UNUSED(widget);
}

void FglForm::saveHardCopy(QWidget *widget)
{
    Q_UNUSED(widget);
}

void FglForm::copyHardCopy(QWidget *widget)
{
    Q_UNUSED(widget);
}

void FglForm::printScreenshot()
{
}

void FglForm::saveScreenshot()
{
}

void FglForm::copyScreenshot()
{
}

// ---- slots ----

void FglForm::fieldEvent(Fgl::Event event, QWidget *widget)
{
    Q_UNUSED(event);
    Q_UNUSED(widget);
}

void FglForm::addToQueue(Fgl::Event event)
{
    Q_UNUSED(event);
}

void FglForm::addToQueue(QList<Fgl::Event> events)
{
    Q_UNUSED(events);
}

void FglForm::actionTriggered()
{
}

void FglForm::acceptTriggered()
{
}

void FglForm::sendFieldChange()
{
}

void FglForm::sendMenuCommand(QString exec)
{
    Q_UNUSED(exec);
}

void FglForm::checkField()
{
}

void FglForm::nextfield(bool change)
{
    Q_UNUSED(change);
}

void FglForm::prevfield(bool change)
{
    Q_UNUSED(change);
}

void FglForm::nextrow(bool change)
{
    Q_UNUSED(change);
}

void FglForm::prevrow(bool change)
{
    Q_UNUSED(change);
}

void FglForm::clearFieldFocus()
{
    if (m_currentWidget)
        m_currentWidget->clearFocus();
}

QList<Fgl::Event> FglForm::findContextEvents(Fgl::EventType type, const QString &attribute) const
{
    QList<Fgl::Event> found;
    if (m_eventStack.isEmpty())
        return found;
    for (const Fgl::Event &handler : m_eventStack.last()) {
        if (handler.type == type && handler.attribute == attribute)
            found << handler;
    }
    return found;
}

void FglForm::setMessageWithIcon(QString text, QString icon)
{
    Q_UNUSED(icon);
    setProperty("messageWithIcon", text);
}

void FglForm::closeMessageWithIcon()
{
    setProperty("messageWithIcon", QVariant());
}

void FglForm::error(const QString &text)
{
    Q_UNUSED(text);
}

void FglForm::setBufferTouched()
{
    m_bufferTouched = true;
}

void FglForm::setLastCursor(int oldPosition, int newPosition)
{
    Q_UNUSED(oldPosition);
    m_lastCursor = newPosition + 1;
}

void FglForm::setLastCursor()
{
}

void FglForm::dragSuccess()
{
}

void FglForm::insert()
{
}

void FglForm::remove()
{
}

void FglForm::onActionMenuChanged()
{
}

void FglForm::onRingMenuChanged()
{
}

void FglForm::saveFieldSettings(QAction *action)
{
    Q_UNUSED(action);
}

void FglForm::writeSettingsLocal()
{
}

// ---- events ----

bool FglForm::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}

void FglForm::keyPressEvent(QKeyEvent *event)
{
    QMainWindow::keyPressEvent(event);
}

void FglForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}

void FglForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

void FglForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
}

void FglForm::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}

void FglForm::contextMenuEvent(QContextMenuEvent *event)
{
    QMainWindow::contextMenuEvent(event);
}
