#pragma once

#include <QDomDocument>
#include <QList>
#include <QWidget>

class FormField;

// Builds the widget tree of a form from its form XML; the parser is itself the form widget.
class XmlParser : public QWidget
{
    Q_OBJECT

public:
    explicit XmlParser(QWidget *parent = nullptr);

    void parseForm(QDomDocument form);
    QWidget *getFormWidget() { return this; }
    // Every object registered as a field, in parser order (field widgets, label fields,
    // column delegates).
    QList<QObject *> getFieldList() const { return m_fieldList; }
    // The field widgets without the label fields.
    QList<QWidget *> getFieldListConst() const { return m_fieldListConst; }
    QList<FormField *> getFglFields() const { return m_fglFields; }

    void handleRecordView(const QDomElement &element);
    void handleTableColumn(const QDomElement &element);
    void followPaneWidth(const QDomElement &element);
    QWidget *makeSplitter(const QDomElement &element);

private:
    QList<QObject *> m_fieldList;
    QList<QWidget *> m_fieldListConst;
    QList<FormField *> m_fglFields;
};
