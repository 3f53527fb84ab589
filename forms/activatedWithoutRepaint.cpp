/*
 * Hands the two activation events of a viewport to its visible children one by one, and lets them
 * through by returning false when a palette differs between active and inactive.
 */
#include "activatedWithoutRepaint.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

bool activatedWithoutRepaint(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::WindowActivate && event->type() != QEvent::WindowDeactivate)
        return false;
    auto *viewport = qobject_cast<QWidget *>(watched);
    auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    // A view has other child widgets too, such as scroll bars, so the parent must name this one as
    // its viewport.
    if (!view || view->viewport() != viewport || !view->palette().isEqual(QPalette::Active, QPalette::Inactive)
        || !viewport->palette().isEqual(QPalette::Active, QPalette::Inactive))
        return false;
    // What the viewport does with the event itself: its children hear of it.
    for (QObject *child : viewport->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->isVisible() && !widget->isWindow())
            QCoreApplication::sendEvent(widget, event);
    }
    return true;
}
