// The widget factory of WidgetHelper: field descriptors and field widgets from form XML.
#include "WidgetHelper.h"

#include "Button.h"
#include "ButtonEdit.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "DateEdit.h"
#include "DisplaySettings.h"
#include "Edit.h"
#include "FglForm.h"
#include "FormField.h"
#include "LogCategories.h"
#include "Label.h"
#include "Trace.h"
#include "ProgressBar.h"
#include "TextEdit.h"
#include "ThemeColors.h"
#include "adoptPolished.h"
#include "domAttribute.h"
#include "followTheme.h"
#include "VisibilitySettings.h"
#include "WebField.h"
#include "WebModule.h"

#include <QBoxLayout>
#include <QMutex>
#include <QSet>
#include <QMainWindow>

#include <cmath>
#include <cstdio>

namespace {

// The trace shows this text for each creator here, createFormWidget too, although that one also
// takes home.
const char *const creatorArguments = "const QDomElement& formField, QWidget *parent";

void factoryTrace(const char *function)
{
    TESK::trace("WidgetHelper", function, creatorArguments);
}

// The first child node taken as an element; a text or comment child gives a null element,
// whose attributes all read as absent.
QDomElement widgetElement(const QDomElement &formField)
{
    return formField.firstChild().toElement();
}

// Without comments a tool tip the widget already has is left in place.
void setToolTipFrom(QWidget *widget, const QDomElement &display)
{
    const QString comments = domAttribute(display, QStringLiteral("comments"));
    if (!comments.isEmpty())
        widget->setToolTip(comments);
}

// Identity, tool tip and (unless the kind ignores it) the hidden flag shared by every creator.
void applyCommon(QWidget *widget, const QDomElement &formField, const QDomElement &display, bool readHidden)
{
    // The accessible name carries the field's name and the object name its colName; createLabel
    // later clears the first for some labels.
    widget->setAccessibleName(domAttribute(formField, QStringLiteral("name")));
    widget->setObjectName(domAttribute(formField, QStringLiteral("colName")));
    setToolTipFrom(widget, display);
    // Only hides, never shows: without the flag the widget appears together with its parent as
    // usual.
    if (readHidden && domFlag(formField, QStringLiteral("hidden")))
        widget->setVisible(false);
}

// f × (a × w) + 10, truncated: the width of a field of w characters.
int charFieldWidth(const QWidget *widget, int chars)
{
    // With an average character of 7 pixels, 20 characters and factor 1.25, the result is int(175
    // + 10) = 185. The margin of 10 is not scaled, and no characters still give 10 pixels.
    const double a = widget->fontMetrics().averageCharWidth();
    return int(TESK::getFieldSizeFactor() * (a * chars) + 10.0);
}

// Unlike fields, buttons get no margin, except a button of one character, which would be too
// narrow. With an average character of 7 and factor 1, ten characters give 70 pixels and one gives
// 17.
int buttonWidth(const QWidget *widget, int chars)
{
    const double a = widget->fontMetrics().averageCharWidth();
    double w = std::trunc(TESK::getFieldSizeFactor() * (a * chars));
    if (chars == 1)
        w += 10;
    // A negative width attribute ends as 0 and a huge one as 10000, so the conversion to int stays
    // in range.
    return int(qBound(0.0, w, 10000.0));
}

// 21 pixels per line; below one line counts as one.
int lineFieldHeight(int lines)
{
    return 21 * qMax(1, lines);
}

// A label with its field's identity, table and tool tip (and, with readHidden, the hidden
// flag): where text labels and images start.
Label *newLabel(const QDomElement &formField, const QDomElement &display, QWidget *parent, bool readHidden)
{
    // Starts without a parent and is placed by adoptPolished, the way createEdit, createCheckBox
    // and createComboBox do it.
    auto *label = new Label(nullptr);
    adoptPolished(label, parent);
    applyCommon(label, formField, display, readHidden);
    // The members keep name and colName apart from the accessible and object names, so clearing an
    // accessible name does not lose the field's name.
    label->name = domAttribute(formField, QStringLiteral("name"));
    label->colName = domAttribute(formField, QStringLiteral("colName"));
    label->sqlTabName = domAttribute(formField, QStringLiteral("sqlTabName"));
    return label;
}

// Turns an empty label into a fixed panel, a large "12" above a logo picture. Both are child
// labels owned by the label, which itself gets neither text nor pixmap.
void buildLogoPanel(Label *label)
{
    // followTheme runs this at once and again after a theme change, so the background is read anew
    // each time and needs no first call here.
    followTheme(label, [label] {
        label->setStyleSheet(QStringLiteral("background-color: %1;").arg(ThemeColors::backgroundColor().name()));
    });
    auto *layout = new QVBoxLayout(label);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->setSpacing(0);
    layout->setContentsMargins(10, 10, 10, 10);

    auto *twelve = new QLabel(QStringLiteral("12"), label);
    QFont font(QStringLiteral("Open Sans"));
    font.setPointSize(100);
    font.setWeight(QFont::Light);
    font.setItalic(false);
    twelve->setFont(font);
    // The panel's sheet has no selector and therefore reaches its child widgets as well; this
    // sheet and the one of the picture set their own transparent background against it.
    twelve->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ThemeColors::brandingGold().name()));
    twelve->setAlignment(Qt::AlignCenter);

    auto *picture = new QLabel(label);
    const QPixmap logo(QStringLiteral(":pics/BRISEL_12_logo.png"));
    // If the resource cannot be loaded the picture stays empty and the "12" still shows. Scaling
    // to a height keeps the proportions: 200 by 160 becomes 100 by 80.
    if (!logo.isNull())
        picture->setPixmap(logo.scaledToHeight(80, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("background: transparent;"));

    // The spare height is shared 2 to 3 between top and bottom, so 100 free pixels become 40 above
    // and 60 below and the group sits a little above the middle.
    layout->addStretch(2);
    layout->addWidget(twelve);
    layout->addSpacing(10);
    layout->addWidget(picture);
    layout->addStretch(3);
}

} // namespace

