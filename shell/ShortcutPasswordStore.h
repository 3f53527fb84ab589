#pragma once

#include <QString>

// The passwords of connection shortcuts, kept in the desktop's credential store (Secret
// Service through QtKeychain) under the record file's path, never in a file of the client.
// Each call waits for the store's answer.
class ShortcutPasswordStore
{
public:
    static const QString serviceName;

    // False when the store refused or is unreachable.
    static bool write(const QString &recordPath, const QString &password);
    // Empty when there is none; *ok false when the store could not be asked.
    static QString read(const QString &recordPath, bool *ok = nullptr);
    static bool remove(const QString &recordPath);
    // The store's last error text, for the user.
    static QString lastError();
};
