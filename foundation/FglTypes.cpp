/*
 * Holds the environment store that several threads share, and turns protocol names into the
 * numeric column types, event kinds and dialog states. Env guards its hash with a read-write lock:
 * readers share it, while insert, remove and clear take it alone and raise the change counter
 * before they release it. The lookups of types, events and states depend only on the name passed
 * in and answer an unknown name with a fixed fallback value.
 */
#include "FglTypes.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace Fgl {

Env env;

// Type 0 is BEFORE_FIELD, a real kind, so the type alone does not tell a default event from a
// filled one. Both cell indexes start invalid.
Event::Event()
    : type(BEFORE_FIELD), leaveCount(0), cellMove(false)
{
}

Event::Event(const Event &other) = default;
Event::Event(Event &&other) noexcept = default;
Event &Event::operator=(const Event &other) = default;
Event &Event::operator=(Event &&other) noexcept = default;
Event::~Event() = default;

QString Env::value(const QString &name) const
{
    QReadLocker locker(&m_lock);
    return m_values.value(name);
}

QString Env::value(const QString &name, const QString &defaultValue) const
{
    QReadLocker locker(&m_lock);
    return m_values.value(name, defaultValue);
}

bool Env::contains(const QString &name) const
{
    QReadLocker locker(&m_lock);
    return m_values.contains(name);
}

void Env::insert(const QString &name, const QString &value)
{
    QWriteLocker locker(&m_lock);
    m_values.insert(name, value);
    // Raised under the lock, after the hash has changed. A reader that took the counter first can
    // at worst pair an old count with new values and derive them once more; taken after the
    // values, a new count could hide stale ones.
    m_changes.fetch_add(1, std::memory_order_release);
}

void Env::remove(const QString &name)
{
    QWriteLocker locker(&m_lock);
    m_values.remove(name);
    // Counts even when the name was absent, which costs a reader no more than a needless refresh.
    m_changes.fetch_add(1, std::memory_order_release);
}

void Env::clear()
{
    QWriteLocker locker(&m_lock);
    m_values.clear();
    m_changes.fetch_add(1, std::memory_order_release);
}

QStringList Env::keys() const
{
    QReadLocker locker(&m_lock);
    return m_values.keys();
}

QHash<QString, QString> Env::snapshot() const
{
    QReadLocker locker(&m_lock);
    // The copy shares its data with m_values until one of them changes, so it is cheap and later
    // inserts do not show in it.
    return m_values;
}

// Matching is case-sensitive. A name that fits no rule, BYTE and TEXT included, gives CHAR.
DataType decodeDataType(QString name)
{
    const QString trimmed = name.trimmed();
    // Prefix rules first: these names carry a length, precision or qualifier.
    if (trimmed.startsWith(QLatin1String("DECIMAL")))
        return DECIMAL;
    if (trimmed.startsWith(QLatin1String("CHAR")))
        return CHAR;
    if (trimmed.startsWith(QLatin1String("VARCHAR")))
        return VARCHAR;
    // Must come before the DATE test: "DATETIME YEAR TO SECOND" also starts with "DATE" and would
    // otherwise be taken for a plain date.
    if (trimmed.startsWith(QLatin1String("DATETIME")))
        return DATETIME;
    if (trimmed.startsWith(QLatin1String("DATE")))
        return DATE;
    if (trimmed.startsWith(QLatin1String("INTERVAL")))
        return INTERVAL;
    // Forms send these bare; they are matched as sent.
    if (name == QLatin1String("SERIAL"))
        return SERIAL;
    if (name == QLatin1String("SMALLINT"))
        return SMALLINT;
    if (name == QLatin1String("INTEGER"))
        return INTEGER;
    if (name == QLatin1String("FLOAT"))
        return FLOAT;
    if (name == QLatin1String("SMALLFLOAT"))
        return SMALLFLOAT;
    if (trimmed.startsWith(QLatin1String("MONEY")))
        return MONEY;
    return CHAR;
}

int eventTypeForName(const QString &name)
{
    // BEFORE_INPUT and BEFORE_MENU are both 7, so the result does not tell which of the two names
    // was given.
    static const QHash<QString, int> types = {
        {QStringLiteral("BEFORE_FIELD_EVENT"), BEFORE_FIELD},
        {QStringLiteral("AFTER_FIELD_EVENT"), AFTER_FIELD},
        {QStringLiteral("BEFORE_ROW_EVENT"), BEFORE_ROW},
        {QStringLiteral("AFTER_ROW_EVENT"), AFTER_ROW},
        {QStringLiteral("ON_ACTION_EVENT"), ON_ACTION},
        {QStringLiteral("ONKEY_EVENT"), ONKEY},
        {QStringLiteral("BEFORE_INPUT_EVENT"), BEFORE_INPUT},
        {QStringLiteral("BEFORE_MENU_EVENT"), BEFORE_MENU},
        {QStringLiteral("AFTER_INPUT_EVENT"), AFTER_INPUT},
        {QStringLiteral("BEFORE_CONSTRUCT_EVENT"), BEFORE_CONSTRUCT},
        {QStringLiteral("AFTER_CONSTRUCT_EVENT"), AFTER_CONSTRUCT},
        {QStringLiteral("BEFORE_DISPLAY_EVENT"), BEFORE_DISPLAY},
        {QStringLiteral("AFTER_DISPLAY_EVENT"), AFTER_DISPLAY},
        {QStringLiteral("BEFORE_INSERT_DELETE_EVENT"), BEFORE_INSERT_DELETE},
        {QStringLiteral("AFTER_INSERT_DELETE_EVENT"), AFTER_INSERT_DELETE},
        {QStringLiteral("BEFORE_INSERT_EVENT"), BEFORE_INSERT},
        {QStringLiteral("AFTER_INSERT_EVENT"), AFTER_INSERT},
        {QStringLiteral("BEFORE_DELETE_EVENT"), BEFORE_DELETE},
        {QStringLiteral("AFTER_DELETE_EVENT"), AFTER_DELETE},
    };
    // MENUACTION is the client's own kind for a chosen menu command: its protocol name
    // registers no handler.
    return types.value(name, -1);
}

int stateForName(const QString &name)
{
    static const QHash<QString, int> states = {
        {QStringLiteral("MENU"), MENU},
        {QStringLiteral("INPUT"), INPUT},
        {QStringLiteral("CONSTRUCT"), CONSTRUCT},
        {QStringLiteral("DISPLAYARRAY"), DISPLAYARRAY},
        {QStringLiteral("INPUTARRAY"), INPUTARRAY},
    };
    // State values start at 1, which leaves 0 free to mean no state.
    return states.value(name, 0);
}

// For an entry X=a=b the result is "a": the value "a=b" is cut at its own first "=".
QString getValueFromEnv(QString name)
{
    // An entry's name ends at its first "=", so such a name can match no entry.
    if (name.isEmpty() || name.contains(QLatin1Char('=')))
        return QString();
    // qEnvironmentVariable takes Qt's environment lock; the value ends at its own first "=".
    return qEnvironmentVariable(name.toLocal8Bit().constData()).section(QLatin1Char('='), 0, 0);
}

} // namespace Fgl
