// Menus, dialogs, arrays, waits, front calls and the readers they share.
#include "ProtocolParser.h"
#include "ProtocolLogging.h"
#include "ProtocolParserReaders.h"

#include "IProtocolCallbacks.h"

#include <QDebug>
#include <QDomNodeList>
#include <QVariantMap>

#include <cstdio>

using ProtocolParserReaders::attr;
using ProtocolParserReaders::intAttr;

namespace {

// Every element of that name at any depth below `parent`, in document order.
QList<QDomElement> below(const QDomElement &parent, const QString &name)
{
    // The matches are copied out of the node list, so callers walk a plain list of elements. The
    // parent itself is not among them, even when it carries the name.
    QList<QDomElement> result;
    // firstChildElement returns a null element when the child is missing. Callers pass that
    // straight in, so a missing container must read as no matches.
    if (parent.isNull())
        return result;
    const QDomNodeList nodes = parent.elementsByTagName(name);
    result.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i)
        result.append(nodes.at(i).toElement());
    return result;
}

// Builds the columns of one row from the V elements under its VS child, pairing values with names
// by position. With names a, b and values x, y, z the third column is id 3, value z and an empty
// name. Names without a value produce no column. A row without VS gives an empty list.
QVariantList columnsFromValues(const QDomElement &row, const QStringList &columnNames)
{
    QVariantList columns;
    const QList<QDomElement> values = below(row.firstChildElement(QStringLiteral("VS")), QStringLiteral("V"));
    for (int i = 0; i < values.size(); ++i) {
        QVariantMap column;
        // Column ids count from 1 while the loop and the name list count from 0.
        column.insert(QStringLiteral("id"), i + 1);
        column.insert(QStringLiteral("value"), values.at(i).text());
        column.insert(QStringLiteral("name"), i < columnNames.size() ? columnNames.at(i) : QString());
        columns.append(column);
    }
    return columns;
}

} // namespace

// Merges two ways of naming fields: the comma-separated FIELDS attribute first, then the NAME of
// FIELD elements at any depth. The order is kept because receivers get a plain list. FIELDS="a,,b"
// with FIELD elements b and c gives a, b, c.
QStringList ProtocolParser::extractFieldList(const QDomElement &element)
{
    // Skipping empty parts matters for a missing attribute too: splitting an empty string would
    // otherwise yield one empty field, and handleClear would then report a clear with nothing
    // named.
    QStringList fields = element.attribute(QStringLiteral("FIELDS")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QDomElement &field : below(element, QStringLiteral("FIELD"))) {
        const QString name = field.attribute(QStringLiteral("NAME"));
        // A field already listed in the attribute, or by an earlier element, keeps its first
        // position.
        if (!name.isEmpty() && !fields.contains(name))
            fields.append(name);
    }
    return fields;
}

// Turns the rows of an array command into variant maps with the keys id, columns and current, in
// document order. A ROWS child selects the first layout; without it, ROW elements anywhere below
// the command are read. handleDisplayArray and handleWaitForEvent both pass the whole command,
// because ARRCURRENT and FIELDLIST sit beside the rows and not inside them.
QList<QVariant> ProtocolParser::extractArrayRows(const QDomElement &element)
{
    // The current row falls back to 1, which matches the 1-based ids given to rows that carry
    // none.
    const int current = intAttr(element, {QStringLiteral("ARRCURRENT")}, QStringLiteral("1"));
    QStringList columnNames;
    for (const QDomElement &field : below(element.firstChildElement(QStringLiteral("FIELDLIST")), QStringLiteral("FIELD")))
        columnNames.append(field.attribute(QStringLiteral("NAME")));

    QList<QVariant> rows;
    const auto addRow = [&rows, current](int id, const QVariantList &columns) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("columns"), columns);
        // The mark compares ids, not positions. With ARRCURRENT 2 and rows whose SUBSCRIPT is 5
        // and 6, no row is current; with two rows lacking ids, the second one is.
        row.insert(QStringLiteral("current"), id == current);
        rows.append(row);
    };

    const QDomElement rowsElement = element.firstChildElement(QStringLiteral("ROWS"));
    // The presence of ROWS decides, not its content: an empty ROWS element gives an empty result
    // and the other layout is not tried.
    if (!rowsElement.isNull()) {
        const QList<QDomElement> rowElements = below(rowsElement, QStringLiteral("ROW"));
        for (int m = 0; m < rowElements.size(); ++m) {
            const QDomElement &row = rowElements.at(m);
            // A row without SUBSCRIPT takes its 1-based position, so the first row gets id 1.
            const int id = intAttr(row, {QStringLiteral("SUBSCRIPT")}, QString::number(m + 1));
            addRow(id, columnsFromValues(row, columnNames));
        }
    } else {
        const QList<QDomElement> rowElements = below(element, QStringLiteral("ROW"));
        for (int m = 0; m < rowElements.size(); ++m) {
            const QDomElement &row = rowElements.at(m);
            // In this layout ID takes precedence over SUBSCRIPT, and position is again the last
            // resort.
            const int id = intAttr(row, {QStringLiteral("ID"), QStringLiteral("SUBSCRIPT")}, QString::number(m + 1));
            // Rows holding a VS child get their column names from the FIELDLIST. Other rows are
            // read from COL elements, which bring their own names.
            if (!row.firstChildElement(QStringLiteral("VS")).isNull()) {
                addRow(id, columnsFromValues(row, columnNames));
                continue;
            }
            QVariantList columns;
            const QList<QDomElement> cols = below(row, QStringLiteral("COL"));
            for (int i = 0; i < cols.size(); ++i) {
                const QDomElement &col = cols.at(i);
                QVariantMap column;
                column.insert(QStringLiteral("id"), intAttr(col, {QStringLiteral("ID")}, QString::number(i + 1)));
                // The VALUE attribute comes first, and the text inside COL stands in for it.
                column.insert(QStringLiteral("value"), attr(col, {QStringLiteral("VALUE")}, col.text()));
                column.insert(QStringLiteral("name"), attr(col, {QStringLiteral("NAME")}));
                columns.append(column);
            }
            addRow(id, columns);
        }
    }
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: extractArrayRows - extracted" << rows.size() << "rows";
    return rows;
}

