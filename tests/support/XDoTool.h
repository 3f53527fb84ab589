#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The desktop the way a person uses it, through xdotool on the X server of run-x11: windows of
// a running client found by their title, activated, keys and pointer moves sent to them.
namespace XDoTool {

// Runs xdotool; true when it ended with status 0 within the deadline.
bool run(const QStringList &arguments, int timeoutMs = 10000);
// The visible windows of that process whose title is exactly `title`, oldest first.
QByteArrayList windows(qint64 pid, const QString &title);
// Waits for the count-th window of that title; the newest of them, or empty when it did not come.
QByteArray waitForWindow(qint64 pid, const QString &title, int count = 1, int timeoutMs = 15000);
// Waits for the count-th window of that title (a new window is mapped late under load) and
// activates the newest; true when it is active.
bool activate(qint64 pid, const QString &title, int count = 1, int timeoutMs = 30000);
// True once no visible window of that title is left.
bool waitUntilGone(qint64 pid, const QString &title, int timeoutMs = 10000);
// A key or key combination in xdotool's names ("Escape", "ctrl+w") to the active window.
bool key(const QString &keys);

} // namespace XDoTool
