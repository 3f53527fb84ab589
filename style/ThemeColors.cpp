#include "ThemeColors.h"

#include "ThemeManager.h"

QColor ThemeColors::pick(const char *dark, const char *light)
{
    return QColor(QLatin1String(isDarkMode() ? dark : light));
}

bool ThemeColors::isDarkMode()
{
    return ThemeManager::instance()->effectiveTheme() == ThemeManager::Dark;
}

QColor ThemeColors::backgroundColor() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::backgroundColorAlt() { return pick("#3c3c3c", "#ffffff"); }
QColor ThemeColors::borderColor() { return pick("#afafaf", "#d0d0d0"); }
QColor ThemeColors::tableBackground() { return pick("#2b2b2b", "#ffffff"); }
QColor ThemeColors::highlightOrange() { return QColor(QStringLiteral("#f0a030")); }
QColor ThemeColors::brandingGold() { return QColor(QStringLiteral("#c8a862")); }
QColor ThemeColors::buttonFKey() { return QColor(QStringLiteral("#647684")); }
QColor ThemeColors::dialogBackground() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::textColor() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::textColorDisabled() { return pick("#8a8a8a", "#9a9a9a"); }
QColor ThemeColors::inputFieldBackground() { return pick("#292828", "#ffffff"); }
QColor ThemeColors::selectionBackground() { return pick("#c8a862", "#e8d4a0"); }
QColor ThemeColors::textSelectionBackground() { return pick("#264f78", "#005a9f"); }

QColor ThemeColors::mdiAreaBackground() { return pick("#2b2b2b", "#e9e9e9"); }
QColor ThemeColors::mdiTitleBackground() { return pick("#4a4a4a", "#c8a862"); }
QColor ThemeColors::mdiTitleBackgroundInactive() { return pick("#3a3a3a", "#e0e0e0"); }
QColor ThemeColors::mdiTitleTextActive() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::mdiTitleTextInactive() { return pick("#a0a0a0", "#707070"); }

QColor ThemeColors::progressBarBackground() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::progressBarBorder() { return QColor(QStringLiteral("#b9b9b9")); }
QColor ThemeColors::progressBarChunk() { return QColor(QStringLiteral("#fcb10e")); }

QColor ThemeColors::statusBarBackground() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::statusBarActiveBackground() { return QColor(QStringLiteral("#fdb813")); }
QColor ThemeColors::statusBarText() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::statusBarErrorText() { return QColor(Qt::red); }

QColor ThemeColors::treeViewBackground() { return pick("#333333", "#ffffff"); }
QColor ThemeColors::treeViewSelectedBackground() { return pick("#c8a862", "#e8d4a0"); }
QColor ThemeColors::treeViewSelectedText() { return pick("#1e1e1e", "#2d2d2d"); }
QColor ThemeColors::treeViewHoverBackground() { return pick("#444444", "#f0f0f0"); }

QColor ThemeColors::serverColorBlack() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::serverColorRed() { return pick("#ff6b6b", "red"); }
QColor ThemeColors::serverColorGreen() { return pick("#2ec4b6", "#008000"); }
QColor ThemeColors::serverColorYellow() { return pick("#ffff00", "#b8860b"); }
QColor ThemeColors::serverColorBlue() { return pick("#6bb3ff", "blue"); }
QColor ThemeColors::serverColorMagenta() { return pick("#ff77ff", "magenta"); }
QColor ThemeColors::serverColorCyan() { return pick("cyan", "#00b3b3"); }
QColor ThemeColors::serverColorWhite() { return pick("#f1f1f1", "#a0a0a0"); }

QColor ThemeColors::serverForegroundColor(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n.isEmpty() || n == QLatin1String("transparent"))
        return QColor();
    if (n == QLatin1String("black")) return serverColorBlack();
    if (n == QLatin1String("red")) return serverColorRed();
    if (n == QLatin1String("green")) return serverColorGreen();
    if (n == QLatin1String("yellow")) return serverColorYellow();
    if (n == QLatin1String("blue")) return serverColorBlue();
    if (n == QLatin1String("magenta")) return serverColorMagenta();
    if (n == QLatin1String("cyan")) return serverColorCyan();
    if (n == QLatin1String("white")) return serverColorWhite();
    return QColor(n);
}

QColor ThemeColors::serverBackgroundColor(const QString &name)
{
    const QColor fg = serverForegroundColor(name);
    if (!fg.isValid() || fg.alpha() == 0)
        return QColor(Qt::transparent);
    const QColor base = isDarkMode() ? backgroundColor() : QColor(Qt::white);
    auto mix = [](int a, int b) { return qRound(0.22 * a + 0.78 * b); };
    return QColor(mix(fg.red(), base.red()), mix(fg.green(), base.green()),
                  mix(fg.blue(), base.blue()));
}

QColor ThemeColors::serverMarkForeground(const QString &name)
{
    const QColor fg = serverForegroundColor(name);
    if (!fg.isValid() || fg.hslHue() < 0)
        return QColor(QStringLiteral("#ffffff"));
    const int floor = name.trimmed().toLower() == QLatin1String("blue") ? 200 : 170;
    if (fg.lightness() >= floor)
        return fg;
    return QColor::fromHsl(fg.hslHue(), fg.hslSaturation(), floor, fg.alpha());
}
