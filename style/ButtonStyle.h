#pragma once

#include <QColor>
#include <QIcon>
#include <QKeySequence>
#include <QString>

class QAbstractButton;
class QPushButton;

// One look for the client's option buttons: whether a button confirms, cancels or does
// something else, whether it jumps into an area of the business suite, its style sheet from the
// theme colours and the user's button size, its icon and its mnemonic. Static members only.
// GUI thread only.
class ButtonStyle
{
public:
    enum Type { Ok = 0, Cancel = 1, Neutral = 2 };

    ButtonStyle() = delete;

    static Type detectType(const QString &text, const QString &iconName);
    // The colour of the area a button leads to; invalid when the texts name none.
    static QColor detectModuleColor(const QString &text, const QString &iconName);
    static bool isModuleJump(const QString &text, const QString &iconName);

    // Colour names ("#rrggbb"); an invalid area colour answers as the plain type.
    static QString iconBackground(Type type);
    static QString iconBackground(Type type, const QColor &moduleColor);
    static QString buttonBackground(Type type);
    static QString buttonBackground(Type type, const QColor &moduleColor);
    static QString buttonHover(Type type);
    static QString buttonHover(Type type, const QColor &moduleColor);
    static QString buttonFocus(Type type);
    static QString buttonFocus(Type type, const QColor &moduleColor);

    // The display setting "Display/buttonScale", read again only when the display settings
    // changed.
    static double scaleFactor();
    static int scaledHeight();
    static int scaledIconSize();
    static int scaledBorderRadius();
    static int scaledMinWidth(int width);

    static QString styleSheet(Type type, int minWidth);
    static QString styleSheet(Type type, const QColor &moduleColor, int minWidth);

    // The SVG drawn white on the type's icon background; ":pics/blank.png" when there is no file.
    // Equal calls give one icon object while the theme colours and the button size stay.
    static QIcon createIcon(const QString &svgPath, Type type);
    static QIcon createIcon(const QString &svgPath, Type type, const QColor &moduleColor);
    // The icon of a picture file; one icon object for each built-in picture (a ":" path).
    static QIcon pictureIcon(const QString &path);

    static void applyStyle(QPushButton *button, Type type, const QString &svgPath, int minWidth);
    static void applyStyle(QPushButton *button, Type type, const QString &svgPath, const QColor &moduleColor,
                           int minWidth);

    // The plain key after the first "&"; empty when there is none.
    static QKeySequence mnemonicKey(const QString &text);
    static void setMnemonicText(QAbstractButton *button, const QString &text);
};

// b weighted by t over a, each channel truncated.
QColor blendColors(const QColor &a, const QColor &b, double t);
