/*
 * A member is held in three places: a list for its kind, a page in the stack, and a tab whose data
 * is the member's address. Joining fills the list first and then runs the shared join(); leaving
 * takes tab and page away and turns the member into a top-level window. A tab click, a join and
 * setActiveContainer() all end in activateMember(), which sets page, title and focus; the code
 * blocks the tab bar's signals where it would otherwise be entered twice. A member that is
 * destroyed instead of removed arrives through destroyed() and is dealt with by address alone.
 */
#include "ContainerGroup.h"

#include "Container.h"
#include "FglForm.h"
#include "GraphicsEffects.h"
#include "Trace.h"
#include "ModuleContainer.h"
#include "ThemeColors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

void trace(const char *function, const QString &text)
{
    TESK::trace(QStringLiteral("ContainerGroup"), QString::fromLatin1(function), text);
}

// A tab without data holds an invalid QVariant, which gives null here; callers take that as "no
// member".
void *pointerOf(const QVariant &data)
{
    return data.value<void *>();
}

// Asks the flag that the page's kind offers; a page of neither kind counts as living.
// safeDetachFromStack() uses it to avoid making a dying page current.
bool isBeingDestroyed(QWidget *page)
{
    if (auto *container = qobject_cast<Container *>(page))
        return container->isBeingDestroyed();
    if (auto *form = qobject_cast<FglForm *>(page))
        return form->isDestroying();
    return false;
}

// Queued, so the focus is set once the reparenting and showing under way have returned to the
// event loop. A widget deleted before then takes its pending call with it, and of two queued
// requests the later one wins.
void focusLater(QWidget *widget)
{
    if (widget)
        QMetaObject::invokeMethod(widget, "setFocus", Qt::QueuedConnection);
}

// The widget that should get the focus back after a move: its own focus widget, else the
// application's when it lies inside.
QPointer<QWidget> focusToRestore(QWidget *member)
{
    if (QWidget *own = member->focusWidget())
        return own;
    QWidget *focus = QApplication::focusWidget();
    return focus && member->isAncestorOf(focus) ? focus : nullptr;
}

// A member leaving the group becomes a window of its own at the group's place.
void showOnItsOwn(QWidget *member, const QPoint &topLeft)
{
    // The size is read before the reparenting. setParent() and setWindowFlags() both hide the
    // widget, hence the explicit show() below.
    const QSize size = member->size();
    member->setParent(nullptr);
    member->setWindowFlags(Qt::Window);
    // No parent owns the member any more, so closing its window has to delete it.
    member->setAttribute(Qt::WA_DeleteOnClose);
    member->setGeometry(QRect(topLeft, size));
    removeGraphicsEffects(member);
    member->show();
    member->raise();
    member->activateWindow();
}

} // namespace

ContainerGroup::ContainerGroup(QWidget *parent)
    : QWidget(parent)
{
    trace("ContainerGroup", QStringLiteral("created"));
    setupUi();
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
}

// The members are let go here in the body, before QWidget's destructor would delete them as
// children. Each call shortens its list even when the member is itself being destroyed, so both
// loops end.
ContainerGroup::~ContainerGroup()
{
    trace("~ContainerGroup", QStringLiteral("destroyed"));
    m_dissolving = true;
    while (!m_containers.isEmpty())
        removeContainer(m_containers.constFirst());
    // Forms too: no 4GL window may die with a group it was only shown in.
    while (!m_forms.isEmpty())
        removeFglForm(m_forms.constFirst());
}

