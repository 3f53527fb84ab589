#pragma once

#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>

// How long a test waits for the window manager's answer to a map, move, resize or activation.
// Beside a load of 40 on a few processors openbox answers after seconds, not within the 5 s that
// QTRY_ and qWaitForWindow* wait by default; the wait still ends as soon as the state is there.
constexpr int kWindowManagerMs = 30000;

// Waits until `window` is the active window. A window manager that dropped the activation
// (a new window mapped while another one held the focus) is asked again every second.
inline bool waitForActiveWindow(QWidget *window, int timeoutMs = kWindowManagerMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!QTest::qWaitForWindowActive(window, int(qBound(qint64(1), deadline.remainingTime(), qint64(1000))))) {
        if (deadline.hasExpired())
            return false;
        window->activateWindow();
    }
    return true;
}
