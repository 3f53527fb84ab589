/*
 * Small helpers for the override cursor and window state.
 */
#include "UiHelpers.h"

#include <QApplication>
#include <QWidget>

namespace TESK {

void waitCursor()
{
    // Override cursors stack, so a second one would need a second arrowCursor().
    if (!QGuiApplication::overrideCursor())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void arrowCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void showNormalInPlace(QWidget *widget)
{
    if (widget)
        widget->showNormal();
}

} // namespace TESK
