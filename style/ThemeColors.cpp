/*
 * Answers colour questions from one flag, s_darkMode, which pick reads at the moment of the call,
 * so a colour fetched before a theme change keeps its old value. Colour names sent by a server are
 * resolved through two memo tables, and backgrounds are made from the foreground colour blended
 * into a base. applyThemeColor translates literal style sheet values into those of the current
 * theme. The flag and the memos are shared statics without a lock, so calls belong on one thread.
 */
#include "ThemeColors.h"

#include <QLatin1String>

bool ThemeColors::s_darkMode = false;
// The keys are the names as the caller spelled them, so "Red" and "red" take an entry each though
// they resolve alike.
QHash<QString, QColor> ThemeColors::s_serverFgMemo;
QHash<QString, QColor> ThemeColors::s_serverBgMemo;

bool ThemeColors::isDarkMode()
{
    return s_darkMode;
}

void ThemeColors::setDarkMode(bool dark)
{
    s_darkMode = dark;
    // The memos hold colours resolved for the former mode; left in place, they would keep
    // answering with them after the switch.
    s_serverFgMemo.clear();
    s_serverBgMemo.clear();
}

QColor ThemeColors::hoverColor(const QColor &colour, int factor)
{
    // The factor is a percentage: 125 raises the HSV value by a quarter, 100 changes nothing and a
    // smaller factor darkens.
    return colour.lighter(factor);
}

QColor ThemeColors::pressedColor(const QColor &colour, int factor)
{
    // Divides the HSV value by factor / 100, so 150 leaves two thirds of it.
    return colour.darker(factor);
}

QString ThemeColors::toStyleSheet(const QColor &colour)
{
    // The form is "#rrggbb" without alpha, so a translucent colour comes out opaque.
    return colour.name();
}

QColor ThemeColors::pick(const char *dark, const char *light)
{
    // The literals may be "#rrggbb" or colour names such as "cyan"; QColor::fromString reads both.
    return QColor::fromString(QLatin1String(s_darkMode ? dark : light));
}

