/*
 * Classifies a key event, described by a KeyContext, into a route code by testing the possible
 * owners in a fixed order and stopping at the first match. The yes/no questions build on route()
 * instead of testing the owners again, so a change to its order changes their answers too.
 */
#include "KeyRouter.h"

#include <QMetaObject>

#include "FglTypes.h"

namespace {
constexpr int anyModifier = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
}

bool KeyRouter::isUtilityWindowClass(const QString &className)
{
    static const QStringList classes = {QStringLiteral("MarkdownEditor"), QStringLiteral("TextEditorWidget"),
                                        QStringLiteral("WebBrowser"), QStringLiteral("HtmlEditor"),
                                        QStringLiteral("AiAssistantPanel")};
    return classes.contains(className);
}

bool KeyRouter::isUtilityWindowType(const QMetaObject *type)
{
    // Climbs the base classes, so a subclass of a listed widget matches too; a null type skips the
    // loop and gives false.
    for (; type; type = type->superClass()) {
        if (isUtilityWindowClass(QString::fromLatin1(type->className())))
            return true;
    }
    return false;
}

int KeyRouter::route(const KeyContext &c)
{
    // The order is the priority: with a popup open and the search palette visible the result is 0,
    // not 1.
    if (c.popupActive)
        return 0;
    if (c.searchPaletteVisible)
        return 1;
    if (c.inUtilityWindow || isUtilityWindowClass(c.focusClass))
        return 2;
    const bool functionKey = c.key >= Qt::Key_F1 && c.key <= Qt::Key_F35;
    if ((functionKey || c.key == Qt::Key_Escape) && c.focusInActiveForm && c.formReservesKey)
        return 3;
    if ((c.key == Qt::Key_Return || c.key == Qt::Key_Enter) && c.focusOnRingMenuButton
        && (c.modifiers & anyModifier) == 0)
        return 4;
    if (c.formState == Fgl::MENU)
        return 5;
    return 6;
}

bool KeyRouter::focusOwnsKey(const KeyContext &c)
{
    const int r = route(c);
    if (r == 4)
        return true;
    const bool inputState = c.formState == Fgl::INPUT || c.formState == Fgl::CONSTRUCT
                            || c.formState == Fgl::INPUTARRAY;
    // Qt's special keys such as Escape lie above 0xFF and are no text. Shift is left out of the
    // command modifiers, so Shift+A still counts as typing.
    const bool printable = c.key >= 0x20 && c.key <= 0xFF;
    const bool commandModifier = (c.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    return r == 6 && inputState && printable && !commandModifier && c.focusInActiveForm;
}

bool KeyRouter::formMayReserveKey(const KeyContext &c)
{
    return route(c) == 3;
}

bool KeyRouter::formMenuOwnsShortcut(const KeyContext &c)
{
    // Escape closes the form's own pulldown; any other key may still be one of its shortcuts.
    if (c.key == Qt::Key_Escape && c.popupIsFormPulldown)
        return false;
    // The copy drops the popup flag, since route() would otherwise stop at 0 before reaching the
    // menu test.
    KeyContext withoutPopup = c;
    if (c.popupIsFormPulldown)
        withoutPopup.popupActive = false;
    return route(withoutPopup) == 5;
}
