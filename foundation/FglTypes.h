#pragma once

#include <QHash>
#include <QMetaType>
#include <QPersistentModelIndex>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

#include <atomic>

// The shared vocabulary of the 4GL side: column types, events and handlers, dialog states
// and the 4GL environment the server sends at program start-up. No user interface here.
namespace Fgl {

// Informix SQL type codes. NULL is a macro in C++, so the code 9 is spelled NULL_TYPE.
enum DataType {
    CHAR = 0,
    SMALLINT = 1,
    INTEGER = 2,
    FLOAT = 3,
    SMALLFLOAT = 4,
    DECIMAL = 5,
    SERIAL = 6,
    DATE = 7,
    MONEY = 8,
    NULL_TYPE = 9,
    DATETIME = 10,
    BYTE = 11,
    TEXT = 12,
    VARCHAR = 13,
    INTERVAL = 14
};

// Handler kinds, numbered after the protocol's event names without "_EVENT".
enum EventType {
    BEFORE_FIELD = 0,
    AFTER_FIELD = 1,
    BEFORE_ROW = 2,
    AFTER_ROW = 3,
    MENUACTION = 4,
    ON_ACTION = 5,
    ONKEY = 6,
    BEFORE_INPUT = 7,
    BEFORE_MENU = 7,
    AFTER_INPUT = 8,
    BEFORE_CONSTRUCT = 9,
    AFTER_CONSTRUCT = 10,
    BEFORE_DISPLAY = 11,
    AFTER_DISPLAY = 12,
    BEFORE_INSERT_DELETE = 15,
    AFTER_INSERT_DELETE = 16,
    BEFORE_INSERT = 17,
    AFTER_INSERT = 18,
    BEFORE_DELETE = 19,
    AFTER_DELETE = 20,
    ARRAY_ACTION = 21
};

// Dialog states a form keeps as a stack.
enum State {
    MENU = 1,
    INPUT = 2,
    CONSTRUCT = 3,
    DISPLAYARRAY = 4,
    INPUTARRAY = 5
};

// One queued event or one registered handler; held by value in lists and signals.
struct Event
{
    Event();
    Event(const Event &other);
    Event(Event &&other) noexcept;
    Event &operator=(const Event &other);
    Event &operator=(Event &&other) noexcept;
    ~Event();

    int type;                       // an EventType value
    QString id;                     // reply ID; "ACCEPT"/"INTERRUPT"; comma-joined in a cell move
    QString attribute;              // field name, key code as decimal text, or action name
    QString inField;                // INFIELD of the reply; empty: the focused field
    int leaveCount;                 // leading leave ids of a batched cell move
    QPersistentModelIndex cell;     // cell the event refers to (the cell left in a move)
    QPersistentModelIndex nextCell; // the cell entered in a move
    bool cellMove;
};

// One column link of a form's record view: the column name and the index of its field
// object in the form's field list.
struct Link
{
    QString colName;
    int fieldIdRef = -1;
};

// The 4GL environment of the running programs. Written on the GUI thread by the screen
// handler, read from protocol threads too, hence the lock; a missing name reads as empty.
class Env
{
public:
    QString value(const QString &name) const;
    QString value(const QString &name, const QString &defaultValue) const;
    QString operator[](const QString &name) const { return value(name); }
    bool contains(const QString &name) const;
    void insert(const QString &name, const QString &value);
    void remove(const QString &name);
    void clear();
    QStringList keys() const;
    QHash<QString, QString> snapshot() const;
    // Grows with every change: what a reader derives from the environment stays valid while
    // this stays the same. Read it before the values.
    quint64 changes() const { return m_changes.load(std::memory_order_acquire); }

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, QString> m_values;
    std::atomic<quint64> m_changes{0};
};

extern Env env;

// The column type of a 4GL type name as a form describes it ("DECIMAL(16,2)", "CHAR(10)").
DataType decodeDataType(QString name);

// EventType value of a protocol event name ("ONKEY_EVENT" gives 6); -1 for a name that
// registers nothing ("MENUACTION_EVENT" and every unknown name).
int eventTypeForName(const QString &name);

// State of a protocol dialog-type name ("DISPLAYARRAY" gives 4); 0 for any other name.
int stateForName(const QString &name);

// A variable of the client's own process environment (not Fgl::env): the text between
// the first and the second "=" of its entry; empty when there is no such entry.
QString getValueFromEnv(QString name);

} // namespace Fgl

Q_DECLARE_METATYPE(Fgl::Event)
