#pragma once

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class Container;
class FglForm;
class ModuleContainer;
class ScreenHandler;
class QWidget;

// The process-wide container manager: the container (MDI) mode switch and the registry of
// containers, and the routing of 4GL windows into module containers.
class ContainerManager : public QObject
{
    Q_OBJECT

public:
    // Created on first use, never null; safe from any thread.
    static ContainerManager *instance();

    // Written on the GUI thread, read by protocol threads ("ui.tesk.mdi").
    bool isMdiEnabled() const { return m_mdiEnabled.loadAcquire() != 0; }
    void setMdiEnabled(bool enabled);

    // The module container of context and company, created when there is none; a pid of 0
    // leaves the process out of the key.
    Container *getOrCreateModule(const QString &moduleContext, const QString &companyId, int pid);
    void routeWindow(FglForm *form, const QString &moduleContext, const QString &companyId,
                     ScreenHandler *handler);
    bool mayActivate(QWidget *widget) const;

    // Every registered container, and the module containers among them.
    QList<Container *> containers() const;
    QList<ModuleContainer *> allModules() const;
    Container *containerForHandler(ScreenHandler *handler) const;
    Container *containerForPid(int pid) const;

    QHash<ScreenHandler *, QPointer<Container>> m_handlerContainers;
    QHash<int, QPointer<Container>> m_pidContainers;

signals:
    void mdiEnabledChanged(bool enabled);

private:
    ContainerManager() = default;

    QAtomicInt m_mdiEnabled{0};
    QList<QPointer<Container>> m_containers;
};
