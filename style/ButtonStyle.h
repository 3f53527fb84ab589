#pragma once

#include <QColor>
#include <QIcon>
#include <QKeySequence>
#include <QString>

class QAbstractButton;
class QPushButton;

// Stand-in of the button styling: plain icons and style sheets, no area colours.
class ButtonStyle
{
public:
    enum Type { Ok = 0, Cancel = 1, Neutral = 2 };

    static QIcon createIcon(const QString &svgPath, ButtonStyle::Type type);
    static QIcon createIcon(const QString &svgPath, ButtonStyle::Type type, const QColor &moduleColor);
    static QColor detectModuleColor(const QString &text, const QString &iconName);
    static ButtonStyle::Type detectType(const QString &text, const QString &iconName);
    static int scaledIconSize();
    static void setMnemonicText(QAbstractButton *button, const QString &text);
    static QKeySequence mnemonicKey(const QString &text);
    static QString styleSheet(ButtonStyle::Type type, int minimumWidth);
    // The button's icon from the SVG on the type's background, its icon size and style sheet.
    static void applyStyle(QPushButton *button, ButtonStyle::Type type, const QString &svgPath, int minWidth);
};
