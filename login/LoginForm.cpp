#include "LoginForm.h"

#include "HostsData.h"
#include "MainFrame.h"
#include "MakerMessage.h"
#include "QuickSupport.h"
#include "SupportInformation.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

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

void LoginForm::sendMessageWidget()
{
    if (!m_makerMessage)
        m_makerMessage = new MakerMessage(this);
    m_makerMessage->sendMessageWidget();
}

void LoginForm::collectSupportInformations()
{
    SupportInformation::collect(this);
}

void LoginForm::openTesk3()
{
    if (!SupportInformation::startTesk3(SupportInformation::tesk3ProgramPath(), this))
        return;
    // The old program has a moment to come up; then the client ends as on every quit.
    QTimer::singleShot(5000, Qt::CoarseTimer, QCoreApplication::instance(), [] {
        if (MainFrame::lastmainframe)
            MainFrame::lastmainframe->closeTESK();
        else
            QCoreApplication::quit();
    });
}

void LoginForm::openQuickSupport()
{
    QuickSupport::openQuickSupport(this);
}

void LoginForm::hosts()
{
    MainFrame::teskdebug("LoginForm", "hosts", "");
    new HostsData(this);
}
