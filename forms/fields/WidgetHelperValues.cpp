// Field values as the 4GL program sees them, per kind of field widget, and the names of a
// field widget.
#include "WidgetHelper.h"

#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "FieldValidator.h"
#include "FglDates.h"
#include "Label.h"
#include "WebField.h"
#include "LineEdit.h"
#include "LowercaseValidator.h"
#include "Trace.h"
#include "ProgressBar.h"
#include "TableView.h"
#include "TextEdit.h"
#include "TextHelpers.h"
#include "UppercaseValidator.h"
#include "Using.h"

#include <QRegularExpression>

namespace {

// Answer of the two text readers for a null object or a widget of no kind they know. An empty
// string means something else: a known widget that has no value.
const QString notFound = QStringLiteral("Widget not found");

} // namespace

// Tries one widget class after another, and the first cast that succeeds decides how the value is
// read. qobject_cast of a null object gives null, so a null object falls through to the last line
// without being touched.
QString WidgetHelper::fieldText(QObject *object)
{
    TESK::trace("WidgetHelper", "fieldText", "QObject *object");
    if (auto *label = qobject_cast<Label *>(object))
        return label->text();
    if (auto *button = qobject_cast<Button *>(object))
        return button->text();
    if (auto *view = qobject_cast<WebField *>(object))
        return view->address();
    if (auto *edit = qobject_cast<LineEdit *>(object)) {
        // The displayed text is first turned back from its format into the program's form. The
        // byte cut comes last because the two steps before it can change the length.
        const QString value = Fgl::tesk_to_fgl(edit->format, edit->text(), edit->dataType);
        const QString clean = TESK::sanitizeFieldText(value, edit->echoMode() != QLineEdit::Password, false);
        return fitBytes(clean, edit->byteLimit());
    }
    if (auto *edit = qobject_cast<TextEdit *>(object))
        return fitBytes(TESK::sanitizeFieldText(edit->toPlainText(), true, false), edit->byteLimit());
    // The program gets the data stored with the selected item, not the text the user sees. No
    // selection reads as an empty string.
    if (auto *box = qobject_cast<ComboBox *>(object))
        return box->currentIndex() < 0 ? QString() : box->currentData().toString();
    if (auto *box = qobject_cast<CheckBox *>(object)) {
        switch (box->checkState()) {
        case Qt::Checked:
            return box->valueChecked;
        case Qt::Unchecked:
            return box->valueUnchecked;
        // The partly checked state stands for neither value, so it reads as empty.
        default:
            return QString();
        }
    }
    if (auto *bar = qobject_cast<ProgressBar *>(object))
        return QString::number(bar->value());
    // Other widgets take part through a dynamic property. The test is whether the property exists,
    // so one that holds an empty string still counts as a field and does not end in notFound.
    if (const QVariant value = object ? object->property(unknownWidgetValue) : QVariant(); value.isValid())
        return value.toString();
    return notFound;
}

