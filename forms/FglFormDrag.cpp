// Drags over the form that belong to a disabled screen-array table.
#include "FglForm.h"

#include "TableView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QWidget>

// Returns the table under the position if it is disabled. The nearest table on the way up decides:
// if that one is enabled the result is null and the form leaves the drag alone.
QTableView *FglForm::disabledTableAt(const QPoint &position) const
{
    for (QWidget *widget = childAt(position); widget && widget != this; widget = widget->parentWidget()) {
        if (auto *table = qobject_cast<TableView *>(widget))
            return table->isEnabled() ? nullptr : table;
    }
    return nullptr;
}

// Enter, move and drop events of the form all pass through here and are rebuilt for the table
// under the mouse. m_dragTable remembers the table that accepted the drag, so a change of table
// can be told from a further move.
void FglForm::forwardTableDrag(QDropEvent *event)
{
    const QPoint position = event->position().toPoint();
    auto *table = qobject_cast<TableView *>(disabledTableAt(position));
    if (m_dragTable) {
        // The old table gets its leave before the new one gets its enter.
        if (table != m_dragTable)
            leaveDragTable();
        if (!table) {
            event->ignore();
            return;
        }
    } else {
        if (!table) {
            event->ignore();
            return;
        }
        leaveDragTable();
    }

    // The form's coordinates mean nothing to the table, which expects those of its viewport.
    const QPointF mapped = table->viewport()->mapFrom(this, position);
    if (event->type() == QEvent::Drop) {
        QDropEvent drop(mapped, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
        table->forwardedDragEvent(&drop);
        // A drop ends the drag, so the table is forgotten without a leave event.
        m_dragTable = nullptr;
        event->setDropAction(drop.dropAction());
        event->setAccepted(drop.isAccepted());
        return;
    }
    if (table != m_dragTable) {
        QDragEnterEvent enter(mapped.toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                              event->modifiers());
        // Starts out ignored, so the event counts as accepted only if the table says so.
        enter.ignore();
        table->forwardedDragEvent(&enter);
        if (!enter.isAccepted()) {
            event->ignore();
            return;
        }
        // Set only after acceptance; a table that refused is offered a fresh enter with the next
        // event.
        m_dragTable = table;
        // A table first reached in the middle of a drag goes on to receive the move as well, since
        // the form's event was no enter.
        if (event->type() == QEvent::DragEnter) {
            event->setDropAction(enter.dropAction());
            event->accept();
            return;
        }
    }
    QDragMoveEvent move(mapped.toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                        event->modifiers());
    move.ignore();
    table->forwardedDragEvent(&move);
    event->setDropAction(move.dropAction());
    event->setAccepted(move.isAccepted());
}

void FglForm::leaveDragTable()
{
    if (m_dragTable) {
        QDragLeaveEvent leave;
        m_dragTable->forwardedDragEvent(&leave);
    }
    m_dragTable = nullptr;
}

TableView *FglForm::dragTable() const
{
    return m_dragTable.data();
}

void FglForm::dragEnterEvent(QDragEnterEvent *event)
{
    forwardTableDrag(event);
}

void FglForm::dragMoveEvent(QDragMoveEvent *event)
{
    forwardTableDrag(event);
}

void FglForm::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event);
    leaveDragTable();
}

void FglForm::dropEvent(QDropEvent *event)
{
    forwardTableDrag(event);
}
