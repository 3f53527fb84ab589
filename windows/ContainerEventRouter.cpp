#include "ContainerEventRouter.h"

#include "ModuleContainer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {
QPointer<ContainerEventRouter> &router()
{
    static QPointer<ContainerEventRouter> instance;
    return instance;
}
} // namespace

ContainerEventRouter::ContainerEventRouter()
    : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

ContainerEventRouter *ContainerEventRouter::instance()
{
    if (!router() && QCoreApplication::instance())
        router() = new ContainerEventRouter;
    return router().data();
}

void ContainerEventRouter::add(ModuleContainer *container)
{
    if (ContainerEventRouter *self = instance()) {
        self->m_containers.insert(container);
        self->place(container);
        // A QMdiArea makes itself an application filter too; what it needs of that (Ctrl keys
        // inside it, the application's activation) comes from here instead.
        if (QMdiArea *area = container->mdiArea())
            QCoreApplication::instance()->removeEventFilter(area);
    }
}

void ContainerEventRouter::remove(ModuleContainer *container)
{
    if (ContainerEventRouter *self = router().data()) {
        self->unplace(container);
        self->m_containers.remove(container);
        self->m_activated.removeAll(container);
    }
}

quint64 ContainerEventRouter::escapePresses()
{
    const ContainerEventRouter *self = router().data();
    return self ? self->m_escapePresses : 0;
}

quint64 ContainerEventRouter::deliveries()
{
    const ContainerEventRouter *self = router().data();
    return self ? self->m_deliveries : 0;
}

void ContainerEventRouter::place(ModuleContainer *container)
{
    unplace(container);
    const QWidget *top = container->window();
    m_windowOf.insert(container, top);
    m_inWindow[top].append(container);
}

void ContainerEventRouter::unplace(ModuleContainer *container)
{
    const auto it = m_windowOf.constFind(container);
    if (it == m_windowOf.constEnd())
        return;
    auto inWindow = m_inWindow.find(it.value());
    if (inWindow != m_inWindow.end()) {
        inWindow->removeAll(container);
        if (inWindow->isEmpty())
            m_inWindow.erase(inWindow);
    }
    m_windowOf.erase(it);
}

ModuleContainer *ContainerEventRouter::containerOf(const QObject *object) const
{
    for (const QObject *step = object; step; step = step->parent()) {
        if (m_containers.contains(step))
            return static_cast<ModuleContainer *>(const_cast<QObject *>(step));
    }
    return nullptr;
}

bool ContainerEventRouter::deliver(ModuleContainer *container, QObject *watched, QEvent *event)
{
    if (!container)
        return false;
    ++m_deliveries;
    return container->eventFilter(watched, event);
}

bool ContainerEventRouter::deliverToArea(ModuleContainer *container, QObject *watched, QEvent *event)
{
    QMdiArea *area = container ? container->mdiArea() : nullptr;
    if (!area)
        return false;
    ++m_deliveries;
    // Through QObject: the area keeps its override protected.
    return static_cast<QObject *>(area)->eventFilter(watched, event);
}

bool ContainerEventRouter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease: {
        // The containers act on Ctrl+Tab (window cycling) and on Escape, their MDI areas on
        // keys with Ctrl (switching to the previous window) and on Ctrl itself.
        const auto *key = static_cast<const QKeyEvent *>(event);
        const bool escape = key->key() == Qt::Key_Escape;
        const bool withControl = key->modifiers().testFlag(Qt::ControlModifier) || key->key() == Qt::Key_Control;
        const bool forArea = event->type() != QEvent::ShortcutOverride && withControl;
        const bool cycle = event->type() == QEvent::KeyPress
                           && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && withControl;
        if (!escape && !cycle && !forArea)
            return false;
        if (escape && event->type() != QEvent::KeyRelease && !key->isAutoRepeat())
            ++m_escapePresses;
        ModuleContainer *own = containerOf(watched);
        if ((escape || cycle) && deliver(own, watched, event))
            return true;
        // Escape belongs to the window with the focus, wherever the event is delivered.
        ModuleContainer *focused = escape ? containerOf(QApplication::focusWidget()) : nullptr;
        if (focused != own && deliver(focused, watched, event))
            return true;
        return forArea && deliverToArea(own, watched, event);
    }
    case QEvent::ApplicationActivate:
    case QEvent::ApplicationDeactivate: {
        if (watched != QCoreApplication::instance())
            return false;
        // Only the areas of the active window, and at the end those that were activated: an
        // area in another window follows that window's own activation. Handed to every area,
        // each switch of the focus between windows re-activated the current window of every
        // open container.
        QList<ModuleContainer *> areas = m_inWindow.value(QApplication::activeWindow());
        if (event->type() == QEvent::ApplicationActivate) {
            m_activated = areas;
        } else {
            for (ModuleContainer *container : std::as_const(m_activated)) {
                if (!areas.contains(container))
                    areas.append(container);
            }
            m_activated.clear();
        }
        for (ModuleContainer *container : std::as_const(areas)) {
            if (m_containers.contains(container))
                deliverToArea(container, watched, event);
        }
        return false;
    }
    case QEvent::ParentChange:
        if (m_containers.contains(watched)) {
            auto *container = static_cast<ModuleContainer *>(watched);
            place(container);
            return deliver(container, watched, event);
        }
        return false;
    case QEvent::Close:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::WindowStateChange: {
        if (!watched->isWidgetType())
            return false;
        if (qobject_cast<QMdiSubWindow *>(watched))
            return deliver(containerOf(watched->parent()), watched, event);
        const auto *widget = static_cast<const QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        const auto it = m_inWindow.constFind(widget);
        if (it == m_inWindow.constEnd())
            return false;
        // A copy: a container may close while it handles the event.
        const QList<ModuleContainer *> containers = it.value();
        for (ModuleContainer *container : containers) {
            if (m_containers.contains(container) && deliver(container, watched, event))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}