// Collects the parameters as text in document order. The container is VS, else PARAMS, and the
// items are V, else PARAM. An empty item stays in the list as an empty string, so later parameters
// keep their positions.
QStringList ProtocolParser::extractFrontCallParams(const QDomElement &element)
{
    QDomElement container = element.firstChildElement(QStringLiteral("VS"));
    // PARAMS is consulted when VS is absent, not when VS is merely empty.
    if (container.isNull())
        container = element.firstChildElement(QStringLiteral("PARAMS"));
    QStringList parameters;
    if (container.isNull())
        return parameters;
    QList<QDomElement> items = below(container, QStringLiteral("V"));
    // The two item names are not mixed: once one V is found, PARAM elements in the same container
    // are ignored.
    if (items.isEmpty())
        items = below(container, QStringLiteral("PARAM"));
    for (const QDomElement &item : items)
        parameters.append(item.text());
    return parameters;
}

// Announces the menu first and then its entries, commands before actions, since the entry
// callbacks carry no menu name and so refer to the menu just created. Without callbacks the
// command is dropped, not queued; the other handlers here do the same.
void ProtocolParser::handleMenu(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString name = attr(element, {QStringLiteral("NAME"), QStringLiteral("ID")});
    const QString style = attr(element, {QStringLiteral("STYLE")});
    const QString comment = attr(element, {QStringLiteral("COMMENT")});
    // The title falls back to the name, which itself falls back to ID.
    const QString title = attr(element, {QStringLiteral("TITLE")}, name);
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: MENU name=" << name << "title=" << title;
    // TYPE has no place in the callback and no image is sent on this road.
    m_callbacks->onMenuCreated(title, comment, style, QString());

    const QList<QDomElement> commands = below(element, QStringLiteral("MENUCOMMAND"));
    for (int i = 0; i < commands.size(); ++i) {
        const QDomElement &command = commands.at(i);
        QStringList flags;
        // Just the exact text "1" sets a flag; "true" or "01" leaves the entry visible and
        // enabled.
        if (command.attribute(QStringLiteral("HIDDEN")) == QLatin1String("1"))
            flags.append(QStringLiteral("HIDDEN"));
        if (command.attribute(QStringLiteral("DISABLED")) == QLatin1String("1"))
            flags.append(QStringLiteral("DISABLED"));
        // A command without ID takes its 0-based position, unlike rows and columns, which start at
        // 1.
        m_callbacks->onMenuCommandAdded(intAttr(command, {QStringLiteral("ID")}, QString::number(i)),
                                        attr(command, {QStringLiteral("TEXT")}, command.text()),
                                        attr(command, {QStringLiteral("DESCRIPTION")}), flags);
    }
    const QList<QDomElement> actions = below(element, QStringLiteral("MENUACTION"));
    for (int i = 0; i < actions.size(); ++i) {
        const QDomElement &action = actions.at(i);
        // The default ids of actions start at 1000, so the third action without ID becomes 1002.
        // This keeps them apart from the default ids of up to 1000 commands, which run from 0 to
        // 999.
        m_callbacks->onMenuActionAdded(intAttr(action, {QStringLiteral("ID")}, QString::number(i + 1000)),
                                       attr(action, {QStringLiteral("ACTION")}, action.text()));
    }
}

