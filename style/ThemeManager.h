#pragma once

#include <QObject>
#include <QPalette>

class DesktopColorScheme;

// The user's theme preference (light, dark or follow the desktop), the effective theme made
// from it, and its application to the whole client: the colour table's dark-mode flag, the
// application style and palette. Widgets that restyle themselves connect to themeChanged.
// GUI thread only.
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    enum Theme { Light = 0, Dark = 1, System = 2 };
    Q_ENUM(Theme)

    // The singleton, created on the first call and never destroyed.
    static ThemeManager *instance();

    explicit ThemeManager(QObject *parent = nullptr);
    ~ThemeManager() override;

    Theme userPreference() const { return m_preference; }
    // Light or Dark, never System.
    Theme effectiveTheme() const;
    static bool isSystemInDarkMode();
    // The rule for a desktop that tells no colour scheme: its window is darker than its text.
    static bool isDarkPalette(const QPalette &palette);

    // Stores, applies and announces a new preference; the current one changes nothing.
    void setTheme(ThemeManager::Theme theme);
    // Applies the effective theme without announcing it.
    void applyTheme();

    void loadSettings();
    void saveSettings();

    static QPalette lightPalette();
    static QPalette darkPalette();

signals:
    void themeChanged(ThemeManager::Theme newTheme);

private:
    void followDesktop();

    Theme m_preference = System;
    DesktopColorScheme *m_desktop = nullptr;

};
