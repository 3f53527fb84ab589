#pragma once

#include <QColor>
#include <QString>

// Stand-in of the theme colour table: the fixed colours of the light and dark themes; the
// theme in effect comes from ThemeManager.
class ThemeColors
{
public:
    static bool isDarkMode();

    static QColor backgroundColor();
    static QColor backgroundColorAlt();
    static QColor borderColor();
    static QColor tableBackground();
    static QColor highlightOrange();
    static QColor brandingGold();
    static QColor buttonFKey();
    static QColor dialogBackground();
    static QColor textColor();
    static QColor textColorDisabled();
    static QColor inputFieldBackground();
    static QColor selectionBackground();
    static QColor textSelectionBackground();

    static QColor mdiAreaBackground();
    static QColor mdiTitleBackground();
    static QColor mdiTitleBackgroundInactive();
    static QColor mdiTitleTextActive();
    static QColor mdiTitleTextInactive();

    static QColor progressBarBackground();
    static QColor progressBarBorder();
    static QColor progressBarChunk();

    static QColor statusBarBackground();
    static QColor statusBarActiveBackground();
    static QColor statusBarText();
    static QColor statusBarErrorText();

    static QColor treeViewBackground();
    static QColor treeViewSelectedBackground();
    static QColor treeViewSelectedText();
    static QColor treeViewHoverBackground();

    // The eight 4GL colour names in the current theme.
    static QColor serverColorBlack();
    static QColor serverColorRed();
    static QColor serverColorGreen();
    static QColor serverColorYellow();
    static QColor serverColorBlue();
    static QColor serverColorMagenta();
    static QColor serverColorCyan();
    static QColor serverColorWhite();

    // Colours of a 4GL colour name (or any colour name); invalid for an empty name or
    // "transparent".
    static QColor serverForegroundColor(const QString &name);
    static QColor serverBackgroundColor(const QString &name);
    static QColor serverMarkForeground(const QString &name);

private:
    static QColor pick(const char *dark, const char *light);
};