// Starts the input with its merged field list and then registers the after-field events. The start
// comes first so that the receiver has the dialog before events are attached to it.
void ProtocolParser::handleInput(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QStringList fields = extractFieldList(element);
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: INPUT fields=" << fields.size();
    m_callbacks->onInputStarted(fields, intAttr(element, {QStringLiteral("ATTRIBUTE")}));
    for (const QDomElement &event : below(element, QStringLiteral("AFTER_FIELD_EVENT"))) {
        const QString field = event.attribute(QStringLiteral("FIELD")).trimmed();
        const QString id = event.attribute(QStringLiteral("ID")).trimmed();
        // An event needs both the field it belongs to and an id; a pair with either part blank
        // after trimming is skipped.
        if (!field.isEmpty() && !id.isEmpty())
            m_callbacks->onInputAfterFieldEvent(field, id);
    }
}

// Passes on the array name and the fields but no row data. Rows for an input array are delivered
// by handleWaitForEvent when that command carries ROWS.
void ProtocolParser::handleInputArray(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString array = attr(element, {QStringLiteral("NAME"), QStringLiteral("SCREENRECORD")});
    const QStringList fields = extractFieldList(element);
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: INPUTARRAY array=" << array << "fields=" << fields.size();
    m_callbacks->onInputArrayStarted(array, fields, intAttr(element, {QStringLiteral("ATTRIBUTE")}));
}

// Same reading as handleInput, without the after-field events. An element naming no fields still
// starts the construct, with an empty list.
void ProtocolParser::handleConstruct(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QStringList fields = extractFieldList(element);
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: CONSTRUCT fields=" << fields.size();
    m_callbacks->onConstructStarted(fields, intAttr(element, {QStringLiteral("ATTRIBUTE")}));
}

// Reports the array in three stages: start, key events, then rows. A receiver can therefore set up
// the array and its keys before the data arrives.
void ProtocolParser::handleDisplayArray(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString array = attr(element, {QStringLiteral("NAME"), QStringLiteral("SCREENRECORD")});
    // This is the count as sent. It is not checked against the number of rows extracted, so a
    // receiver must not use it as an index limit for the row list.
    const int count = intAttr(element, {QStringLiteral("ARRCOUNT")});
    // Read here for the trace; extractArrayRows reads the same attribute again to mark the current
    // row.
    const int current = intAttr(element, {QStringLiteral("ARRCURRENT")}, QStringLiteral("1"));
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: DISPLAYARRAY name=" << array << "count=" << count
                           << "current=" << current;
    m_callbacks->onDisplayArrayStarted(array, count);
    for (const QDomElement &event : below(element, QStringLiteral("ONKEY_EVENT"))) {
        const QString key = event.attribute(QStringLiteral("KEY")).trimmed();
        const QString id = event.attribute(QStringLiteral("ID")).trimmed();
        // Both the key and the id must be non-blank, or the event is left out.
        if (!key.isEmpty() && !id.isEmpty())
            m_callbacks->onArrayKeyEvent(key, id);
    }
    m_callbacks->onArrayDataReceived(array, count, extractArrayRows(element));
}

// Handles three shapes of the command. A NAME attribute updates one field, a FIELDLIST updates
// several in one call, and bare values are sent one by one with an empty name. FIELDLIST a, b with
// values x, y becomes a single onFieldsUpdated call with both lists.
void ProtocolParser::handleDisplayTo(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const int attribute = intAttr(element, {QStringLiteral("ATTRIBUTE")});
    const QString name = element.attribute(QStringLiteral("NAME"));
    // NAME wins over any FIELDLIST or VS in the same element; those are not read once it is set.
    if (!name.isEmpty()) {
        m_callbacks->onFieldUpdated(name, attr(element, {QStringLiteral("VALUE")}, element.text()), attribute);
        return;
    }
    QStringList names;
    for (const QDomElement &field : below(element.firstChildElement(QStringLiteral("FIELDLIST")), QStringLiteral("FIELD")))
        names.append(field.attribute(QStringLiteral("NAME")));
    QStringList values;
    const QDomElement vs = element.firstChildElement(QStringLiteral("VS"));
    const QList<QDomElement> plain = below(vs, QStringLiteral("V"));
    // V elements take precedence and keep their whitespace. TEXT elements are the fallback and are
    // trimmed.
    if (!plain.isEmpty()) {
        for (const QDomElement &v : plain)
            values.append(v.text());
    } else {
        for (const QDomElement &text : below(vs, QStringLiteral("TEXT")))
            values.append(text.text().trimmed());
    }
    // The two lists go out as they were read, so their lengths can differ and pairing is up to the
    // receiver. Names without any value cause no callback.
    if (!names.isEmpty()) {
        if (!values.isEmpty())
            m_callbacks->onFieldsUpdated(names, values, attribute);
        return;
    }
    for (const QString &value : values)
        m_callbacks->onFieldUpdated(QString(), value, attribute);
}