void ContainerGroup::setupUi()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_tabBar = new QTabBar(this);
    m_tabBar->setTabsClosable(true);
    m_tabBar->setMovable(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setDocumentMode(true);
    // A click on a tab must not take the keyboard focus from the page; activateMember() decides
    // where it goes.
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    m_tabBar->setStyleSheet(QStringLiteral("QTabBar::tab {  padding: 4px 12px;}QTabBar::tab:selected {  "
                                           "background-color: %1;  color: black;}QTabBar::close-button {  "
                                           "subcontrol-position: right;}")
                                .arg(ThemeColors::brandingGold().name()));
    m_layout->addWidget(m_tabBar, 0);
    m_stack = new QStackedWidget(this);
    m_layout->addWidget(m_stack, 1);
    connect(m_tabBar, &QTabBar::currentChanged, this, &ContainerGroup::onTabChanged);
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, &ContainerGroup::onTabCloseRequested);
    // eventFilter() thereby sees the tab bar's mouse events before the bar does, which is how a
    // tab can be dragged out.
    m_tabBar->installEventFilter(this);
}

// Compares addresses without looking inside the member, so it also works for one that is already
// destroyed. Gives -1 if no tab carries the address.
int ContainerGroup::tabOf(const void *member) const
{
    for (int i = 0; i < m_tabBar->count(); ++i) {
        if (pointerOf(m_tabBar->tabData(i)) == member)
            return i;
    }
    return -1;
}

// Matches the tab's address against both lists before returning it as a widget. A tab whose member
// has already left its list, as one being destroyed may have, therefore gives null and not a stale
// pointer.
QWidget *ContainerGroup::memberOfTab(int index) const
{
    void *data = pointerOf(m_tabBar->tabData(index));
    for (Container *container : m_containers) {
        if (container == data)
            return container;
    }
    for (FglForm *form : m_forms) {
        if (form == data)
            return form;
    }
    return nullptr;
}

bool ContainerGroup::hasContainer(Container *container) const
{
    return container && m_containers.contains(container);
}

// Steps shared by both kinds of member: page, tab and the first member's window geometry.
void ContainerGroup::join(QWidget *member, const QString &tabText)
{
    // Geometry and focus are read before setParent(): afterwards the stack's layout sets the
    // geometry, and hiding the member can cost it the focus.
    const QRect geometry = member->geometry();
    const QPointer<QWidget> focus = focusToRestore(member);
    member->setParent(m_stack);
    m_stack->addWidget(member);
    const int index = m_tabBar->addTab(tabText);
    // The first tab of an empty bar becomes current inside addTab() and fires onTabChanged() while
    // it has no data yet; that call finds null and returns. The page is activated further down
    // instead.
    m_tabBar->setTabData(index, QVariant::fromValue(static_cast<void *>(member)));
    setDetachButtonTooltip(index);
    if (auto *container = qobject_cast<Container *>(member)) {
        connect(container, &Container::titleChanged, this, &ContainerGroup::onContainerTitleChanged);
        connect(container, &QObject::destroyed, this, &ContainerGroup::onContainerDestroyed);
        container->joinGroup(this);
    } else if (auto *form = qobject_cast<FglForm *>(member)) {
        // The tab is looked up at each change, since a captured index would go wrong once tabs are
        // moved or removed.
        connect(form, &QWidget::windowTitleChanged, this, [this, form](const QString &title) {
            const int tab = tabOf(form);
            if (tab >= 0)
                m_tabBar->setTabText(tab, title);
            updateWindowTitle();
        });
        connect(form, &QObject::destroyed, this, &ContainerGroup::onFglFormDestroyed);
        form->joinGroup(this);
    }
    // The caller has already listed the member, so the first one counts as 1, not 0. The kinds
    // differ: a container joining a group of two forms still gives the group its geometry, while a
    // form does so only when it is the sole member.
    const bool first = qobject_cast<Container *>(member) ? m_containers.size() == 1 : memberCount() == 1;
    if (first) {
        setGeometry(geometry);
        removeGraphicsEffects(member);
        show();
    }
    if (auto *container = qobject_cast<Container *>(member)) {
        setActiveContainer(container);
    } else {
        {
            // Without the blocker the index change would run activateMember() through
            // onTabChanged(), and the call below would run it again.
            const QSignalBlocker blocker(m_tabBar);
            m_tabBar->setCurrentIndex(index);
        }
        activateMember(member);
    }
    // Queued after the request that activateMember() made, so the widget that had the focus before
    // the move gets it in the end. Null leaves the earlier request in force.
    focusLater(focus);
}

