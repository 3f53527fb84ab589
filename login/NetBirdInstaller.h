#pragma once

#include <QString>

// Stand-in of the VPN agent installer. No installer is launched by this build.
class NetBirdInstaller
{
public:
    // "error" when the trimmed management URL or set-up key is empty; otherwise "skipped",
    // the answer for an installer that could not be launched.
    static QString setup(QString managementUrl, QString setupKey);
    // After a login could not reach `host`: 0 no agent, 1 connected, 2 needs an interactive
    // login, 3 reconnected, 4 reconnect failed. This build has no agent control: 0.
    static int reconnectIfOffline(const QString &host);
};
