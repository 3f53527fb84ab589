#pragma once

#include <QString>

#include <functional>

class QObject;

// What an update check needs from the window it runs for (the login window, login/): the
// login's fields, the user's answers, the start-up status line, and the client made ready to
// end before the updater takes over. The check asks each time it needs a field: the login
// window may go meanwhile.
class UpdateCheckHost
{
public:
    virtual ~UpdateCheckHost() = default;

    // False once the login window is gone: there is nobody to log in as.
    virtual bool hasLogin() const = 0;
    virtual QString user() const = 0;
    virtual QString server() const = 0;
    // A copy the caller wipes (SecretText::wipe) once used.
    virtual QString password() const = 0;

    // The status line of the start-up picture, while it shows.
    virtual void showStatus(const QString &text) = 0;
    // Asks whether to install the offered version; `accepted` or `declined` runs once, unless
    // `context` is gone by then.
    virtual void askToInstall(QObject *context, const std::function<void()> &accepted,
                              const std::function<void()> &declined) = 0;
    virtual void showMessage(const QString &text, const QString &picture) = 0;
    // The updater runs: the programs' windows close and the client's windows go away.
    virtual void prepareToQuit() = 0;
};
