/*
 * Derives the look of a button from its type, an optional area colour and the user's button scale.
 * The detect functions sort a button by its text and icon name; callers hand the results on to the
 * colour, style sheet and icon functions, and applyStyle puts all of it on one button. A valid
 * area colour takes precedence over the type's colours. Icons and the scale factor are kept
 * between calls, while colours are asked of the theme each time, so a button has to be styled
 * again to follow a changed theme or scale.
 */
#include "ButtonStyle.h"

#include "DisplaySettings.h"
#include "SVGRenderer.h"
#include "ThemeColors.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QPixmap>
#include <QPushButton>
#include <QSize>

#include <functional>
#include <initializer_list>

namespace {

// Compares whole strings and minds the case, so callers pass the value in lower case.
bool isOneOf(const QString &value, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (value == QLatin1String(word))
            return true;
    }
    return false;
}

bool containsAny(const QString &value, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (value.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// The word itself, or as the first or last part of an icon name joined by "_".
bool namesWord(const QString &icon, const char *word)
{
    const QLatin1String w(word);
    // For "ja" this takes "ja", "ja_gross" and "icon_ja", but neither "jahr" nor "icon_ja_gross":
    // a short word found anywhere would match too much.
    return icon == w || icon.startsWith(w + QLatin1Char('_')) || icon.endsWith(QLatin1Char('_') + w);
}

// One icon object for each picture, colour and size. Qt 6.4 names a pixmap it scales for an icon
// after the icon's own pixmap, and its pixmap cache keeps every name it ever held, also after
// clear(): a new icon for each button left its names behind, some 300 bytes for each button a
// menu or dialog showed. The pictures are built in and the colours the theme's, so few combinations
// come up; the bound only stops a run that finds ever new ones.
QHash<QString, QIcon> &sharedIcons()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

constexpr qsizetype maxSharedIcons = 256;

// A hit returns without calling make, so the key must name everything the picture depends on.
QIcon sharedIcon(const QString &key, const std::function<QIcon()> &make)
{
    QHash<QString, QIcon> &icons = sharedIcons();
    const auto known = icons.constFind(key);
    if (known != icons.constEnd())
        return *known;
    // The whole cache is dropped at the bound; QIcon is implicitly shared, so buttons keep the
    // icons they already hold.
    if (icons.size() >= maxSharedIcons)
        icons.clear();
    const QIcon icon = make();
    icons.insert(key, icon);
    return icon;
}

} // namespace

ButtonStyle::Type ButtonStyle::detectType(const QString &text, const QString &iconName)
{
    const QString t = text.toLower();
    const QString icon = iconName.toLower();
    // Cancel is tested before Ok, so an icon "nein_gruen" cancels although "_gruen" alone would
    // mean Ok. The button's text counts only as a whole word: "ok" matches, "ok, weiter" does not.
    if (containsAny(icon, {"abbrechen", "cancel"}) || namesWord(icon, "nein") || namesWord(icon, "ende")
        || containsAny(icon, {"quit", "exit", "escape"})
        || isOneOf(t, {"nein", "no", "cancel", "cancelar", "abbrechen", "abbruch", "ende", "beenden", "quit", "fin",
                       "non", "interrompre"}))
        return Cancel;
    if (namesWord(icon, "ok") || containsAny(icon, {"_gruen", "play"}) || namesWord(icon, "ja")
        || icon == QLatin1String("yes") || isOneOf(t, {"ok", "ja", "yes", "si", "oui"}))
        return Ok;
    return Neutral;
}

namespace {

// The colour is a function rather than a value, so that the current theme answers at each call;
// its address also serves to recognise an area.
struct Area
{
    QColor (*colour)();
    const char *keywords[11];
};

// Tested in this order; the first area one of whose keywords the texts contain wins.
// clang-format off
const Area areas[] = {
    {ThemeColors::moduleFibuFinanz, {"fibu", "finanz", "buchhaltung", "accounting", "rechnungsein", "aktivieren"}},
    {ThemeColors::moduleVerkauf, {"verkauf", "sales", "vertrieb", "auftrag", "auftr", "angebot", "umwandeln"}},
    {ThemeColors::moduleEinkauf, {"einkauf", "purchase", "beschaffung", "lager", "warehouse", "bestand", "bestell",
                                  "anfrag", "anfordern", "warenein"}},
    {ThemeColors::modulePPS, {"pps", "produktion", "fertigung", "production"}},
    {ThemeColors::modulePersonell, {"personal", "personell", "hr", "mitarbeiter", "employee"}},
    {ThemeColors::moduleStammdaten, {"stammdaten", "master", "grunddaten"}},
    {ThemeColors::moduleKommunikation, {"kommunikation", "communication", "email", "nachricht"}},
    {ThemeColors::moduleReports, {"report", "bericht", "auswertung", "statistik"}},
    {ThemeColors::moduleSchnittstellen, {"schnittstelle", "interface", "import", "export", "datev"}},
    {ThemeColors::moduleSystemverwaltung, {"system", "verwaltung", "admin", "einstellung", "settings",
                                           "konfiguration"}},
    {ThemeColors::moduleAgentur, {"agentur", "agency", "commission"}},
};
// clang-format on

bool namesArea(const QString &combined, const Area &area)
{
    for (const char *keyword : area.keywords) {
        // Slots an area leaves unused are null and must be skipped before the comparison.
        if (keyword && combined.contains(QLatin1String(keyword)))
            return true;
    }
    return false;
}

} // namespace

// The order of the table decides when several areas fit: "Verkaufsbericht" contains "verkauf" and
// "bericht" and gets the sales colour, as that row comes first.
QColor ButtonStyle::detectModuleColor(const QString &text, const QString &iconName)
{
    // The space keeps a keyword from arising across the seam: "Im" and "port" do not make
    // "import".
    const QString combined = (text + QLatin1Char(' ') + iconName).toLower();
    for (const Area &area : areas) {
        // Skipping sales leaves the later areas open: "Auftragsfreistellung Lager" still finds
        // "lager" in the purchasing row. "Job" must be the button's entire text, apart from case
        // and outer blanks, so it is compared here instead of standing among the keywords, where
        // "Jobliste" would match too.
        if (area.colour == &ThemeColors::moduleVerkauf) {
            // A release of an order ("Auftragsfreistellung") is no jump into sales.
            if (combined.contains(QLatin1String("freistellung")))
                continue;
            if (text.trimmed().compare(QLatin1String("Job"), Qt::CaseInsensitive) == 0)
                return area.colour();
        }
        if (namesArea(combined, area))
            return area.colour();
    }
    return QColor();
}

bool ButtonStyle::isModuleJump(const QString &text, const QString &iconName)
{
    return detectModuleColor(text, iconName).isValid();
}

// With t = 0 the result is a, with t = 1 it is b; t should stay within that range, as a channel
// outside 0 to 255 makes the QColor invalid. Alpha is not carried over.
QColor blendColors(const QColor &a, const QColor &b, double t)
{
    const auto channel = [t](int x, int y) { return static_cast<int>(y * t + x * (1 - t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

namespace {

// The colours of a type: icon square (and border), background, hover and focus.
struct TypeColours
{
    // Functions again, so the static tables below hold no colour that a theme change could make
    // stale.
    QColor (*icon)();
    QColor (*background)();
    QColor (*hover)();
    QColor (*focus)();
};

const TypeColours &coloursOf(ButtonStyle::Type type)
{
    static const TypeColours ok = {ThemeColors::buttonOk, ThemeColors::buttonOkBackground,
                                   ThemeColors::buttonOkBackgroundHover, ThemeColors::buttonOkBackgroundFocus};
    static const TypeColours cancel = {ThemeColors::buttonCancel, ThemeColors::buttonCancelBackground,
                                       ThemeColors::buttonCancelBackgroundHover,
                                       ThemeColors::buttonCancelBackgroundFocus};
    static const TypeColours neutral = {ThemeColors::buttonFKey, ThemeColors::ringMenuButtonBackground,
                                        ThemeColors::ringMenuButtonHover, ThemeColors::ringMenuButtonFocus};
    switch (type) {
    case ButtonStyle::Ok:
        return ok;
    case ButtonStyle::Cancel:
        return cancel;
    case ButtonStyle::Neutral:
        // Without a default branch the compiler can warn about a type added to the enum but not
        // handled here.
        break;
    }
    return neutral;
}

// An area button: the area colour over the theme background, by the given share.
QString areaShade(const QColor &area, double share)
{
    // A larger share stands out more: over a white background, an area channel of 0 becomes 229 at
    // the 0.1 of the resting button, 191 at the 0.25 of hover and 127 at the 0.5 of focus.
    return blendColors(ThemeColors::backgroundColor(), area, share).name();
}

} // namespace

QString ButtonStyle::iconBackground(Type type)
{
    return coloursOf(type).icon().name();
}

QString ButtonStyle::iconBackground(Type type, const QColor &moduleColor)
{
    // The area colour is used at full strength here, for the icon square and the border; the other
    // overloads mix it into the background.
    return moduleColor.isValid() ? moduleColor.name() : iconBackground(type);
}

QString ButtonStyle::buttonBackground(Type type)
{
    return coloursOf(type).background().name();
}

QString ButtonStyle::buttonBackground(Type type, const QColor &moduleColor)
{
    return moduleColor.isValid() ? areaShade(moduleColor, 0.1) : buttonBackground(type);
}

QString ButtonStyle::buttonHover(Type type)
{
    return coloursOf(type).hover().name();
}

QString ButtonStyle::buttonHover(Type type, const QColor &moduleColor)
{
    return moduleColor.isValid() ? areaShade(moduleColor, 0.25) : buttonHover(type);
}

QString ButtonStyle::buttonFocus(Type type)
{
    return coloursOf(type).focus().name();
}

QString ButtonStyle::buttonFocus(Type type, const QColor &moduleColor)
{
    return moduleColor.isValid() ? areaShade(moduleColor, 0.5) : buttonFocus(type);
}

double ButtonStyle::scaleFactor()
{
    static double cached = 1.0;
    static int cachedGeneration = -1;
    const int generation = TESK::displaySettingsGeneration();
    // Value and generation are renewed together, so styling many buttons costs one read of the
    // setting until the generation moves on.
    if (generation != cachedGeneration) {
        cached = TESK::readDisplaySetting(QStringLiteral("Display/buttonScale"), 1.0).toDouble();
        cachedGeneration = generation;
    }
    return cached;
}

int ButtonStyle::scaledHeight()
{
    return qRound(scaleFactor() * 36);
}

int ButtonStyle::scaledIconSize()
{
    return qRound(scaleFactor() * 40);
}

int ButtonStyle::scaledBorderRadius()
{
    // Each size is rounded by itself: a factor of 1.5 gives a height of 54, an icon of 60 and a
    // radius of 8, from 7.5.
    return qRound(scaleFactor() * 5);
}

int ButtonStyle::scaledMinWidth(int width)
{
    return qRound(scaleFactor() * width);
}

QString ButtonStyle::styleSheet(Type type, int minWidth)
{
    return styleSheet(type, QColor(), minWidth);
}

// Takes minWidth unscaled and applies the button scale itself; a width already scaled would grow
// twice.
QString ButtonStyle::styleSheet(Type type, const QColor &moduleColor, int minWidth)
{
    // The arguments fill %1 to %9 in their order, so a new one must not shift the rest. The border
    // stays 2 pixels at every scale. The last rule is more specific than hover or focus alone and
    // keeps the focus colour while the mouse is over a focused button.
    return QStringLiteral("QPushButton { background-color: %1; color: %9; border: %5px solid %4; border-image: none; "
                          "border-radius: %6px; padding: 0px 8px 0px 0px; text-align: left; min-width: %7px; "
                          "min-height: %8px; }"
                          "QPushButton:hover { background-color: %2; color: %9; border-image: none; }"
                          "QPushButton:focus { background-color: %3; color: %9; border-image: none; outline: none; }"
                          "QPushButton:focus:hover { background-color: %3; color: %9; border-image: none; }")
        .arg(buttonBackground(type, moduleColor), buttonHover(type, moduleColor), buttonFocus(type, moduleColor),
             iconBackground(type, moduleColor), QString::number(2), QString::number(scaledBorderRadius()),
             QString::number(scaledMinWidth(minWidth)), QString::number(scaledHeight()),
             ThemeColors::buttonText().name());
}

QIcon ButtonStyle::createIcon(const QString &svgPath, Type type)
{
    return createIcon(svgPath, type, QColor());
}

QIcon ButtonStyle::createIcon(const QString &svgPath, Type type, const QColor &moduleColor)
{
    if (!QFile::exists(svgPath))
        return pictureIcon(QStringLiteral(":pics/blank.png"));
    const int size = scaledIconSize();
    const QString background = iconBackground(type, moduleColor);
    // The key joins path, background and size, so a new theme colour or scale leads to a new
    // picture; white is the same for all and is left out. Capturing by reference works because
    // sharedIcon runs the function before it returns.
    return sharedIcon(svgPath + QLatin1Char('|') + background + QLatin1Char('|') + QString::number(size), [&] {
        SVGRenderer renderer(svgPath, QSize(size, size));
        // The background fills the whole pixmap and so has to come before getImage, which draws
        // the symbol over it.
        renderer.setBackground(background);
        renderer.setColor(QStringLiteral("white"));
        return QIcon(renderer.getImage());
    });
}

QIcon ButtonStyle::pictureIcon(const QString &path)
{
    // A file outside the program may change under the same name.
    if (!path.startsWith(QLatin1Char(':')))
        return QIcon(path);
    // The path alone is the key, as neither colour nor scale enters into this picture.
    return sharedIcon(path, [&path] { return QIcon(path); });
}

void ButtonStyle::applyStyle(QPushButton *button, Type type, const QString &svgPath, int minWidth)
{
    applyStyle(button, type, svgPath, QColor(), minWidth);
}

void ButtonStyle::applyStyle(QPushButton *button, Type type, const QString &svgPath, const QColor &moduleColor,
                             int minWidth)
{
    if (!button)
        return;
    button->setIcon(createIcon(svgPath, type, moduleColor));
    const int size = scaledIconSize();
    // The same size the icon was rendered at, so that the picture is shown unscaled.
    button->setIconSize(QSize(size, size));
    button->setStyleSheet(styleSheet(type, moduleColor, minWidth));
}

QKeySequence ButtonStyle::mnemonicKey(const QString &text)
{
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    // An "&" at the very end has no character after it, and reading one would run past the text.
    if (amp < 0 || amp + 1 >= text.size())
        return QKeySequence();
    return QKeySequence(QString(text.at(amp + 1)), QKeySequence::NativeText);
}

void ButtonStyle::setMnemonicText(QAbstractButton *button, const QString &text)
{
    if (!button)
        return;
    // Text without an "&" gets its first letter as key: " Ok " becomes "&Ok" with the key O. Text
    // that has one is kept as it is, blanks included. Empty text becomes a lone "&", which yields
    // no key.
    const QString label = text.contains(QLatin1Char('&')) ? text : QLatin1Char('&') + text.trimmed();
    button->setText(label);
    // Has to follow setText, which sets the shortcut itself from the mnemonic, as Alt+O for "&Ok";
    // this call replaces it with the plain key.
    button->setShortcut(mnemonicKey(label));
}
