#pragma once

#include <QColor>
#include <QHash>
#include <QString>

// The client's compiled-in colour table. Static members only: each getter answers for the
// theme in force at the moment of the call, so the theme manager switches every later answer
// by setting the dark-mode flag; widgets that built their look earlier rebuild it on
// ThemeManager::themeChanged. GUI thread only.
class ThemeColors
{
public:
    ThemeColors() = delete;

    static bool isDarkMode();
    // Stores the flag and empties the memo tables of the 4GL colour names, on every call.
    static void setDarkMode(bool dark);

    static QColor hoverColor(const QColor &colour, int factor);
    static QColor pressedColor(const QColor &colour, int factor);
    // "#rrggbb" with lower-case digits, for use inside style sheets.
    static QString toStyleSheet(const QColor &colour);

    static QColor brandingGold();
    static QColor brandingYellow();
    static QColor highlightOrange();
    static QColor briselBlue();
    static QColor briselYellow();
    static QColor briselOrange();
    static QColor backgroundColor();
    static QColor backgroundColorAlt();
    static QColor mdiAreaBackground();
    static QColor inputFieldBackground();
    static QColor inputFieldBackgroundDisabled();
    static QColor inputFieldBackgroundFocus();
    static QColor textColor();
    static QColor textColorDisabled();
    static QColor textColorOnAccent();
    static QColor textColorInverted();
    static QColor selectionBackground();
    static QColor selectionText();
    static QColor textSelectionBackground();
    static QColor textSelectionText();
    static QColor highlightInputTabs();
    static QColor borderColor();
    static QColor borderColorFocus();
    static QColor buttonOk();
    static QColor buttonOkHover();
    static QColor buttonOkPressed();
    static QColor buttonCancel();
    static QColor buttonCancelHover();
    static QColor buttonCancelPressed();
    static QColor buttonFKey();
    static QColor buttonFKeyHover();
    static QColor buttonFKeyPressed();
    static QColor buttonBackground();
    static QColor buttonBackgroundHover();
    static QColor buttonText();
    static QColor ringMenuButtonBackground();
    static QColor ringMenuButtonHover();
    static QColor ringMenuButtonFocus();
    static QColor buttonOkBackground();
    static QColor buttonOkBackgroundHover();
    static QColor buttonOkBackgroundFocus();
    static QColor buttonCancelBackground();
    static QColor buttonCancelBackgroundHover();
    static QColor buttonCancelBackgroundFocus();

    // The area (module) colours of the business suite.
    static QColor moduleSystemverwaltung();
    static QColor moduleStammdaten();
    static QColor moduleKommunikation();
    static QColor moduleReports();
    static QColor moduleSchnittstellen();
    static QColor moduleEinkauf();
    static QColor modulePPS();
    static QColor moduleVerkauf();
    static QColor modulePersonell();
    static QColor moduleFibuFinanz();
    static QColor moduleAgentur();

    static QColor tabBorder();
    static QColor tabBackgroundInactive();
    static QColor tabBackgroundActive();
    static QColor tabBackgroundHover();
    static QColor tabTextInactive();
    static QColor tabTextActive();
    static QColor tableRowActiveBackground();
    static QColor tableRowActiveText();
    static QColor tableRowInactiveText();
    static QColor tableAlternateRow();
    static QColor tableBackground();
    static QColor comboBoxBackground();
    static QColor comboBoxBackgroundFocus();
    static QColor comboBoxBackgroundDisabled();
    static QColor comboBoxText();
    static QColor comboBoxTextFocus();
    static QColor comboBoxItemBackground();
    static QColor comboBoxItemText();
    static QColor statusBarBackground();
    static QColor statusBarActiveBackground();
    static QColor statusBarText();
    static QColor statusBarErrorText();
    static QColor mdiTitleBackground();
    static QColor mdiTitleBackgroundInactive();
    static QColor mdiTitleTextActive();
    static QColor mdiTitleTextInactive();
    static QColor treeViewBackground();
    static QColor treeViewSelectedBackground();
    static QColor treeViewSelectedText();
    static QColor treeViewHoverBackground();
    static QColor dialogBackground();
    static QColor progressBarBackground();
    static QColor progressBarBorder();
    static QColor progressBarChunk();
    static QColor errorColor();
    static QColor warningColor();
    static QColor successColor();
    static QColor infoColor();
    static QColor linkColor();

    // The themed values of the eight 4GL colour names.
    static QColor serverColorBlack();
    static QColor serverColorRed();
    static QColor serverColorGreen();
    static QColor serverColorYellow();
    static QColor serverColorBlue();
    static QColor serverColorMagenta();
    static QColor serverColorCyan();
    static QColor serverColorWhite();

    // A 4GL colour name (or any colour name or "#rrggbb") as painted in the current theme.
    // The foreground is invalid where the name gives no colour; the background is a soft tint
    // or Qt::transparent, never invalid. Both are memoised under the name as passed.
    static QColor serverForegroundColor(const QString &name);
    static QColor serverBackgroundColor(const QString &name);
    // Text colour for the name on a marked background, lifted to a minimum lightness.
    static QColor serverMarkForeground(const QString &name);
    static QColor resolveServerForegroundColor(const QString &name);
    static QColor resolveServerBackgroundColor(const QString &name);

    // One light style-sheet declaration value rewritten into the dark theme's colours, from
    // the rule's selector and property; callers call it only when they want the dark mapping.
    static QString applyThemeColor(const QString &selector, const QString &property, const QString &value);

    // Server texts must not grow the memo tables without limit: they are emptied at this size.
    static constexpr int memoLimit = 4096;
    static int foregroundMemoSize();
    static int backgroundMemoSize();

private:
    static QColor pick(const char *dark, const char *light);

    static bool s_darkMode;
    static QHash<QString, QColor> s_serverFgMemo;
    static QHash<QString, QColor> s_serverBgMemo;
};
