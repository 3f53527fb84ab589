#include "ContainerManager.h"

#include "Container.h"
#include "ModuleContainer.h"

#include <QCoreApplication>
#include <QWidget>

ContainerManager *ContainerManager::instance()
{
    // Queued calls must reach it on the GUI thread, whichever thread asked first.
    static ContainerManager *manager = [] {
        auto *object = new ContainerManager;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return manager;
}

void ContainerManager::setMdiEnabled(bool enabled)
{
    const bool changed = isMdiEnabled() != enabled;
    m_mdiEnabled.storeRelease(enabled ? 1 : 0);
    if (changed)
        emit mdiEnabledChanged(enabled);
}

Container *ContainerManager::getOrCreateModule(const QString &moduleContext, const QString &companyId, int pid)
{
    Q_UNUSED(moduleContext);
    Q_UNUSED(companyId);
    Q_UNUSED(pid);
    return nullptr;
}

void ContainerManager::routeWindow(FglForm *form, const QString &moduleContext, const QString &companyId,
                                   ScreenHandler *handler)
{
    Q_UNUSED(form);
    Q_UNUSED(moduleContext);
    Q_UNUSED(companyId);
    Q_UNUSED(handler);
}

bool ContainerManager::mayActivate(QWidget *widget) const
{
    return widget != nullptr;
}

QList<Container *> ContainerManager::containers() const
{
    QList<Container *> result;
    for (const QPointer<Container> &container : m_containers) {
        if (container)
            result << container.data();
    }
    return result;
}

QList<ModuleContainer *> ContainerManager::allModules() const
{
    QList<ModuleContainer *> result;
    for (Container *container : containers()) {
        if (auto *module = qobject_cast<ModuleContainer *>(container))
            result << module;
    }
    return result;
}

Container *ContainerManager::containerForHandler(ScreenHandler *handler) const
{
    return m_handlerContainers.value(handler).data();
}

Container *ContainerManager::containerForPid(int pid) const
{
    return m_pidContainers.value(pid).data();
}
