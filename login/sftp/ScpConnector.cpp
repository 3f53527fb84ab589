/*
 * Copies one remote file into the template directory through overlapping SFTP reads. On a thread
 * of its own, run() leads through initialise() to connect(), auth() and receive_file(), and the
 * first step that fails ends the chain. A caller with a session of its own calls receive_file()
 * directly and keeps that session. The failing step leaves its reason in m_errorText, and
 * initialise() stores the exit code after it. The byte counters are atomic because other threads
 * may read them during the transfer.
 */
#include "ScpConnector.h"

#include "SshDiagnostics.h"
#include "SecretText.h"
#include "SshHostKey.h"
#include "WorkingDirectory.h"

#include <QByteArray>
#include <QSaveFile>

#include <deque>
#include <fcntl.h>
#include <utility>

ScpConnector::ScpConnector(QString user, QString password, QString host, QString remoteFileName)
    : m_user(std::move(user))
    , m_password(std::move(password))
    , m_host(std::move(host))
    , m_templateDirectory(TESK::getTemplateDir())
    , m_remoteFileName(std::move(remoteFileName))
    , m_serverDirectory(QStringLiteral("/opt/brisel/ECHT/tesk/"))
{
}

// Blocks until a running fetch has ended, as nothing here interrupts one. The wait has to come
// first: run() uses the password and the other members, which must not be wiped or destroyed under
// it.
ScpConnector::~ScpConnector()
{
    wait();
    SecretText::wipe(m_password);
}

QString ScpConnector::localName(const QString &remoteName)
{
    // Only the start of the name counts, and case matters: "tesk5update7.xml" becomes "tesk.xml",
    // "Tesk5update7.xml" stays as it is.
    if (remoteName.startsWith(QLatin1String("tesk5update")))
        return QStringLiteral("tesk.xml");
    return remoteName;
}

bool ScpConnector::isPlainName(const QString &name)
{
    // Dots are refused only as the whole name: "..a" is plain, ".." and "a/b" are not.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/'));
}

void ScpConnector::run()
{
    initialise();
}

void ScpConnector::initialise()
{
    // A name that would leave either directory is refused before anything goes on the network.
    if (!isPlainName(m_remoteFileName)) {
        m_errorText = QStringLiteral("not a plain file name: %1").arg(m_remoteFileName);
        m_exitCode.storeRelease(1);
        return;
    }
    ssh_session session = ssh_new();
    if (!session) {
        m_errorText = QStringLiteral("connect to %1 failed: %2").arg(m_host, QStringLiteral("no SSH session"));
        m_exitCode.storeRelease(1);
        return;
    }
    // From here on a failed step does not return early but falls through to the end, so the
    // session is disconnected and freed on each path.
    bool ok = connect(session);
    // auth() only returns false, so its text is set here; connect() and receive_file() set their
    // own.
    if (ok && !auth(session)) {
        m_errorText = QStringLiteral("authentication at %1 failed").arg(m_host);
        ok = false;
    }
    // The empty second name means there is no fallback.
    if (ok)
        ok = receive_file(session, QString());
    // Stored last and with release order, so a thread that reads 1 through exitCode() also sees
    // the error text written before it.
    m_exitCode.storeRelease(ok ? 0 : 1);
    ssh_disconnect(session);
    ssh_free(session);
}

