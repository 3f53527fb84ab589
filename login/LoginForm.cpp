#include "LoginForm.h"

#include "MainFrame.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>

LoginForm::LoginForm(QWidget *parent)
    : QWidget(parent)
    , m_userEdit(new QLineEdit(this))
    , m_passwordEdit(new QLineEdit(this))
    , m_serverEdit(new QLineEdit(this))
{
    m_userEdit->setObjectName(QStringLiteral("userEdit"));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_serverEdit->setObjectName(QStringLiteral("serverEdit"));
    for (QLineEdit *edit : {m_userEdit, m_passwordEdit, m_serverEdit})
        edit->hide();
}

void LoginForm::debugCheck()
{
}

void LoginForm::debugToggle(bool checked)
{
    Q_UNUSED(checked);
}

void LoginForm::font()
{
}

void LoginForm::showMessage(QString text)
{
    if (auto *window = qobject_cast<QMainWindow *>(parentWidget()))
        window->statusBar()->showMessage(text, 2000);
}

void LoginForm::ws_connected()
{
}

void LoginForm::ws_authenticated()
{
}

void LoginForm::ws_authFailed(QString message)
{
    Q_UNUSED(message);
}

void LoginForm::ws_connectionError(QString message)
{
    Q_UNUSED(message);
}

void LoginForm::ws_messageReceived(QString message)
{
    if (MainFrame::lastmainframe)
        MainFrame::lastmainframe->processWebSocketMessage(message);
}
