#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// Driver of the maintenance VPN's command-line agent "netbird": a key-less reconnect after a
// failed login, and the one elevated install and registration per run that a 4GL program asks
// for. Only static functions; each blocks its calling thread within the bounds of Timing.
class NetBirdInstaller
{
public:
    // Agent states of readState().
    enum State { NoAgent = 0, Unknown = 1, NeedsLogin = 2, Offline = 3, Connected = 4 };
    // Results of reconnectIfOffline().
    enum Reconnect {
        NotApplicable = 0,
        AlreadyConnected = 1,
        LoginNeeded = 2,
        Reconnected = 3,
        ReconnectFailed = 4,
    };

    // Every wait of this class, in milliseconds; tests shorten them.
    struct Timing
    {
        int statusMs = 6000;
        int killWaitMs = 1000;
        int upStartMs = 4000;
        int upRunMs = 30000;
        int upKillWaitMs = 2000;
        int connectedPollMs = 10000;
        int reconnectGapMs = 30000;
        int pkexecStartMs = 5000;
        int installMs = 600000;
        int installKillWaitMs = 2000;
    };
    static Timing &timing();

    static void startNetbirdHidden(QProcess &process, const QString &program, const QStringList &arguments);
    static QString netbirdExe();
    static bool netbirdRegistered();
    static int readState();
    static bool hostLikelyNeedsMesh(const QString &host);
    static int reconnectIfOffline(const QString &host);
    // True only when the elevated script ran to its end with exit code 0.
    static bool launchElevatedInstall(const QString &managementUrl, const QString &setupKey);
    // "error", "already", "skipped" or "started".
    static QString setup(QString managementUrl, QString setupKey);

    // The script pkexec runs as root: $1 management URL, $2 install script URL, $3 its
    // SHA-256; the setup key comes on standard input, never on a command line.
    static QString installScript();

    // Pure parts, for the tests: the state and the registration a status text stands for.
    static int stateOfStatus(const QString &statusText);
    static bool registeredByStatus(const QString &statusText);
};
