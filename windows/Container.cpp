#include "Container.h"

Container::Container(Container::Type type, const QString &contextId, const QString &companyId,
                     QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_contextId(contextId)
    , m_companyId(companyId)
{
}

void Container::joinGroup(ContainerGroup *group)
{
    Q_UNUSED(group);
}

void Container::leaveGroup()
{
}