// Fills a descriptor, not a widget, from the attributes of the form field element alone. The child
// element that names the kind of widget is not looked at; that is the work of createFormWidget.
FormField *WidgetHelper::createFormField(const QDomElement &formField, QWidget *parent)
{
    factoryTrace("createFormField");
    const QString name = domAttribute(formField, QStringLiteral("name"));
    const QString colName = domAttribute(formField, QStringLiteral("colName"));
    const QString sqlTabName = domAttribute(formField, QStringLiteral("sqlTabName"));
    const QString sqlType = domAttribute(formField, QStringLiteral("sqlType"));
    const bool hidden = domFlag(formField, QStringLiteral("hidden"));
    const bool noEntry = domFlag(formField, QStringLiteral("noEntry"));
    const bool notNull = domFlag(formField, QStringLiteral("notNull"));
    const bool required = domFlag(formField, QStringLiteral("required"));
    const int fieldId = domNumber(formField, QStringLiteral("fieldId"));
    const int tabIndex = domNumber(formField, QStringLiteral("tabIndex"));
    const QString defaultValue = domAttribute(formField, QStringLiteral("defaultValue"));

    auto *field = new FormField(parent);
    field->setName(name);
    field->setColName(colName);
    field->setSqlTabName(sqlTabName);
    field->setSqlType(sqlType);
    field->setHidden(hidden);
    field->setNoEntry(noEntry);
    field->setNotNull(notNull);
    field->setRequired(required);
    field->setFieldId(fieldId);
    field->setTabIndex(tabIndex);
    field->setDefaultValue(defaultValue);
    return field;
}

// The tag of the first child chooses the creator, and whatever the tag, the caller gets a widget
// and no null. home is handed to createEdit only; the other kinds are placed under parent.
QWidget *WidgetHelper::createFormWidget(const QDomElement &formField, QWidget *parent, QWidget *home)
{
    factoryTrace("createFormWidget");
    // A field without children, or with a text or comment first, has an empty tag here and becomes
    // a blank line, that is, a label.
    QString kind = widgetElement(formField).tagName();
    if (kind.isEmpty())
        kind = QStringLiteral("BlankLine");

    // Tags are compared with their case: "edit" matches nothing below and ends as an unknown
    // widget.
    if (kind == QLatin1String("Label") || kind == QLatin1String("RipLabel") || kind == QLatin1String("BlankLine"))
        return createLabel(formField, parent);
    if (kind == QLatin1String("Edit"))
        return createEdit(formField, parent, home);
    if (kind == QLatin1String("ButtonEdit"))
        return createButtonEdit(formField, parent);
    if (kind == QLatin1String("DateEdit"))
        return createDateEdit(formField, parent);
    if (kind == QLatin1String("TextEdit"))
        return createTextEdit(formField, parent);
    if (kind == QLatin1String("Image")) {
        Label *image = createImage(formField, parent);
        image->setEnabled(true);
        return image;
    }
    if (kind == QLatin1String("Button"))
        return createButton(formField, parent);
    if (kind == QLatin1String("Browser"))
        return createWebView(formField, parent);
    if (kind == QLatin1String("ComboBox"))
        return createComboBox(formField, parent);
    if (kind == QLatin1String("CheckBox"))
        return createCheckBox(formField, parent);
    if (kind == QLatin1String("ProgressBar"))
        return createProgressBar(formField, parent);
    // A new kind needs its own branch above this line, or its fields show as empty places.
    return createUnknownWidget(kind, formField, parent);
}

