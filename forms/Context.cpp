#include "Context.h"

#include <QWidget>

Context::Context(QObject *parent)
    : QObject(parent)
{
}

QList<QWidget *> Context::fieldList() const
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &field : m_fields)
        result << field.data();
    return result;
}

void Context::addField(QWidget *field)
{
    if (field && !m_fields.contains(field))
        m_fields.append(field);
}

void Context::addScreenRecord(QWidget *table, bool input)
{
    Q_UNUSED(table);
    Q_UNUSED(input);
}

QWidget *Context::lastFocusWidget() const
{
    return m_lastFocusWidget.data();
}

void Context::setLastFocusWidget(QWidget *widget)
{
    m_lastFocusWidget = widget;
}

void Context::setOption(QString name, int value)
{
    m_options.insert(name, value);
}

int Context::option(const QString &name) const
{
    return m_options.value(name, 0);
}

void Context::checkOptions()
{
}

void Context::refreshInputArrayAttributes()
{
}

void Context::screenRecordRowChanged()
{
}

QStringList Context::getScreenRecordValues() const
{
    return {};
}

void Context::focusChanged()
{
}
