#include "ApplicationKeyFilter.h"

#include "Action.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "KeyRouter.h"
#include "MainFrame.h"
#include "RingMenu.h"
#include "RingMenuPulldown.h"
#include "ScreenHandler.h"
#include "UniversalSearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Slots reached by name: of the main window and of the screen handler.
const char *const slotShowUniversalSearch = "showUniversalSearch";
const char *const slotToggleWindowNavigator = "toggleWindowNavigator";
const char *const slotReplayKeyboard = "replayKeyboard";
const char *const slotSendBeforeEvents = "sendBeforeEvents";

// The X11 keysym of the left Shift key.
constexpr quint32 leftShiftKeysym = 0xFFE1;

FglForm *currentFormOf(const ScreenHandler *handler)
{
    return handler ? handler->currForm() : nullptr;
}

int formState(const FglForm *form)
{
    return form && !form->stateStack().isEmpty() ? int(form->stateStack().last()) : 0;
}

bool searchVisible()
{
    const UniversalSearch *search = UniversalSearch::instance();
    return search && search->isVisible();
}

// The key with the Ctrl, Shift and Alt the event carries; Meta and the keypad are left out.
QKeySequence keySequence(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(event->key())));
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

bool isReturnKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A function key typed while the program is busy: its action's event would be dropped now, so
// the key is buffered like any other and triggers the action when replayed, after the keys
// typed before it. So too while the program waits and keys typed before it are still buffered
// (they arrive in one batch on a busy machine): acting at once, its event would go out without
// them. Escape still acts at once: its interrupt is kept for the next wait, and it closes a form
// the program does not wait on.
bool heldForTheWait(const QKeyEvent *event, const FglForm *form, const ScreenHandler *handler)
{
    const int key = event->key();
    return key >= Qt::Key_F1 && key <= Qt::Key_F35 && event->spontaneous() && form
           && (!form->isWaitingForResponse() || (handler && !handler->keyBuffer().isEmpty()))
           && formState(form) != Fgl::MENU;
}

} // namespace

ApplicationKeyFilter::ApplicationKeyFilter(QObject *mainFrame)
    : QObject(mainFrame)
{
}

ScreenHandler *ApplicationKeyFilter::findFocusedScreenHandler()
{
    // The main window's rule: the program of the focus widget, else of the active window.
    return MainFrame::findFocusedScreenHandler();
}

KeyContext ApplicationKeyFilter::makeKeyContext(ScreenHandler *handler, QKeyEvent *event, QEvent::Type type,
                                                bool formHasShortcutAction, bool searchVisible)
{
    KeyContext context;
    if (event) {
        context.key = event->key();
        context.modifiers = int(event->modifiers());
    }
    context.eventType = int(type);
    context.formReservesKey = formHasShortcutAction;
    context.searchPaletteVisible = searchVisible;

    FglForm *form = currentFormOf(handler);
    if (QWidget *popup = QApplication::activePopupWidget()) {
        context.popupActive = true;
        if (form && form->ringMenuPulldown())
            context.popupIsFormPulldown = popup == static_cast<QWidget *>(form->ringMenuPulldown());
    }
    QWidget *focus = QApplication::focusWidget();
    if (!handler && !focus)
        return context;

    if (focus) {
        context.focusClass = QString::fromLatin1(focus->metaObject()->className());
        for (QWidget *w = focus; w; w = w->parentWidget()) {
            if (KeyRouter::isUtilityWindowType(w->metaObject())) {
                context.inUtilityWindow = true;
                break;
            }
        }
        if (form)
            context.focusInActiveForm = focus == form || form->isAncestorOf(focus);
        if (qobject_cast<QPushButton *>(focus))
            context.focusOnRingMenuButton = qobject_cast<RingMenu *>(focus->parent()) != nullptr;
        else if (!handler)
            return context;
    }
    if (!handler)
        return context;
    if (form)
        context.formState = formState(form);
    return context;
}

