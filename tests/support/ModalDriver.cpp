/*
 * Polls every 10 ms for a visible modal window and offers it to a callback, until one is accepted
 * or the deadline passes.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

#include <memory>

void whenModalOpens(const std::function<bool(QWidget *)> &act, int timeoutMs)
{
    auto *poll = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, deadline]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && act(modal)) {
            poll->stop();
            // Deferred because this lambda runs inside the timer's own signal; no parent would
            // free it.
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