void ContainerGroup::addContainer(Container *container)
{
    if (!container || m_containers.contains(container))
        return;
    trace("addContainer", container->contextId());
    // Listed before join(), which counts the members and calls setActiveContainer(); that one
    // ignores a container it does not find in the list.
    m_containers.append(container);
    join(container, container->title());
    updateWindowTitle();
    emit containerAdded(container);
}

void ContainerGroup::addFglForm(FglForm *form)
{
    if (!form || m_forms.contains(form))
        return;
    trace("addFglForm", form->windowTitle());
    m_forms.append(form);
    join(form, form->windowTitle());
}

// Does nothing for null or for a container that is not in this group. The member is off the list
// before containerRemoved() goes out, so a slot that asks hasContainer() gets false.
// afterMemberLeft() comes last because it may detach the remaining member through this same
// method.
void ContainerGroup::removeContainer(Container *container)
{
    if (!container || !m_containers.contains(container))
        return;
    if (container->isBeingDestroyed()) {
        // Its tab goes when its destroyed() arrives.
        m_containers.removeAll(container);
        return;
    }
    trace("removeContainer", container->contextId());
    takePage(container);
    disconnect(container, &Container::titleChanged, this, &ContainerGroup::onContainerTitleChanged);
    disconnect(container, &QObject::destroyed, this, &ContainerGroup::onContainerDestroyed);
    m_containers.removeAll(container);
    container->leaveGroup();
    showOnItsOwn(container, geometry().topLeft());
    emit containerRemoved(container);
    updateWindowTitle();
    afterMemberLeft(container);
}

void ContainerGroup::removeFglForm(FglForm *form)
{
    if (!form || !m_forms.contains(form))
        return;
    if (form->isDestroying()) {
        m_forms.removeAll(form);
        return;
    }
    trace("removeFglForm", form->windowTitle());
    takePage(form);
    // The null slot cuts every connection from this signal to the group, because the lambda made
    // in join() cannot be named here.
    disconnect(form, &QWidget::windowTitleChanged, this, nullptr);
    disconnect(form, &QObject::destroyed, this, &ContainerGroup::onFglFormDestroyed);
    m_forms.removeAll(form);
    form->leaveGroup();
    showOnItsOwn(form, geometry().topLeft());
    updateWindowTitle();
    afterMemberLeft(nullptr);
}

// The member's tab and page go, without a tab change of their own.
void ContainerGroup::takePage(QWidget *member)
{
    const QSignalBlocker blocker(m_tabBar);
    const int tab = tabOf(member);
    if (tab >= 0)
        m_tabBar->removeTab(tab);
    // Another page is made current while this one is still in the stack. removeWidget() then only
    // takes it out of the layout; the stack stays its parent until showOnItsOwn().
    safeDetachFromStack(member);
    m_stack->removeWidget(member);
}

// One member left: it goes too; none: the group is done.
void ContainerGroup::afterMemberLeft(QWidget *detached)
{
    // With containers A and B, removing A leaves a count of 1, so B is removed by a nested call.
    // That call sees 0, emits groupEmpty() and closes the group. Back in the outer call A is
    // raised again, since B was shown after it.
    if (memberCount() == 1) {
        if (!m_containers.isEmpty())
            removeContainer(m_containers.constFirst());
        else
            removeFglForm(m_forms.constFirst());
        if (detached)
            scheduleStaggeredRaise(detached);
    } else if (memberCount() == 0 && !m_dissolving) {
        emit groupEmpty();
        close();
    }
}

void ContainerGroup::setActiveContainer(Container *container)
{
    if (!hasContainer(container))
        return;
    const int tab = tabOf(container);
    if (tab >= 0) {
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(tab);
    }
    activateMember(container);
}

// Null while a form's page is current or the stack is empty.
Container *ContainerGroup::activeContainer() const
{
    return qobject_cast<Container *>(m_stack->currentWidget());
}