QWidget *WidgetHelper::createUnknownWidget(const QString &kind, const QDomElement &formField, QWidget *parent)
{
    // An empty place that takes no focus, so the cursor passes it by. It answers with the
    // value the program gave it, and with nothing before that.
    auto *widget = new QWidget(parent);
    // The property exists from the start, so a reader gets an empty string and not an invalid
    // value before the program sets one.
    widget->setProperty(unknownWidgetValue, QString());
    const QString name = domAttribute(formField, QStringLiteral("name"));
    // Table columns build their widget more than once; the form gets one line per field.
    static QSet<QString> reported;
    // Guards the set that all calls share. The lock is held until the function returns, which
    // makes looking up and inserting one step: two threads cannot both report the same field.
    static QMutex reportedMutex;
    // Kind and name together: one name with two unknown kinds is reported twice, while nameless
    // fields of a kind share one line. The set is not emptied, so a form opened again stays quiet.
    const QString key = kind + QLatin1Char('/') + name;
    QMutexLocker lock(&reportedMutex);
    if (!reported.contains(key)) {
        reported.insert(key);
        qCWarning(lcForms).noquote() << QStringLiteral("Unknown widget type <%1> of field '%2': shown as an empty place")
                                            .arg(kind, name);
    }
    return widget;
}

Label *WidgetHelper::createLabel(const QDomElement &formField, QWidget *parent)
{
    factoryTrace("createLabel");
    const QDomElement display = widgetElement(formField);
    const bool hidden = domFlag(formField, QStringLiteral("hidden"));
    const bool noshow = domFlag(formField, QStringLiteral("noshow"));

    // false, because the hidden flag is weighed below together with the user's choice and noshow.
    Label *label = newLabel(formField, display, parent, false);
    // Compared in lower case, so "FORMONLY.total" matches too. Only the accessible name is
    // emptied; label->name keeps the full text.
    if (label->name.toLower().startsWith(QLatin1String("formonly.")))
        label->setAccessibleName(QString());
    // A number of characters that is only stored: no pixel size is set on the label here.
    label->fieldWidth = domNumber(display, QStringLiteral("width"));
    // The three flags are kept on the label besides their use here; nohidemenu has no effect in
    // this function.
    label->hidden = hidden;
    label->noshow = noshow;
    label->nohidemenu = domFlag(formField, QStringLiteral("nohidemenu"));

    // The user's choice counts only in a form window. There -1 means no choice, so a noshow label
    // is hidden at -1, shown at 0 and hidden at 1, while a hidden one stays hidden at any of them.
    if (qobject_cast<QMainWindow *>(parent)) {
        const int choice = VisibilitySettings::readFieldOverride(qobject_cast<FglForm *>(parent), label->colName, -1);
        if (choice > 0 || hidden || (choice == -1 && noshow))
            label->setVisible(false);
    }
    // For a label under another kind of parent this is the only test, and noshow does not hide it.
    if (hidden)
        label->setVisible(false);
    return label;
}

