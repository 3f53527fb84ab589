#pragma once

#include <QHash>
#include <QList>

#include <mutex>

class QObject;
class ScreenHandler;

// The running programs' screen handlers, in order of creation, and the protocol session each
// was requested for. The main window (shell/) registers and removes them on the GUI thread
// (MainFrame::ql_screenhandler names this list); every layer reads it, protocol threads too, so
// every access holds `mutex` or uses the snapshot. A std::recursive_mutex, not
// QRecursiveMutex: that one locks inside Qt, where ThreadSanitizer cannot see the order it gives.
class ScreenHandlerRegistry
{
public:
    static QList<ScreenHandler *> handlers;
    static std::recursive_mutex mutex;
    // Guarded by `mutex`; null for handlers requested without a session.
    static QHash<const ScreenHandler *, QObject *> sessions;

    static QList<ScreenHandler *> snapshot();
    static QObject *session(const ScreenHandler *handler);
    // A session that goes away: its handlers no longer belong to it (another session may be
    // created at the same address).
    static void forgetSession(QObject *session);
};
