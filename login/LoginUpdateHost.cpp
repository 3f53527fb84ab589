/*
 * Gives an update check the login's field values and puts its questions and messages on screen.
 * Every field read goes through form(), which checks anew on each call that the login is still the
 * main window's central widget; once it is not, the fields read as empty strings. The dialogs are
 * shown without blocking, so askToInstall() returns at once and the answer arrives later through
 * one of its two callbacks. prepareToQuit() closes the program windows first and hides the main
 * window last.
 */
#include "LoginUpdateHost.h"

#include "Dialog.h"
#include "FglForm.h"
#include "LoginForm.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "SplashScreen.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMutexLocker>
#include <QScreen>

#include <memory>

LoginUpdateHost::LoginUpdateHost(LoginForm *form)
    : m_form(form)
{
}

LoginForm *LoginUpdateHost::form() const
{
    // A session that took the main window took the login with it; the form itself goes later.
    if (!m_form || !MainFrame::lastmainframe || MainFrame::lastmainframe->centralWidget() != m_form)
        return nullptr;
    return m_form.data();
}

bool LoginUpdateHost::hasLogin() const
{
    return form() != nullptr;
}

QString LoginUpdateHost::user() const
{
    LoginForm *login = form();
    return login ? login->userEdit()->text() : QString();
}

QString LoginUpdateHost::server() const
{
    LoginForm *login = form();
    return login ? login->serverEdit()->text() : QString();
}

QString LoginUpdateHost::password() const
{
    LoginForm *login = form();
    return login ? login->loginPassword() : QString();
}

void LoginUpdateHost::showStatus(const QString &text)
{
    if (SplashScreen *splash = SplashScreen::instance())
        splash->setStatusMessage(text);
}

void LoginUpdateHost::askToInstall(QObject *context, const std::function<void()> &accepted,
                                   const std::function<void()> &declined)
{
    Qt::WindowFlags flags = Qt::WindowStaysOnTopHint;
    // A window that bypasses the X11 window manager gets no frame and no keyboard focus from it,
    // hence the activateWindow() call at the end.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        flags |= Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;
    QPointer<Dialog> dialog = new Dialog(QStringLiteral("TESK5 Update"),
                                         QStringLiteral("There is a new TESK5 version available.\n Do you want to "
                                                        "download and install it?"),
                                         QString(), QStringLiteral("stop"), nullptr, flags, true);
    dialog->setBriselStyle();
    dialog->createButton(1, QStringLiteral("Ok"), QStringLiteral("Ok"), QStringLiteral("ok_gruen.png"));
    dialog->createButton(2, QStringLiteral("Cancel"), QStringLiteral("Cancel"), QStringLiteral("escape.png"));
    QAction *ok = dialog->getAction(QStringLiteral("OK"));
    QAction *cancel = dialog->getAction(QStringLiteral("CANCEL"));
    ok->setShortcut(Qt::Key_F12);
    cancel->setShortcut(Qt::Key_Escape);

    // Both handlers share this one flag through their copies of the pointer, so at most one of the
    // two callbacks runs, and only once. It is set before close(), because closing emits
    // finished(), which would otherwise report a refusal as well.
    auto answered = std::make_shared<bool>(false);
    // With context as receiver, the connection ends when that object is destroyed, and no callback
    // runs after that.
    QObject::connect(ok, &QAction::triggered, context, [dialog, answered, accepted] {
        if (*answered)
            return;
        *answered = true;
        if (dialog)
            dialog->close();
        accepted();
    });
    // Cancel only closes the dialog; the refusal is reported from finished(), so closing it in
    // another way counts as declined too.
    QObject::connect(cancel, &QAction::triggered, dialog, &QWidget::close);
    QObject::connect(dialog, &QDialog::finished, context, [answered, declined] {
        if (*answered)
            return;
        declined();
    });

    // The final size must be known before the dialog can be centred.
    dialog->adjustSize();
    QScreen *screen = nullptr;
    if (SplashScreen *splash = SplashScreen::instance())
        screen = splash->screenForUser();
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // For a 400x200 frame on an available area of 1920x1040 at the origin, the top left corner
        // becomes (760, 420).
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void LoginUpdateHost::showMessage(const QString &text, const QString &picture)
{
    auto *dialog = new Dialog(QStringLiteral("TESK5 Update"), text, QString(), picture, nullptr,
                              Qt::WindowStaysOnTopHint, true);
    dialog->setBriselStyle();
    dialog->createButton(1, QStringLiteral("Ok"), QStringLiteral("Ok"), QStringLiteral("ok_gruen.png"));
    QAction *ok = dialog->getAction(QStringLiteral("OK"));
    ok->setShortcut(Qt::Key_F12);
    QObject::connect(ok, &QAction::triggered, dialog, &QWidget::close);
    dialog->move(600, 400);
    dialog->show();
}

void LoginUpdateHost::prepareToQuit()
{
    // The mutex is held only while the list is copied, so no window is closed under it. The
    // QPointer copies turn null when closing one handler destroys another.
    QList<QPointer<ScreenHandler>> handlers;
    {
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        for (ScreenHandler *handler : qAsConst(MainFrame::ql_screenhandler))
            handlers.append(handler);
    }
    for (auto it = handlers.crbegin(); it != handlers.crend(); ++it) {
        if (!*it)
            continue;
        if (FglForm *current = (*it)->currForm())
            current->close();
        // Closing the form may have deleted its handler, so the pointer is tested again.
        if (*it)
            (*it)->closeProgramm();
    }
    if (SplashScreen *splash = SplashScreen::instance())
        splash->close();
    if (MainFrame::lastmainframe) {
        MainFrame::lastmainframe->cleanUp();
        MainFrame::lastmainframe->hide();
    }
}
