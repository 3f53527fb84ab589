#pragma once

#include <QLibrary>
#include <QMutex>
#include <QString>

// libssh, loaded at the first SSH use instead of at start: it brings OpenSSL and Kerberos, which
// an idle client never needs. The programs do not link libssh; SshLibrary.cpp defines the libssh
// functions they call, each forwarding to the loaded library. Without the library a forwarded
// call fails as libssh fails without a session (ssh_new gives none), after one diagnostic line.
class SshLibrary
{
public:
    // Loads the library `name`.so.`version` and resolves its initialisation; does not run it.
    SshLibrary(const QString &name, int version);

    bool isLoaded() const { return m_loaded; }
    // Why the library cannot be used; empty once it is loaded.
    QString errorString() const { return m_error; }
    // The function `symbol` of the loaded library; nullptr when the library or the function is not
    // there. Safe from any thread.
    QFunctionPointer resolve(const char *symbol);
    // Gives libssh real locks (its sessions run in threads of their own) and runs ssh_init; false
    // when the library is not loaded or is not libssh (errorString() says so).
    bool initialise();

    // libssh of this process, loaded and initialised (pthread locks, ssh_init) by the first caller.
    static SshLibrary &instance();

private:
    QMutex m_resolving; // QLibrary is reentrant only
    QLibrary m_library;
    bool m_loaded = false;
    QString m_error;
};
