#pragma once

#include <QString>

class QWidget;

namespace TESK {

// The modal critical box of the fatal path: title, text and a single OK button.
// Returns when the user has closed it. GUI thread only.
void showFatalMessageBox(QWidget *parent, const QString &title, const QString &text);

// Writes ">>> FATAL: ..." to standard error; the first caller shows a critical box and
// then raises a fatal message, every later one aborts at once. Never returns.
[[noreturn]] void fatalWithDialog(const QString &title, const QString &text, QWidget *parent);

} // namespace TESK
