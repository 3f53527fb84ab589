#pragma once

#include <QString>

// The saved login password in the desktop's credential store (the Secret Service through
// QtKeychain): one entry under the client's application name and the key "password", never in a
// file of the client. Each call waits for the store's answer, at most timeoutMs; a store that
// does not answer counts as absent, and so does a desktop without a session bus, where no store
// can answer: nothing is asked there.
class LoginPasswordStore
{
public:
    static constexpr int timeoutMs = 5000;

    static QString serviceName();
    // False when the store refused or is unreachable.
    static bool write(const QString &password);
    // Empty when there is none; *ok false when the store could not be asked.
    static QString read(bool *ok = nullptr);
    // True when the entry is gone afterwards (also when there was none).
    static bool remove();
    // The store's last error text, for the diagnostic line.
    static QString lastError();
};