// clang-format off
QColor ThemeColors::brandingGold() { return pick("#c8a862", "#c8a862"); }
// Where both literals are equal, the colour does not depend on the mode.
QColor ThemeColors::brandingYellow() { return pick("#fcc84b", "#fcc84b"); }
QColor ThemeColors::highlightOrange() { return pick("#f0a030", "#f0a030"); }
QColor ThemeColors::briselBlue() { return pick("#005a9f", "#005a9f"); }
QColor ThemeColors::briselYellow() { return pick("#fdb813", "#fdb813"); }
QColor ThemeColors::briselOrange() { return pick("#e67e22", "#e67e22"); }
// Besides its direct use, this is the base that server backgrounds are blended into in dark mode,
// and what applyThemeColor gives for a white background.
QColor ThemeColors::backgroundColor() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::backgroundColorAlt() { return pick("#2E2F2F", "#f4f4f4"); }
QColor ThemeColors::mdiAreaBackground() { return pick("#3a3a3a", "#ececec"); }
QColor ThemeColors::inputFieldBackground() { return pick("#292828", "#ffffff"); }
QColor ThemeColors::inputFieldBackgroundDisabled() { return pick("#424242", "#f5f5f5"); }
QColor ThemeColors::inputFieldBackgroundFocus() { return pick("#808080", "#4a7c9b"); }
QColor ThemeColors::textColor() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::textColorDisabled() { return pick("#808080", "#808080"); }
QColor ThemeColors::textColorOnAccent() { return pick("#000000", "#ffffff"); }
QColor ThemeColors::textColorInverted() { return pick("#000000", "#ffffff"); }
// The gold marks selected table rows and, through applyThemeColor, a focused edit field; selected
// text outside tables uses the blue of textSelectionBackground.
QColor ThemeColors::selectionBackground() { return pick("#c8a862", "#e8d4a0"); }
QColor ThemeColors::selectionText() { return pick("#000000", "#000000"); }
QColor ThemeColors::textSelectionBackground() { return pick("#264f78", "#005a9f"); }
QColor ThemeColors::textSelectionText() { return pick("#ffffff", "#ffffff"); }
QColor ThemeColors::highlightInputTabs() { return pick("#585757", "#5a8aaa"); }
QColor ThemeColors::borderColor() { return pick("#afafaf", "#d0d0d0"); }
QColor ThemeColors::borderColorFocus() { return pick("#005a9f", "#4a7c9b"); }
QColor ThemeColors::buttonOk() { return pick("#7aa186", "#7aa186"); }
// Derived from buttonOk, so it follows a change there: the strongest channel, 161, goes to about
// 201 here and to about 107 when pressed.
QColor ThemeColors::buttonOkHover() { return buttonOk().lighter(125); }
QColor ThemeColors::buttonOkPressed() { return buttonOk().darker(150); }
QColor ThemeColors::buttonCancel() { return pick("#984423", "#984423"); }
QColor ThemeColors::buttonCancelHover() { return buttonCancel().lighter(125); }
QColor ThemeColors::buttonCancelPressed() { return buttonCancel().darker(150); }
QColor ThemeColors::buttonFKey() { return pick("#647684", "#647684"); }
QColor ThemeColors::buttonFKeyHover() { return buttonFKey().lighter(125); }
QColor ThemeColors::buttonFKeyPressed() { return buttonFKey().darker(150); }
QColor ThemeColors::buttonBackground() { return pick("#555555", "#e0e0e0"); }
// In dark mode 85 becomes about 98 in each channel. In light mode 224 * 1.15 passes 255 and is
// capped, so the hover colour is white.
QColor ThemeColors::buttonBackgroundHover() { return buttonBackground().lighter(115); }
QColor ThemeColors::buttonText() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::ringMenuButtonBackground() { return pick("#384041", "#eaeced"); }
QColor ThemeColors::ringMenuButtonHover() { return pick("#3f4447", "#d4d8dc"); }
QColor ThemeColors::ringMenuButtonFocus() { return pick("#4c555c", "#afb8bf"); }
// The Ok and Cancel backgrounds with their hover and focus shades are literals of their own;
// changing buttonOk or buttonCancel does not move them.
QColor ThemeColors::buttonOkBackground() { return pick("#3b433d", "#ecf0ee"); }
QColor ThemeColors::buttonOkBackgroundHover() { return pick("#445046", "#d9e3dc"); }
QColor ThemeColors::buttonOkBackgroundFocus() { return pick("#576a5c", "#bacdc0"); }
QColor ThemeColors::buttonCancelBackground() { return pick("#3d3635", "#efe7e4"); }
QColor ThemeColors::buttonCancelBackgroundHover() { return pick("#4d3b36", "#e1ccc4"); }
QColor ThemeColors::buttonCancelBackgroundFocus() { return pick("#663c2b", "#c99f8e"); }
QColor ThemeColors::moduleSystemverwaltung() { return pick("#a9687c", "#a9687c"); }
QColor ThemeColors::moduleStammdaten() { return pick("#7f6276", "#7f6276"); }
// The same value as buttonFKey, so the two cannot be told apart by colour.
QColor ThemeColors::moduleKommunikation() { return pick("#647684", "#647684"); }
QColor ThemeColors::moduleReports() { return pick("#414e61", "#414e61"); }
QColor ThemeColors::moduleSchnittstellen() { return pick("#407778", "#407778"); }
QColor ThemeColors::moduleEinkauf() { return pick("#557563", "#557563"); }
QColor ThemeColors::modulePPS() { return pick("#dfc79d", "#dfc79d"); }
QColor ThemeColors::moduleVerkauf() { return pick("#a26935", "#a26935"); }
QColor ThemeColors::modulePersonell() { return pick("#8d4b42", "#8d4b42"); }
QColor ThemeColors::moduleFibuFinanz() { return pick("#6a3332", "#6a3332"); }
QColor ThemeColors::moduleAgentur() { return pick("#544c47", "#544c47"); }
QColor ThemeColors::tabBorder() { return pick("#005a9f", "#c8c8c8"); }
QColor ThemeColors::tabBackgroundInactive() { return pick("#2e2f2f", "#f9f9f9"); }
QColor ThemeColors::tabBackgroundActive() { return pick("#808080", "#4a7c9b"); }
QColor ThemeColors::tabBackgroundHover() { return pick("#595958", "#eef3f6"); }
QColor ThemeColors::tabTextInactive() { return pick("#f7f7f7", "#4a7c9b"); }
QColor ThemeColors::tabTextActive() { return pick("#ffffff", "#ffffff"); }
QColor ThemeColors::tableRowActiveBackground() { return pick("#808080", "#4a7c9b"); }
QColor ThemeColors::tableRowActiveText() { return pick("#ffffff", "#ffffff"); }
QColor ThemeColors::tableRowInactiveText() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::tableAlternateRow() { return pick("#3a3a3a", "#f5f7f9"); }
QColor ThemeColors::tableBackground() { return pick("#2b2b2b", "#ffffff"); }
QColor ThemeColors::comboBoxBackground() { return pick("#292828", "#ffffff"); }
QColor ThemeColors::comboBoxBackgroundFocus() { return pick("#808080", "#4a7c9b"); }
QColor ThemeColors::comboBoxBackgroundDisabled() { return pick("#424242", "#f5f5f5"); }
QColor ThemeColors::comboBoxText() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::comboBoxTextFocus() { return pick("#ffffff", "#ffffff"); }
QColor ThemeColors::comboBoxItemBackground() { return pick("#808080", "#4a7c9b"); }
QColor ThemeColors::comboBoxItemText() { return pick("#ffffff", "#ffffff"); }
QColor ThemeColors::statusBarBackground() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::statusBarActiveBackground() { return pick("#fdb813", "#fdb813"); }
QColor ThemeColors::statusBarText() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::statusBarErrorText() { return QColor(Qt::red); }
// Dark mode derives both title colours from the branding gold, whose strongest channel, 200, drops
// to about 154 here and about 138 for the inactive title. Light mode uses fixed literals, so a new
// gold does not reach it.
QColor ThemeColors::mdiTitleBackground() { return s_darkMode ? brandingGold().darker(130) : QColor::fromString("#a67c45"); }
QColor ThemeColors::mdiTitleBackgroundInactive() { return s_darkMode ? brandingGold().darker(145) : QColor::fromString("#9c8b76"); }
QColor ThemeColors::mdiTitleTextActive() { return pick("#ffffff", "#ffffff"); }
QColor ThemeColors::mdiTitleTextInactive() { return pick("#cccccc", "#cccccc"); }
QColor ThemeColors::treeViewBackground() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::treeViewSelectedBackground() { return pick("#c8a862", "#e8d4a0"); }
QColor ThemeColors::treeViewSelectedText() { return pick("#000000", "#000000"); }
QColor ThemeColors::treeViewHoverBackground() { return pick("#444444", "#f5f7f9"); }
QColor ThemeColors::dialogBackground() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::progressBarBackground() { return pick("#333333", "#f9f9f9"); }
QColor ThemeColors::progressBarBorder() { return pick("#b9b9b9", "#b9b9b9"); }
QColor ThemeColors::progressBarChunk() { return pick("#fcb10e", "#fcb10e"); }
QColor ThemeColors::errorColor() { return QColor(Qt::red); }
QColor ThemeColors::warningColor() { return pick("#eecc00", "#eecc00"); }
QColor ThemeColors::successColor() { return pick("#00aa00", "#00aa00"); }
QColor ThemeColors::infoColor() { return pick("#005a9f", "#4a7c9b"); }
QColor ThemeColors::linkColor() { return pick("#006699", "#006699"); }
// The server's colour names stand for theme colours, not for the literal ones: black is the normal
// text colour, so it turns light in dark mode and stays readable.
QColor ThemeColors::serverColorBlack() { return pick("#f1f1f1", "#2d2d2d"); }
QColor ThemeColors::serverColorRed() { return pick("#ff6b6b", "red"); }
QColor ThemeColors::serverColorGreen() { return pick("#2ec4b6", "#008000"); }
QColor ThemeColors::serverColorYellow() { return pick("#ffff00", "#b8860b"); }
QColor ThemeColors::serverColorBlue() { return pick("#6bb3ff", "blue"); }
QColor ThemeColors::serverColorMagenta() { return pick("#ff77ff", "magenta"); }
QColor ThemeColors::serverColorCyan() { return pick("cyan", "#00b3b3"); }
// In light mode white becomes a mid grey, as white text would vanish on a white field.
QColor ThemeColors::serverColorWhite() { return pick("#f1f1f1", "#a0a0a0"); }
// clang-format on

