#pragma once

#include <QByteArray>
#include <QString>

// Sends one file's bytes to the login server by SFTP over port 22: the server's host key must
// be recorded for it in the user's known hosts, then password login. The remote file is
// created or truncated with mode 0600.
class SftpUploader
{
public:
    enum class Stage {
        Uploaded,
        NoSession,        // the SSH library gave no session
        Connect,          // no connection
        HostKey,          // key unknown, changed or not checkable: nothing is sent
        NoPasswordMethod, // the server does not offer password login
        PasswordRefused,
        SftpInit,
        RemoteOpen,
        Incomplete,       // fewer bytes written than the file holds
    };

    struct Outcome
    {
        Stage stage = Stage::NoSession;
        QString error; // the SSH library's text, or the host-key state
        qint64 written = 0;
    };

    static Outcome upload(const QString &host, const QString &user, const QString &password,
                          const QString &remotePath, const QByteArray &content);
};
