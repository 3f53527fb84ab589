#pragma once

#include <QString>

class QWidget;

namespace TESK {

// The modal critical box of the fatal path: title, text and a single OK button.
// Returns when the user has closed it. GUI thread only.
void showFatalMessageBox(QWidget *parent, const QString &title, const QString &text);

} // namespace TESK
