/*
 * Runs a throwaway sshd for tests and reads back what its sessions leave behind. start() readies
 * the login account, builds a fresh fixture directory with host key, authorized_keys, runtime and
 * sshd_config, then launches sshd in new namespaces and waits until its log reports the listening
 * port. The other methods find their files by fixed names under that directory, so they depend on
 * an earlier start(). The options and port of the latest start are kept, and directory paths and
 * known_hosts lines are derived from them.
 */
#include "SshServer.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTest>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char accountName[] = "teskssh";
const char accountPassword[] = "Tesk5-Test-Pw";

// The account's login shell reads this; it takes the PATH of the server that started it.
const char bashProfile[] = "# Written by the TESK5 SSH test fixture.\n"
                           "[ -n \"$TESK_SSH_FIXTURE\" ] && [ -r \"$TESK_SSH_FIXTURE/profile\" ] "
                           "&& . \"$TESK_SSH_FIXTURE/profile\"\n";

// Mode 0755: the login account can enter and read what root creates but not change it. The runtime
// program gets the same mode because it needs the execute bits.
const QFileDevice::Permissions openDirectory = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther;

// QSaveFile renames a finished temporary file into place, so a reader sees the old content or the
// new, never half of it. The result is a new file owned by the writer, so ownership has to be set
// again afterwards.
bool writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// The mode is set explicitly because mkpath() obeys the umask. Only the last directory of the path
// gets it, not the parents made on the way.
bool makeOpenDirectory(const QString &path)
{
    return QDir().mkpath(path) && QFile::setPermissions(path, openDirectory);
}

bool chownToAccount(const QString &path)
{
    const passwd *entry = ::getpwnam(accountName);
    return entry && ::chown(QFile::encodeName(path).constData(), entry->pw_uid, entry->pw_gid) == 0;
}

QByteArray knownHostsName(quint16 port)
{
    if (port == 22)
        return "127.0.0.1";
    return "[127.0.0.1]:" + QByteArray::number(port);
}

// "type base64" of a public key file.
QByteArray publicKeyBody(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // ssh-keygen writes "type base64 comment"; the comment is dropped. Fewer than two fields count
    // as no key.
    const QList<QByteArray> parts = file.readAll().trimmed().split(' ');
    if (parts.size() < 2)
        return QByteArray();
    return parts.at(0) + ' ' + parts.at(1);
}

} // namespace

SshServer::SshServer() = default;

SshServer::~SshServer()
{
    // sshd is stopped before the members are destroyed, so the fixture directory is removed after
    // the server has gone.
    stop();
}

QString SshServer::user()
{
    return QString::fromLatin1(accountName);
}

QString SshServer::password()
{
    return QString::fromLatin1(accountPassword);
}

bool SshServer::run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started, so the exit status is
    // looked at only for a process that ended.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed: %3")
                      .arg(program, arguments.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(process.readAll()) + process.errorString());
        return false;
    }
    if (output)
        *output = process.readAll();
    return true;
}

// Creates the account if it is absent, sets its password, and rewrites .bash_profile only when the
// content differs. The account outlives the test program.
bool SshServer::ensureAccount(QString *error)
{
    // Once per test program: every program sets the same password, and hashing it again for each
    // server was a good part of a server's start.
    static bool ready = false;
    if (ready)
        return true;
    // Test programs run side by side; one of them creates the account at a time.
    QLockFile lock(QStringLiteral("/tmp/tesk-sshd-account.lock"));
    if (!lock.tryLock(120000)) {
        *error = QStringLiteral("the account lock /tmp/tesk-sshd-account.lock stays taken");
        return false;
    }
    auto runTool = [error](const QString &program, const QStringList &arguments, const QByteArray &input) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.write(input);
        // chpasswd reads to the end of its input; with the channel left open it would wait until
        // the timeout.
        process.closeWriteChannel();
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        return true;
    };
    if (!::getpwnam(accountName)
        && !runTool(QStringLiteral("useradd"),
                    {QStringLiteral("--create-home"), QStringLiteral("--shell"), QStringLiteral("/bin/bash"),
                     QString::fromLatin1(accountName)},
                    QByteArray())) {
        return false;
    }
    if (!runTool(QStringLiteral("chpasswd"), {}, QByteArray(accountName) + ':' + accountPassword + '\n'))
        return false;
    // Looked up again because useradd may have just created the entry. The result points to libc's
    // own storage, which another getpwnam() may overwrite.
    const passwd *entry = ::getpwnam(accountName);
    if (!entry) {
        *error = QStringLiteral("the account %1 does not exist after useradd").arg(QString::fromLatin1(accountName));
        return false;
    }
    const QString profile = QFile::decodeName(entry->pw_dir) + QStringLiteral("/.bash_profile");
    QFile current(profile);
    // A missing or unreadable profile counts as different and is written anew, then handed to the
    // account.
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != bashProfile) {
        current.close();
        if (!writeFile(profile, bashProfile)
            || ::chown(QFile::encodeName(profile).constData(), entry->pw_uid, entry->pw_gid) != 0) {
            *error = QStringLiteral("cannot write %1").arg(profile);
            return false;
        }
    }
    // Set only after every step succeeded, so a failed attempt is repeated by the next server.
    ready = true;
    return true;
}

