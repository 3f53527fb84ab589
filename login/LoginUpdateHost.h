#pragma once

#include "UpdateCheckHost.h"

#include <QPointer>

class LoginForm;

// The login window's side of an update check: the fields of the login it was made for (while
// the main window still shows it), the update questions as the client's dialogs, the status line
// on the start-up picture, and the client's windows closed before the updater takes over.
class LoginUpdateHost : public UpdateCheckHost
{
public:
    explicit LoginUpdateHost(LoginForm *form);

    bool hasLogin() const override;
    QString user() const override;
    QString server() const override;
    QString password() const override;

    void showStatus(const QString &text) override;
    void askToInstall(QObject *context, const std::function<void()> &accepted,
                      const std::function<void()> &declined) override;
    void showMessage(const QString &text, const QString &picture) override;
    void prepareToQuit() override;

private:
    // The form while it is still the main window's login; null once it is gone.
    LoginForm *form() const;

    QPointer<LoginForm> m_form;
};
