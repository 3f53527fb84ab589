// The display attribute word of the 4GL program turned into the look of one field widget.
#include "WidgetHelper.h"

#include "Label.h"
#include "LineEdit.h"
#include "TextEdit.h"
#include "ThemeColors.h"
#include "FieldLooks.h"
#include "followTheme.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPalette>

#include <cstdio>
#include <memory>

namespace {

enum : int {
    ColourMask = 0xF00,
    Reverse = 0x1000,
    Underline = 0x2000,
    Bold = 0x4000,
    ThemeText = 0x8000,
    Bold2 = 0x10000,
    Invisible = 0x20000
};

QString colourName(int code)
{
    switch (code) {
    case 0x100: return QStringLiteral("red");
    case 0x200: return QStringLiteral("green");
    case 0x300: return QStringLiteral("yellow");
    case 0x400: return QStringLiteral("blue");
    case 0x500: return QStringLiteral("magenta");
    case 0x600: return QStringLiteral("cyan");
    case 0x700: return QStringLiteral("white");
    default: return QString();
    }
}

QColor serverColour(int code)
{
    switch (code) {
    case 0x000: return ThemeColors::serverColorBlack();
    case 0x100: return ThemeColors::serverColorRed();
    case 0x200: return ThemeColors::serverColorGreen();
    case 0x300: return ThemeColors::serverColorYellow();
    case 0x400: return ThemeColors::serverColorBlue();
    case 0x500: return ThemeColors::serverColorMagenta();
    case 0x600: return ThemeColors::serverColorCyan();
    case 0x700: return ThemeColors::serverColorWhite();
    default: return QColor();
    }
}

// The label font of the application font in effect: the family of a plain label's font,
// "Open Sans Semibold" drawn as bold "Open Sans", bold only for a style named "Fett".
QFont labelFont()
{
    static QFont s_labelFont;
    static QFont s_labelFontComputedFor;
    static bool s_labelFontCached = false;
    if (s_labelFontCached && QApplication::font() == s_labelFontComputedFor)
        return s_labelFont;

    const auto probe = std::make_unique<QLabel>();
    const QStringList parts = probe->font().toString().split(QLatin1Char(','));
    bool ok = false;
    int size = parts.size() > 1 ? parts.at(1).toInt(&ok, 10) : 0;
    if (!ok)
        size = 0;
    const QString family = parts.value(0);
    if (family == QLatin1String("Open Sans Semibold")) {
        s_labelFont = QFont(QStringLiteral("Open Sans"), size, 700);
    } else {
        s_labelFont = QFont(family, size, parts.constLast() == QLatin1String("Fett") ? 700 : 400);
    }
    if (size <= 0)
        s_labelFont.setPointSize(QFont().pointSize());
    s_labelFontComputedFor = QApplication::font();
    s_labelFontCached = true;
    return s_labelFont;
}

// What setDisplayAttributes keeps of each widget it gave an attribute: the attribute, taken
// again after a theme change, and whether the widget's colours are a sheet of the server's.
// Kept here, not read from dynamic properties: a property the widget lacks cost every field of
// an INPUT a search through all its class's properties, and a new one an event too.
struct AttributeState
{
    int attribute = -1;
    bool serverColour = false;
};

QHash<const QWidget *, AttributeState> &attributeStates()
{
    static QHash<const QWidget *, AttributeState> states;
    return states;
}

struct FieldColours
{
    QColor background;
    QColor focusedBackground;
    QColor text;
    QColor selectedText;
};

void applyFieldColours(QWidget *widget, const FieldColours &colours)
{
    const QString selector = widget->objectName().isEmpty()
        ? QStringLiteral("QLineEdit, QTextEdit")
        : QLatin1Char('#') + widget->objectName();
    const QString textPart = QStringLiteral("color: %1; ").arg(colours.text.name());
    const QString selectionPart = QStringLiteral("%1selection-background-color: %2; selection-color: %3;")
                                      .arg(textPart, ThemeColors::textSelectionBackground().name(),
                                           colours.selectedText.name());
    const QString normal = QStringLiteral("background-color: %1; %2").arg(colours.background.name(), selectionPart);
    const QString focused =
        QStringLiteral("background-color: %1; %2").arg(colours.focusedBackground.name(), selectionPart);
    // The colour sheet takes the place of the field's whole look, its button's too, as it did
    // when that look was a sheet of the field's own.
    if (widget->property(FieldLooks::buttonProperty).isValid())
        widget->setProperty(FieldLooks::buttonProperty, QVariant());
    widget->setStyleSheet(QStringLiteral("%1 { %2 } %1:focus { %3 }").arg(selector, normal, focused));
    widget->setProperty("teskServerColor", true);
    const auto state = attributeStates().find(widget);
    if (state != attributeStates().end())
        state->serverColour = true;
}

// The colours of a display attribute are the theme's: the widget takes its attribute again
// after a theme change.
void followThemeWithAttribute(QWidget *widget, int attribute)
{
    // A widget that has an attribute follows the theme already.
    QHash<const QWidget *, AttributeState> &states = attributeStates();
    const auto known = states.find(widget);
    if (known != states.end()) {
        known->attribute = attribute;
        return;
    }
    states.insert(widget, {attribute, false});
    QObject::connect(widget, &QObject::destroyed, [widget] { attributeStates().remove(widget); });
    // Not now: the caller is applying the attribute already.
    auto now = std::make_shared<bool>(true);
    followTheme(widget, [widget, now] {
        if (*now) {
            *now = false;
            return;
        }
        const auto state = attributeStates().constFind(widget);
        if (state != attributeStates().cend())
            WidgetHelper::setDisplayAttributes(state->attribute, widget);
    });
}

} // namespace