// Empty before the first start(). stop() keeps the directory, so the log and runtime records stay
// readable until the next start() or destruction.
QString SshServer::fixtureDirectory() const
{
    return m_dir ? m_dir->path() : QString();
}

// The path below the mounted directory must equal what sessions see: "<fixture>/opt" is mounted on
// /opt, while "<fixture>/chroot" becomes the root of an sftp-only session.
QString SshServer::serverDirectory() const
{
    const QString root = m_options.sftpChroot ? QStringLiteral("/chroot") : QString();
    return fixtureDirectory() + root + QStringLiteral("/opt/brisel/ECHT/tesk");
}

QString SshServer::logDirectory() const
{
    return m_options.sftpChroot ? fixtureDirectory() + QStringLiteral("/chroot/var/brisel/log") : QString();
}

bool SshServer::installRuntime()
{
    const QString bin = fixtureDirectory() + QStringLiteral("/bin");
    const QString runtime = fixtureDirectory() + QStringLiteral("/runtime");
    // bin stays root's; runtime goes to the account, because the program runs as that user and
    // leaves its log and port file there.
    if (!makeOpenDirectory(bin) || !makeOpenDirectory(runtime) || !chownToAccount(runtime)) {
        m_error = QStringLiteral("cannot make the runtime directories in %1").arg(fixtureDirectory());
        return false;
    }
    const QString target = bin + QStringLiteral("/tesk5");
    const QString built = builtPath("TESK_FAKE_RUNTIME_PROGRAM");
    if (!QFile::copy(built, target) || !QFile::setPermissions(target, openDirectory)) {
        m_error = QStringLiteral("cannot install %1 as %2").arg(built, target);
        return false;
    }
    // The account's .bash_profile sources this file through TESK_SSH_FIXTURE, which sshd_config
    // sets. $PATH is expanded by the login shell, not here.
    return writeFile(fixtureDirectory() + QStringLiteral("/profile"),
                     "export PATH=\"$TESK_SSH_FIXTURE/bin:$PATH\"\n");
}