// Counterpart of fieldText, with the same choice by class. A null object, or a widget that is
// neither of a known class nor carries the property, is left alone without any report.
void WidgetHelper::setFieldText(QObject *object, QString fieldValue)
{
    TESK::trace("WidgetHelper", "setFieldText", "QObject *object, QString fieldValue");
    if (auto *label = qobject_cast<Label *>(object)) {
        // Text, picture, animation or PDF document, under the label's own file rules.
        label->showFieldValue(fieldValue);
    } else if (auto *button = qobject_cast<Button *>(object)) {
        button->setText(fieldValue);
    } else if (auto *view = qobject_cast<WebField *>(object)) {
        view->openAddress(fieldValue);
    } else if (auto *edit = qobject_cast<LineEdit *>(object)) {
        const QString text = Fgl::usingFunc(edit->format, fieldValue, edit->dataType, edit->picture).trimmed();
        // Recorded before the text goes in, because setText reports the change at once and its
        // handlers should already find the new size.
        edit->programValueSize = utf8Size(text);
        // Setting the same text again would still drop the selection and the undo history and move
        // the cursor to the end, so equal text is skipped.
        if (text != edit->text()) {
            setTextUncut(edit, text);
            // setText leaves the cursor at the end, which scrolls a long value to its tail. In a
            // disabled field the user cannot move back, so the start is shown.
            if (!edit->isEnabled())
                edit->setCursorPosition(0);
        }
    } else if (auto *edit = qobject_cast<TextEdit *>(object)) {
        const QString text = Fgl::usingFunc(QString(), fieldValue, Fgl::CHAR, QString());
        edit->programValueSize = utf8Size(text);
        if (edit->toPlainText() != text.trimmed())
            edit->setPlainText(text);
    } else if (auto *box = qobject_cast<ComboBox *>(object)) {
        const QString value = fieldValue.trimmed();
        // An empty value keeps the present selection. It does not clear the box.
        if (value.isEmpty())
            return;
        // The search compares item data, and the first match wins. With data "A" and "B", the
        // value "B " is trimmed and selects index 1, while "C" leaves -1 and so clears the
        // selection.
        int index = -1;
        for (int i = 0; i < box->count(); ++i) {
            if (box->itemData(i).toString() == value) {
                index = i;
                break;
            }
        }
        box->setCurrentIndex(index);
    } else if (auto *box = qobject_cast<CheckBox *>(object)) {
        // Both sides are compared without surrounding blanks, so a padded "Y " matches a checked
        // value "Y". A value matching neither side gives the third state where the box has one,
        // which fieldText reads back as empty. Otherwise the box is unchecked.
        const QString value = fieldValue.trimmed();
        if (value == box->valueChecked.trimmed())
            box->setCheckState(Qt::Checked);
        else if (value == box->valueUnchecked.trimmed())
            box->setCheckState(Qt::Unchecked);
        else
            box->setCheckState(box->isTristate() ? Qt::PartiallyChecked : Qt::Unchecked);
    } else if (auto *bar = qobject_cast<ProgressBar *>(object)) {
        // Only a whole decimal number counts: "40" gives 40, while "12.5" or an empty value gives
        // 0.
        bool ok = false;
        const int value = fieldValue.toInt(&ok, 10);
        bar->setValue(ok ? value : 0);
    } else if (object && object->property(unknownWidgetValue).isValid()) {
        // Written only where the property already exists. Creating it here would make fieldText
        // accept any object as a field.
        object->setProperty(unknownWidgetValue, fieldValue);
    }
}

// Reads the default without changing the widget. Labels have no branch of their own, so without
// the property they get notFound.
QString WidgetHelper::defaultFieldText(QObject *object)
{
    TESK::trace("WidgetHelper", "defaultFieldText", "QObject *object");
    if (auto *button = qobject_cast<Button *>(object))
        return button->defaultValue;
    if (auto *view = qobject_cast<WebField *>(object))
        return view->defaultValue;
    if (auto *edit = qobject_cast<LineEdit *>(object))
        return edit->defaultValue;
    if (auto *edit = qobject_cast<TextEdit *>(object))
        return edit->defaultValue;
    if (auto *box = qobject_cast<ComboBox *>(object))
        return box->defaultValue;
    if (auto *box = qobject_cast<CheckBox *>(object))
        return box->defaultValue;
    if (qobject_cast<ProgressBar *>(object))
        return QString();
    // Progress bars and property-based widgets are known fields without a default, hence empty and
    // not notFound.
    if (object && object->property(unknownWidgetValue).isValid())
        return QString();
    return notFound;
}

// Works on the widget directly and not through setFieldText, so the default is not run through the
// field's format.
void WidgetHelper::setDefaultFieldText(QObject *object)
{
    TESK::trace("WidgetHelper", "setDefaultFieldText", "QObject *object");
    if (auto *button = qobject_cast<Button *>(object)) {
        button->setText(button->defaultValue);
    } else if (auto *view = qobject_cast<WebField *>(object)) {
        view->loadAddress(QUrl(view->defaultValue, QUrl::TolerantMode));
    } else if (auto *edit = qobject_cast<LineEdit *>(object)) {
        // Inserted as typed, so the validator and the maximum length apply.
        edit->programValueSize = utf8Size(edit->defaultValue);
        // Emptied first, because insert adds at the cursor and would otherwise mix the default
        // with the old text.
        edit->clear();
        // Inserting nothing still reports a text change, which would mark the field touched.
        if (!edit->defaultValue.isEmpty())
            edit->insert(edit->defaultValue);
    } else if (auto *edit = qobject_cast<TextEdit *>(object)) {
        edit->programValueSize = utf8Size(edit->defaultValue);
        edit->setText(edit->defaultValue);
    } else if (auto *box = qobject_cast<ComboBox *>(object)) {
        // Runs one step past the last item on purpose: itemText gives an empty string there. With
        // 3 items and an empty default, i = 3 matches if no item has an empty text, and the index
        // becomes -1, no selection. A default that is not empty and matches no item leaves the
        // selection as it was.
        for (int i = 0; i <= box->count(); ++i) {
            if (box->itemText(i) == box->defaultValue) {
                box->setCurrentIndex(i < box->count() ? i : -1);
                break;
            }
        }
    } else if (auto *bar = qobject_cast<ProgressBar *>(object)) {
        bar->setValue(0);
    }
}

