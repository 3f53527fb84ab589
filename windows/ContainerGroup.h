#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class Container;
class QTabWidget;

// Stand-in of the window that shows grouped containers as tabs.
class ContainerGroup : public QWidget
{
    Q_OBJECT

public:
    explicit ContainerGroup(QWidget *parent = nullptr);

    void addContainer(Container *container);
    void removeContainer(Container *container);
    void setActiveContainer(Container *container);
    Container *activeContainer() const;
    QList<Container *> containers() const;

signals:
    void groupEmpty();

private:
    QTabWidget *m_tabs;
};
