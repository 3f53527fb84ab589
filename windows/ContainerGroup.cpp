#include "ContainerGroup.h"

#include "Container.h"

#include <QTabWidget>
#include <QVBoxLayout>

ContainerGroup::ContainerGroup(QWidget *parent)
    : QWidget(parent)
    , m_tabs(new QTabWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
}

void ContainerGroup::addContainer(Container *container)
{
    if (!container || m_tabs->indexOf(container) >= 0)
        return;
    m_tabs->addTab(container, container->windowTitle());
    container->joinGroup(this);
}

void ContainerGroup::removeContainer(Container *container)
{
    const int index = m_tabs->indexOf(container);
    if (index < 0)
        return;
    m_tabs->removeTab(index);
    container->leaveGroup();
    if (m_tabs->count() == 0)
        emit groupEmpty();
}

void ContainerGroup::setActiveContainer(Container *container)
{
    const int index = m_tabs->indexOf(container);
    if (index >= 0)
        m_tabs->setCurrentIndex(index);
}

Container *ContainerGroup::activeContainer() const
{
    return qobject_cast<Container *>(m_tabs->currentWidget());
}

QList<Container *> ContainerGroup::containers() const
{
    QList<Container *> result;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (auto *container = qobject_cast<Container *>(m_tabs->widget(i)))
            result << container;
    }
    return result;
}
