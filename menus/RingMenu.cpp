#include "RingMenu.h"

#include "Action.h"

#include <QPushButton>

RingMenu::RingMenu(QString title, QWidget *form, QString menuStyle, QWidget *parent)
    : QGroupBox(title, parent)
    , m_form(form)
{
    Q_UNUSED(menuStyle);
}

QPushButton *RingMenu::createButton(int id, QString text, QString tooltip)
{
    Q_UNUSED(id);
    Q_UNUSED(text);
    Q_UNUSED(tooltip);
    return nullptr;
}

void RingMenu::createAction(int id, QString text)
{
    Q_UNUSED(id);
    Q_UNUSED(text);
}

Action *RingMenu::getAction(QString name)
{
    Q_UNUSED(name);
    return nullptr;
}

void RingMenu::hideButton(QString name)
{
    Q_UNUSED(name);
}

void RingMenu::showButton(QString name)
{
    Q_UNUSED(name);
}

bool RingMenu::selectButton(QString name)
{
    Q_UNUSED(name);
    return false;
}

QList<QAction *> RingMenu::actions() const
{
    return {};
}

QList<QPushButton *> RingMenu::buttons() const
{
    return {};
}

bool RingMenu::isActionButton(QPushButton *button) const
{
    Q_UNUSED(button);
    return false;
}

void RingMenu::setOrientation(Qt::Orientation const &orientation)
{
    Q_UNUSED(orientation);
}

void RingMenu::installMenuTrace()
{
}