// The page is made current before the title is set, because updateWindowTitle() reads it from the
// stack. A form is activated the same way but emits no activeContainerChanged().
void ContainerGroup::activateMember(QWidget *widget)
{
    if (!widget)
        return;
    removeGraphicsEffects(widget);
    m_stack->setCurrentWidget(widget);
    updateWindowTitle();
    focusLater(widget->focusWidget() ? widget->focusWidget() : widget);
    if (auto *container = qobject_cast<Container *>(widget))
        emit activeContainerChanged(container);
}

void ContainerGroup::onTabChanged(int index)
{
    // The bar reports -1 when its last tab goes.
    if (index < 0 || index >= m_tabBar->count())
        return;
    void *member = pointerOf(m_tabBar->tabData(index));
    if (!member)
        return;
    for (int i = 0; i < m_stack->count(); ++i) {
        if (m_stack->widget(i) == member) {
            activateMember(m_stack->widget(i));
            return;
        }
    }
    std::fprintf(stderr, "ContainerGroup::onTabChanged: widget not found in stack for tab %d\n", index);
    std::fflush(stderr);
}

// Follows the stack's current page, not the current tab. A container titled Orders gives "Orders -
// Group".
void ContainerGroup::updateWindowTitle()
{
    QWidget *page = m_stack->currentWidget();
    if (auto *container = qobject_cast<Container *>(page))
        setWindowTitle(container->title() + QStringLiteral(" - Group"));
    else if (auto *form = qobject_cast<FglForm *>(page))
        setWindowTitle(form->windowTitle() + QStringLiteral(" - Group"));
    else
        setWindowTitle(QStringLiteral("Container Group"));
}

void ContainerGroup::onContainerTitleChanged(const QString &title)
{
    auto *container = qobject_cast<Container *>(sender());
    if (!container)
        return;
    const int tab = tabOf(container);
    if (tab >= 0)
        m_tabBar->setTabText(tab, title);
    updateWindowTitle();
}

void ContainerGroup::setDetachButtonTooltip(int index)
{
    if (index < 0 || index >= m_tabBar->count())
        return;
    // The style decides on which side the close button sits, so both are tried.
    QWidget *button = m_tabBar->tabButton(index, QTabBar::RightSide);
    if (!button)
        button = m_tabBar->tabButton(index, QTabBar::LeftSide);
    if (button)
        button->setToolTip(tr("Detach from group"));
}

void ContainerGroup::onTabCloseRequested(int index)
{
    QWidget *member = memberOfTab(index);
    if (auto *container = qobject_cast<Container *>(member); container && m_containers.contains(container))
        removeContainer(container);
    else if (auto *form = qobject_cast<FglForm *>(member); form && m_forms.contains(form))
        removeFglForm(form);
}

// A page that is not current needs no replacement. Otherwise the first other page in stack order
// that is not being destroyed takes over.
void ContainerGroup::safeDetachFromStack(QWidget *widget)
{
    if (!widget || m_stack->currentWidget() != widget)
        return;
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget *page = m_stack->widget(i);
        if (!page || page == widget)
            continue;
        if (!isBeingDestroyed(page)) {
            m_stack->setCurrentIndex(i);
            return;
        }
    }
    m_stack->setCurrentIndex(-1);
}

void ContainerGroup::scheduleStaggeredRaise(QPointer<QWidget> widget)
{
    // The window manager may stack the member shown last above it: raise it again a few times.
    for (const int delay : {0, 120, 300}) {
        // The timer has no context object, because the group may be gone before 300 ms have passed
        // and the raise must still happen. The QPointer, held by value, turns null if the window
        // itself is deleted first.
        QTimer::singleShot(delay, Qt::PreciseTimer, [widget] {
            if (!widget)
                return;
            widget->raise();
            widget->activateWindow();
            if (QWindow *handle = widget->windowHandle())
                handle->requestActivate();
        });
    }
}