bool ApplicationKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (shortcutOverride(static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::KeyPress:
        if (keyPress(static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::KeyRelease:
        keyRelease(static_cast<QKeyEvent *>(event));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool ApplicationKeyFilter::shortcutOverride(QKeyEvent *event)
{
    const int key = event->key();
    if (isModifierKey(key))
        return false;

    ScreenHandler *handler = findFocusedScreenHandler();
    FglForm *form = currentFormOf(handler);
    // Return in an open combo-box list selects there.
    const Qt::KeyboardModifiers held = event->modifiers();
    if (form && formState(form) != Fgl::MENU && isReturnKey(key)
        && !(held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        auto *combo = qobject_cast<QComboBox *>(form->currentWidget());
        if (combo && combo->view() && combo->view()->isVisible()) {
            event->accept();
            return true;
        }
    }

    const QKeySequence sequence = keySequence(event);
    const bool hasAction = form && form->enabledActionForShortcut(sequence);
    const KeyContext context = makeKeyContext(handler, event, QEvent::ShortcutOverride, hasAction, searchVisible());
    // Comes as a key press, to be buffered; a pop-up, the search or a utility window keeps its own.
    const int route = KeyRouter::route(context);
    if (hasAction && heldForTheWait(event, form, handler) && (route == 3 || route == 6)) {
        event->accept();
        return false;
    }

    // Accepted: the key comes as an ordinary key press, handled below.
    if (KeyRouter::formMayReserveKey(context) || KeyRouter::focusOwnsKey(context)) {
        event->accept();
        return false;
    }

    if (handler && form && KeyRouter::formMenuOwnsShortcut(context)) {
        const QString command = handler->getTextForShortcut(sequence).toLower();
        if (command.isEmpty())
            return false;
        for (QAction *candidate : form->actions()) {
            auto *action = qobject_cast<Action *>(candidate);
            if (action && action->name() == command && action->isEnabled()) {
                action->trigger();
                event->accept();
                return true;
            }
        }
    }
    return false;
}

bool ApplicationKeyFilter::keyPress(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier && key == Qt::Key_K) {
        QMetaObject::invokeMethod(parent(), slotShowUniversalSearch);
        return true;
    }
    if (modifiers == Qt::ControlModifier && key == Qt::Key_W) {
        QMetaObject::invokeMethod(parent(), slotToggleWindowNavigator);
        return true;
    }
    const bool search = searchVisible();
    if (search)
        return false;
    if (KeyRouter::route(makeKeyContext(nullptr, event, QEvent::KeyPress, false, false)) == 2)
        return false;

    ScreenHandler *handler = findFocusedScreenHandler();
    if (!handler)
        return false;
    FglForm *form = currentFormOf(handler);
    if (form)
        form->setUserActionPending(true);

    QAction *action = form ? form->enabledActionForShortcut(keySequence(event)) : nullptr;
    const KeyContext context = makeKeyContext(handler, event, QEvent::KeyPress, action != nullptr, search);
    const int route = KeyRouter::route(context);
    // An open popup (a combo list, a context menu) takes its own keys; buffered, they would be
    // replayed into the field behind it and the popup could not be closed with Escape.
    if (route == 0)
        return false;
    if (route == 3 && action && !heldForTheWait(event, form, handler)) {
        action->trigger();
        return true;
    }
    if (route == 4)
        return false;
    if (modifiers == Qt::ShiftModifier && key == Qt::Key_Return)
        return false;
    if (event->nativeVirtualKey() == leftShiftKeysym)
        return false;

    b_keyAutoRepeat = event->isAutoRepeat();

    // Only what the window system delivers is buffered; the replayed copies are sent by the
    // application itself and so reach their field.
    const int state = formState(form);
    bool buffer = event->spontaneous() && state != Fgl::MENU;
    if (buffer && event->isAutoRepeat()) {
        buffer = key == Qt::Key_Tab || key == Qt::Key_Backtab || isReturnKey(key) || key == Qt::Key_Up
                 || key == Qt::Key_Down;
    }
    if (!buffer)
        return false;

    handler->bufferKey(std::make_unique<QKeyEvent>(event->type(), key, modifiers, event->nativeScanCode(),
                                                             event->nativeVirtualKey(), event->nativeModifiers(),
                                                             event->text(), event->isAutoRepeat(), event->count()));
    if (TESK::keyTraceEnabled()) {
        const QWidget *focus = QApplication::focusWidget();
        fprintf(stderr, "KEYTRACE buffered key=0x%x getch=%d buf=%d focus=%s/'%s' t=%lld\n", unsigned(key),
                form ? int(form->isWaitingForResponse()) : -1, int(handler->keyBuffer().size()),
                focus ? focus->metaObject()->className() : "none",
                focus ? focus->objectName().toUtf8().constData() : "",
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        fflush(stderr);
    }
    QTimer::singleShot(0, handler, [handler]() { QMetaObject::invokeMethod(handler, slotReplayKeyboard); });
    return true;
}

void ApplicationKeyFilter::keyRelease(QKeyEvent *event)
{
    // Only the release of a held key matters: focus and BEFORE events the repeats skipped.
    if (event->isAutoRepeat() || !b_keyAutoRepeat)
        return;
    ScreenHandler *handler = findFocusedScreenHandler();
    if (!handler)
        return;
    FglForm *form = currentFormOf(handler);
    const int state = formState(form);
    const bool menuOnTop = form && form->menu();
    if (menuOnTop && state != Fgl::INPUT && state != Fgl::CONSTRUCT) {
        b_keyAutoRepeat = false;
        return;
    }
    if (form && form->currentWidget()) {
        form->setFocusOnWidget(form->currentWidget(), Qt::OtherFocusReason);
        QMetaObject::invokeMethod(handler, slotSendBeforeEvents, Qt::QueuedConnection);
    }
    b_keyAutoRepeat = false;
}