// Delivers rows that came with the wait before reporting the wait itself, so the receiver holds
// current data by the time it is asked for an event. Swapping the two would let it react on old
// rows.
void ProtocolParser::handleWaitForEvent(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    if (protocolTraceOn()) {
        const QString cached = element.attribute(QStringLiteral("CACHED"));
        const QString changed = element.attribute(QStringLiteral("CHANGED"));
        const QString err = element.attribute(QStringLiteral("ERR"));
        const QString child = element.firstChildElement().tagName();
        // A wait that carries details goes straight to stderr, a bare one to the logging category.
        // The temporary byte arrays live until the fprintf call ends, so their pointers stay valid
        // throughout it.
        if (!cached.isEmpty() || !changed.isEmpty() || !err.isEmpty() || !child.isEmpty())
            fprintf(stderr, "ProtocolParser: WAITFOREVENT CACHED=%s CHANGED=%s ERR=%s child=%s\n",
                    cached.toUtf8().constData(), changed.toUtf8().constData(), err.toUtf8().constData(),
                    child.toUtf8().constData());
        else
            qCDebug(lcProtocol).noquote() << "ProtocolParser: WAITFOREVENT";
    }
    // ROWS must be a direct child here. That check also ensures extractArrayRows takes its ROWS
    // layout.
    if (!element.firstChildElement(QStringLiteral("ROWS")).isNull()) {
        const QList<QVariant> rows = extractArrayRows(element);
        // An empty ROWS element is not reported, so it does not act as a request to clear the
        // rows.
        if (!rows.isEmpty())
            m_callbacks->onInputArrayRows(rows);
    }
    m_callbacks->onWaitForEvent();
}

// Reports each direct child element with its tag name as the kind of event, whatever that tag is.
// Deeper elements are not visited on their own, though their text can be part of the fallback
// value.
void ProtocolParser::handleEvents(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        m_callbacks->onEventSet(child.tagName(), attr(child, {QStringLiteral("NAME")}),
                                attr(child, {QStringLiteral("VALUE")}, child.text()));
}

// The line comes from LINE, else VALUE, else 1.
void ProtocolParser::handleSetArrLine(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    m_callbacks->onArrayLineSet(intAttr(element, {QStringLiteral("LINE"), QStringLiteral("VALUE")}, QStringLiteral("1")));
}

// Same lookup as handleSetArrLine, but reported as the screen line, so the two positions stay
// separate for the receiver.
void ProtocolParser::handleSetScrLine(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    m_callbacks->onScreenLineSet(intAttr(element, {QStringLiteral("LINE"), QStringLiteral("VALUE")}, QStringLiteral("1")));
}

// Ends in the same callback as handleSetArrLine, so a receiver cannot tell the two commands apart.
void ProtocolParser::handleSetCurrentRow(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    m_callbacks->onArrayLineSet(intAttr(element, {QStringLiteral("ROW")}, QStringLiteral("1")));
}

// Runs the call through the callbacks and sends the answer before returning, so the work in
// onFrontCall holds up the parser until it is done.
void ProtocolParser::handleFrontCall(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString module = element.attribute(QStringLiteral("MODULE"));
    const QString name = element.attribute(QStringLiteral("NAME"));
    const int expect = intAttr(element, {QStringLiteral("EXPECT")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: FRONTCALL module=" << module << "name=" << name;
    const QStringList answer = m_callbacks->onFrontCall(module, name, extractFrontCallParams(element), expect);
    // An expected result must be answered even when there is none: EXPECT 1 with an empty answer
    // still sends an empty response. With EXPECT 0 and an empty answer nothing is sent.
    if (!answer.isEmpty() || expect > 0)
        m_callbacks->sendFrontCallResponse(answer);
}
