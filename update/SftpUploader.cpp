/*
 * Sends a byte array to a server by SFTP through libssh, in blocking steps: connect, host key
 * check, password login, SFTP start, remote open, writing in pieces. A step that fails returns at
 * once with its stage, and the destructor of Session frees what was open by then. The host key
 * check must stay ahead of the login, since the password goes out there.
 */
#include "SftpUploader.h"
#include "SecretText.h"

#include <QDir>

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace {

constexpr int sshPort = 22;
// OpenSSH's server takes write requests of up to about 256 KiB; larger files go in pieces.
constexpr qint64 writeChunk = 64 * 1024;

// Copies the text out: libssh keeps it inside the session, which is freed when upload() returns.
QString sshError(ssh_session session)
{
    return QString::fromLocal8Bit(ssh_get_error(session));
}

QString knownHostsState(ssh_known_hosts_e state)
{
    switch (state) {
    case SSH_KNOWN_HOSTS_CHANGED:
        return QStringLiteral("the server's host key changed");
    case SSH_KNOWN_HOSTS_OTHER:
        return QStringLiteral("the server offers another type of host key than recorded");
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        return QStringLiteral("the server's host key is not in the known hosts");
    // A state without a case of its own is reported like a failed check.
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        return QStringLiteral("the server's host key could not be checked");
    }
}

// Frees what was opened, in reverse order, whatever the path out.
struct Session
{
    ssh_session ssh = nullptr;
    sftp_session sftp = nullptr;
    sftp_file file = nullptr;
    // Set after ssh_connect() succeeded, so that a failed connect is freed without a disconnect.
    bool connected = false;

    // The file handle rests on the SFTP session and that on the SSH session, so each goes before
    // what it needs.
    ~Session()
    {
        if (file)
            sftp_close(file);
        if (sftp)
            sftp_free(sftp);
        if (connected)
            ssh_disconnect(ssh);
        if (ssh)
            ssh_free(ssh);
    }
};

} // namespace

SftpUploader::Outcome SftpUploader::upload(const QString &host, const QString &user, const QString &password,
                                           const QString &remotePath, const QByteArray &content)
{
    Outcome outcome;
    Session s;
    s.ssh = ssh_new();
    // The default stage, NoSession, is the answer here.
    if (!s.ssh)
        return outcome;

    const QByteArray hostText = host.toLocal8Bit();
    const QByteArray userText = user.toLocal8Bit();
    // The user's own file, by the home directory the process runs with.
    const QByteArray knownHosts = (QDir::homePath() + QStringLiteral("/.ssh/known_hosts")).toLocal8Bit();
    const int verbosity = SSH_LOG_NOLOG;
    const int port = sshPort;
    // Zero keeps libssh from reading the OpenSSH configuration files, which could otherwise change
    // the options set here.
    const int processConfig = 0;
    ssh_options_set(s.ssh, SSH_OPTIONS_HOST, hostText.constData());
    ssh_options_set(s.ssh, SSH_OPTIONS_USER, userText.constData());
    ssh_options_set(s.ssh, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(s.ssh, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s.ssh, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    ssh_options_set(s.ssh, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);

    if (ssh_connect(s.ssh) != SSH_OK) {
        outcome.stage = Stage::Connect;
        outcome.error = sshError(s.ssh);
        return outcome;
    }
    s.connected = true;

    const ssh_known_hosts_e known = ssh_session_is_known_server(s.ssh);
    // Nothing is added to the known hosts here, so a first contact with an unrecorded server ends
    // at this point.
    if (known != SSH_KNOWN_HOSTS_OK) {
        outcome.stage = Stage::HostKey;
        outcome.error = knownHostsState(known);
        return outcome;
    }

    // The server answers this request with the login methods it accepts; ssh_userauth_list() has
    // nothing to report before it.
    ssh_userauth_none(s.ssh, nullptr);
    if (!(ssh_userauth_list(s.ssh, nullptr) & SSH_AUTH_METHOD_PASSWORD)) {
        outcome.stage = Stage::NoPasswordMethod;
        outcome.error = sshError(s.ssh);
        return outcome;
    }
    QByteArray secret = SecretText::toUtf8(password);
    const int auth = ssh_userauth_password(s.ssh, nullptr, secret.constData());
    // Overwritten before the result is looked at, so that a refused login passes here too.
    secret.fill('\0');
    if (auth != SSH_AUTH_SUCCESS) {
        outcome.stage = Stage::PasswordRefused;
        outcome.error = sshError(s.ssh);
        return outcome;
    }

    s.sftp = sftp_new(s.ssh);
    if (!s.sftp || sftp_init(s.sftp) != SSH_OK) {
        outcome.stage = Stage::SftpInit;
        outcome.error = sshError(s.ssh);
        return outcome;
    }

    // The remote file is emptied at the open, so an upload that breaks off leaves it shorter than
    // the content.
    s.file = sftp_open(s.sftp, remotePath.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!s.file) {
        outcome.stage = Stage::RemoteOpen;
        outcome.error = sshError(s.ssh);
        return outcome;
    }

    // 150000 bytes go as 65536, 65536 and 18928. A write may take less than offered; the next one
    // starts after what was taken. Empty content skips the loop and still counts as uploaded if
    // the close succeeds.
    while (outcome.written < content.size()) {
        const qint64 piece = qMin(writeChunk, content.size() - outcome.written);
        const ssize_t n = sftp_write(s.file, content.constData() + outcome.written, size_t(piece));
        if (n <= 0)
            break;
        outcome.written += n;
    }
    // Closed here and not in the destructor because the result of the close decides the stage. The
    // null pointer then keeps the destructor from closing again.
    const bool closed = sftp_close(s.file) == SSH_NO_ERROR;
    s.file = nullptr;
    outcome.stage = outcome.written == content.size() && closed ? Stage::Uploaded : Stage::Incomplete;
    return outcome;
}
