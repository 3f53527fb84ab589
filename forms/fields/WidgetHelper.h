#pragma once

#include <QDomElement>
#include <QString>

class Button;
class ButtonEdit;
class CheckBox;
class ComboBox;
class DateEdit;
class Edit;
class FormField;
class Label;
class ProgressBar;
class QLineEdit;
class QObject;
class QWidget;
class TextEdit;

// The widget factory and the field access of the field widgets.
class WidgetHelper
{
public:
    // ---- widget factory: descriptor and widget of a FormField, Matrix or TableColumn element ----
    static FormField *createFormField(const QDomElement &formField, QWidget *parent);
    // Never null: an unknown widget element gives a plain QWidget. `parent` is the form (or
    // other owner) the field belongs to; an edit is made in `home` where one is given, the
    // widget its layout puts it in, so it is not moved there afterwards.
    static QWidget *createFormWidget(const QDomElement &formField, QWidget *parent, QWidget *home = nullptr);
    static Label *createLabel(const QDomElement &formField, QWidget *parent);
    static Label *createImage(const QDomElement &formField, QWidget *parent);
    static Button *createButton(const QDomElement &formField, QWidget *parent);
    static QWidget *createWebView(const QDomElement &formField, QWidget *parent);
    static ComboBox *createComboBox(const QDomElement &formField, QWidget *parent);
    static CheckBox *createCheckBox(const QDomElement &formField, QWidget *parent);
    static ProgressBar *createProgressBar(const QDomElement &formField, QWidget *parent);
    // A field element whose widget kind the client does not know: a plain widget and one warning.
    static QWidget *createUnknownWidget(const QString &kind, const QDomElement &formField, QWidget *parent);
    // The dynamic property in which the stand-in of an unknown widget kind keeps the program's value.
    static constexpr const char *unknownWidgetValue = "teskUnknownWidgetValue";
    static Edit *createEdit(const QDomElement &formField, QWidget *parent, QWidget *home = nullptr);
    static ButtonEdit *createButtonEdit(const QDomElement &formField, QWidget *parent);
    static DateEdit *createDateEdit(const QDomElement &formField, QWidget *parent);
    static TextEdit *createTextEdit(const QDomElement &formField, QWidget *parent);
    // ---- end of the widget factory ----

    static bool isFieldWidget(QObject *object);
    static QString fieldText(QObject *field);
    static void setFieldText(QObject *field, QString value);
    static void setTextUncut(QLineEdit *edit, const QString &text);
    static void copy(QObject *field);
    static QString getWidgetTabName(QObject *widget);
    static QString getWidgetColName(QObject *widget);
    // -1 means no attribute.
    static bool setDisplayAttributes(int attr, QWidget *widget);
    static QString fitBytes(const QString &text, int limit);

    // Field values and names as the 4GL program sees them.
    static QString defaultFieldText(QObject *object);
    static void setDefaultFieldText(QObject *object);
    static void setValidator(QWidget *widget);
    static int getLengthBySqlType(const QString &sqlType);
    static QString getWidgetName(QObject *widget);
    static bool isFieldWidget(QObject *object, QString fieldName);
    static void cut(QObject *object);
    static void setFieldAttribute(QObject *object);
};