bool ScpConnector::connect(ssh_session &session)
{
    const QByteArray host = m_host.toLocal8Bit();
    const QByteArray user = m_user.toLocal8Bit();
    const int verbosity = SSH_LOG_NOLOG;
    const int port = 22;
    const int noDelay = 1;
    ssh_options_set(session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    // Without this option the transfer may be slower but still works, so a failure is logged and
    // the connect goes on.
    if (ssh_options_set(session, SSH_OPTIONS_NODELAY, &noDelay) != SSH_OK)
        SshDiagnostics::line(QStringLiteral("[SSH] TCP_NODELAY not set: %1").arg(SshDiagnostics::errorText(session)));
    SshHostKey::useHomeDirectory(session);
    if (ssh_connect(session) != SSH_OK) {
        const QString error = SshDiagnostics::errorText(session);
        SshDiagnostics::line(QStringLiteral("[SSH] connect to host failed: %1").arg(error));
        m_errorText = QStringLiteral("connect to %1 failed: %2").arg(m_host, error);
        return false;
    }
    // The login records the key after asking the user; a fetch never trusts a key on its own.
    const SshHostKey key = SshHostKey::check(session);
    // Every state but Known ends the connect, Unchecked included. The check stands before auth(),
    // so the password is not sent to a server whose key is not on record. A changed key gives
    // "connect to <host> failed: host key changed".
    if (key.state() != SshHostKey::Known) {
        m_errorText = QStringLiteral("connect to %1 failed: %2").arg(m_host, key.problem());
        return false;
    }
    return true;
}

bool ScpConnector::auth(ssh_session &session)
{
    // The server names its login methods in its answer to a "none" request, so this must come
    // before ssh_userauth_list(). The user name is null here and below because connect() has set
    // it as a session option.
    ssh_userauth_none(session, nullptr);
    const int methods = ssh_userauth_list(session, nullptr);
    SshDiagnostics::line(QStringLiteral("method: %1").arg(methods));
    // Without the password method there is no login for this fetcher.
    if (!(methods & SSH_AUTH_METHOD_PASSWORD))
        return false;
    QByteArray secret = SecretText::toUtf8(m_password);
    const int result = ssh_userauth_password(session, nullptr, secret.constData());
    // Overwritten before the result is looked at, so the UTF-8 copy is cleared on success and on
    // failure alike.
    secret.fill('\0');
    // Any other result counts as a failure, also SSH_AUTH_PARTIAL, where the server asks for a
    // further method.
    if (result == SSH_AUTH_SUCCESS) {
        SshDiagnostics::line(QStringLiteral("auth success"));
        return true;
    }
    SshDiagnostics::line(QStringLiteral("auth failed"));
    return false;
}

int ScpConnector::beginRead(sftp_file file, quint32 length)
{
    return sftp_async_read_begin(file, length);
}

int ScpConnector::readAnswer(sftp_file file, char *buffer, quint32 length, quint32 id)
{
    return sftp_async_read(file, buffer, length, id);
}

// Opens the remote file, fixes its size, then keeps up to maxRequests reads under way and writes
// each answer at its own offset into a QSaveFile, which replaces the local file at the end. The
// session stays the caller's; the SFTP session and the file handle are released here on each way
// out. m_bytesReceived starts at 0 with the object and is not reset, so one object serves one
// fetch.
bool ScpConnector::receive_file(ssh_session &session, const QString &fallbackName)
{
    // Checked here as well as in initialise(), because this method can be called on its own and
    // brings a second name with it.
    if (!isPlainName(m_remoteFileName) || (!fallbackName.isEmpty() && !isPlainName(fallbackName))) {
        m_errorText = QStringLiteral("not a plain file name: %1")
                          .arg(isPlainName(m_remoteFileName) ? fallbackName : m_remoteFileName);
        return false;
    }
    // One buffer is enough: an answer is written out before the next is read, and no request is
    // longer than blockSize.
    QByteArray buffer(blockSize, '\0');

    sftp_session sftp = sftp_new(session);
    if (!sftp) {
        const QString error = SshDiagnostics::errorText(session);
        SshDiagnostics::line(QStringLiteral("Error allocating SFTP session: %1").arg(error));
        m_errorText = QStringLiteral("SFTP session failed: %1").arg(error);
        return false;
    }
    if (sftp_init(sftp) != SSH_OK) {
        const int code = sftp_get_error(sftp);
        SshDiagnostics::line(QStringLiteral("Error initializing SFTP session: %1").arg(code));
        m_errorText = QStringLiteral("SFTP init failed: %1").arg(code);
        sftp_free(sftp);
        return false;
    }

    // m_serverDirectory ends with a slash, so the name is simply appended.
    QString remotePath = m_serverDirectory + m_remoteFileName;
    sftp_file file = sftp_open(sftp, remotePath.toLocal8Bit().constData(), O_RDONLY, 0);
    if (!file && !fallbackName.isEmpty()) {
        // The fallback takes the place of the first name, so the size limit, the local name and
        // remoteFileName() all follow the file that was really opened.
        m_remoteFileName = fallbackName;
        remotePath = m_serverDirectory + m_remoteFileName;
        file = sftp_open(sftp, remotePath.toLocal8Bit().constData(), O_RDONLY, 0);
    }
    if (!file) {
        const QString error = SshDiagnostics::errorText(session);
        SshDiagnostics::line(QStringLiteral("Can't open file for reading: %1 - SSH Error: %2").arg(remotePath, error));
        m_errorText = QStringLiteral("cannot open %1 on server: %2").arg(remotePath, error);
        sftp_free(sftp);
        return false;
    }
    // Set only after an open succeeded; an empty openedFileName() means that no file could be
    // opened.
    m_openedFileName = m_remoteFileName;

    sftp_attributes attributes = sftp_fstat(file);
    if (!attributes) {
        m_errorText = QStringLiteral("cannot read size of %1 on server").arg(remotePath);
        sftp_close(file);
        sftp_free(sftp);
        return false;
    }
    // The size is taken once. The requests, the probe for growth and the final count are all
    // measured against this value.
    const qint64 size = qint64(attributes->size);
    sftp_attributes_free(attributes);
    m_fileSize.storeRelaxed(size);
    // An update description is small; a larger one is never fetched.
    if (localName(m_remoteFileName) == QLatin1String("tesk.xml") && size > TESK::updateManifestMaxBytes) {
        m_errorText = QStringLiteral("%1 on server is larger than %2 bytes").arg(remotePath).arg(TESK::updateManifestMaxBytes);
        sftp_close(file);
        sftp_free(sftp);
        return false;
    }

    const QString localPath = m_templateDirectory + QLatin1Char('/') + localName(m_remoteFileName);
    // The file in place stays until a complete copy replaces it.
    QSaveFile local(localPath);
    if (!local.open(QIODevice::WriteOnly)) {
        m_errorText = QStringLiteral("cannot write %1").arg(localPath);
        sftp_close(file);
        sftp_free(sftp);
        return false;
    }
    // Ends the fetch once the local file is open: handles are released and the temporary copy is
    // given up, so the file in place stays untouched. It returns false so that callers can return
    // its result directly; neither `file` nor `sftp` may be used afterwards.
    auto fail = [&](const QString &text) {
        m_errorText = text;
        sftp_close(file);
        sftp_free(sftp);
        local.cancelWriting();
        return false;
    };
    auto abortRead = [&](const QString &message) {
        // The message is filled in last, so a percent sign in it is not taken for a placeholder.
        return fail(QStringLiteral("read error after %1 of %2 bytes: %3").arg(bytesReceived()).arg(size).arg(message));
    };
    auto readError = [&]() { return abortRead(SshDiagnostics::errorText(session)); };
    // Starts one read and fills `out` only on success. The seek is needed each time because a read
    // starts at the handle's current offset, and the rest of a short answer lies before blocks
    // already asked for.
    auto request = [&](qint64 offset, int length, Request *out) {
        if (sftp_seek64(file, quint64(offset)) < 0)
            return false;
        const int id = beginRead(file, quint32(length));
        if (id < 0)
            return false;
        *out = Request{id, offset, length};
        return true;
    };

    qint64 block = blockSize;
    // Counts what has been asked for, not what has arrived.
    qint64 nextOffset = 0;
    std::deque<Request> queue;
    for (;;) {
        // Fills the window. With 600000 bytes the requests are 261120, 261120 and 77760 long, the
        // last cut to what is left. An empty file asks for nothing and goes straight to the probe
        // below.
        while (queue.size() < std::size_t(maxRequests) && nextOffset < size) {
            Request next{};
            if (!request(nextOffset, int(qMin(block, size - nextOffset)), &next))
                return readError();
            queue.push_back(next);
            nextOffset += next.length;
        }
        if (queue.empty()) {
            // Everything announced arrived; one byte more means the file grew meanwhile.
            char probe = 0;
            if (sftp_seek64(file, quint64(size)) < 0)
                return readError();
            // A plain read is possible here because no request is outstanding whose answer could
            // come in between.
            const ssize_t extra = sftp_read(file, &probe, 1);
            if (extra == 0)
                break;
            if (extra > 0)
                return abortRead(QStringLiteral("the file on the server grew while it was read"));
            return readError();
        }
        const Request current = queue.front();
        queue.pop_front();
        const int n = readAnswer(file, buffer.data(), quint32(current.length), quint32(current.id));
        if (n == 0)
            return abortRead(QStringLiteral("the file ended early"));
        if (n < 0)
            return readError();
        // The seek is needed since the rest of a short answer arrives after later blocks. The
        // flush makes a full disk show up at this block and not only at commit().
        if (!local.seek(current.offset) || local.write(buffer.constData(), n) != n || !local.flush()) {
            return fail(QStringLiteral("write error after %1 bytes (disk full?): %2").arg(bytesReceived()).arg(localPath));
        }
        m_bytesReceived.fetchAndAddRelaxed(n);
        // Emitted on the fetching thread; receivers living in another thread get it queued by
        // default and may then read a count that is already higher.
        emit bytesChanged();
        // Example: 65536 bytes for a request of 261120 lower `block` to 65536 for new requests and
        // ask for the missing 195584 at offset + 65536. An answer of 1000 bytes lowers `block` to
        // 32768, not further. The rest may be answered short again and comes back here. One
        // request was taken out and one goes in, so the window never exceeds maxRequests.
        if (n < current.length) {
            // A server that answers shorter: ask for the rest again. It goes to the back and is
            // written at its offset: libssh waits for a new packet before it looks for an answer
            // that already arrived, so answers are taken strictly in the order they were asked.
            block = qMin(block, qMax<qint64>(n, minimumBlockSize));
            Request rest{};
            if (!request(current.offset + n, current.length - n, &rest))
                return readError();
            queue.push_back(rest);
        }
    }

    // commit() runs only if the count matches; it is the step that renames the temporary copy over
    // the local file. After a wrong count the file is still open and must be cancelled, while a
    // failed commit() has closed it already.
    if (bytesReceived() != size || !local.commit()) {
        if (local.isOpen())
            local.cancelWriting();
        m_errorText = QStringLiteral("incomplete: %1 of %2 bytes written to %3").arg(bytesReceived()).arg(size).arg(localPath);
        sftp_close(file);
        sftp_free(sftp);
        return false;
    }
    // The new local file is already in place at this point, so a failure here changes the result
    // and the error text but not the file.
    if (sftp_close(file) != SSH_NO_ERROR) {
        const QString error = SshDiagnostics::errorText(session);
        SshDiagnostics::line(QStringLiteral("Can't close the read file: %1").arg(error));
        m_errorText = QStringLiteral("SFTP close failed: %1").arg(error);
        sftp_free(sftp);
        return false;
    }
    sftp_free(sftp);
    return true;
}
