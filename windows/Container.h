#pragma once

#include <QString>
#include <QWidget>

class ContainerGroup;

// Base of the container windows (module containers and the master container).
class Container : public QWidget
{
    Q_OBJECT

public:
    enum Type { Master = 0, Module = 1 };
    Q_ENUM(Type)
    enum State { Loose = 0, Snapped = 1, Grouped = 2 };
    Q_ENUM(State)
    enum SnapEdge { NoSnap = 0, SnapLeft = 1, SnapRight = 2, SnapTop = 3, SnapBottom = 4 };
    Q_ENUM(SnapEdge)

    Container(Container::Type type, const QString &contextId, const QString &companyId,
              QWidget *parent = nullptr);

    Container::Type type() const { return m_type; }
    Container::State state() const { return m_state; }
    // The module context the container was created for; identifies it in keys and groups.
    QString contextId() const { return m_contextId; }
    QString moduleContext() const { return m_contextId; }
    QString companyId() const { return m_companyId; }

    ContainerGroup *group() const { return m_group; }
    void joinGroup(ContainerGroup *group);
    void leaveGroup();
    bool isBeingDestroyed() const { return m_beingDestroyed; }

protected:
    Container::Type m_type;
    Container::State m_state = Loose;
    QString m_contextId;
    QString m_companyId;
    ContainerGroup *m_group = nullptr;
    bool m_beingDestroyed = false;
};