// Length in parentheses of a character type: for "CHAR(20)" open is 4 and close is 7, so the two
// characters from position 5 give 20. Returns 0 for other types, and setValidator takes 0 as no
// declared length. The test for "CHAR" is case-sensitive and also accepts longer names such as
// "VARCHAR(20)".
int WidgetHelper::getLengthBySqlType(const QString &sqlType)
{
    TESK::trace("WidgetHelper", "getLengthBySqlType", "const QString& sqlType");
    if (!sqlType.contains(QLatin1String("CHAR")))
        return 0;
    const int open = sqlType.indexOf(QLatin1Char('('));
    const int close = sqlType.indexOf(QLatin1Char(')'));
    // Covers absent parentheses, a closing one before the opening one, and "CHAR()", where open +
    // 1 equals close.
    if (open < 0 || open + 1 >= close)
        return 0;
    bool ok = false;
    const int length = sqlType.mid(open + 1, close - open - 1).toInt(&ok, 10);
    return ok ? length : 0;
}

// Sets the length limits of a line edit from its SQL type, then replaces its validator. It can be
// called again after the type changes, since everything is worked out anew from the field's
// current sqlType, shift, scroll and displayWidth.
void WidgetHelper::setValidator(QWidget *widget)
{
    QString pattern = QStringLiteral(".*");
    QString sqlType;
    QString shift;
    auto *edit = qobject_cast<LineEdit *>(widget);
    if (edit) {
        const int n = getLengthBySqlType(edit->sqlType);
        if (edit->scroll) {
            // A scrolling field takes at least 250 characters: CHAR(20) gives 250 and CHAR(300)
            // gives 300. The byte length is declared only for a character type, so a scrolling
            // INTEGER gets 250 characters and a byte length of 0.
            const int length = qMax(n, 250);
            edit->setMaxLength(length);
            edit->declaredByteLength = n > 0 ? length : 0;
        } else if (n <= 0) {
            // Without a character length, as for INTEGER or DATE, the width on the screen limits
            // the input.
            edit->setMaxLength(edit->displayWidth);
            edit->declaredByteLength = 0;
        } else {
            edit->setMaxLength(n);
            edit->declaredByteLength = n;
        }
        sqlType = edit->sqlType;
        shift = edit->shift;
    } else if (auto *text = qobject_cast<TextEdit *>(widget)) {
        // A multi-line field keeps its own length rules and takes no validator.
        Q_UNUSED(text);
        return;
    } else {
        return;
    }

    // These types narrow the accepted characters to digits, with a minus sign for all but SERIAL.
    // Other types keep the pattern that accepts everything.
    if (sqlType == QLatin1String("INTEGER") || sqlType == QLatin1String("SMALLINT"))
        pattern = QStringLiteral("^[-0-9]+$");
    else if (sqlType == QLatin1String("SERIAL"))
        pattern = QStringLiteral("^[0-9]+$");

    // The validator of an earlier type (CONSTRUCT switches to CHAR and back) goes.
    if (edit->fieldValidator) {
        // Detached before it is deleted, so the field does not keep using it. A validator that was
        // set from elsewhere stays in place at this point.
        if (edit->validator() == edit->fieldValidator)
            edit->setValidator(nullptr);
        delete edit->fieldValidator.data();
    }
    // Comes after the removal above, so a field that becomes a DATE also loses the validator of
    // its former type and gets no new one.
    if (sqlType == QLatin1String("DATE"))
        return;

    const QRegularExpression expression(pattern);
    QValidator *validator = nullptr;
    // The shift setting picks the validator class, while the pattern is the same for all three.
    // Each validator is a child of the field and is destroyed with it at the latest.
    if (shift.isEmpty())
        validator = new FieldValidator(expression, edit);
    else if (shift == QLatin1String("up"))
        validator = new UppercaseValidator(expression, edit);
    else if (shift == QLatin1String("down"))
        validator = new LowercaseValidator(expression, edit);
    // Reached with a shift value other than empty, "up" or "down": the field then has its length
    // limits but no new validator.
    if (!validator)
        return;
    edit->fieldValidator = validator;
    edit->setValidator(validator);
}

