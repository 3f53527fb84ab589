/*
 * Building the relay creates the theme manager if needed; each themeChanged then becomes two
 * signals in fixed order.
 */
#include "ThemeRelay.h"
#include "GuiThreadSingleton.h"

#include "ThemeManager.h"

ThemeRelay *ThemeRelay::instance()
{
    return GuiThreadSingleton::instance<ThemeRelay>([] { return new ThemeRelay; });
}

ThemeRelay::ThemeRelay()
{
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] {
        emit sheetsOfParents();
        emit ownLooks();
    });
}
