// The factories of line, button, date and multi-line fields, and the UTF-8 cut they share.
#include "WidgetHelper.h"

#include "ButtonEdit.h"
#include "DateEdit.h"
#include "DisplaySettings.h"
#include "Edit.h"
#include "FglForm.h"
#include "Trace.h"
#include "Settings.h"
#include "TextEdit.h"
#include "VisibilitySettings.h"
#include "adoptPolished.h"
#include "domAttribute.h"

#include <QFontMetrics>
#include <QMainWindow>

#include <cstdio>

namespace {

// The names and type every line field takes from its FormField element.
void describeLineField(LineEdit *edit, const QDomElement &formField, const QDomElement &widget)
{
    // The object name is the colName, not the name; setAutocomplete prints it and
    // applyFieldColours builds its style selector from it, so this runs before either.
    edit->name = domAttribute(formField, QStringLiteral("name"));
    edit->colName = domAttribute(formField, QStringLiteral("colName"));
    edit->setAccessibleName(edit->name);
    edit->setObjectName(edit->colName);
    edit->tabName = domAttribute(formField, QStringLiteral("sqlTabName"));
    // A count of characters, not pixels: sizeLineField turns it into a width once the field's font
    // can be measured.
    edit->displayWidth = domNumber(widget, QStringLiteral("width"));
    edit->shift = domAttribute(widget, QStringLiteral("shift"));
}

// Display format of a decimal field under the local setting screenFormat.
QString decimalFormat(Fgl::DataType type, const QString &formatAttribute, const QString &dashFormat,
                      bool attributeWithoutSetting)
{
    // The caller passes dataType after typeLineField has handed over the sqlType; a type that is
    // not one of these three gets an empty format.
    if (type != Fgl::FLOAT && type != Fgl::SMALLFLOAT && type != Fgl::DECIMAL)
        return QString();
    const QString setting = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("screenFormat"));
    // An absent setting and "-1" mean the same: an Edit falls back to the format in its XML, a
    // ButtonEdit, which passes false, to no format.
    if (setting.isEmpty() || setting == QLatin1String("-1"))
        return attributeWithoutSetting ? formatAttribute : QString();
    // A dash picks the caller's own pattern: two places after the point for an Edit, a longer run
    // for a ButtonEdit.
    if (setting == QLatin1String("-") || setting == QLatin1String("--"))
        return dashFormat;
    // Other settings are used as the format word for word and win over the format attribute of the
    // field.
    return setting;
}

// A field of the form window hides when the user chose so, or stays hidden by noshow
// until the user chose to show it; hidden always wins.
void applyVisibility(QWidget *field, QWidget *parent, const QString &colName, bool hidden, bool noshow)
{
    // With a null parent, or one that is no FglForm, the user's choice and noshow do not count and
    // only hidden is left to decide.
    if (auto *form = qobject_cast<FglForm *>(parent)) {
        // -1 stands for no choice made. So with noshow set, -1 hides the field, 0 leaves it shown
        // and 1 hides it; without noshow only the 1 hides it.
        const int choice = VisibilitySettings::readFieldOverride(form, colName, -1);
        if (choice > 0 || (choice == -1 && noshow))
            field->setVisible(false);
    }
    if (hidden)
        field->setVisible(false);
}

// buttonRoom: what a field button covers at the right edge, added so that the text keeps the
// room its display width asks for (a date filled the rest and showed only its end).
void sizeLineField(LineEdit *edit, QWidget *parent, int buttonRoom)
{
    // With an average character of 7 pixels, displayWidth 10, factor 1.5 and a button of 20, this
    // is int(105 + 10) + 20 = 135. The factor scales the text only, neither the margin of 10 nor
    // the button.
    const int pixels = int(double(QFontMetrics(edit->font()).averageCharWidth() * edit->displayWidth)
                               * TESK::getFieldSizeFactor()
                           + 10)
                       + buttonRoom;
    // Without a parent, or directly on the form, the width is fixed. Under another enabled parent
    // it is only a starting size that a layout may change, and under a disabled one the size is
    // left alone.
    if (!parent || parent->accessibleName() == QLatin1String("FGLFORM"))
        edit->setFixedWidth(pixels);
    else if (parent->isEnabled())
        edit->resize(pixels, 21);
}

