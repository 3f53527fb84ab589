#pragma once

#include <QString>
#include <QWidget>

class MakerMessage;
class QLineEdit;

// Stand-in of the login window: its slots exist, no connection is opened from it.
class LoginForm : public QWidget
{
    Q_OBJECT

public:
    explicit LoginForm(QWidget *parent = nullptr);

    // The user name shown in the user field (the saved one after construction).
    QString userName() const { return m_userName; }

    // The login's fields; the update check and the diagnostic upload read their current text.
    QLineEdit *userEdit() const { return m_userEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *serverEdit() const { return m_serverEdit; }

public slots:
    void debugCheck();
    void debugToggle(bool checked);
    // The font options window of the login window's menu.
    void font();
    void showMessage(QString text);
    void ws_connected();
    void ws_authenticated();
    void ws_authFailed(QString message);
    void ws_connectionError(QString message);
    void ws_messageReceived(QString message);

    // Help services; the Help menu's actions connect here, and hosts() is reached by name.
    void sendMessageWidget();
    void collectSupportInformations();
    void openTesk3();
    void openQuickSupport();
    void hosts();

private:
    QString m_userName;
    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_serverEdit = nullptr;
    MakerMessage *m_makerMessage = nullptr;
};
