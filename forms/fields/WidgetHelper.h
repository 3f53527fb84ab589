#pragma once

#include <QDomElement>
#include <QString>

class ButtonEdit;
class DateEdit;
class Edit;
class QLineEdit;
class QObject;
class QWidget;
class TextEdit;

// The widget factory and the field access of the field widgets.
class WidgetHelper
{
public:
    static QWidget *createFormWidget(const QDomElement &element, QWidget *parent);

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

    // Line, button, date and multi-line fields.
    static Edit *createEdit(const QDomElement &formField, QWidget *parent);
    static ButtonEdit *createButtonEdit(const QDomElement &formField, QWidget *parent);
    static DateEdit *createDateEdit(const QDomElement &formField, QWidget *parent);
    static TextEdit *createTextEdit(const QDomElement &formField, QWidget *parent);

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