// Gives an empty string for widget kinds without a branch here and for null, not the notFound text
// of the value readers.
QString WidgetHelper::getWidgetName(QObject *widget)
{
    TESK::trace("WidgetHelper", "getWidgetName", "QObject* widget");
    if (auto *label = qobject_cast<Label *>(widget))
        return label->name;
    if (auto *view = qobject_cast<WebField *>(widget))
        return view->name;
    if (auto *edit = qobject_cast<LineEdit *>(widget))
        return edit->name;
    if (auto *edit = qobject_cast<TextEdit *>(widget))
        return edit->name;
    return QString();
}

QString WidgetHelper::getWidgetColName(QObject *widget)
{
    TESK::trace("WidgetHelper", "getWidgetColName", "QObject* widget");
    // A label's object name is its column name.
    if (auto *label = qobject_cast<Label *>(widget))
        return label->objectName();
    if (auto *edit = qobject_cast<LineEdit *>(widget))
        return edit->colName;
    if (auto *edit = qobject_cast<TextEdit *>(widget))
        return edit->colName;
    if (auto *box = qobject_cast<ComboBox *>(widget))
        return box->colName;
    // A table answers for the column of its current cell, so the result changes as the cursor
    // moves. Without a current cell the column asked for is -1.
    if (auto *table = qobject_cast<TableView *>(widget))
        return table->getColumnName(table->currentIndex().column());
    return QString();
}

QString WidgetHelper::getWidgetTabName(QObject *widget)
{
    TESK::trace("WidgetHelper", "getWidgetTabName", "QObject* widget");
    if (auto *label = qobject_cast<Label *>(widget))
        return label->sqlTabName;
    if (auto *edit = qobject_cast<LineEdit *>(widget))
        return edit->tabName;
    if (auto *edit = qobject_cast<TextEdit *>(widget))
        return edit->sqlTabName;
    if (auto *box = qobject_cast<ComboBox *>(widget))
        return box->sqlTabName;
    return QString();
}

bool WidgetHelper::isFieldWidget(QObject *object)
{
    TESK::trace("WidgetHelper", "isFieldWidget", "QObject *object");
    if (!object)
        return false;
    // inherits compares class names as text and also accepts derived classes. Renaming one of
    // these classes would therefore not fail to compile, but its widgets would stop being
    // recognised. Buttons, check boxes and combo boxes are not in the list.
    for (const char *name : {"LineEdit", "TextEdit", "Label", "WebView", "ProgressBar"}) {
        if (object->inherits(name))
            return true;
    }
    return false;
}

// Accepts either the field's name or its column name. An empty fieldName thus matches a field
// where one of the two is empty.
bool WidgetHelper::isFieldWidget(QObject *object, QString fieldName)
{
    TESK::trace("WidgetHelper", "isFieldWidget", "QObject *object, QString fieldName");
    if (auto *label = qobject_cast<Label *>(object))
        return label->name == fieldName || label->objectName() == fieldName;
    if (auto *view = qobject_cast<WebField *>(object))
        return view->name == fieldName || view->colName == fieldName;
    if (auto *edit = qobject_cast<LineEdit *>(object))
        return edit->name == fieldName || edit->colName == fieldName;
    if (auto *edit = qobject_cast<TextEdit *>(object))
        return edit->name == fieldName || edit->colName == fieldName;
    // A progress bar is not compared by name, so it answers only to an empty one.
    if (qobject_cast<ProgressBar *>(object))
        return fieldName.isEmpty();
    return false;
}

void WidgetHelper::copy(QObject *object)
{
    TESK::trace("WidgetHelper", "copy", "QObject* object");
    if (auto *edit = qobject_cast<LineEdit *>(object))
        edit->copy();
    else if (auto *edit = qobject_cast<TextEdit *>(object))
        edit->copy();
}

void WidgetHelper::cut(QObject *object)
{
    TESK::trace("WidgetHelper", "cut", "QObject* object");
    if (auto *edit = qobject_cast<LineEdit *>(object))
        edit->cut();
    else if (auto *edit = qobject_cast<TextEdit *>(object))
        edit->cut();
}

// Shows a program value in full, although QLineEdit cuts what setText gets at the maximum length.
void WidgetHelper::setTextUncut(QLineEdit *edit, const QString &text)
{
    if (!edit)
        return;
    // The limit is only raised, never lowered: with a limit of 10, a text of 14 characters makes
    // it 14, and a later short text leaves it there until the limit is set anew, as setValidator
    // does.
    if (edit->maxLength() < text.size())
        edit->setMaxLength(text.size());
    edit->setText(text);
}

void WidgetHelper::setFieldAttribute(QObject *object)
{
    Q_UNUSED(object);
}
