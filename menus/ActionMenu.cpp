#include "ActionMenu.h"

#include "Action.h"

#include <QPushButton>

ActionMenu::ActionMenu(QString title, QString style, QWidget *parent)
    : QGroupBox(title, parent)
{
    Q_UNUSED(style);
}

Action *ActionMenu::getAction(QString name) const
{
    Q_UNUSED(name);
    return nullptr;
}

QPushButton *ActionMenu::createButton(QString id, QString text, QString shortcut, QAction *action, int position)
{
    Q_UNUSED(id);
    Q_UNUSED(text);
    Q_UNUSED(shortcut);
    Q_UNUSED(action);
    Q_UNUSED(position);
    return nullptr;
}

void ActionMenu::removeButton(QString text)
{
    Q_UNUSED(text);
}

QWidget *ActionMenu::buttonForAction(QString actionName) const
{
    Q_UNUSED(actionName);
    return nullptr;
}

void ActionMenu::removeButtonForAction(QString actionName)
{
    Q_UNUSED(actionName);
}

QList<QPushButton *> ActionMenu::buttons() const
{
    return {};
}

QList<QAction *> ActionMenu::actions() const
{
    return {};
}

void ActionMenu::sortButtons()
{
}

void ActionMenu::setOrientation(Qt::Orientation const &orientation)
{
    Q_UNUSED(orientation);
}
