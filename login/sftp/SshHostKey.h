#pragma once

#include <QString>

#include <libssh/libssh.h>

// The server key of a connected session, checked against the user's known-hosts file.
class SshHostKey
{
public:
    enum State {
        Known,     // recorded for this host and port, and matching
        Unknown,   // no entry for this host and port yet
        Changed,   // an entry with a different key
        OtherType, // an entry with a key of another type
        Unchecked  // no key from the server, or the known-hosts file could not be read
    };

    // Points the session's SSH directory (known hosts, the user's keys) at $HOME/.ssh, the home
    // the client keeps everything else in; libssh alone would take the account's home from the
    // password database. Call before ssh_connect.
    static void useHomeDirectory(ssh_session session);

    static SshHostKey check(ssh_session session);
    // Adds the session's server key to the known-hosts file; false with the libssh error.
    static bool record(ssh_session session, QString *error);

    State state() const { return m_state; }
    QString keyType() const { return m_keyType; }
    // "SHA256:" and the base64 digest, as OpenSSH shows it.
    QString fingerprint() const { return m_fingerprint; }
    // What is wrong, for a diagnostic text: "host key unknown", "host key changed", ...
    QString problem() const;

private:
    State m_state = Unchecked;
    QString m_keyType;
    QString m_fingerprint;
    QString m_detail;
};
