/*
 * Keeps the description of one form field as plain values and writes some of them out as XML. The
 * getters and setters trace their call before they touch the member. A setter stores what it is
 * given, without a check or a change signal, so a caller that needs others to know must tell them
 * itself.
 */
#include "FormField.h"

#include "Trace.h"

namespace {
// Supplies the class name for the members below. A member function called trace would hide this
// one inside the class.
void trace(const char *function, const char *arguments)
{
    TESK::trace("FormField", function, arguments);
}
} // namespace

FormField::FormField(QObject *parent)
    : QObject(parent)
{
    trace("FormField", "QObject *parent");
}

QString FormField::name() const
{
    trace("name", "");
    return m_name;
}

void FormField::setName(QString name)
{
    trace("setName", "QString name");
    m_name = name;
}

QString FormField::colName() const
{
    trace("colName", "");
    return m_colName;
}

void FormField::setColName(QString colName)
{
    trace("setColName", "QString colName");
    m_colName = colName;
}

QString FormField::sqlTabName() const
{
    trace("sqlTabName", "");
    return m_sqlTabName;
}

void FormField::setSqlTabName(QString tabName)
{
    trace("setSqlTabName", "QString tabName");
    m_sqlTabName = tabName;
}

QString FormField::sqlType() const
{
    trace("sqlType", "");
    return m_sqlType;
}

void FormField::setSqlType(QString sqlType)
{
    trace("setSqlType", "QString sqlType");
    m_sqlType = sqlType;
}

bool FormField::noEntry() const
{
    trace("noEntry", "");
    return m_noEntry;
}

void FormField::setNoEntry(bool noEntry)
{
    trace("setNoEntry", "bool noEntry");
    m_noEntry = noEntry;
}

bool FormField::notNull() const
{
    trace("notNull", "");
    return m_notNull;
}

void FormField::setNotNull(bool notNull)
{
    trace("setNotNull", "bool notNull");
    m_notNull = notNull;
}

bool FormField::hidden() const
{
    trace("hidden", "");
    return m_hidden;
}

void FormField::setHidden(bool hidden)
{
    trace("setHidden", "bool hidden");
    m_hidden = hidden;
}

bool FormField::required() const
{
    trace("required", "");
    return m_required;
}

void FormField::setRequired(bool req)
{
    trace("setRequired", "bool req");
    m_required = req;
}

int FormField::fieldId() const
{
    trace("fieldId", "");
    return m_fieldId;
}

void FormField::setFieldId(int id)
{
    trace("setFieldId", "int id");
    m_fieldId = id;
}

int FormField::tabIndex() const
{
    trace("tabIndex", "");
    return m_tabIndex;
}

void FormField::setTabIndex(int ti)
{
    trace("setTabIndex", "int ti");
    m_tabIndex = ti;
}

bool FormField::touched() const
{
    trace("touched", "");
    return m_touched;
}

QString FormField::defaultValue() const
{
    trace("defaultValue", "");
    return m_defaultValue;
}

void FormField::setDefaultValue(QString val)
{
    trace("setDefaultValue", "QString val");
    m_defaultValue = val;
}

// One widget per descriptor: a second call replaces the first, and the widget's parent is left as
// it is.
void FormField::addField(QWidget *widget)
{
    trace("addField", "QWidget *widget");
    m_widget = widget;
}

// Returns a document whose single root element carries six of the values as attributes. The
// noEntry, notNull, hidden and required flags, the touched state, the default value and the widget
// are not written, so a field cannot be fully rebuilt from it.
QDomDocument FormField::toXML() const
{
    trace("toXML", "");
    // The braces keep this a variable: with QString() the line would declare a function.
    QDomDocument doc(QString{});
    // metaObject is virtual, so a derived class with its own Q_OBJECT gets its own name as the
    // tag.
    QDomElement element = doc.createElement(QString::fromLatin1(metaObject()->className()));
    // Reading through the getters traces each of them too: one call of toXML makes seven trace
    // calls, its own included.
    element.setAttribute(QStringLiteral("name"), name());
    element.setAttribute(QStringLiteral("colName"), colName());
    element.setAttribute(QStringLiteral("fieldId"), QString::number(fieldId()));
    element.setAttribute(QStringLiteral("sqlTabName"), sqlTabName());
    element.setAttribute(QStringLiteral("sqlType"), sqlType());
    element.setAttribute(QStringLiteral("tabIndex"), QString::number(tabIndex()));
    // createElement only makes the element; without this step the returned document would be
    // empty.
    doc.appendChild(element);
    return doc;
}
