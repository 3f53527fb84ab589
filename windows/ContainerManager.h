#pragma once

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class Container;
class ContainerGroup;
class FglForm;
class ModuleContainer;
class ScreenHandler;
class QWidget;

// The process-wide container manager: the container (MDI) mode switch, the registry of
// containers, and the routing of 4GL windows into module containers.
class ContainerManager : public QObject
{
    Q_OBJECT

public:
    // Created on first use, never null; safe from any thread.
    static ContainerManager *instance();
    ~ContainerManager() override;

    // Written on the GUI thread, read by protocol threads ("ui.tesk.mdi").
    bool isMdiEnabled() const { return m_mdiEnabled.loadAcquire() != 0; }
    void setMdiEnabled(bool enabled);

    // The module container of context and company, created when there is none; a pid of 0
    // or less leaves the process out of the key.
    ModuleContainer *getOrCreateModule(const QString &moduleContext, const QString &companyId, int pid);
    // Puts a form into the container of its program, or of the program's RUN parent.
    void routeWindow(FglForm *form, const QString &moduleContext, const QString &companyId,
                     ScreenHandler *handler);
    // False while another window is active, unless the widget is in the container that the
    // latest routing is still bringing to the front.
    bool mayActivate(QWidget *widget) const;

    // Every registered container, and the module containers among them.
    QList<Container *> containers() const { return m_containers; }
    QList<Container *> allModules() const;
    QList<Container *> allMasters() const;
    QList<Container *> containersForCompany(const QString &companyId) const;
    Container *containerForHandler(ScreenHandler *handler) const { return m_containersByHandler.value(handler); }
    Container *containerForPid(int pid) const { return m_containersByPid.value(pid); }
    Container *findContainer(const QString &moduleContext, const QString &companyId) const;
    QString makeKey(const QString &first, const QString &second) const;

    Container *createMaster(const QString &companyId, const QString &name);
    ContainerGroup *createGroup();
    bool areRelatedByRun(Container *a, Container *b) const;
    void closeCompanyContainers(const QString &companyId);
    void closeAllContainers();
    void forgetContainer(Container *container);
    void saveLayout() {}
    void restoreLayout() {}

    // The latest forced activation sequence (for the activation check and its tests).
    bool activationGuard() const { return m_activationGuard; }
    quint64 activationToken() const { return m_activationToken; }

signals:
    void containerCreated(Container *container);
    void containerDestroyed(Container *container);
    void groupCreated(ContainerGroup *group);
    void groupDestroyed(ContainerGroup *group);
    void mdiEnabledChanged(bool enabled);

public slots:
    void onContainerDestroyed(QObject *object);
    void onGroupDestroyed(QObject *object);

private:
    explicit ContainerManager(QObject *parent = nullptr);

    void registerContainer(Container *container, const QString &key);
    QList<Container *> containersOfType(int type) const;
    ScreenHandler *resolveContainerParentHandler(ScreenHandler *handler) const;


    QList<Container *> m_containers;
    QList<ContainerGroup *> m_groups;
    QHash<QString, Container *> m_containersByKey;
    QHash<int, Container *> m_containersByPid;
    QHash<ScreenHandler *, Container *> m_containersByHandler;
    QAtomicInt m_mdiEnabled{0};
    quint64 m_activationToken = 0;
    bool m_activationGuard = false;
    QPointer<Container> m_activationTarget;
};
