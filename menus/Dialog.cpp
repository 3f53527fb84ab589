#include "Dialog.h"

#include "Action.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>

Dialog::Dialog(QString title, QString comment, QString style, QString image, QWidget *parent,
               Qt::WindowFlags flags, bool noTopSpace)
    : QDialog(parent, flags)
{
    Q_UNUSED(style);
    Q_UNUSED(image);
    Q_UNUSED(noTopSpace);
    setWindowTitle(title);
    // Until the menu dialogs are built: the text above one row of buttons.
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(comment, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("buttonRow"));
    layout->addLayout(row);
}

QPushButton *Dialog::createButton(int id, QString text, QString tooltip, QString icon)
{
    Q_UNUSED(id);
    Q_UNUSED(icon);
    auto *button = new QPushButton(text, this);
    button->setToolTip(tooltip);
    auto *action = new Action(text, text, this);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    addAction(action);
    if (auto *row = findChild<QHBoxLayout *>(QStringLiteral("buttonRow")))
        row->addWidget(button);
    return button;
}

void Dialog::createAction(int id, QString text)
{
    Q_UNUSED(id);
    Q_UNUSED(text);
}

Action *Dialog::getAction(QString name)
{
    const QString wanted = name.toLower();
    for (Action *action : findChildren<Action *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->name().toLower() == wanted)
            return action;
    }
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