namespace {

QString colourKey(const QString &name)
{
    // Makes " Red " and "red" compare equal; the comparisons in the resolvers rely on lower case.
    return name.trimmed().toLower();
}

// One hash lookup for a name asked before; a full table starts again rather than growing
// with every distinct text a server sends.
QColor memoised(QHash<QString, QColor> &memo, const QString &name, QColor (*resolve)(const QString &))
{
    const auto found = memo.constFind(name);
    if (found != memo.constEnd())
        return found.value();
    // Resolving a background enters the foreground memo as well, but not the table passed in here,
    // so this one is unchanged until the insert.
    const QColor colour = resolve(name);
    if (memo.size() >= ThemeColors::memoLimit)
        memo.clear();
    // Invalid colours are stored too, so an unknown name is not parsed again at every call.
    memo.insert(name, colour);
    return colour;
}

} // namespace

QColor ThemeColors::resolveServerForegroundColor(const QString &name)
{
    const QString key = colourKey(name);
    // An invalid colour means that no foreground is set, which callers have to test with
    // isValid().
    if (key.isEmpty() || key == QLatin1String("transparent"))
        return QColor();
    if (key == QLatin1String("black"))
        return serverColorBlack();
    if (key == QLatin1String("red"))
        return serverColorRed();
    if (key == QLatin1String("green"))
        return serverColorGreen();
    if (key == QLatin1String("yellow"))
        return serverColorYellow();
    if (key == QLatin1String("blue"))
        return serverColorBlue();
    if (key == QLatin1String("magenta"))
        return serverColorMagenta();
    if (key == QLatin1String("cyan"))
        return serverColorCyan();
    if (key == QLatin1String("white"))
        return serverColorWhite();
    // Other names are parsed literally, such as "#1e90ff", and look the same in both modes; text
    // that is no colour gives an invalid one.
    return QColor::fromString(key);
}

