/*
 * Builds the login window's one-button notice and returns while it is still open, so the answer
 * never reaches the caller.
 */
#include "LoginNotice.h"

#include "Dialog.h"

#include <QAction>
#include <QBrush>
#include <QPalette>

Dialog *showLoginNotice(const QString &text, const QString &image, QWidget *parent)
{
    auto *dialog = new Dialog(QStringLiteral("BRISEL"), text, QString(), image, parent, Qt::WindowStaysOnTopHint, true);
    // Closing a widget normally just hides it; with this attribute the returned pointer is invalid
    // once the box is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = dialog->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    dialog->createButton(1, QStringLiteral("Ok"), QStringLiteral("Ok"), QStringLiteral("ok_gruen.png"));
    QAction *ok = dialog->getAction(QStringLiteral("OK"));
    ok->setShortcut(Qt::Key_F12);
    QObject::connect(ok, &QAction::triggered, dialog, &QWidget::close);
    dialog->show();
    return dialog;
}
