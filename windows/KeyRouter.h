#pragma once

#include "KeyContext.h"

#include <QString>

struct QMetaObject;

// Decides who owns a key event: popup, search, utility window, form action, ring-menu button,
// form menu or the focused field. The route codes 0 to 6 are read by the key filters.
class KeyRouter
{
public:
    static int route(const KeyContext &context);
    static bool focusOwnsKey(const KeyContext &context);
    static bool formMayReserveKey(const KeyContext &context);
    static bool formMenuOwnsShortcut(const KeyContext &context);
    static bool isUtilityWindowClass(const QString &className);
    // The type or one of its base classes is a utility window class (the browser of the web
    // module derives from WebBrowser).
    static bool isUtilityWindowType(const QMetaObject *type);
};
