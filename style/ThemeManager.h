#pragma once

#include <QObject>

// Stand-in of the theme manager: keeps the preference in memory and tells who listens.
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    enum Theme { Light = 0, Dark = 1, System = 2 };
    Q_ENUM(Theme)

    // Created on first use.
    static ThemeManager *instance();

    Theme userPreference() const { return m_preference; }
    // Light or Dark; System counts as Light here.
    Theme effectiveTheme() const;
    void setTheme(ThemeManager::Theme theme);
    void applyTheme();

signals:
    void themeChanged(ThemeManager::Theme theme);

private:
    ThemeManager() = default;

    Theme m_preference = Light;
};
