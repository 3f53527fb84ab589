#include "Action.h"

#include "FglKeys.h"

Action::Action(QString name, QString text, QObject *parent)
    : QAction(text, parent)
    , m_defaultView(QStringLiteral("auto"))
{
    setName(name);
}

void Action::setName(QString name)
{
    m_name = Fgl::stringToKey(name);
    setObjectName(m_name);
}

void Action::setImage(QString image)
{
    m_image = image;
}

void Action::setComment(QString comment)
{
    setToolTip(comment);
}

void Action::setDefaultView(QString view)
{
    m_defaultView = view;
}

void Action::setAcceleratorName(QString name)
{
    acceleratorName = name;
    acceleratorActive[0] = true;
    checkAccelerators();
}

void Action::setAcceleratorName2(QString name)
{
    acceleratorName2 = name;
    acceleratorActive[1] = true;
    checkAccelerators();
}

void Action::setAcceleratorName3(QString name)
{
    acceleratorName3 = name;
    acceleratorActive[2] = true;
    checkAccelerators();
}

void Action::setAcceleratorName4(QString name)
{
    acceleratorName4 = name;
    acceleratorActive[3] = true;
    checkAccelerators();
}

void Action::checkAccelerators()
{
}
