#pragma once

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QFileDialog;

// Answers a modal dialog the code under test is about to run: polls for the application's
// modal window and hands it to `act` once it is visible; `act` returns false when it is not
// the dialog it waits for (polling goes on). After the deadline whatever modal window is up is
// rejected, so a dialog that never shows cannot hang the test.
void whenModalOpens(const std::function<bool(QWidget *)> &act, int deadlineMs = 10000);

// The same for the modal dialog of type T.
template <typename T>
void whenModalOpens(const std::function<void(T *)> &act, int deadlineMs = 10000)
{
    whenModalOpens(
        [act](QWidget *modal) {
            auto *dialog = qobject_cast<T *>(modal);
            if (!dialog)
                return false;
            act(dialog);
            return true;
        },
        deadlineMs);
}

// Chooses path in a file dialog as a user types it into the name field, and accepts it.
void chooseFile(QFileDialog *dialog, const QString &path);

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
