/*
 * Takes key presses, key releases and shortcut overrides away from one dialog and the widgets
 * inside it, and hands other events on to the base class. It first works out which widget the
 * event is meant for, then accepts and stops the event, and last beeps if the swallowed press was
 * one that could have chosen a button.
 */
#include "DialogKeyBlocker.h"

#include "Dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QWindow>

DialogKeyBlocker::DialogKeyBlocker(Dialog *dialog)
    : QObject(dialog)
    , dialog(dialog)
{
}

DialogKeyBlocker::~DialogKeyBlocker() = default;

bool DialogKeyBlocker::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    QWidget *widget = qobject_cast<QWidget *>(watched);
    if (!widget) {
        // A key event can arrive at the window before a widget sees it; the window's focus object
        // then tells whether it is meant for this dialog.
        auto *window = qobject_cast<QWindow *>(watched);
        widget = window ? qobject_cast<QWidget *>(window->focusObject()) : nullptr;
    }
    if (!widget || (widget != dialog && !dialog->isAncestorOf(widget)))
        return QObject::eventFilter(watched, event);

    event->accept();
    if (type != QEvent::KeyPress)
        return true;
    auto *press = static_cast<QKeyEvent *>(event);
    // A key held down is swallowed silently, so the beep does not come again with its repeats.
    if (press->isAutoRepeat())
        return true;
    const int key = press->key();
    bool choosing = key == Qt::Key_Escape || key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!choosing) {
        const QKeySequence pressed(press->keyCombination());
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->isVisible() && button->isEnabled() && !button->shortcut().isEmpty()
                && button->shortcut() == pressed) {
                choosing = true;
                break;
            }
        }
    }
    if (choosing)
        QApplication::beep();
    return true;
}
