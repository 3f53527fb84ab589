#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class ModuleContainer;
class QWidget;

// The one application-wide event filter of all module containers and their MDI areas. Every
// event of the application passes an application filter, so this one hands an event only to
// the containers it concerns, found from the watched object's parents or window, never by asking each
// container in turn: what an event costs does not grow with the containers that are open
// (windows of ended programs the user has not closed yet keep theirs). GUI thread only.
class ContainerEventRouter : public QObject
{
public:
    static void add(ModuleContainer *container);
    static void remove(ModuleContainer *container);

    // Presses of Escape (auto-repeats not counted) so far. A container armed by one press
    // closes at a release only if no other press came meanwhile.
    static quint64 escapePresses();

    bool eventFilter(QObject *watched, QEvent *event) override;

    // How many times a container or its MDI area was handed an event; tests read it.
    static quint64 deliveries();

private:
    ContainerEventRouter();
    static ContainerEventRouter *instance();

    ModuleContainer *containerOf(const QObject *object) const;
    void place(ModuleContainer *container);
    void unplace(ModuleContainer *container);
    bool deliver(ModuleContainer *container, QObject *watched, QEvent *event);
    bool deliverToArea(ModuleContainer *container, QObject *watched, QEvent *event);

    QSet<const QObject *> m_containers;
    // The top-level window each container is in, and back: a container changes windows only
    // when it is reparented itself (a group takes it in or lets it go).
    QHash<const ModuleContainer *, const QWidget *> m_windowOf;
    QHash<const QWidget *, QList<ModuleContainer *>> m_inWindow;
    // The containers whose areas took the application's last activation.
    QList<ModuleContainer *> m_activated;
    quint64 m_escapePresses = 0;
    quint64 m_deliveries = 0;
};
