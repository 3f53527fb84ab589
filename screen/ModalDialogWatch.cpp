/*
 * Watches the application's events for modal dialog windows being shown and reports them to
 * ModalScope.
 */
#include "ModalDialogWatch.h"

#include "ModalScope.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

ModalDialogWatch::ModalDialogWatch()
    : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

void ModalDialogWatch::ensureInstalled()
{
    // Becomes null when the application deletes the watch, its child, so a later application gets
    // a new one.
    static QPointer<ModalDialogWatch> watch;
    if (!watch && QCoreApplication::instance())
        watch = new ModalDialogWatch;
}

bool ModalDialogWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && dialog->isModal())
            ModalScope::modalDialogShown(dialog);
    }
    // The watch only observes: the event goes on to its receiver.
    return false;
}
