#include "ThemeManager.h"

#include <QCoreApplication>

ThemeManager *ThemeManager::instance()
{
    static ThemeManager *manager = [] {
        auto *object = new ThemeManager;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return manager;
}

ThemeManager::Theme ThemeManager::effectiveTheme() const
{
    return m_preference == Dark ? Dark : Light;
}

void ThemeManager::setTheme(ThemeManager::Theme theme)
{
    const Theme before = effectiveTheme();
    m_preference = theme;
    applyTheme();
    if (effectiveTheme() != before)
        emit themeChanged(effectiveTheme());
}

void ThemeManager::applyTheme()
{
}
