#include "RingMenuPulldown.h"

#include "Action.h"

#include <QAbstractButton>
#include <QPushButton>

RingMenuPulldown::RingMenuPulldown(QString title, QString comment, QString style, QString image, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(title);
    Q_UNUSED(comment);
    Q_UNUSED(style);
    Q_UNUSED(image);
}

QPushButton *RingMenuPulldown::createButton(int id, QString text, QString tooltip)
{
    Q_UNUSED(id);
    Q_UNUSED(text);
    Q_UNUSED(tooltip);
    return nullptr;
}

Action *RingMenuPulldown::getAction(QString name)
{
    Q_UNUSED(name);
    return nullptr;
}

void RingMenuPulldown::hideButton(QString name)
{
    Q_UNUSED(name);
}

void RingMenuPulldown::showButton(QString name)
{
    Q_UNUSED(name);
}

QList<QAction *> RingMenuPulldown::actions() const
{
    return {};
}

QAbstractButton *RingMenuPulldown::buttonForAction(QAction *action)
{
    Q_UNUSED(action);
    return nullptr;
}

bool RingMenuPulldown::placeBesideAnchor()
{
    return false;
}

void RingMenuPulldown::moveInside(const QPoint &point)
{
    Q_UNUSED(point);
}

void RingMenuPulldown::setFocusOnButton()
{
}

void RingMenuPulldown::closeWindow()
{
}

void RingMenuPulldown::closeWindowAndTrigger()
{
}
