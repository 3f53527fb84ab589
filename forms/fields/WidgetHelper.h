#pragma once

#include <QDomElement>
#include <QString>

class FormField;
class QLineEdit;
class QObject;
class QWidget;

// The widget factory and the field access of the field widgets.
class WidgetHelper
{
public:
    static QWidget *createFormWidget(const QDomElement &element, QWidget *parent);
    // The descriptor of a field element, owned by parent.
    static FormField *createFormField(const QDomElement &formField, QWidget *parent);

    static bool isFieldWidget(QObject *object);
    static QString fieldText(QObject *field);
    static void setFieldText(QObject *field, QString value);
    static void setTextUncut(QLineEdit *edit, const QString &text);
    static void copy(QObject *field);
    static QString getWidgetTabName(QObject *widget);
    static QString getWidgetColName(QObject *widget);
    // -1 means no attribute.
    static void setDisplayAttributes(int attr, QWidget *widget);
    static QString fitBytes(const QString &text, int limit);
};
