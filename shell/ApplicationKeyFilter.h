#pragma once

#include "KeyContext.h"

#include <QEvent>
#include <QObject>

class QKeyEvent;
class ScreenHandler;

// The application-wide key filter of the main window: decides for every key whether a form
// action, a ring menu, the focused widget, a utility window or the universal search gets it,
// and takes the keys typed into a 4GL form out of the normal delivery into the screen
// handler's type-ahead buffer, which the handler replays once the program waits for input.
// Installed on the application object; its parent is the main window, whose slots
// "showUniversalSearch" and "toggleWindowNavigator" serve Ctrl+K and Ctrl+W.
class ApplicationKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit ApplicationKeyFilter(QObject *mainFrame);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // True while the last key press that reached the buffering decision was an auto-repeat.
    bool keyAutoRepeat() const { return b_keyAutoRepeat; }

    // The screen handler that owns the keyboard: the first registered one whose form holds
    // the focus widget, else the last one whose form is the visible (or only the active) window.
    static ScreenHandler *findFocusedScreenHandler();

    // The router's input for one key event; the handler and the event may be null.
    static KeyContext makeKeyContext(ScreenHandler *handler, QKeyEvent *event, QEvent::Type type,
                                     bool formHasShortcutAction, bool searchVisible);

private:
    bool shortcutOverride(QKeyEvent *event);
    bool keyPress(QKeyEvent *event);
    void keyRelease(QKeyEvent *event);

    bool b_keyAutoRepeat = false;
};
