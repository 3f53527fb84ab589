#pragma once

#include <QLoggingCategory>
#include <QString>

#include <libssh/libssh.h>

// Diagnostics of the login and server connection: the trace category (off by default) and the
// lines a failing SSH step writes to the diagnostic stream.
Q_DECLARE_LOGGING_CATEGORY(lcLogin)

namespace SshDiagnostics {

// One line on the diagnostic stream (standard error, which the client keeps in its log).
void line(const QString &text);
// "SSH Error <number>: " with the session's libssh error text (empty without a session).
void error(int number, ssh_session session);
// The libssh error text of a session, an SFTP session or a channel's session.
QString errorText(ssh_session session);

} // namespace SshDiagnostics
