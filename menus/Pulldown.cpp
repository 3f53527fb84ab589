/*
 * Keeps its own list of entries beside the actions QMenu shows, and fills the popup from that list
 * again after entries are hidden or shown. A key press is turned into an entry number that goes to
 * the parent form's event queue, while actionClicked() reports an id as text through a signal.
 */
#include "Pulldown.h"

#include "FglForm.h"
#include "Trace.h"

#include <QAction>
#include <QCursor>
#include <QHideEvent>
#include <QKeyEvent>

Pulldown::Pulldown(QWidget *parent)
    : QMenu(parent)
{
    TESK::trace("Pulldown", "Pulldown", "QWidget *parent");
}

Pulldown::Pulldown(QString title, QString comment, QString style, QString image, QWidget *parent)
    : QMenu(title, parent)
{
    Q_UNUSED(comment);
    Q_UNUSED(style);
    Q_UNUSED(image);
}

Pulldown::~Pulldown() = default;

QList<QAction *> Pulldown::actions() const
{
    TESK::trace("Pulldown", "actions", "");
    return entryActions;
}

void Pulldown::refresh()
{
    // QMenu::clear() deletes actions that are owned by this menu and shown in no other widget, so
    // an entry in the list needs another owner to outlive this call.
    clear();
    addActions(actions());
}

QAction *Pulldown::getAction(QString name)
{
    TESK::trace("Pulldown", "getAction", "QString name");
    const QString wanted = name.toLower();
    // Case does not matter here, while hideAction() and showAction() need the exact text.
    for (QAction *action : actions()) {
        if (action->text().toLower() == wanted)
            return action;
    }
    return new QAction(this);
}

void Pulldown::hideAction(QString name)
{
    TESK::trace("Pulldown", "hideButton", "QString name");
    for (QAction *action : actions()) {
        if (action->text() == name)
            action->setVisible(false);
    }
    refresh();
}

void Pulldown::showAction(QString name)
{
    TESK::trace("Pulldown", "showButton", "QString name");
    for (QAction *action : actions()) {
        if (action->text() == name)
            action->setVisible(true);
    }
    refresh();
}

void Pulldown::actionClicked(int id)
{
    TESK::trace("Pulldown", "buttonClicked", "int id");
    emit PulldownActionPressed(QString::number(id));
}

void Pulldown::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == 0)
        return;
    // The key code is compared as text, so only the digit keys count as digits.
    const QString code = QString::number(key);
    // Key 1 has code 49 and gives entry 1, key 9 gives entry 9; letters go on from there, A with
    // code 65 as entry 10 and Z with code 90 as entry 35.
    const int entry = (code >= QLatin1String("49") && code < QLatin1String("58")) ? key - 48 : key - 55;
    // Without a form as parent the key is dropped.
    if (auto *form = qobject_cast<FglForm *>(parentWidget())) {
        Fgl::Event chosen;
        chosen.type = 0;
        chosen.id = QString::number(entry);
        form->addToQueue(chosen);
    }
}

void Pulldown::hideEvent(QHideEvent *event)
{
    if (geometry().contains(QCursor::pos())) {
        event->accept();
        QMenu::hideEvent(event);
    }
}
