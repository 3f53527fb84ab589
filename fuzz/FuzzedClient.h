#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QString>

// What the drivers that start the real client share: its command-line option and the
// environment it runs in.
namespace FuzzedClient {

// Adds --help and --client (the program to start, this build's tesk5 by default) to the parser.
inline QCommandLineOption addClientOption(QCommandLineParser &parser)
{
    parser.addHelpOption();
    const QCommandLineOption client(QStringLiteral("client"), QStringLiteral("The client program."),
                                    QStringLiteral("path"), QStringLiteral(TESK5_PROGRAM));
    parser.addOption(client);
    return client;
}

// The client's environment with a throw-away HOME: its files stay in `home`, it sends no
// incident anywhere, and it draws offscreen, or on the X server of the driver when `x11`.
inline QProcessEnvironment environment(const QString &home, bool x11 = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("TESK_INCIDENT_URLS"), QString());
    if (x11) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
    }
    return env;
}

} // namespace FuzzedClient
