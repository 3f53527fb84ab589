#include "FglMdiSubWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>

FglMdiSubWindow::FglMdiSubWindow(QWidget *parent, Qt::WindowFlags flags)
    : ActiveBorderMdiSubWindow(parent, flags)
{
}

void FglMdiSubWindow::closeEvent(QCloseEvent *event)
{
    if (QWidget *child = widget()) {
        QCloseEvent childClose;
        QCoreApplication::sendEvent(child, &childClose);
        if (!childClose.isAccepted()) {
            qDebug("FglMdiSubWindow: Child widget rejected close");
            event->ignore();
            return;
        }
    }
    QMdiSubWindow::closeEvent(event);
}