Label *WidgetHelper::createImage(const QDomElement &formField, QWidget *parent)
{
    factoryTrace("createImage");
    const QDomElement display = widgetElement(formField);
    const QString name = domAttribute(formField, QStringLiteral("name"));
    const QString colName = domAttribute(formField, QStringLiteral("colName"));
    const QString sqlTabName = domAttribute(formField, QStringLiteral("sqlTabName"));
    const bool hidden = domFlag(formField, QStringLiteral("hidden"));
    const bool autoScale = domFlag(display, QStringLiteral("autoScale"));
    const int pixelWidth = domNumber(display, QStringLiteral("pixelWidth"));
    const int pixelHeight = domNumber(display, QStringLiteral("pixelHeight"));

    // The byte arrays made by toUtf8 live until the end of this statement, so the pointers are
    // good for the call but must not be stored.
    fprintf(stderr, ">>> createImage: name=%s colName=%s tabName=%s w=%d h=%d hidden=%d\n",
            name.toUtf8().constData(), colName.toUtf8().constData(), sqlTabName.toUtf8().constData(),
            pixelWidth, pixelHeight, hidden ? 1 : 0);

    // The hidden flag read here matters for the logo panel only, since other images start
    // invisible anyway.
    Label *label = newLabel(formField, display, parent, true);
    // Pixels here, whereas createLabel stores characters in the same member; isImage tells the two
    // apart.
    label->fieldWidth = pixelWidth;
    label->isImage = true;
    label->autoScale = autoScale;
    label->action = domAttribute(display, QStringLiteral("action"));

    // This one column name stands for a panel built in code; other images start empty and wait for
    // their value.
    if (colName != QLatin1String("brisel_logo")) {
        label->setPixmap(QPixmap());
        label->setFixedSize(pixelWidth, pixelHeight);
        // The box repeats the fixed size from the XML, so the space meant for the picture can be
        // read from the label itself.
        label->boxWidth = pixelWidth;
        label->boxHeight = pixelHeight;
        // Invisible until a value gives it something to show.
        label->setVisible(false);
    } else {
        // No setVisible(false) in this branch: the panel has its content already and shows at once
        // unless the field is hidden.
        label->setFixedSize(pixelWidth, pixelHeight);
        buildLogoPanel(label);
    }
    return label;
}

Button *WidgetHelper::createButton(const QDomElement &formField, QWidget *parent)
{
    factoryTrace("createButton");
    const QDomElement display = widgetElement(formField);
    auto *button = new Button(parent);
    applyCommon(button, formField, display, true);
    button->name = domAttribute(formField, QStringLiteral("name"));
    button->colName = domAttribute(formField, QStringLiteral("colName"));
    button->defaultValue = domAttribute(formField, QStringLiteral("defaultValue"));
    button->action = domAttribute(display, QStringLiteral("action"));
    // Measured with the button's current font. Only the width is fixed; the height stays with the
    // button's own size hint and the layout.
    button->setFixedWidth(buttonWidth(button, domNumber(display, QStringLiteral("width"))));
    return button;
}

CheckBox *WidgetHelper::createCheckBox(const QDomElement &formField, QWidget *parent)
{
    factoryTrace("createCheckBox");
    const QDomElement display = widgetElement(formField);
    auto *box = new CheckBox(domAttribute(display, QStringLiteral("text")), nullptr);
    adoptPolished(box, parent);
    // The check box stays visible whatever the field's hidden flag says.
    applyCommon(box, formField, display, false);
    // A field that must not be null has no use for a third state, so the box is limited to two and
    // starts unchecked. Without notNull the states stay as the constructor set them.
    if (domFlag(formField, QStringLiteral("notNull"))) {
        box->setTristate(false);
        box->setCheckState(Qt::Unchecked);
    }
    box->setFixedWidth(charFieldWidth(box, domNumber(display, QStringLiteral("width"))));
    box->defaultValue = domAttribute(formField, QStringLiteral("defaultValue"));
    const QString checked = domAttribute(display, QStringLiteral("valueChecked"));
    // An absent or empty attribute leaves the value the class starts with, and the same goes for
    // valueUnchecked; an empty string therefore cannot be chosen as a value from the XML.
    if (!checked.isEmpty())
        box->valueChecked = checked;
    const QString unchecked = domAttribute(display, QStringLiteral("valueUnchecked"));
    if (!unchecked.isEmpty())
        box->valueUnchecked = unchecked;
    box->setFixedHeight(lineFieldHeight(domNumber(display, QStringLiteral("height"))));
    return box;
}

