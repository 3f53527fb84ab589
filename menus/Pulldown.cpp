#include "Pulldown.h"

#include "Action.h"

Pulldown::Pulldown(QWidget *parent)
    : QMenu(parent)
{
}

Action *Pulldown::getAction(QString name)
{
    Q_UNUSED(name);
    return nullptr;
}

QList<QAction *> Pulldown::actions() const
{
    return {};
}

void Pulldown::refresh()
{
}

void Pulldown::actionClicked(int id)
{
    Q_UNUSED(id);
}
