#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>

class QWidget;

// The descriptor of one form field as the form XML gives it.
class FormField : public QObject
{
    Q_OBJECT

public:
    explicit FormField(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(QString name) { m_name = name; }
    QString colName() const { return m_colName; }
    void setColName(QString colName) { m_colName = colName; }
    QString sqlTabName() const { return m_sqlTabName; }
    void setSqlTabName(QString tabName) { m_sqlTabName = tabName; }
    QString sqlType() const { return m_sqlType; }
    void setSqlType(QString sqlType) { m_sqlType = sqlType; }
    QString defaultValue() const { return m_defaultValue; }
    void setDefaultValue(QString val) { m_defaultValue = val; }
    bool noEntry() const { return m_noEntry; }
    void setNoEntry(bool noEntry) { m_noEntry = noEntry; }
    bool notNull() const { return m_notNull; }
    void setNotNull(bool notNull) { m_notNull = notNull; }
    bool required() const { return m_required; }
    void setRequired(bool req) { m_required = req; }
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    int fieldId() const { return m_fieldId; }
    void setFieldId(int id) { m_fieldId = id; }
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int ti) { m_tabIndex = ti; }
    bool touched() const { return false; }

    void addField(QWidget *widget) { m_widget = widget; }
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
    QWidget *m_widget = nullptr;
};
