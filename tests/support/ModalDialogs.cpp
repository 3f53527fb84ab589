#include "ModalDialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <memory>

void whenModalOpens(const std::function<bool(QWidget *)> &act, int deadlineMs)
{
    auto *poll = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(deadlineMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, deadline]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && act(modal)) {
            poll->stop();
            poll->deleteLater();
        } else if (deadline->hasExpired()) {
            poll->stop();
            poll->deleteLater();
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    });
    poll->start(10);
}

void chooseFile(QFileDialog *dialog, const QString &path)
{
    // Typed into the name field like a user does: a selection made through the dialog's own
    // calls is put back to the name it started with once the folder has been read.
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept();
}
