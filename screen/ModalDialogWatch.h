#pragma once

#include <QObject>

// The one application-wide filter of all modal scopes: it shows ModalScope the modal dialogs
// that appear. Every event of the application passes it, and it asks only the innermost scope,
// so nesting scopes does not make an event dearer. GUI thread only.
class ModalDialogWatch : public QObject
{
public:
    // Installs the watch once for the application.
    static void ensureInstalled();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ModalDialogWatch();
};
