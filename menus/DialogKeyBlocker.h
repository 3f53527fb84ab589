#pragma once

#include <QObject>

class Dialog;

// Swallows the key input of one dialog while it lives, so a key still held from the window
// before cannot choose a button of a dialog that has just appeared.
class DialogKeyBlocker : public QObject
{
    Q_OBJECT

public:
    explicit DialogKeyBlocker(Dialog *dialog);
    ~DialogKeyBlocker() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Dialog *dialog;
};
