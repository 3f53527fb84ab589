#include "ThemeRelay.h"

#include "ThemeManager.h"

ThemeRelay *ThemeRelay::instance()
{
    static ThemeRelay *relay = new ThemeRelay;
    return relay;
}

ThemeRelay::ThemeRelay()
{
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] {
        emit sheetsOfParents();
        emit ownLooks();
    });
}
