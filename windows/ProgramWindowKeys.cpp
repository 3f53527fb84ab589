/*
 * Offers key presses to the registered window they belong to. add() creates the filter on first
 * use and installs it on the application, while remove() only looks it up. eventFilter() finds the
 * owner and lets its handleTabShortcut() decide whether the press is consumed.
 */
#include "ProgramWindowKeys.h"

#include "HostingWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

ProgramWindowKeys::ProgramWindowKeys(QObject *parent)
    : QObject(parent)
{
}

ProgramWindowKeys *ProgramWindowKeys::instance(bool create)
{
    static QPointer<ProgramWindowKeys> s_instance;
    // The application owns the filter and deletes it; the QPointer then turns null, so a late
    // remove() does nothing.
    if (!s_instance && create && QCoreApplication::instance()) {
        s_instance = new ProgramWindowKeys(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(s_instance);
    }
    return s_instance;
}

void ProgramWindowKeys::add(HostingWindow *window)
{
    if (ProgramWindowKeys *keys = instance(true); keys && !keys->m_windows.contains(window))
        keys->m_windows.append(window);
}

void ProgramWindowKeys::remove(HostingWindow *window)
{
    if (ProgramWindowKeys *keys = instance(false))
        keys->m_windows.removeAll(window);
}

bool ProgramWindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || m_windows.isEmpty())
        return false;
    HostingWindow *owner = nullptr;
    if (watched->isWidgetType()) {
        owner = qobject_cast<HostingWindow *>(static_cast<QWidget *>(watched)->window());
        if (owner && !m_windows.contains(owner))
            owner = nullptr;
    } else {
        // The press can also arrive at the native window, which is no widget, so it is matched by
        // window handle.
        for (HostingWindow *window : std::as_const(m_windows)) {
            if (static_cast<QObject *>(window->windowHandle()) == watched) {
                owner = window;
                break;
            }
        }
    }
    return owner && owner->handleTabShortcut(watched, static_cast<QKeyEvent *>(event));
}
