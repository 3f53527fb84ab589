/*
 * Decides which container a program's form appears in, using lookups by key, by process id and by
 * screen handler. routeWindow() is the main path: it finds the container of the parent program or
 * gets one from getOrCreateModule(), records the program against it, adds the form as a sub-window
 * and brings it forward repeatedly for a second. Those records let the programs started later by
 * this one land in the same container. A container leaves the lookups when it is about to close,
 * but the list only when it is destroyed.
 */
#include "ContainerManager.h"
#include "GuiThreadSingleton.h"

#include "Container.h"
#include "ContainerGroup.h"
#include "FglForm.h"
#include "MainFrame.h"
#include "MdiLog.h"
#include "ModuleContainer.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QWindow>

#include <cstdio>


namespace {

void managerTrace(const QString &function, const QString &text)
{
    MainFrame::teskdebug(QStringLiteral("ContainerManager"), function, text);
}

// Hexadecimal without padding: address 255 gives 0xff. It serves the log lines only.
QString hexAddress(const void *pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

// Brings a container, and the routed sub-window when it is still the newest one, to the front.
void forceActivateModuleContainer(ModuleContainer *container, const char *reason, QMdiSubWindow *window)
{
    if (!container)
        return;
    const QList<QMdiSubWindow *> windows = container->windows();
    // The sub-window is left alone when it is gone, hidden, or no longer last in the container's
    // list, so a late deferred call does not cover a window opened since. The container itself is
    // brought forward either way.
    const bool skip = !window || window->isHidden() || windows.isEmpty() || windows.last() != window;
    appendMdiLog(QStringLiteral("FOCUS container context=%1 reason=%2 subWindow=%3")
                     .arg(container->contextId(), QString::fromLatin1(reason),
                          skip ? QStringLiteral("(skipped)") : window->windowTitle()));
    container->show();
    // show() alone leaves a minimized window minimized.
    if (container->isMinimized())
        container->showNormal();
    container->raise();
    container->activateWindow();
    if (QWindow *handle = container->windowHandle())
        handle->requestActivate();
    if (skip)
        return;
    window->show();
    window->raise();
    // raise() changes only the stacking; the area has to be told which sub-window is the active
    // one.
    if (QMdiArea *area = container->mdiArea())
        area->setActiveSubWindow(window);
    if (QWidget *widget = window->widget()) {
        widget->raise();
        widget->activateWindow();
    }
}

} // namespace

ContainerManager *ContainerManager::instance()
{
    // Queued calls must reach it on the GUI thread, whichever thread asked first.
    return GuiThreadSingleton::instance<ContainerManager>([] { return new ContainerManager(nullptr); });
}

ContainerManager::ContainerManager(QObject *parent)
    : QObject(parent)
{
    managerTrace(QStringLiteral("ContainerManager"), QStringLiteral("singleton created"));
    // Held in an atomic as 1 or 0, and off unless the settings say otherwise.
    m_mdiEnabled.storeRelease(QSettings().value(QStringLiteral("ui/mdiEnabled"), false).toBool() ? 1 : 0);
}

ContainerManager::~ContainerManager()
{
    managerTrace(QStringLiteral("~ContainerManager"), QString());
    closeAllContainers();
}

void ContainerManager::setMdiEnabled(bool enabled)
{
    // Setting the value it already has writes nothing and emits nothing.
    if (enabled == isMdiEnabled())
        return;
    managerTrace(QStringLiteral("setMdiEnabled"), enabled ? QStringLiteral("1") : QStringLiteral("0"));
    m_mdiEnabled.storeRelease(enabled ? 1 : 0);
    QSettings().setValue(QStringLiteral("ui/mdiEnabled"), enabled);
    emit mdiEnabledChanged(enabled);
}

// Context "orders" and company "12" give "orders@12". Both texts go in through one arg() call, so
// a "%2" inside the first is not taken for a place marker.
QString ContainerManager::makeKey(const QString &first, const QString &second) const
{
    return QStringLiteral("%1@%2").arg(first, second);
}

// Two signals end a registration. aboutToClose() drops the lookups at once, so a program routed
// during the closing is not given the dying container; destroyed() then takes it off the list.
// Callers must have found the key unused, because insert() would replace an existing entry.
void ContainerManager::registerContainer(Container *container, const QString &key)
{
    m_containers.append(container);
    m_containersByKey.insert(key, container);
    connect(container, &QObject::destroyed, this, &ContainerManager::onContainerDestroyed);
    connect(container, &Container::aboutToClose, this, [this, container] { forgetContainer(container); });
    emit containerCreated(container);
}

// Returns the container under the key or makes and registers a new one. The result is null when
// the key belongs to a container that is not a ModuleContainer, as the cast then fails;
// routeWindow() tests for that.
ModuleContainer *ContainerManager::getOrCreateModule(const QString &moduleContext, const QString &companyId, int pid)
{
    managerTrace(QStringLiteral("getOrCreateModule"),
          QStringLiteral("moduleContext=%1, companyId=%2, processId=%3").arg(moduleContext, companyId).arg(pid));
    // The process id keeps two runs of one module apart: "orders" in company "12" gives
    // "orders#4711@12" for process 4711 and "orders#4712@12" for the next. With an id of 0 or less
    // the key is "orders@12", shared by all such calls.
    const QString key = pid > 0 ? QStringLiteral("%1#%2@%3").arg(moduleContext).arg(pid).arg(companyId)
                                : makeKey(moduleContext, companyId);
    if (Container *existing = m_containersByKey.value(key)) {
        managerTrace(QStringLiteral("getOrCreateModule"), QStringLiteral("Module exists, returning existing"));
        return qobject_cast<ModuleContainer *>(existing);
    }
    auto *container = new ModuleContainer(moduleContext, companyId, nullptr);
    container->setTitle(moduleContext);
    // A company id beginning with T or t, such as T01, switches training mode on. It is set only
    // at creation, not when an existing container is returned.
    if (companyId.startsWith(QLatin1Char('T'), Qt::CaseInsensitive))
        container->setTrainingMode(true);
    registerContainer(container, key);
    managerTrace(QStringLiteral("getOrCreateModule"), QStringLiteral("Created module %1 for %2, total containers: %3")
                                                   .arg(moduleContext, companyId)
                                                   .arg(m_containers.size()));
    return container;
}

// One master for each company, under a key such as "master@12". When it exists already, the name
// passed in is not used and the title stays as it was.
Container *ContainerManager::createMaster(const QString &companyId, const QString &name)
{
    managerTrace(QStringLiteral("createMaster"), QStringLiteral("companyId=%1, name=%2").arg(companyId, name));
    const QString key = makeKey(QStringLiteral("master"), companyId);
    if (Container *existing = m_containersByKey.value(key)) {
        managerTrace(QStringLiteral("createMaster"), QStringLiteral("Master already exists, returning existing"));
        return existing;
    }
    auto *container = new Container(Container::Master, QStringLiteral("master"), companyId, nullptr);
    container->setTitle(QStringLiteral("Master: %1").arg(name));
    registerContainer(container, key);
    managerTrace(QStringLiteral("createMaster"),
          QStringLiteral("Created master for %1, total containers: %2").arg(companyId).arg(m_containers.size()));
    return container;
}

ContainerGroup *ContainerManager::createGroup()
{
    managerTrace(QStringLiteral("createGroup"), QString());
    auto *group = new ContainerGroup(nullptr);
    m_groups.append(group);
    connect(group, &QObject::destroyed, this, &ContainerManager::onGroupDestroyed);
    // Deletion is deferred because groupEmpty() is emitted from inside the group's own methods,
    // which go on using the group afterwards.
    connect(group, &ContainerGroup::groupEmpty, group, &QObject::deleteLater);
    emit groupCreated(group);
    return group;
}

// Tries three sources in order: the handler's own parent link, its fallback, and last a search for
// the handler that started this process. Null means that no parent is known, and the program then
// gets a container by its own key.
ScreenHandler *ContainerManager::resolveContainerParentHandler(ScreenHandler *handler) const
{
    if (!handler)
        return nullptr;
    if (ScreenHandler *parent = handler->runParentHandler())
        return parent;
    if (ScreenHandler *fallback = handler->containerParentFallback())
        return fallback;
    const int childPid = handler->processId();
    if (childPid <= 0)
        return nullptr;
    // If this handler belongs to process 200 and another one, of process 100, has 200 as its run
    // child, that other one is the parent. An id of 0 or less identifies no process, so the search
    // is not tried with it.
    for (ScreenHandler *candidate : MainFrame::screenHandlerSnapshot()) {
        if (candidate && candidate->runInfo() && candidate->runChildPid() == childPid) {
            appendMdiLog(QStringLiteral("ROUTE reverse parent lookup childPid=%1 -> parentProcessPid=%2 handler=%3")
                             .arg(childPid)
                             .arg(candidate->processId())
                             .arg(hexAddress(candidate)));
            return candidate;
        }
    }
    appendMdiLog(QStringLiteral("ROUTE reverse parent lookup childPid=%1 -> none").arg(childPid));
    return nullptr;
}

// A form that cannot get a module container is shown by itself, so the user still sees it. Routing
// a form that is already inside neither wraps nor activates it again.
void ContainerManager::routeWindow(FglForm *form, const QString &moduleContext, const QString &companyId,
                                   ScreenHandler *handler)
{
    if (!form) {
        fprintf(stderr, "ROUTE: ERROR form is null\n");
        appendMdiLog(QStringLiteral("ROUTE error form=null"));
        return;
    }
    const int childPid = handler ? handler->processId() : 0;
    int parentPid = 0;
    Container *container = nullptr;

    if (handler) {
        if (ScreenHandler *parent = resolveContainerParentHandler(handler)) {
            parentPid = parent->processId();
            // Names the source for the log by asking in the same order as
            // resolveContainerParentHandler(), so a change of order there has to be made here too.
            const QString source = handler->runParentHandler()        ? QStringLiteral("runParentHandler")
                                   : handler->containerParentFallback() ? QStringLiteral("containerParentFallback")
                                                                        : QStringLiteral("reverseLink");
            appendMdiLog(QStringLiteral("ROUTE child via %1 childPid=%2 parentPid=%3 mode=%4 fallback=%5 module=%6 company=%7")
                             .arg(source)
                             .arg(childPid)
                             .arg(parentPid)
                             .arg(handler->runParentMode())
                             .arg(handler->runParentViaActiveOrigin() ? 1 : 0)
                             .arg(moduleContext, companyId));
            // The handler is the more exact key, as it stands for one live object. The process id
            // is tried only if the handler has no entry and the id is above 0.
            if (Container *viaHandler = m_containersByHandler.value(parent)) {
                appendMdiLog(QStringLiteral("ROUTE child lookup via handler childPid=%1 parentPid=%2 found=1")
                                 .arg(childPid)
                                 .arg(parentPid));
                container = viaHandler;
            } else if (parentPid > 0) {
                container = m_containersByPid.value(parentPid);
                appendMdiLog(QStringLiteral("ROUTE child lookup via pid childPid=%1 parentPid=%2 found=%3 (handler-keyed missed)")
                                 .arg(childPid)
                                 .arg(parentPid)
                                 .arg(container ? 1 : 0));
            }
        }
    }

    // Reached without a parent, or with a parent whose container is unknown or already closing.
    // Without a handler childPid is 0, so the key carries no process id.
    if (!container) {
        fprintf(stderr, "ROUTE: getOrCreateModule processId=%d\n", childPid);
        container = getOrCreateModule(moduleContext, companyId, childPid);
        appendMdiLog(QStringLiteral("ROUTE create/get module childPid=%1 parentPid=%2 context=%3 company=%4")
                         .arg(childPid)
                         .arg(parentPid)
                         .arg(moduleContext, companyId));
        if (!container) {
            fprintf(stderr, "ROUTE: ERROR failed to get/create container\n");
            appendMdiLog(QStringLiteral("ROUTE error no container childPid=%1 context=%2 company=%3")
                             .arg(childPid)
                             .arg(moduleContext, companyId));
            form->show();
            return;
        }
    }

    // Recorded for the container really chosen. If process 200 joined the container of process
    // 100, a program started by 200 finds that same container through these entries. An id of 0 is
    // not stored, as it would tie unrelated programs together.
    if (childPid > 0)
        m_containersByPid.insert(childPid, container);
    if (handler) {
        // The connection is made only when the handler is added; an entry already present has one
        // and just gets the new container. Removal on destruction keeps a later handler at the
        // same address from inheriting this container.
        if (!m_containersByHandler.contains(handler)) {
            m_containersByHandler.insert(handler, container);
            connect(handler, &QObject::destroyed, this, [this, handler] { m_containersByHandler.remove(handler); });
        } else {
            m_containersByHandler[handler] = container;
        }
    }

    auto *module = qobject_cast<ModuleContainer *>(container);
    // Sub-windows need a ModuleContainer; with another type the form is shown on its own.
    if (!module) {
        fprintf(stderr, "ROUTE: ERROR container is not ModuleContainer\n");
        appendMdiLog(QStringLiteral("ROUTE error container not module childPid=%1 context=%2 company=%3")
                         .arg(childPid)
                         .arg(moduleContext, companyId));
        form->show();
        return;
    }

    appendMdiLog(QStringLiteral("ROUTE final childPid=%1 parentPid=%2 context=%3 company=%4 containerContext=%5 containerPtr=%6")
                     .arg(childPid)
                     .arg(parentPid)
                     .arg(moduleContext, companyId, module->contextId(), hexAddress(module)));

    // Asked before anything is added, because the answer also decides further down whether the
    // form is activated.
    const bool alreadyThere = module->hasWindow(form);
    QPointer<QMdiSubWindow> window;
    if (alreadyThere) {
        // Wrapping it again would leave its first sub-window behind, empty.
        for (QMdiSubWindow *sub : module->windows()) {
            if (sub && sub->widget() == form)
                window = sub;
        }
    } else {
        fprintf(stderr, "ROUTE: adding '%s' to container, title='%s'\n", form->windowName().toUtf8().constData(),
                form->windowTitle().toUtf8().constData());
        window = module->addWindow(form, form->windowTitle(), handler);
    }

    // Done for a form already inside as well, so routing it again brings back a hidden container.
    // The activation below is for newly added forms only.
    if (!module->isVisible())
        module->show();

    if (alreadyThere)
        return;
    // Each new form gets the next number, and a deferred step acts only while its number is the
    // latest. If form A has 5 and form B gets 6 after 200 ms, A's steps at 300, 600 and 1000 ms do
    // nothing, and B alone comes forward.
    const quint64 token = ++m_activationToken;
    // While the guard is up, mayActivate() lets the target's window come forward even though
    // another window is active.
    m_activationGuard = true;
    m_activationTarget = module;
    forceActivateModuleContainer(module, "route-immediate", window.data());
    QPointer<ModuleContainer> target(module);
    static const struct
    {
        int delay;
        const char *reason;
    } steps[] = {{0, "route-deferred-0"},
                 {120, "route-deferred-120"},
                 {300, "route-deferred-300"},
                 {600, "route-deferred-600"},
                 {1000, "route-deferred-1000"}};
    for (const auto &step : steps) {
        // Has to match the final delay in the table, because this step lowers the guard.
        const bool last = step.delay == 1000;
        const char *reason = step.reason;
        // The module is the context, so the timers lapse when it is destroyed. A sub-window closed
        // in the meantime leaves a null QPointer, and only the container is then brought forward.
        // A superseded step leaves the guard alone, since the newer route still needs it.
        QTimer::singleShot(step.delay, module, [this, token, target, window, reason, last] {
            if (m_activationToken == token && target)
                forceActivateModuleContainer(target.data(), reason, window.data());
            if (last && m_activationToken == token)
                m_activationGuard = false;
        });
    }
}

// Allowed when the application has no active window or the widget lies in the active one.
// Otherwise only the window of the current routing target may come forward, and only while the
// guard is up. Null is refused.
bool ContainerManager::mayActivate(QWidget *widget) const
{
    if (!widget || !widget->window())
        return false;
    QWidget *active = QApplication::activeWindow();
    if (!active || widget->window() == active)
        return true;
    return m_activationGuard && m_activationTarget && widget->window() == m_activationTarget->window();
}

// Builds a separate list in the order of registration, empty if nothing matches, so a caller may
// close containers while going through it.
QList<Container *> ContainerManager::containersOfType(int type) const
{
    QList<Container *> result;
    for (Container *container : m_containers) {
        if (container->type() == type)
            result << container;
    }
    return result;
}

QList<Container *> ContainerManager::allModules() const
{
    return containersOfType(Container::Module);
}

QList<Container *> ContainerManager::allMasters() const
{
    return containersOfType(Container::Master);
}

QList<Container *> ContainerManager::containersForCompany(const QString &companyId) const
{
    QList<Container *> result;
    for (Container *container : m_containers) {
        if (container->companyId() == companyId)
            result << container;
    }
    return result;
}

// Looks under the key without a process id, the form that getOrCreateModule() uses for an id of 0
// or less. Null if there is none.
Container *ContainerManager::findContainer(const QString &moduleContext, const QString &companyId) const
{
    return m_containersByKey.value(makeKey(moduleContext, companyId));
}

// Collects for each container the handlers of its programs and their ancestors; a handler found in
// both sets makes them related. If P runs in A, and C in B was started by P, the sets are {P} and
// {C, P}, which share P. Two programs started by the same third one count as related too. A
// container is not related to itself.
bool ContainerManager::areRelatedByRun(Container *a, Container *b) const
{
    if (!a || !b || a == b)
        return false;
    QSet<ScreenHandler *> ofA;
    QSet<ScreenHandler *> ofB;
    for (ScreenHandler *handler : MainFrame::screenHandlerSnapshot()) {
        // Null for a process without a recorded container, which matches neither side because a
        // and b are not null here.
        Container *holder = m_containersByPid.value(handler->processId());
        if (holder != a && holder != b)
            continue;
        QSet<ScreenHandler *> &set = holder == a ? ofA : ofB;
        ScreenHandler *link = handler;
        // Stops at a handler already in the set, since its chain has been walked before, and after
        // 50 links at the latest. A loop in the parent links therefore ends as well.
        for (int steps = 0; link && steps < 50 && !set.contains(link); ++steps) {
            set.insert(link);
            link = link->runParentHandler();
        }
    }
    return ofA.intersects(ofB);
}

void ContainerManager::closeCompanyContainers(const QString &companyId)
{
    managerTrace(QStringLiteral("closeCompanyContainers"), companyId);
    // Goes through the separate list that containersForCompany() returns, because closing a
    // container can change m_containers during the loop.
    for (Container *container : containersForCompany(companyId))
        container->close();
}

void ContainerManager::closeAllContainers()
{
    managerTrace(QStringLiteral("closeAllContainers"), QStringLiteral("count=%1").arg(m_containers.size()));
    // A copy, for the same reason: a container destroyed by close() is taken off m_containers.
    const QList<Container *> all = m_containers;
    for (Container *container : all)
        container->close();
}

// Drops the lookups but leaves the container in m_containers. It runs at aboutToClose() and again
// at destroyed(), where it usually finds nothing left. It compares addresses only, so it also
// works for a container that is already destroyed.
void ContainerManager::forgetContainer(Container *container)
{
    for (auto it = m_containersByKey.begin(); it != m_containersByKey.end(); ++it) {
        // A container is registered under one key, so the search can end at the first match.
        if (it.value() == container) {
            m_containersByKey.erase(it);
            break;
        }
    }
    // One container may hold several programs, so this map and the next are searched to the end.
    // erase() returns the following entry, which is why the iterator advances only in the other
    // branch.
    for (auto it = m_containersByPid.begin(); it != m_containersByPid.end();) {
        if (it.value() == container)
            it = m_containersByPid.erase(it);
        else
            ++it;
    }
    for (auto it = m_containersByHandler.begin(); it != m_containersByHandler.end();) {
        if (it.value() == container)
            it = m_containersByHandler.erase(it);
        else
            ++it;
    }
}

void ContainerManager::onContainerDestroyed(QObject *object)
{
    managerTrace(QStringLiteral("onContainerDestroyed"), QString());
    // Only the address is left of the container.
    auto *container = static_cast<Container *>(object);
    m_containers.removeAll(container);
    forgetContainer(container);
    // Sent after the list and lookups have let go of the container. Receivers get an address to
    // compare with, not an object to call.
    emit containerDestroyed(container);
    managerTrace(QStringLiteral("onContainerDestroyed"), QStringLiteral("Remaining containers: %1").arg(m_containers.size()));
}

void ContainerManager::onGroupDestroyed(QObject *object)
{
    // The group is already being destroyed, so its pointer serves for comparison only, here and in
    // groupDestroyed().
    m_groups.removeAll(static_cast<ContainerGroup *>(object));
    managerTrace(QStringLiteral("onGroupDestroyed"), QStringLiteral("Remaining groups: %1").arg(m_groups.size()));
    emit groupDestroyed(static_cast<ContainerGroup *>(object));
}