bool WidgetHelper::setDisplayAttributes(int attribute, QWidget *widget)
{
    static const bool afldTrace = !qEnvironmentVariableIsEmpty("TESK_CURSORTRACE");
    const int colour = attribute & ColourMask;
    const int flags = attribute == -1 ? 0 : attribute;
    if (afldTrace) {
        std::fprintf(stderr, "AFLD setDisplayAttributes orig=0x%x attr=0x%x col_int=0x%x reverse=%d class=%s objName='%s'\n",
                     unsigned(attribute), unsigned(flags), unsigned(colour), (flags & Reverse) ? 1 : 0,
                     widget ? widget->metaObject()->className() : "NULL",
                     widget ? widget->objectName().toUtf8().constData() : "");
    }
    if (!widget)
        return true;
    if (attribute != -1)
        followThemeWithAttribute(widget, attribute);

    auto *label = qobject_cast<Label *>(widget);
    if (label) {
        // Emptying an empty sheet still styles the label anew under its form's sheet.
        if (!label->styleSheet().isEmpty())
            label->setStyleSheet(QString());
        label->setFont(labelFont());
    }

    const bool lineField = qobject_cast<LineEdit *>(widget) != nullptr;
    const bool textField = qobject_cast<TextEdit *>(widget) != nullptr;
    if (!lineField && !textField) {
        QColor c;
        if (colour == 0x400 && label && (flags & ThemeText))
            c = ThemeColors::textColor();
        else
            c = serverColour(colour);
        if (c.isValid()) {
            if (label) {
                label->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
            } else {
                QPalette palette = widget->palette();
                palette.setColor(QPalette::Text, c);
                widget->setPalette(palette);
            }
        }
        if (label) {
            const bool header = colour >= 0x100 && colour <= 0x700 && !(colour == 0x400 && (flags & ThemeText));
            label->setHeaderColor(header ? serverColour(colour) : QColor());
        }
    }

    QFont font = widget->font();
    if (flags & Underline)
        font.setUnderline(true);
    if (flags & (Bold | Bold2))
        font.setWeight(QFont::Bold);
    if (flags & (Underline | Bold | Bold2))
        widget->setFont(font);
    if ((flags & Invisible) && lineField)
        static_cast<LineEdit *>(widget)->setEchoMode(QLineEdit::Password);

    if (attribute == -1 || (!lineField && !textField))
        return true;

    const QString name = colourName(colour);
    if ((flags & Reverse) && !name.isEmpty()) {
        const QColor back = ThemeColors::serverBackgroundColor(name);
        if (back.isValid() && back.alpha() > 0) {
            applyFieldColours(widget, {back, back, ThemeColors::textColor(), QColor(QStringLiteral("#ffffff"))});
            return true;
        }
    }
    if (!name.isEmpty()) {
        const QColor fore = ThemeColors::serverForegroundColor(name);
        if (fore.isValid()) {
            applyFieldColours(widget, {ThemeColors::inputFieldBackground(), ThemeColors::selectionBackground(), fore,
                                       ThemeColors::serverMarkForeground(name)});
            return true;
        }
    }
    const auto state = attributeStates().find(widget);
    if (state != attributeStates().end() && state->serverColour) {
        widget->setStyleSheet(QString());
        widget->setProperty("teskServerColor", false);
        state->serverColour = false;
    }
    return true;
}
