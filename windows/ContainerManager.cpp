#include "ContainerManager.h"

#include <QCoreApplication>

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
    m_mdiEnabled.storeRelease(enabled ? 1 : 0);
}