ComboBox *WidgetHelper::createComboBox(const QDomElement &formField, QWidget *parent)
{
    factoryTrace("createComboBox");
    const QDomElement display = widgetElement(formField);
    auto *combo = new ComboBox(nullptr);
    adoptPolished(combo, parent);
    // The hidden flag is honoured here, unlike for the check box.
    applyCommon(combo, formField, display, true);
    combo->colName = domAttribute(formField, QStringLiteral("colName"));
    combo->sqlTabName = domAttribute(formField, QStringLiteral("sqlTabName"));
    combo->defaultValue = domAttribute(formField, QStringLiteral("defaultValue"));
    // The width comes from the XML and not from the items, which are added only afterwards; a
    // longer item text does not widen the box.
    combo->setFixedWidth(charFieldWidth(combo, domNumber(display, QStringLiteral("width"))));
    combo->setFixedHeight(lineFieldHeight(domNumber(display, QStringLiteral("height"))));
    // Walks the child nodes in document order, which becomes the order of the list. Text, comments
    // and other elements do not have the tag Item and are passed over.
    for (QDomNode node = display.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement item = node.toElement();
        if (item.tagName() == QLatin1String("Item"))
            combo->addItem(domAttribute(item, QStringLiteral("name")), domAttribute(item, QStringLiteral("text")));
    }
    return combo;
}

ProgressBar *WidgetHelper::createProgressBar(const QDomElement &formField, QWidget *parent)
{
    factoryTrace("createProgressBar");
    const QDomElement display = widgetElement(formField);
    auto *bar = new ProgressBar(parent);
    applyCommon(bar, formField, display, true);
    bar->setFixedWidth(charFieldWidth(bar, domNumber(display, QStringLiteral("width"))));
    // Minimum first: a maximum below it pulls the minimum down (both 0 is the busy indicator).
    bar->setMinimum(domNumber(display, QStringLiteral("valueMin")));
    // With valueMin 10 and valueMax 5 the range ends as 5 to 5.
    bar->setMaximum(domNumber(display, QStringLiteral("valueMax")));
    bar->setFixedHeight(lineFieldHeight(domNumber(display, QStringLiteral("height"))));
    return bar;
}

// Builds the browser field, or a text label in its place if the web module gives none. Identity,
// hidden flag and size are applied to whichever of the two came out, so the form keeps its layout
// either way.
QWidget *WidgetHelper::createWebView(const QDomElement &formField, QWidget *parent)
{
    factoryTrace("createWebView");
    const QDomElement display = widgetElement(formField);
    const WebFactories *factories = WebModule::factories();
    QWidget *widget = factories ? factories->createWebField(parent) : nullptr;
    // view is null both when there are no factories and when the widget made is no WebField; the
    // members and the address below are set only if it is not.
    WebField *view = qobject_cast<WebField *>(widget);
    if (!view) {
        // Without the web module the field says so in its place; the form stays usable.
        delete widget;
        auto *label = new QLabel(WebModule::unavailableText(), parent);
        label->setWordWrap(true);
        widget = label;
    }
    // Runs after the fallback is chosen, so the label answers to the same names and hides with the
    // same flag as the web field would.
    applyCommon(widget, formField, display, true);
    if (view) {
        view->name = domAttribute(formField, QStringLiteral("name"));
        view->colName = domAttribute(formField, QStringLiteral("colName"));
        view->defaultValue = domAttribute(formField, QStringLiteral("defaultValue"));
    }

    const int pixelWidth = domNumber(display, QStringLiteral("pixelWidth"));
    const int pixelHeight = domNumber(display, QStringLiteral("pixelHeight"));
    // A pixel size wins over the size in characters or lines, and width and height are decided
    // separately. With pixelWidth 0, width 40, an average character of 7 and factor 1 the width is
    // 290, while a pixelHeight of 300 is taken as it is.
    widget->setFixedWidth(pixelWidth >= 1 ? pixelWidth : charFieldWidth(widget, domNumber(display, QStringLiteral("width"))));
    widget->setFixedHeight(pixelHeight > 0 ? pixelHeight : lineFieldHeight(domNumber(display, QStringLiteral("height"))));

    const QString url = domAttribute(display, QStringLiteral("url"));
    // Loading comes last, when the view has its names and size. The tolerant mode lets QUrl mend
    // small slips such as a space in the address; the fallback label ignores the address.
    if (view && !url.isEmpty())
        view->loadAddress(QUrl(url, QUrl::TolerantMode));
    return widget;
}
