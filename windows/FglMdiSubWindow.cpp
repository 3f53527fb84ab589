/*
 * Lets the embedded form veto the closing of its sub-window: the close goes to the child first and
 * reaches Qt's own handling only once accepted.
 */
#include "FglMdiSubWindow.h"

#include "Trace.h"

#include <QCloseEvent>
#include <QCoreApplication>

FglMdiSubWindow::FglMdiSubWindow(QWidget *parent, Qt::WindowFlags flags)
    : ActiveBorderMdiSubWindow(parent, flags)
{
}

FglMdiSubWindow::~FglMdiSubWindow() = default;

void FglMdiSubWindow::closeEvent(QCloseEvent *event)
{
    if (QWidget *child = widget()) {
        // A new close event starts out accepted, so a child that does not ignore it agrees.
        QCloseEvent childClose;
        QCoreApplication::sendEvent(child, &childClose);
        if (!childClose.isAccepted()) {
            TESK::trace("FglMdiSubWindow", "closeEvent", "Child widget rejected close");
            event->ignore();
            return;
        }
    }
    // Past the callback of the base: the form's own close handling has decided.
    QMdiSubWindow::closeEvent(event);
}
