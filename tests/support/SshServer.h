#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real OpenSSH server on 127.0.0.1 for the tests of the login session and the file fetcher.
// Each server has its own host key, sshd_config and log in a private directory, and runs in a
// mount and process namespace of its own: its sessions see a private directory as
// /opt/brisel/ECHT/tesk (the server's update directory), and stopping it ends every session
// process. The login user is one test account the fixture creates once (CI runs as root).
// The account's login shell is bash; its PATH starts with the fixture's bin directory, which
// holds the fake 4GL runtime as "tesk5" (see fake-runtime/main.cpp).
//
//     SshServer server;
//     QVERIFY2(server.start(), qPrintable(server.error()));
//     QVERIFY(server.trustHostKey());
//     ... connect to server.host():server.port() as SshServer::user() with SshServer::password()
//
// Port 22 needs a network namespace of the test's own (TESK_TEST_MAIN_PRIVATE_NETWORK).
class SshServer
{
public:
    enum Method { Password = 0x1, PublicKey = 0x2, KeyboardInteractive = 0x4, HostBased = 0x8 };

    struct Options
    {
        int methods = Password;       // offered authentication methods
        bool remoteForwarding = true; // false: the reverse forward is refused
        quint16 port = 0;             // 0: a free port
        // Keyboard-interactive through the system's PAM (pam_unix asks "Password:"); without it
        // the server offers keyboard-interactive but has nothing to ask and refuses.
        bool pam = false;
        // Files only: the account is locked into a directory tree over internal-sftp; the
        // update directory lies inside it as /opt/brisel/ECHT/tesk.
        bool sftpChroot = false;
        bool debugLog = false; // LogLevel DEBUG3 (shows each packet type, keep-alives too)
    };

    SshServer();
    ~SshServer();
    SshServer(const SshServer &) = delete;
    SshServer &operator=(const SshServer &) = delete;

    // Writes the configuration and starts the server; true once it listens. error() says why not.
    bool start(const Options &options);
    bool start() { return start(Options()); }
    void stop();
    bool isRunning() const;
    QString error() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    static QString user();
    static QString password();

    // The directory the server's sessions see as /opt/brisel/ECHT/tesk; writable by the test.
    QString serverDirectory() const;
    // With sftpChroot: the directory the sessions see as /var/brisel/log, where the client's
    // diagnostic upload puts its files; writable by the account. Empty otherwise.
    QString logDirectory() const;
    // The private directory of this server (configuration, keys, log, runtime records).
    QString fixtureDirectory() const;

    // The known_hosts line of this server's key ("[127.0.0.1]:port" unless the port is 22).
    QByteArray hostKeyLine() const;
    // Appends hostKeyLine() to the known-hosts file (creating its directory).
    bool trustHostKey(const QString &knownHostsFile = QDir::homePath() + QStringLiteral("/.ssh/known_hosts")) const;
    // A known_hosts line for this host and port with a key the server does not have.
    QByteArray foreignHostKeyLine() const;
    // Makes a client key pair id_ed25519 in `sshDirectory` and lets it log in.
    bool installClientKey(const QString &sshDirectory = QDir::homePath() + QStringLiteral("/.ssh"));

    // The server's log so far.
    QString log() const;

    // Mode of the fake runtime's next starts: "bridge" (default), "hold" or "exit".
    void setRuntimeMode(const QString &mode);
    // One entry per runtime start: "AFGLPORT=<v> LANG=<v> TERM=<v> ARGS=<arguments>".
    QStringList runtimeStarts() const;
    // The port the runtime relays from, once it listens; 0 when it did not in time. The runtime
    // writes it at every start; removeRuntimePort() forgets the last one.
    quint16 waitForRuntimePort(int timeoutMs = 15000) const;
    void removeRuntimePort() const;

private:
    static bool ensureAccount(QString *error);
    bool writeConfiguration(const Options &options);
    bool installRuntime();
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_error;
    quint16 m_port = 0;
    Options m_options;
};