// No-entry flag, auto-next, type and default value; the type's validator set-up reads the
// width, scroll flag and shift stored before.
void typeLineField(LineEdit *edit, bool noEntry, const QDomElement &widget, const QDomElement &formField)
{
    edit->setNoEntry(noEntry);
    edit->autoNext = domFlag(widget, QStringLiteral("autoNext"));
    edit->setSqlType(domAttribute(formField, QStringLiteral("sqlType")));
    edit->defaultValue = domAttribute(formField, QStringLiteral("defaultValue"));
}

// Tool tip, picture as input mask, then width and visibility: the last steps of every line
// field factory.
void finishLineField(LineEdit *edit, const QDomElement &widget, const QDomElement &formField, QWidget *parent,
                     const QString &picture, int buttonRoom = 0)
{
    const QString comments = domAttribute(widget, QStringLiteral("comments"));
    if (!comments.isEmpty())
        edit->setToolTip(comments);
    edit->picture = picture;
    // An empty picture means no mask, so fields without the attribute take free input.
    edit->setInputMask(picture);
    // Measures with the font the field has at this moment; a font set later does not widen the
    // field again.
    sizeLineField(edit, parent, buttonRoom);
    // The cast gives null for a parent that is no main window, for instance a table or a
    // container; applyVisibility then looks at hidden alone.
    applyVisibility(edit, qobject_cast<QMainWindow *>(parent), edit->colName, domFlag(formField, QStringLiteral("hidden")),
                    domFlag(formField, QStringLiteral("noshow")));
}

// line is a printf format and must hold exactly two %s, the object name first and the source
// second. The object name has to be set before the call, or the trace shows an empty one.
void setAutocomplete(LineEdit *edit, const QString &source, const char *line)
{
    // Without a source the property is not created at all, so reading it gives an invalid value
    // and not an empty string.
    if (source.isEmpty())
        return;
    edit->setProperty("autocomplete", source);
    std::fprintf(stderr, line, qPrintable(edit->objectName()), qPrintable(source));
}

} // namespace

// Returns the longest start of value that takes at most limit bytes in UTF-8 and never cuts inside
// a character. With limit 4, "aé€" counts 1, then 3, then 6 bytes, so "aé" comes back.
QString WidgetHelper::fitBytes(const QString &value, int limit)
{
    // Zero or a negative limit means no limit, not an empty result.
    if (limit < 1)
        return value;
    int bytes = 0;
    const int count = value.size();
    int i = 0;
    while (i < count) {
        const ushort unit = value.at(i).unicode();
        int step = 1;
        int size;
        // A surrogate pair is one character: two UTF-16 units, four bytes in UTF-8. Stepping over
        // both at once keeps the cut from leaving half a pair; a surrogate without its partner is
        // counted as three bytes below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && value.at(i + 1).isLowSurrogate()) {
            step = 2;
            size = 4;
        } else {
            // "A" (0x41) takes 1 byte, "é" (0xE9) takes 2 and "€" (0x20AC) takes 3.
            size = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
        // A value that fills the limit exactly still fits. i always stands at the start of a
        // character, so left(i) ends on a whole one.
        if (bytes + size > limit)
            return value.left(i);
        bytes += size;
        i += step;
    }
    return value;
}

