#pragma once

#include <QWidget>

class QFileDialog;

#include <functional>

// Answers a modal dialog the code under test is about to run: polls for the application's
// modal window and hands it to `act` once it is visible; `act` returns false when it is not
// the dialog it waits for (polling goes on). After the deadline whatever modal window is up is
// rejected, so a dialog that never shows cannot hang the test.
void whenModalOpens(const std::function<bool(QWidget *)> &act, int timeoutMs = 10000);

// The same for a dialog of one class.
template <typename T>
void whenDialogOpens(const std::function<void(T *)> &act, int timeoutMs = 10000)
{
    whenModalOpens(
        [act](QWidget *modal) {
            auto *dialog = qobject_cast<T *>(modal);
            if (!dialog)
                return false;
            act(dialog);
            return true;
        },
        timeoutMs);
}

// Chooses path in a file dialog as a user types it into the name field, and accepts it.
void chooseFile(QFileDialog *dialog, const QString &path);
