#pragma once

#include "FglTypes.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class FglForm;
class TableView;
class QXmlStreamWriter;

// The TRIGGERED reply element of one queued form event: the resolved handler id, cursor and
// buffer state, the current field, the array position and the values of the current dialog.
// Written with QXmlStreamWriter; a value's line feeds become character references, anything
// the user typed (also a literal "&#x0A;") reaches the 4GL program as typed.
class Response
{
public:
    // Builds the complete element. Ends the client through the fatal dialog when the event id
    // is empty or holds a character a reply id cannot have.
    Response(Fgl::Event event, FglForm *p_currForm, bool cursorPos);

    // Appends SVS with the dialog's field values (INPUT, CONSTRUCT).
    void addSyncValues();
    // Appends SYNCROWS with the rows to synchronise (INPUT ARRAY); row is 1-based, 0 for none.
    void addScreenRecSyncValues(QString id, int row);
    // ARRCOUNT, SCRLINE and ARRLINE from the table's current index and every row's texts.
    void addScreenRecSyncValues(TableView *table);

    // Attribute added after those of the builder (CNT, MAXCNT, ENVELOPEID).
    void setAttribute(const QString &name, const QString &value);
    QString attribute(const QString &name) const;

    // The element in the XML writer's indented form (one space per level, no declaration),
    // ending with a line feed. masked: password values written as "***", for the traces.
    QString text(bool masked = false) const;
    // True when a value of a password field is in the element.
    bool hasSecrets() const { return m_hasSecrets; }

    // The whole reply the screen handler sends for the first queued event of a form: one
    // element, or for a batched id ("12,13,14") one element per part with CNT and MAXCNT,
    // joined by "\n". Sets the form's sync-values flag again afterwards.
    static QString replyText(const Fgl::Event &event, FglForm *form, int envelopeId);

    // What the exchange ring, the debug trace and the debug window may show of a reply:
    // the reply with its password values masked when this builder made it, else unchanged.
    static QString traceText(const QString &reply);

    // Checks a reply id; false with the fatal dialog's title and text when it is empty or
    // invalid. "-999", the client's own reply of the quit paths, is accepted.
    static bool checkId(const QString &id, const QString &formName, QString *title, QString *text);

    // Registers the masked form of a reply built elsewhere (the PROMPT's answer), for traceText.
    static void rememberMasked(const QString &reply, const QString &masked);

private:
    struct Value
    {
        QString text;
        bool secret = false;
        // SV attributes: FN and T; none inside a ROW.
        bool hasAttributes = false;
        QString fieldName;
        int touched = 0;
    };
    struct Row
    {
        int subscript = 0;
        QList<Value> values;
    };

    void writeValue(QXmlStreamWriter &writer, const Value &value, bool masked) const;

    FglForm *m_form;
    QList<QPair<QString, QString>> m_attributes;
    bool m_hasSyncValues = false;
    QList<Value> m_syncValues;
    bool m_hasSyncRows = false;
    QList<Row> m_syncRows;
    bool m_hasSecrets = false;
};
