#pragma once

#include "FglTypes.h"

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QTableView;
class QWidget;

// The input state of one 4GL dialog (MENU, INPUT, CONSTRUCT, DISPLAY ARRAY, INPUT ARRAY): its
// fields and screen-record tables, its options, the events parked while a nested dialog runs
// and the widget that last had the focus. Created, filled and deleted by the screen handler.
class Context : public QObject
{
    Q_OBJECT

public:
    explicit Context(QObject *parent = nullptr);
    ~Context() override;

    // The dialog's members in the order they were added, each once. A screen-array column
    // (a delegate, which is no widget) is listed as its table; a destroyed entry gives null.
    QList<QWidget *> fieldList() const;
    // The same entries as they were added: widgets and column delegates; null once destroyed.
    QList<QObject *> fieldObjects() const;
    // The number of entries of either list, without building one.
    int fieldCount() const { return int(m_fields.size()); }

    // Adds a field (a field widget or a screen-array column delegate).
    void addField(QObject *field);
    // Adds a screen-record table; input is true for INPUT ARRAY.
    void addScreenRecord(QWidget *screenRec, bool input);

    QWidget *lastFocusWidget() const;
    void setLastFocusWidget(QWidget *widget);

    // Dialog options (ARRLINE, SCRLINE, ARRCOUNT, MAXARRSIZE, NONEWLINES, WITHOUT_DEFAULTS,
    // WRAP, ...). Reading a missing option stores it with 0, as the option table always did.
    void setOption(QString name, int value);
    int option(const QString &name) const;
    bool hasOption(const QString &name) const { return m_options.contains(name); }
    void checkOptions();
    void refreshInputArrayAttributes();

    // The 4GL values of one array row (0-based, in the order the table shows its rows),
    // followed by the values of the dialog's other fields.
    QStringList getScreenRecordValues(int row) const;
    // For each position of getScreenRecordValues: whether the value is a password's.
    QList<bool> screenRecordSecrets() const;
    // A field whose value is never shown (password entry).
    static bool isSecretField(const QObject *field);

    // The tables of the field list, in list order.
    QList<QTableView *> tables() const;

    // Set when ARRCOUNT is set while a table is attached; read and cleared by the reply.
    bool arrCountChanged = false;
    // Events that waited in the form's queue when a nested dialog started.
    QList<Fgl::Event> parkedEvents;
    // Fgl::State of the dialog, 0 before the screen handler sets it.
    int state = 0;
    // Lowest 1-based row inserted or deleted since the last reply, 0 when none.
    int firstChangedRow = 0;

public slots:
    void screenRecordRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void screenRecordColumnChanged(const QModelIndex &current, const QModelIndex &previous);
    void focusChanged();

signals:
    void fieldEvent(Fgl::Event event);

private:
    bool contains(const QObject *object) const;
    void collectScreenRecord(int row, QStringList *values, QList<bool> *secret) const;
    void trace(const char *function, const QString &arguments) const;

    QList<QPointer<QObject>> m_fields;
    // Every address ever added: a form adds its fields one by one, and scanning the list for
    // each would grow with the square of the field count.
    QSet<const QObject *> m_added;
    mutable QMap<QString, int> m_options;
    QPointer<QWidget> m_lastFocusWidget;
};
