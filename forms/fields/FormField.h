#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>

class QWidget;

// The descriptor of one form field as the form XML gives it: the 4GL identity of the field.
// Passive: its live state (value, "touched") lives in the field widget.
class FormField : public QObject
{
    Q_OBJECT

public:
    explicit FormField(QObject *parent = nullptr);

    QString name() const;
    void setName(QString name);
    QString colName() const;
    void setColName(QString colName);
    QString sqlTabName() const;
    void setSqlTabName(QString tabName);
    QString sqlType() const;
    void setSqlType(QString sqlType);
    bool noEntry() const;
    void setNoEntry(bool noEntry);
    bool notNull() const;
    void setNotNull(bool notNull);
    bool hidden() const;
    void setHidden(bool hidden);
    bool required() const;
    void setRequired(bool req);
    int fieldId() const;
    void setFieldId(int id);
    int tabIndex() const;
    void setTabIndex(int ti);
    // Always false: whether a field was edited is the widget's "touched" property.
    bool touched() const;
    QString defaultValue() const;
    void setDefaultValue(QString val);

    // Records the widget made for the field. It may be deleted before the descriptor (a
    // screen-array column measures a widget and drops it), so it is never dereferenced here.
    void addField(QWidget *widget);
    QWidget *widget() const { return m_widget; }

    QDomDocument toXML() const;

private:
    QString m_name;
    QString m_colName;
    QString m_sqlTabName;
    QString m_sqlType;
    QString m_defaultValue;
    bool m_noEntry = false;
    bool m_notNull = false;
    bool m_required = false;
    bool m_hidden = false;
    int m_fieldId = -1;
    int m_tabIndex = -1;
    bool m_touched = false;
    QWidget *m_widget = nullptr;
};