QColor ThemeColors::serverForegroundColor(const QString &name)
{
    return memoised(s_serverFgMemo, name, resolveServerForegroundColor);
}

QColor ThemeColors::resolveServerBackgroundColor(const QString &name)
{
    const QString key = colourKey(name);
    if (key.isEmpty() || key == QLatin1String("transparent"))
        return QColor(Qt::transparent);
    // Passing the cleaned key lets different spellings share one foreground entry.
    const QColor colour = serverForegroundColor(key);
    // Blending would turn a missing or fully transparent colour into an opaque tint, as the alpha
    // is not part of the sum.
    if (!colour.isValid() || colour.alpha() == 0)
        return QColor(Qt::transparent);
    // Light mode blends into pure white, not into backgroundColor(), which is "#f9f9f9" there.
    const QColor base = s_darkMode ? backgroundColor() : QColor::fromString(QLatin1String("#ffffff"));
    // The weight of the colour is the double 1 - 0.78, and the sum is truncated: the suite's
    // stored screens were matched against exactly these values.
    const double weight = 1 - 0.78;
    const auto channel = [weight](int c, int b) { return static_cast<int>(c * weight + b * 0.78); };
    // In dark mode "red" is (255, 107, 107) over (51, 51, 51): 56.1 + 39.78 = 95.88 gives 95, and
    // 23.54 + 39.78 = 63.32 gives 63, so the result is (95, 63, 63). Rounding instead of
    // truncating would give 96 for the first channel.
    return QColor(channel(colour.red(), base.red()), channel(colour.green(), base.green()),
                  channel(colour.blue(), base.blue()));
}

QColor ThemeColors::serverBackgroundColor(const QString &name)
{
    return memoised(s_serverBgMemo, name, resolveServerBackgroundColor);
}

QColor ThemeColors::serverMarkForeground(const QString &name)
{
    QColor colour = serverForegroundColor(name);
    // The hue is -1 for greys, so black, white, empty and unknown names all take the white at the
    // end.
    if (colour.isValid() && colour.hslHue() >= 0) {
        // Blue is lifted further than the other hues. In dark mode red and blue both have
        // lightness 181: red is above 170 and stays, blue is below 200 and is raised to 200 with
        // its hue and saturation kept.
        const int threshold = colourKey(name) == QLatin1String("blue") ? 200 : 170;
        if (colour.lightness() < threshold)
            colour = QColor::fromHsl(colour.hslHue(), colour.hslSaturation(), threshold, colour.alpha());
        return colour;
    }
    return QColor::fromString(QLatin1String("#ffffff"));
}

int ThemeColors::foregroundMemoSize()
{
    return int(s_serverFgMemo.size());
}

int ThemeColors::backgroundMemoSize()
{
    return int(s_serverBgMemo.size());
}

