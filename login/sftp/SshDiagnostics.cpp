/*
 * Turns Qt strings and libssh error texts into lines on standard error; error() takes its text
 * from errorText() and writes through line().
 */
#include "SshDiagnostics.h"

#include <cstdio>

namespace SshDiagnostics {

void line(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    // Flushed at once, so the line is out even if the program ends abnormally right after it.
    std::fflush(stderr);
}

QString errorText(ssh_session session)
{
    if (!session)
        return QString();
    return QString::fromLocal8Bit(ssh_get_error(session));
}

void error(int number, ssh_session session)
{
    line(QStringLiteral("SSH Error %1: %2").arg(number).arg(errorText(session)));
}

} // namespace SshDiagnostics
