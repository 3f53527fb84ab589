#pragma once

#include <QObject>

// Ctrl+Alt+Shift+D from any window. The main window's shortcut only fires while the main
// window is visible, and it sits in the tray while programs run; this application filter
// catches the key press the shortcut did not take.
class SelfTestKeyFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void requested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