// Counterpart of afterMemberLeft() for a member that no longer exists: its tab is found by address
// and removed, while the stack's layout drops the page by itself.
void ContainerGroup::afterMemberDestroyed(const void *gone)
{
    {
        const QSignalBlocker blocker(m_tabBar);
        const int tab = tabOf(gone);
        if (tab >= 0)
            m_tabBar->removeTab(tab);
    }
    updateWindowTitle();
    if (memberCount() == 1) {
        // Deferred, because this runs while the other member is being destructed. Members may join
        // or leave before the timer fires, so the count and the destroying flag are checked then;
        // with the group as context, the call lapses if the group is gone.
        QTimer::singleShot(0, this, [this] {
            if (memberCount() != 1)
                return;
            if (!m_containers.isEmpty()) {
                if (!m_containers.constFirst()->isBeingDestroyed())
                    removeContainer(m_containers.constFirst());
            } else if (!m_forms.constFirst()->isDestroying()) {
                removeFglForm(m_forms.constFirst());
            }
        });
    } else if (memberCount() == 0 && !m_dissolving) {
        emit groupEmpty();
        close();
    }
}

void ContainerGroup::onContainerDestroyed(QObject *obj)
{
    // The object is being destroyed: compare addresses only.
    m_containers.removeAll(static_cast<Container *>(obj));
    afterMemberDestroyed(obj);
}

void ContainerGroup::onFglFormDestroyed(QObject *obj)
{
    m_forms.removeAll(static_cast<FglForm *>(obj));
    afterMemberDestroyed(obj);
}

// A left press on a tab arms the drag, a vertical move detaches the member, a release disarms it.
// Presses and small moves are passed on, so selecting and reordering tabs still work.
bool ContainerGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tabBar)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const int tab = m_tabBar->tabAt(mouse->position().toPoint());
            if (tab >= 0) {
                m_tabPressed = true;
                m_pressedTab = tab;
                const QPoint global = mouse->globalPosition().toPoint();
                m_pressX = global.x();
                m_pressY = global.y();
            }
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!m_tabPressed)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // Only the vertical distance counts, since a horizontal drag reorders the tabs. With the
        // press at y = 400, the member stays in the group from 350 to 450 and leaves at 451 or
        // 349. A sole member is not dragged out.
        if (std::abs(global.y() - m_pressY) <= 50 || m_pressedTab < 0 || m_pressedTab >= m_tabBar->count()
            || memberCount() <= 1)
            break;
        QWidget *member = memberOfTab(m_pressedTab);
        auto *container = qobject_cast<Container *>(member);
        auto *form = qobject_cast<FglForm *>(member);
        if (!container && !form)
            break;
        // Disarmed before the removal, which changes the tabs and may dissolve the group.
        m_tabPressed = false;
        m_pressedTab = -1;
        QPointer<QWidget> detached(member);
        if (container) {
            trace("eventFilter", QStringLiteral("Dragging out container: %1").arg(container->contextId()));
            removeContainer(container);
        } else {
            trace("eventFilter", QStringLiteral("Dragging out form: %1").arg(form->windowTitle()));
            removeFglForm(form);
        }
        if (detached) {
            // A pointer at (500, 300) puts the window at (450, 280), so the pointer lies on it.
            // startSystemMove() then hands the drag to the window system while the button is still
            // down, and the user goes on dragging without a new press.
            detached->move(global.x() - 50, global.y() - 20);
            detached->raise();
            detached->activateWindow();
            if (QWindow *handle = detached->windowHandle())
                handle->startSystemMove();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_tabPressed = false;
        m_pressedTab = -1;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ContainerGroup::closeEvent(QCloseEvent *event)
{
    trace("closeEvent", QString());
    // Settings are saved while the containers are still members, as the loops below empty the
    // group. Closing it closes no member: each one carries on as its own window.
    for (Container *container : std::as_const(m_containers)) {
        if (auto *module = qobject_cast<ModuleContainer *>(container))
            module->saveSettings();
    }
    while (!m_containers.isEmpty())
        removeContainer(m_containers.constFirst());
    while (!m_forms.isEmpty())
        removeFglForm(m_forms.constFirst());
    QWidget::closeEvent(event);
}