// The port comes from m_port, not options.port, which may be 0; start() must have chosen it first.
bool SshServer::writeConfiguration(const Options &options)
{
    const QString dir = fixtureDirectory();
    auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    // StrictModes is off because sshd would otherwise refuse an authorized_keys file below the
    // world-writable /tmp. AllowTcpForwarding "local" refuses reverse forwards but still permits
    // forward ones.
    QStringList lines = {
        QStringLiteral("Port %1").arg(m_port),
        QStringLiteral("ListenAddress 127.0.0.1"),
        QStringLiteral("HostKey %1/host_ed25519").arg(dir),
        QStringLiteral("PidFile none"),
        QStringLiteral("UsePAM %1").arg(yesNo(options.pam)),
        QStringLiteral("StrictModes no"),
        QStringLiteral("AllowUsers %1").arg(QString::fromLatin1(accountName)),
        QStringLiteral("PasswordAuthentication %1").arg(yesNo(options.methods & Password)),
        QStringLiteral("PubkeyAuthentication %1").arg(yesNo(options.methods & PublicKey)),
        QStringLiteral("KbdInteractiveAuthentication %1").arg(yesNo(options.methods & KeyboardInteractive)),
        QStringLiteral("HostbasedAuthentication %1").arg(yesNo(options.methods & HostBased)),
        QStringLiteral("AuthorizedKeysFile %1/authorized_keys").arg(dir),
        QStringLiteral("AllowTcpForwarding %1").arg(options.remoteForwarding ? QStringLiteral("yes")
                                                                            : QStringLiteral("local")),
        // The client must ask for loopback itself; the server would honour any address.
        QStringLiteral("GatewayPorts clientspecified"),
        QStringLiteral("AcceptEnv LANG"),
        QStringLiteral("SetEnv TESK_SSH_FIXTURE=%1").arg(dir),
        QStringLiteral("PrintMotd no"),
        QStringLiteral("PrintLastLog no"),
        QStringLiteral("LogLevel %1").arg(options.debugLog ? QStringLiteral("DEBUG3") : QStringLiteral("VERBOSE")),
    };
    // internal-sftp runs inside sshd, so the chroot needs no shell or libraries. sshd insists that
    // the chroot directory belongs to root and is not writable by others, which the modes set in
    // start() satisfy.
    if (options.sftpChroot) {
        lines << QStringLiteral("Subsystem sftp internal-sftp") << QStringLiteral("ChrootDirectory /mnt")
              << QStringLiteral("ForceCommand internal-sftp");
    } else {
        lines << QStringLiteral("Subsystem sftp /usr/lib/openssh/sftp-server");
    }
    return writeFile(dir + QStringLiteral("/sshd_config"), lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

bool SshServer::start(const Options &options)
{
    // Replacing m_dir further down deletes the previous fixture directory, so the old server must
    // have ended by then. A restarted server therefore has a new host key and an empty log.
    stop();
    // Must precede serverDirectory() and logDirectory(), which choose their paths by m_options.
    m_options = options;
    m_error.clear();
    if (::geteuid() != 0) {
        m_error = QStringLiteral("the SSH server fixture needs root (it creates a login account)");
        return false;
    }
    if (!ensureAccount(&m_error))
        return false;
    // Under /tmp, not the test's private TMPDIR: the login account must reach the runtime.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tesk-sshd-XXXXXX"));
    const QString dir = fixtureDirectory();
    // QTemporaryDir gives access to the owner alone; the login account has to pass through.
    if (!m_dir->isValid() || !QFile::setPermissions(dir, openDirectory)) {
        m_error = QStringLiteral("no private directory for the SSH server");
        return false;
    }
    const QString mountSource = options.sftpChroot ? dir + QStringLiteral("/chroot") : dir + QStringLiteral("/opt");
    // Goes from the deepest directory up to the fixture directory, so each parent is opened too:
    // opt/brisel/ECHT/tesk, then ECHT, brisel and opt.
    for (QString path = serverDirectory(); path.startsWith(dir) && path != dir; path = QFileInfo(path).path()) {
        if (!makeOpenDirectory(path)) {
            m_error = QStringLiteral("cannot make %1").arg(path);
            return false;
        }
    }
    if (options.sftpChroot && (!makeOpenDirectory(logDirectory()) || !chownToAccount(logDirectory()))) {
        m_error = QStringLiteral("cannot make %1").arg(logDirectory());
        return false;
    }
    if (!run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                            QStringLiteral("-N"), QString(), QStringLiteral("-f"),
                                            dir + QStringLiteral("/host_ed25519")})
        || !writeFile(dir + QStringLiteral("/authorized_keys"), QByteArray()) || !installRuntime()) {
        return false;
    }
    QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege separation directory

    const QString logPath = dir + QStringLiteral("/sshd.log");
    const QString mountTarget = options.sftpChroot ? QStringLiteral("/mnt") : QStringLiteral("/opt");
    // Goes round again only if the port was picked here and the bind failed; other failures return
    // at once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = options.port ? options.port : FakeRuntime::freePort();
        // sshd appends to its log, so a bind error from the last attempt would otherwise be read
        // as this one's.
        QFile::remove(logPath);
        if (!writeConfiguration(options)) {
            m_error = QStringLiteral("cannot write sshd_config");
            return false;
        }
        // The private mount shows the update directory at its fixed path; the process namespace
        // takes every session process with it when the server stops.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // "sh" fills $0, so the four paths become $1 to $4. A new process namespace holds only for
        // children, hence --fork; exec then makes sshd its first process, and -D keeps it in the
        // foreground.
        m_process.start(QStringLiteral("unshare"),
                        {QStringLiteral("--mount"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                         QStringLiteral("--kill-child"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                         QStringLiteral("-c"),
                         QStringLiteral("mount --bind \"$1\" \"$2\" && exec /usr/sbin/sshd -D -f \"$3\" -E \"$4\""),
                         QStringLiteral("sh"), mountSource, mountTarget, dir + QStringLiteral("/sshd_config"),
                         logPath});
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("unshare did not start: %1").arg(m_process.errorString());
            return false;
        }
        // The closing full stop keeps port 2200 from matching "port 22001.".
        const QString listening = QStringLiteral("Server listening on 127.0.0.1 port %1.").arg(m_port);
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running && !log().contains(listening))
            QTest::qWait(20);
        if (log().contains(listening) && m_process.state() == QProcess::Running)
            return true;
        // sshd reports to its log, but a failing unshare, mount or shell shows only in the process
        // output, so both are collected before stopping.
        const QString why = log() + QString::fromLocal8Bit(m_process.readAll());
        stop();
        m_error = QStringLiteral("sshd did not start: %1").arg(why);
        // A port taken between the probe and sshd's bind: try another one.
        if (options.port || !why.contains(QLatin1String("Bind to port")))
            return false;
    }
    // Reached after five failed binds; m_error holds the last one.
    return false;
}

void SshServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // unshare ignores SIGTERM while it waits for its child; killed, it takes the whole
        // process namespace with it (--kill-child), sessions included.
        m_process.kill();
        // The process must be finished before a QProcess can be started again, as a retry in
        // start() does.
        m_process.waitForFinished(10000);
    }
}

bool SshServer::isRunning() const
{
    // m_process is unshare, which waits for its child, so its state stands for sshd's.
    return m_process.state() == QProcess::Running;
}

QByteArray SshServer::hostKeyLine() const
{
    return knownHostsName(m_port) + ' ' + publicKeyBody(fixtureDirectory() + QStringLiteral("/host_ed25519.pub"));
}

// Appends without looking for duplicates; lines for earlier servers stay in the file.
bool SshServer::trustHostKey(const QString &knownHostsFile) const
{
    QDir().mkpath(QFileInfo(knownHostsFile).path());
    QFile file(knownHostsFile);
    return file.open(QIODevice::Append) && file.write(hostKeyLine() + '\n') > 0;
}

QByteArray SshServer::foreignHostKeyLine() const
{
    const QString path = fixtureDirectory() + QStringLiteral("/foreign_ed25519");
    // Made once per fixture directory, so repeated calls return the same key.
    if (!QFile::exists(path)) {
        QProcess process;
        process.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                     QStringLiteral("-N"), QString(), QStringLiteral("-f"), path});
        process.waitForFinished(30000);
    }
    return knownHostsName(m_port) + ' ' + publicKeyBody(path + QStringLiteral(".pub"));
}

// Needs a started server, whose authorized_keys it extends. An existing key pair is reused, so one
// client key can be admitted by several servers.
bool SshServer::installClientKey(const QString &sshDirectory)
{
    QDir().mkpath(sshDirectory);
    const QString key = sshDirectory + QStringLiteral("/id_ed25519");
    if (!QFile::exists(key)
        && !run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                               QStringLiteral("-N"), QString(), QStringLiteral("-f"), key})) {
        return false;
    }
    // sshd reads this file at each login, so no restart is needed.
    QFile authorized(fixtureDirectory() + QStringLiteral("/authorized_keys"));
    return authorized.open(QIODevice::Append)
           && authorized.write(publicKeyBody(key + QStringLiteral(".pub")) + '\n') > 0;
}

// Empty while the file does not exist yet, which start() relies on as it polls.
QString SshServer::log() const
{
    QFile file(fixtureDirectory() + QStringLiteral("/sshd.log"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void SshServer::setRuntimeMode(const QString &mode)
{
    writeFile(fixtureDirectory() + QStringLiteral("/runtime.mode"), mode.toUtf8() + '\n');
}

QStringList SshServer::runtimeStarts() const
{
    QFile file(fixtureDirectory() + QStringLiteral("/runtime/runtime.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A missing, empty or non-numeric file reads as 0 and is polled again. A port left by an earlier
// runtime is returned at once, so call removeRuntimePort() before the start to wait for. With a
// timeout of 0 the file is still read once.
quint16 SshServer::waitForRuntimePort(int timeoutMs) const
{
    QFile file(fixtureDirectory() + QStringLiteral("/runtime/runtime.port"));
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (file.open(QIODevice::ReadOnly)) {
            const quint16 port = file.readAll().trimmed().toUShort();
            file.close();
            if (port)
                return port;
        }
        if (deadline.hasExpired())
            return 0;
        // qWait() keeps the event loop going, so a client in this thread can make progress
        // meanwhile.
        QTest::qWait(20);
    }
}

void SshServer::removeRuntimePort() const
{
    QFile::remove(fixtureDirectory() + QStringLiteral("/runtime/runtime.port"));
}