// Works as an ordered list of rules in which the first match returns, so narrow rules have to
// stand before wider ones. Selector, property and value are compared in lower case, and a value
// that no rule matches is returned exactly as it came.
QString ThemeColors::applyThemeColor(const QString &selector, const QString &property, const QString &value)
{
    const QString sel = selector.toLower();
    const QString prop = property.toLower();
    const QString val = value.toLower();
    // These are substring tests on the whole selector, so several can hold at once: "tableview"
    // also sets table, and "QComboBox QLineEdit:focus" is both edit and combo, where the edit
    // rules are asked first.
    const bool focus = sel.contains(QLatin1String(":focus"));
    const bool edit = sel.contains(QLatin1String("lineedit")) || sel.contains(QLatin1String("textedit"));
    const bool combo = sel.contains(QLatin1String("combobox"));
    const bool table = sel.contains(QLatin1String("table"));
    const bool tableView = sel.contains(QLatin1String("tableview"));
    // Compares the whole value, so "#fff" does not match "#ffffff".
    const auto is = [&val](std::initializer_list<const char *> values) {
        for (const char *v : values) {
            if (val == QLatin1String(v))
                return true;
        }
        return false;
    };
    const bool background = prop == QLatin1String("background-color");
    const bool colour = prop == QLatin1String("color");

    // Belongs with the next rule, which puts a light gold behind a focused edit field; white text
    // would be hard to read on it.
    if (focus && edit && colour && is({"white", "#ffffff"}))
        return QStringLiteral("black");
    if (focus && edit && background && is({"#005a9f"}))
        return selectionBackground().name();
    if (focus && combo && background && is({"#005a9f"}))
        return inputFieldBackgroundFocus().name();
    if (sel.contains(QLatin1String("tab")) && sel.contains(QLatin1String("selected")) && background
        && is({"#005a9f"}))
        return tabBackgroundActive().name();
    // Has to precede the general rule for white, which would give a table view the window's
    // background, "#333333" instead of "#2b2b2b" in dark mode.
    if (tableView && background && is({"#ffffff"}))
        return tableBackground().name();
    if (background && is({"#ffffff", "white"}))
        return backgroundColor().name();
    if (background && is({"#f7f7f7"}))
        return inputFieldBackgroundDisabled().name();
    // Focused selectors are left out, since they have backgrounds of their own.
    if (!focus && colour && is({"#000000", "black"}))
        return textColor().name();
    if (!focus && colour && is({"#005a9f"}))
        return tabTextInactive().name();
    // The blue and the yellow both count as the suite's selection colour. Tables get the gold and
    // other widgets the text-selection blue, and the selection-color rule below makes the same
    // split so that text and ground fit together.
    if (prop == QLatin1String("selection-background-color") && is({"#005a9f", "#fdb813"}))
        return table ? selectionBackground().name() : textSelectionBackground().name();
    if (prop == QLatin1String("selection-color") && is({"white", "#ffffff", "#000000", "black"}))
        return table ? selectionText().name() : textSelectionText().name();
    // Black text gets this far with a :focus selector, as the earlier rule has answered the
    // others.
    if (tableView && colour && is({"#000000"}))
        return textColor().name();
    if (tableView && prop == QLatin1String("alternate-background-color") && is({"#f7f7f7"}))
        return tableAlternateRow().name();
    if ((prop == QLatin1String("border") || prop == QLatin1String("border-bottom"))
        && val.contains(QLatin1String("#005a9f"))) {
        // Swaps the colour and keeps width and line style: "1px solid #005A9F" becomes "1px solid
        // #c8c8c8" in light mode. The result is lower case throughout, as it is built from the
        // compared copy.
        QString replaced = val;
        return replaced.replace(QLatin1String("#005a9f"), tabBorder().name());
    }
    // These two pictures are dropped by answering with an empty value.
    if (prop == QLatin1String("background-image")
        && (val.contains(QLatin1String("brisel_11_bg")) || val.contains(QLatin1String("brisel_12_bg"))))
        return QString();
    // Must come before the next rule, whose shorter name is contained in this one and would pick
    // the other arrow.
    if (prop == QLatin1String("image") && val.contains(QLatin1String("zoom_auswahl_weiss")))
        return QStringLiteral("url(:pics/svg/dropdown_arrow_weiss.svg)");
    if (prop == QLatin1String("image") && val.contains(QLatin1String("zoom_auswahl")))
        return QStringLiteral("url(:pics/svg/dropdown_arrow.svg)");
    return value;
}
