#include "FieldLooks.h"

#include "ThemeColors.h"

#include <QApplication>
#include <QSet>
#include <QStyle>
#include <QWidget>

namespace {

struct Rules
{
    QString text;
    QSet<QString> colours;
    QSet<QString> labelColours;
};

const QStringList &colourNames()
{
    static const QStringList names = {QStringLiteral("red"),     QStringLiteral("green"), QStringLiteral("yellow"),
                                      QStringLiteral("blue"),    QStringLiteral("magenta"), QStringLiteral("cyan"),
                                      QStringLiteral("white")};
    return names;
}

// The widths of the buttons of date and button fields.
int buttonWidth(const QString &kind)
{
    return kind.startsWith(QLatin1String("date")) ? 36 : 24;
}

// Each rule is as specific as the theme's state rules of line fields ("FglForm LineEdit:focus")
// or more, and comes after them: the field's colours win as a sheet of its own did.
Rules buildRules()
{
    Rules rules;
    QString &text = rules.text;
    text += QStringLiteral("\n/* field looks */\n");
    // The date field's picture without its themed icon is always the same; a button field's is
    // its own and stays on the field.
    for (const char *kind : {"date", "button"}) {
        const QString k = QLatin1String(kind);
        text += QStringLiteral("FglForm QLineEdit[fglButton=\"%1\"] QPushButton { outline: none; border: none; "
                               "padding: 0px; }\nFglForm QLineEdit[fglButton=\"%1\"] { padding-right: %2px; }\n")
                    .arg(k)
                    .arg(FieldLooks::buttonPadding(k));
    }
    text += QStringLiteral("FglForm QLineEdit[fglButton=\"date-png\"] QPushButton { outline: none; border-image: "
                           "url(:pics/kalender.png); }\nFglForm QLineEdit[fglButton=\"date-png\"] QPushButton:focus { "
                           "border-image: url(:pics/calendar_weiss.png); }\nFglForm QLineEdit[fglButton=\"date-png\"] { "
                           "padding-right: %1px; }\n")
                .arg(FieldLooks::buttonPadding(QStringLiteral("date")));
    text += QStringLiteral("FglForm QWidget[fglColor] { background-color: %1; selection-background-color: %2; }\n"
                           "FglForm QWidget[fglColor]:focus { background-color: %3; }\n")
                .arg(ThemeColors::inputFieldBackground().name(), ThemeColors::textSelectionBackground().name(),
                     ThemeColors::selectionBackground().name());
    bool anyReverse = false;
    for (const QString &name : colourNames()) {
        const QColor fore = ThemeColors::serverForegroundColor(name);
        if (fore.isValid()) {
            text += QStringLiteral("FglForm QWidget[fglColor=\"%1\"] { color: %2; selection-color: %3; }\n")
                        .arg(name, fore.name(), ThemeColors::serverMarkForeground(name).name());
            rules.colours.insert(name);
        }
        const QColor back = ThemeColors::serverBackgroundColor(name);
        if (back.isValid() && back.alpha() > 0) {
            const QString value = name + QStringLiteral(" reverse");
            text += QStringLiteral("FglForm QWidget[fglColor=\"%1\"], FglForm QWidget[fglColor=\"%1\"]:focus { "
                                   "background-color: %2; }\n")
                        .arg(value, back.name());
            rules.colours.insert(value);
            anyReverse = true;
        }
    }
    if (anyReverse) {
        text += QStringLiteral("FglForm QWidget[fglColor~=\"reverse\"] { color: %1; selection-color: #ffffff; }\n")
                    .arg(ThemeColors::textColor().name());
    }
    const QList<QColor> labelColours = {
        ThemeColors::serverColorBlack(),   ThemeColors::serverColorRed(),  ThemeColors::serverColorGreen(),
        ThemeColors::serverColorYellow(),  ThemeColors::serverColorBlue(), ThemeColors::serverColorMagenta(),
        ThemeColors::serverColorCyan(),    ThemeColors::serverColorWhite(), ThemeColors::textColor()};
    for (const QColor &colour : labelColours) {
        const QString name = colour.name();
        if (rules.labelColours.contains(name))
            continue;
        rules.labelColours.insert(name);
        text += QStringLiteral("FglForm QLabel[fglLabelColor=\"%1\"] { color: %1; }\n").arg(name);
    }
    return rules;
}

const Rules &currentRules()
{
    static Rules light;
    static Rules dark;
    static bool lightBuilt = false;
    static bool darkBuilt = false;
    const bool isDark = ThemeColors::isDarkMode();
    Rules &rules = isDark ? dark : light;
    bool &built = isDark ? darkBuilt : lightBuilt;
    if (!built) {
        rules = buildRules();
        built = true;
    }
    return rules;
}

} // namespace

const QString &FieldLooks::rules()
{
    return currentRules().text;
}

bool FieldLooks::carriedFor(const QWidget *widget)
{
    const QWidget *form = widget;
    while (form && !form->inherits("FglForm"))
        form = form->parentWidget();
    if (!form)
        return false;
    const QString sheet = form->styleSheet();
    // Most fields ask of the same sheet: its text is compared once.
    static QString s_lastSheet;
    static QString s_lastRules;
    static bool s_lastCarried = false;
    const QString &wanted = rules();
    if (sheet.constData() != s_lastSheet.constData() || wanted.constData() != s_lastRules.constData()
        || sheet.size() != s_lastSheet.size()) {
        s_lastSheet = sheet;
        s_lastRules = wanted;
        s_lastCarried = sheet.endsWith(wanted);
    }
    return s_lastCarried;
}

bool FieldLooks::hasColourRule(const QString &value)
{
    return currentRules().colours.contains(value);
}

bool FieldLooks::hasButtonRule(const QString &kind)
{
    return kind == QLatin1String("date") || kind == QLatin1String("button") || kind == QLatin1String("date-png");
}

bool FieldLooks::hasLabelColourRule(const QString &name)
{
    return currentRules().labelColours.contains(name);
}

int FieldLooks::buttonPadding(const QString &kind)
{
    return QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + buttonWidth(kind) - 1;
}