Edit *WidgetHelper::createEdit(const QDomElement &formField, QWidget *parent, QWidget *home)
{
    TESK::trace("WidgetHelper", "createEdit", "const QDomElement& formField, QWidget *parent");
    // Takes the first child that is an element and passes over text and comments before it;
    // widgetElement in the factory looks at the very first node only.
    const QDomElement widget = formField.firstChildElement();
    // Moved into its layout's widget later, an edit under the form's style sheet would take
    // the style a second time.
    auto *edit = new Edit(nullptr);
    // home only decides where the edit is placed; width and visibility are still worked out from
    // parent in finishLineField.
    adoptPolished(edit, home ? home : parent);
    describeLineField(edit, formField, widget);
    // Has to be stored before typeLineField, whose type set-up reads it.
    edit->scroll = domFlag(widget, QStringLiteral("scroll"));
    const bool noEntry = domFlag(formField, QStringLiteral("noEntry"));
    edit->setProperty("noEntry", noEntry);
    typeLineField(edit, noEntry, widget, formField);
    setAutocomplete(edit, domAttribute(widget, QStringLiteral("autocomplete")), "DEBUG twidgets: SET autocomplete property on %s = %s\n");
    // Must follow typeLineField, since decimalFormat decides by the data type. The format
    // attribute counts only while screenFormat is not set.
    edit->format = decimalFormat(edit->dataType, domAttribute(widget, QStringLiteral("format")), QStringLiteral("######&.&&"), true);
    // Spaces around the picture would become fixed characters of the input mask, so they are
    // trimmed; a picture of blanks alone ends as no mask.
    finishLineField(edit, widget, formField, parent, domAttribute(widget, QStringLiteral("picture")).trimmed());
    return edit;
}

// Takes the same steps as createEdit but is created directly under parent, and its button brings
// an image, an action key and extra width.
ButtonEdit *WidgetHelper::createButtonEdit(const QDomElement &formField, QWidget *parent)
{
    TESK::trace("WidgetHelper", "createButtonEdit", "const QDomElement& formField,QWidget *parent");
    const QDomElement widget = formField.firstChildElement();
    auto *edit = new ButtonEdit(domAttribute(widget, QStringLiteral("image")), parent);
    describeLineField(edit, formField, widget);
    edit->scroll = domFlag(widget, QStringLiteral("scroll"));
    edit->setButtonKey(domAttribute(widget, QStringLiteral("action")));
    typeLineField(edit, domFlag(formField, QStringLiteral("noEntry")), widget, formField);
    // The format attribute is not read here: a decimal button field gets a format from
    // screenFormat or none.
    edit->format = decimalFormat(edit->dataType, QString(), QStringLiteral("######&.&&&&&&&&&&&&&&&&"), false);
    setAutocomplete(edit, domAttribute(widget, QStringLiteral("autocomplete")),
                    "DEBUG twidgets createButtonEdit: SET autocomplete on %s = %s\n");
    finishLineField(edit, widget, formField, parent, domAttribute(widget, QStringLiteral("picture")), edit->buttonRoom());
    return edit;
}

// The shortest of the line fields: no scroll flag, autocomplete source or decimal format is read,
// so those members stay as the constructor left them.
DateEdit *WidgetHelper::createDateEdit(const QDomElement &formField, QWidget *parent)
{
    TESK::trace("WidgetHelper", "createDateEdit", "const QDomElement& formField,QWidget *parent");
    const QDomElement widget = formField.firstChildElement();
    auto *edit = new DateEdit(parent);
    describeLineField(edit, formField, widget);
    typeLineField(edit, domFlag(widget, QStringLiteral("noEntry")), widget, formField);
    finishLineField(edit, widget, formField, parent, domAttribute(widget, QStringLiteral("picture")), edit->buttonRoom());
    return edit;
}

