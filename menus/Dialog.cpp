#include "Dialog.h"

#include "Action.h"

#include <QContextMenuEvent>
#include <QPushButton>

Dialog::Dialog(QString title, QString comment, QString style, QString image, QWidget *parent,
               Qt::WindowFlags flags, bool noTopSpace)
    : QDialog(parent, flags)
{
    Q_UNUSED(comment);
    Q_UNUSED(style);
    Q_UNUSED(image);
    Q_UNUSED(noTopSpace);
    setWindowTitle(title);
}

QPushButton *Dialog::createButton(int id, QString text, QString tooltip, QString icon)
{
    Q_UNUSED(id);
    Q_UNUSED(text);
    Q_UNUSED(tooltip);
    Q_UNUSED(icon);
    return nullptr;
}

void Dialog::createAction(int id, QString text)
{
    Q_UNUSED(id);
    Q_UNUSED(text);
}

Action *Dialog::getAction(QString name)
{
    Q_UNUSED(name);
    return nullptr;
}

void Dialog::hideButton(QString name)
{
    Q_UNUSED(name);
}

void Dialog::showButton(QString name)
{
    Q_UNUSED(name);
}

QList<QAction *> Dialog::actions() const
{
    return {};
}

void Dialog::fitIntoHost()
{
}

void Dialog::setFocusOnButton()
{
}

void Dialog::setBriselStyle()
{
}

void Dialog::blockKeys(int ms)
{
    Q_UNUSED(ms);
}

void Dialog::contextMenuEvent(QContextMenuEvent *event)
{
    QDialog::contextMenuEvent(event);
}
