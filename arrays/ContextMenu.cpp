#include "ContextMenu.h"

#include <QAction>
#include <QMouseEvent>
#include <QPointer>

ContextMenu::ContextMenu(QString title, QWidget *parent)
    : QMenu(title, parent)
{
}

ContextMenu::~ContextMenu() = default;

void ContextMenu::mouseReleaseEvent(QMouseEvent *event)
{
    QAction *action = activeAction();
    if (!action || !action->isEnabled()) {
        QMenu::mouseReleaseEvent(event);
        return;
    }
    // Disabled, the entry neither triggers nor closes the menu in the base handling.
    QPointer<QAction> guard(action);
    QPointer<ContextMenu> self(this);
    action->setEnabled(false);
    QMenu::mouseReleaseEvent(event);
    if (!guard || !self)
        return;
    action->setEnabled(true);
    // The menu hears its action's triggered() and emits its own triggered(action) from it;
    // a second emit here would run every handler twice.
    action->activate(QAction::Trigger);
}