// A multi-line field is no LineEdit, so it repeats the steps of the line field helpers itself and
// shares only applyVisibility with them. A change to those helpers has to be carried over here by
// hand.
TextEdit *WidgetHelper::createTextEdit(const QDomElement &formField, QWidget *parent)
{
    TESK::trace("WidgetHelper", "createTextEdit", "const QDomElement& formField, QWidget *parent");
    const QDomElement widget = formField.firstChildElement();
    auto *edit = new TextEdit(parent);
    edit->setAccessibleName(domAttribute(formField, QStringLiteral("name")));
    edit->setObjectName(domAttribute(formField, QStringLiteral("colName")));
    edit->setProperty("style", domAttribute(widget, QStringLiteral("style")));
    edit->name = domAttribute(formField, QStringLiteral("name"));
    edit->colName = domAttribute(formField, QStringLiteral("colName"));
    edit->sqlTabName = domAttribute(formField, QStringLiteral("sqlTabName"));
    edit->stretched = false;

    QString stretch = domAttribute(widget, QStringLiteral("stretch")).toLower();
    // A missing attribute means a fixed size. One that is present with an unlisted value matches
    // no branch, here or in the sizing below, and leaves policy and size alone.
    if (!widget.hasAttribute(QStringLiteral("stretch")))
        stretch = QStringLiteral("none");
    // The same value picks the size limits further down: a direction that expands here gets a
    // minimum there, the other a fixed size. Change both chains together.
    if (stretch == QLatin1String("both"))
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    else if (stretch == QLatin1String("y"))
        edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    else if (stretch == QLatin1String("x"))
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edit->setStretching(stretch);
    edit->setWantTabs(domFlag(widget, QStringLiteral("wantTabs")));
    // Return keys are wanted by default: only an attribute that is present and reads as off turns
    // them off.
    edit->setWantReturns(domAttribute(widget, QStringLiteral("wantReturns")).isEmpty() || domFlag(widget, QStringLiteral("wantReturns")));
    edit->defaultValue = domAttribute(formField, QStringLiteral("defaultValue"));

    const QString scrollBars = domAttribute(widget, QStringLiteral("scrollBars")).toLower();
    // Lines that do not wrap are what makes the horizontal scroll bar appear; with other values
    // the text wraps at the field's edge.
    if (scrollBars == QLatin1String("both") || scrollBars == QLatin1String("x"))
        edit->setLineWrapMode(QTextEdit::NoWrap);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QString comments = domAttribute(widget, QStringLiteral("comments"));
    if (!comments.isEmpty())
        edit->setToolTip(comments);

    int rows = domNumber(widget, QStringLiteral("height"));
    // A height that is zero or negative still gives one visible row.
    if (rows <= 0)
        rows = 1;
    applyVisibility(edit, parent, edit->colName, domNumber(formField, QStringLiteral("hidden")) != 0, domFlag(formField, QStringLiteral("noshow")));

    const QFontMetrics metrics(edit->font());
    const int w = int(TESK::getFieldSizeFactor() * double(metrics.averageCharWidth() * domNumber(widget, QStringLiteral("width"))) + 10);
    // Three rows with a line spacing of 15 give 3 * 15 + 6 = 51 pixels; the 6 is added once, not
    // per row.
    const int h = rows * metrics.lineSpacing() + 6;
    if (stretch == QLatin1String("none")) {
        edit->setFixedSize(w, h);
    } else if (stretch == QLatin1String("both")) {
        edit->setMinimumSize(w, h);
    } else if (stretch == QLatin1String("y")) {
        edit->setMinimumHeight(h);
        edit->setFixedWidth(w);
    } else if (stretch == QLatin1String("x")) {
        // Here a row is 21 pixels, the height of a line field, and not the font's line spacing:
        // three rows give 63.
        edit->setFixedHeight(rows * 21);
        edit->setMinimumWidth(w);
    }

    // Stored before setSqlType, the order the line fields keep too.
    edit->shift = domAttribute(widget, QStringLiteral("shift"));
    edit->setNoEntry(domFlag(widget, QStringLiteral("noEntry")));
    edit->autoNext = domFlag(widget, QStringLiteral("autoNext"));
    edit->setSqlType(domAttribute(formField, QStringLiteral("sqlType")));
    return edit;
}
