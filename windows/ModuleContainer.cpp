#include "ModuleContainer.h"

#include <QMdiArea>
#include <QMdiSubWindow>

ModuleContainer::ModuleContainer(const QString &contextId, const QString &companyId, QWidget *parent)
    : Container(Module, contextId, companyId, parent)
{
}

QMdiSubWindow *ModuleContainer::addWindow(QWidget *widget, QString title, ScreenHandler *handler)
{
    Q_UNUSED(widget);
    Q_UNUSED(title);
    Q_UNUSED(handler);
    return nullptr;
}

void ModuleContainer::makeWindowCurrent(QWidget *window)
{
    Q_UNUSED(window);
}

QWidget *ModuleContainer::successorForClosing(QWidget *closing, bool wasActive, int *index)
{
    Q_UNUSED(closing);
    Q_UNUSED(wasActive);
    if (index)
        *index = -1;
    return nullptr;
}

void ModuleContainer::setTrainingMode(bool training)
{
    m_trainingMode = training;
}

void ModuleContainer::setCustomerLogo(QString path)
{
    Q_UNUSED(path);
}

bool ModuleContainer::subWindowIsVisuallyMaximized(QMdiSubWindow *subWindow) const
{
    Q_UNUSED(subWindow);
    return false;
}

void ModuleContainer::refitWindowToContent(QWidget *form, QSize size)
{
    Q_UNUSED(form);
    Q_UNUSED(size);
}

void ModuleContainer::saveSettings()
{
}
