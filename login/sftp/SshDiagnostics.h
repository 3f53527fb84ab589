#pragma once

#include <QString>

#include <libssh/libssh.h>

// The lines a failing SSH step writes to the diagnostic stream.
namespace SshDiagnostics {

// One line on the diagnostic stream (standard error, which the client keeps in its log).
void line(const QString &text);
// "SSH Error <number>: " with the session's libssh error text (empty without a session).
void error(int number, ssh_session session);
// The libssh error text of a session, an SFTP session or a channel's session.
QString errorText(ssh_session session);

} // namespace SshDiagnostics
