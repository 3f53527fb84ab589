/*
 * Reads the server's key from a connected session, makes a fingerprint of it and translates
 * libssh's known-hosts answer into a State. check() returns all of this as a value that no longer
 * needs the session, and problem() puts the state into words. record() is a separate step, so
 * checking alone never adds a key.
 */
#include "SshHostKey.h"

#include "SshDiagnostics.h"

#include <QDir>
#include <QFile>

void SshHostKey::useHomeDirectory(ssh_session session)
{
    const QByteArray dir = QFile::encodeName(QDir::homePath() + QStringLiteral("/.ssh"));
    ssh_options_set(session, SSH_OPTIONS_SSH_DIR, dir.constData());
}

SshHostKey SshHostKey::check(ssh_session session)
{
    SshHostKey result;
    ssh_key key = nullptr;
    // Without a key the result keeps its initial state, Unchecked, and carries libssh's reason.
    if (ssh_get_server_publickey(session, &key) != SSH_OK) {
        result.m_detail = SshDiagnostics::errorText(session);
        return result;
    }
    result.m_keyType = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    unsigned char *hash = nullptr;
    size_t length = 0;
    // A failed hash leaves the fingerprint empty but does not stop the check, which does not
    // depend on it. Hash, text and key are allocated by libssh, and each goes back through its own
    // release function.
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
        char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
        if (text) {
            result.m_fingerprint = QString::fromLatin1(text);
            ssh_string_free_char(text);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(key);

    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        result.m_state = Known;
        break;
    // A missing entry and a missing known-hosts file mean the same to the caller: nothing is
    // recorded yet.
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        result.m_state = Unknown;
        break;
    case SSH_KNOWN_HOSTS_CHANGED:
        result.m_state = Changed;
        break;
    case SSH_KNOWN_HOSTS_OTHER:
        result.m_state = OtherType;
        break;
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        result.m_state = Unchecked;
        result.m_detail = SshDiagnostics::errorText(session);
        break;
    }
    return result;
}

// `error` must not be null; it is written only on failure.
bool SshHostKey::record(ssh_session session, QString *error)
{
    if (ssh_session_update_known_hosts(session) == SSH_OK)
        return true;
    *error = SshDiagnostics::errorText(session);
    return false;
}

QString SshHostKey::problem() const
{
    switch (m_state) {
    case Known:
        return QString();
    case Unknown:
        return QStringLiteral("host key unknown");
    case Changed:
        return QStringLiteral("host key changed");
    case OtherType:
        return QStringLiteral("host key of another type than the recorded one");
    case Unchecked:
        break;
    }
    // Reached for Unchecked only, as the other states have returned; libssh's reason is added if
    // there is one.
    return m_detail.isEmpty() ? QStringLiteral("host key cannot be checked")
                              : QStringLiteral("host key cannot be checked: %1").arg(m_detail);
}
