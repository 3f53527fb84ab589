#pragma once

class QObject;
class QString;
class ScreenHandler;

// What a protocol session needs of the main window above it: screen handlers made and deleted
// in its registry, the debug window's traffic, the RUN links and the usage report of a new
// connection. The client's implementation is SessionHost (shell/), installed once by the main
// window; every session takes the installed host when it is made (ProtocolHandler::setSessionHost
// replaces it for one session). A session without a host makes no handler and does none of this.
class ISessionHost
{
public:
    virtual ~ISessionHost() = default;

    // The client's host; null until installed (a session made before has none).
    static ISessionHost *installed();
    static void install(ISessionHost *host);

    // Session thread: waits while the GUI thread makes and registers the handler. Null without
    // a main window or when the wait was cancelled.
    virtual ScreenHandler *requestScreenHandler(int envelopeId, int programId, QObject *session) = 0;
    // Queued to the GUI thread: deletes `handler` if it is still registered under that pair.
    virtual void deleteScreenHandler(int envelopeId, int programId, QObject *handler) = 0;
    // The same, done when it returns (from another thread it waits for the GUI thread).
    virtual void deleteScreenHandlerNow(int envelopeId, int programId, QObject *handler) = 0;
    // Any thread: links RUN parents to their children by program name.
    virtual void checkNewPids() = 0;
    // Debug mode with a main window: the traffic goes to its debug window.
    virtual bool showsDebugText() = 0;
    virtual void debugText(const QString &text) = 0;
    // GUI thread: a runtime connected to the listener.
    virtual void reportUsage(const QString &connectionType) = 0;
};
