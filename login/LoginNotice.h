#pragma once

#include <QString>

class Dialog;
class QWidget;

// A notice of the login window: a message box titled "BRISEL" on white, with the picture
// ("information" or "stop") and one "Ok" button that F12 answers too. Shown without waiting;
// it deletes itself when closed.
Dialog *showLoginNotice(const QString &text, const QString &image, QWidget *parent);
