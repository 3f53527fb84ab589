#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Runs `act` on the modal dialog of type T once it shows; after the deadline any modal
// window is rejected, so a dialog that never shows cannot hang the test.
template <typename T>
void whenModalOpens(std::function<void(T *)> act, int deadlineMs = 10000)
{
    auto *poll = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(deadlineMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, deadline] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        } else if (deadline->hasExpired()) {
            poll->stop();
            poll->deleteLater();
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->reject();
        }
    });
    poll->start(10);
}

// True when a visible top-level dialog of type T shows a label whose text starts with
// `start`; that dialog is closed when `close` is set.
template <typename T>
bool dialogShowing(const QString &start, bool close = false)
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!qobject_cast<T *>(window) || !window->isVisible())
            continue;
        const QList<QLabel *> labels = window->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (label->text().startsWith(start)) {
                if (close)
                    window->close();
                return true;
            }
        }
    }
    return false;
}

// Closes every visible top-level dialog of type T.
template <typename T>
void closeDialogs()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *dialog = qobject_cast<T *>(window); dialog && dialog->isVisible())
            dialog->close();
    }
}
