/*
 * Turns one queued form event into the XML reply element and writes it out as text. replyText
 * drives the work: it creates one Response per id, whose constructor checks the id, matches it to
 * a handler of the current dialog, collects the attributes and, if the form's send flag is set,
 * gathers field or row values. text() then serialises what was gathered, a second time with masks
 * when a secret is present, and the pair is registered so that traceText can find it. Building a
 * Response changes state: it can reset the form's touched mark and use up the context's row change
 * marks, so build it once per event.
 */
#include "Response.h"
#include "FormsLogging.h"

#include "Context.h"
#include "Diagnostics.h"
#include "DialogStates.h"
#include "FatalDialog.h"
#include "FglForm.h"
#include "MaskedReplies.h"
#include "RingMenu.h"
#include "TableView.h"
#include "LineEdit.h"
#include "WidgetHelper.h"

#include <QMutex>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QXmlStreamWriter>

namespace {

const QString idAccept = QStringLiteral("ACCEPT");
const QString idInterrupt = QStringLiteral("INTERRUPT");
// The reply of the quit paths; the client's own, not a 4GL handler id.
const QString idQuit = QStringLiteral("-999");
// One fixed text for every secret, so the masked form does not give away the length either.
const QString maskText = QStringLiteral("***");

// Ids that bypass the handler lookup in the constructor: the event is then taken over whole, with
// its own type.
bool keepsOwnId(const QString &id)
{
    return id == idAccept || id == idInterrupt || id == idQuit;
}

int currentState(const FglForm *form)
{
    return form ? int(form->currentState()) : 0;
}

// 0-based row in the model behind a sort proxy, or the index's own row when there is no proxy. One
// proxy level is unwrapped. Callers add 1 for the protocol's 1-based lines.
int sourceRow(const QModelIndex &index)
{
    if (const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(index.model()))
        return proxy->mapToSource(index).row();
    return index.row();
}

// ASCII is tested by range, everything above it by Unicode category, so an accented letter passes
// while '_', '-' and ',' fail. The comma is why replyText splits a batched id before each part
// gets here.
bool validIdCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit;
}

} // namespace

// title and text are written only when the result is false; on success they keep what the caller
// put there.
bool Response::checkId(const QString &id, const QString &formName, QString *title, QString *text)
{
    // Must come before the character test, which would refuse the hyphen.
    if (id == idQuit)
        return true;
    const QString form = formName.isEmpty() ? QStringLiteral("?") : formName;
    if (id.isEmpty()) {
        *title = QStringLiteral("TRIGGERED ID is empty");
        *text = QStringLiteral("Form: %1\n\nThe protocol sent a TRIGGERED block with an empty id attribute. "
                               "Likely cause: 4GL emitted a TRIGGERED reply without a target id.")
                    .arg(form);
        return false;
    }
    for (int i = 0; i < id.size(); ++i) {
        char32_t c = id.at(i).unicode();
        int width = 1;
        // A character outside the 16-bit range takes two code units. They are joined before the
        // test, since neither half alone is a letter or a digit.
        if (id.at(i).isHighSurrogate() && i + 1 < id.size() && id.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(id.at(i), id.at(i + 1));
            width = 2;
        }
        if (!validIdCharacter(c)) {
            *title = QStringLiteral("Invalid TRIGGERED ID");
            *text = QStringLiteral("Form: %1\nTRIGGERED id: '%2'\nFirst invalid character at position %3: '%4'\n\n"
                                   "TRIGGERED IDs must contain only letters and digits. Likely cause: 4GL is "
                                   "sending an event id that TESK5 cannot use as a Qt object name.")
                        .arg(form, id, QString::number(i), id.mid(i, width));
            return false;
        }
        // Steps over the low half of a pair: with a pair at index 2, i becomes 3 here and 4 by the
        // loop.
        i += width - 1;
    }
    return true;
}

// The order of the steps matters: the handler's type decides whether the touched mark is reset,
// and the attributes go out in the order they are appended here.
Response::Response(Fgl::Event event, FglForm *p_currForm, bool /*cursorPos*/)
    : m_form(p_currForm)
{
    QString title;
    QString text;
    if (!checkId(event.id, m_form ? m_form->formName() : QString(), &title, &text))
        TESK::fatalWithDialog(title, text, m_form);

    const int state = currentState(m_form);
    Context *context = m_form ? m_form->context() : nullptr;

    // The handler the 4GL program registered for this id in the current dialog.
    Fgl::Event resolved;
    // With no match in the list, resolved stays a default-constructed event, and the ID attribute
    // is taken from that.
    if (keepsOwnId(event.id)) {
        resolved = event;
    } else if (m_form) {
        const QList<Fgl::Event> &handlers = m_form->dialogInput().currentHandlers();
        bool found = false;
        for (const Fgl::Event &handler : handlers) {
            if (handler.id != event.id)
                continue;
            // Entering a field or row of an array refreshes the context first, because the
            // ARRCOUNT, SCRLINE and ARRLINE options are read from it further down.
            if ((handler.type == Fgl::BEFORE_FIELD || handler.type == Fgl::BEFORE_ROW) && DialogStates::isArrayState(state)
                && context)
                context->refreshInputArrayAttributes();
            // Cell and field come from the event, the type from the first handler with this id;
            // later handlers with the same id are not looked at.
            resolved = event;
            resolved.type = handler.type;
            found = true;
            break;
        }
        if (!found && !handlers.isEmpty())
            qCWarning(lcForms, "Event not found");
    }

    m_attributes.append({QStringLiteral("ID"), resolved.id});
    m_attributes.append({QStringLiteral("BUFFERTOUCHED"),
                         m_form && m_form->bufferTouched() ? QStringLiteral("1") : QStringLiteral("0")});
    m_attributes.append({QStringLiteral("LASTCURSOR"), QString::number(m_form ? m_form->lastCursor() : 1)});
    // Only after BUFFERTOUCHED has been appended above; resetting earlier would always report 0
    // for an AFTER_FIELD.
    if (m_form && resolved.type == Fgl::AFTER_FIELD)
        m_form->setBufferNotTouched();

    // A field named by the event wins over the widget that is current now. The attribute is left
    // out altogether while the form has a dialog or an enabled menu.
    QString inField = event.inField;
    if (inField.isEmpty() && m_form && m_form->currentWidget())
        inField = WidgetHelper::getWidgetColName(m_form->currentWidget());
    if (m_form && !inField.isEmpty() && !m_form->dialog()) {
        const RingMenu *menu = m_form->menu();
        if (!menu || !menu->isEnabled())
            m_attributes.append({QStringLiteral("INFIELD"), inField});
    }

    if (DialogStates::isArrayState(state)) {
        const auto option = [context](const QString &name) { return context ? context->option(name) : 0; };
        const int arrCount = qMax(1, option(QStringLiteral("ARRCOUNT")));
        int scrLine = 0;
        int arrLine = 0;
        // The clicked cell gives both lines: SCRLINE is the row as displayed, ARRLINE the row in
        // the unsorted model. A cell in displayed row 2 that maps to source row 7 gives SCRLINE 3
        // and ARRLINE 8. Without a cell, the context's stored options are used.
        if (event.cell.isValid()) {
            scrLine = event.cell.row() + 1;
            arrLine = (m_form->isSortAllowed() ? sourceRow(event.cell) : event.cell.row()) + 1;
        } else {
            scrLine = option(QStringLiteral("SCRLINE"));
            arrLine = option(QStringLiteral("ARRLINE"));
        }
        m_attributes.append({QStringLiteral("ARRCOUNT"), QString::number(arrCount)});
        // Lines are 1-based, so a missing option, read as 0, goes out as 1.
        m_attributes.append({QStringLiteral("SCRLINE"), QString::number(qMax(1, scrLine))});
        m_attributes.append({QStringLiteral("ARRLINE"), QString::number(qMax(1, arrLine))});
    }

    // replyText switches this flag off from the second part of a batch on, so those elements end
    // here with attributes only.
    if (!m_form || !m_form->sendFieldValues() || !context)
        return;
    if (state == Fgl::INPUT || state == Fgl::CONSTRUCT)
        addSyncValues();
    else if (DialogStates::isArrayState(state))
        addScreenRecSyncValues(event.id, event.cell.isValid() ? event.cell.row() + 1 : 0);
}

void Response::addSyncValues()
{
    Context *context = m_form ? m_form->context() : nullptr;
    if (!context)
        return;
    // Set before the loop, so a dialog without fields still writes an empty SVS element.
    m_hasSyncValues = true;
    const QList<QObject *> fields = context->fieldObjects();
    m_syncValues.reserve(fields.size());
    for (QObject *field : fields) {
        Value value;
        value.hasAttributes = true;
        // A field destroyed while the dialog ran keeps its place, empty: values go by position.
        if (field && !qobject_cast<QStyledItemDelegate *>(field)) {
            value.fieldName = field->objectName();
            // A LineEdit hands out its mark directly; other fields are asked through the property
            // system by name.
            const auto *line = qobject_cast<const LineEdit *>(field);
            value.touched = (line ? line->touchedMark() : field->property("touched")).toInt();
            value.text = WidgetHelper::fieldText(field);
            // An empty password does not count as secret: there is nothing to mask, and the trace
            // shows it as empty.
            value.secret = Context::isSecretField(field) && !value.text.isEmpty();
        } else if (field) {
            // A delegate holds its place in the list with its name alone, an empty text and T=0.
            value.fieldName = field->objectName();
        }
        m_hasSecrets = m_hasSecrets || value.secret;
        m_syncValues.append(value);
    }
}

void Response::addScreenRecSyncValues(QString id, int row)
{
    Context *context = m_form ? m_form->context() : nullptr;
    if (!context)
        return;
    const int count = context->option(QStringLiteral("ARRCOUNT"));
    // Keeps the row as passed in, since row is overwritten by SCRLINE next and the choice below
    // must tell the two apart.
    const int callerRow = row;
    if (row < 1)
        row = context->option(QStringLiteral("SCRLINE"));
    context->option(QStringLiteral("ARRLINE"));
    // Other array states stop before m_hasSyncRows is set, so their reply has no SYNCROWS element
    // at all.
    if (context->state != Fgl::INPUTARRAY)
        return;
    m_hasSyncRows = true;

    QList<int> rows;
    // The rows are chosen by priority: all of them when the dialog ends, else the caller's row,
    // else the rows at the end after a count change, else the current screen line.
    if (id == idAccept || id == idInterrupt) {
        rows.reserve(qMax(0, count));
        for (int r = 1; r <= count; ++r)
            rows << r;
    } else if (callerRow >= 1) {
        rows << callerRow;
    } else if (context->arrCountChanged) {
        // The mark is used up here. With a count of 5 rows 4 and 5 are sent, with a count of 0 row
        // 1.
        context->arrCountChanged = false;
        if (count <= 1)
            rows << count + 1;
        else
            rows << count - 1 << count;
    } else {
        rows << qMax(1, row);
    }

    // Read and cleared in one go, even if the value turns out to be out of range, so a later reply
    // does not repeat these rows.
    const int firstChanged = context->firstChangedRow;
    context->firstChangedRow = 0;
    if (firstChanged >= 1 && firstChanged <= count) {
        // After ACCEPT every row is listed already; a set keeps this linear for large arrays.
        const QSet<int> listed(rows.cbegin(), rows.cend());
        // Adds the rows from the first changed one to the end, without duplicates. With count 6,
        // caller row 5 and first change 3, the list becomes 5, 3, 4, 6: it is not sorted, and the
        // subscript identifies each row.
        for (int r = firstChanged; r <= count; ++r) {
            if (!listed.contains(r))
                rows << r;
        }
    }

    const QList<bool> secret = context->screenRecordSecrets();
    m_syncRows.reserve(rows.size());
    for (int r : rows) {
        Row entry;
        entry.subscript = r;
        // Subscripts count from 1, the context's rows from 0.
        const QStringList values = context->getScreenRecordValues(r - 1);
        entry.values.reserve(values.size());
        for (int i = 0; i < values.size(); ++i) {
            Value value;
            value.text = values.at(i);
            // Pairs first, then single carriage returns; the other way round a "\r\n" would become
            // two line feeds.
            value.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            value.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            // The flags go by column; value(i) yields false for a column beyond the end of the
            // list.
            value.secret = secret.value(i) && !value.text.isEmpty();
            m_hasSecrets = m_hasSecrets || value.secret;
            entry.values.append(value);
        }
        m_syncRows.append(entry);
    }
}

void Response::addScreenRecSyncValues(TableView *table)
{
    if (!table || !table->model())
        return;
    const QAbstractItemModel *model = table->model();
    const QModelIndex current = table->currentIndex();
    // Replaces the values the constructor may have stored, so each name occurs once in the
    // element.
    setAttribute(QStringLiteral("ARRCOUNT"), QString::number(model->rowCount()));
    // Without a current index row() is -1, which gives 0 and is raised to 1.
    setAttribute(QStringLiteral("SCRLINE"), QString::number(qMax(1, current.row() + 1)));
    setAttribute(QStringLiteral("ARRLINE"), QString::number(qMax(1, current.isValid() ? sourceRow(current) + 1 : 0)));
    m_hasSyncRows = true;
    for (int r = 0; r < model->rowCount(); ++r) {
        Row entry;
        entry.subscript = r + 1;
        for (int c = 0; c < model->columnCount(); ++c) {
            Value value;
            value.text = model->index(r, c).data(Qt::DisplayRole).toString();
            entry.values.append(value);
        }
        m_syncRows.append(entry);
    }
}

void Response::setAttribute(const QString &name, const QString &value)
{
    // An existing attribute keeps its position and only changes its value. XML does not allow the
    // same attribute twice in one element, so new names alone are appended.
    for (QPair<QString, QString> &attribute : m_attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    m_attributes.append({name, value});
}

QString Response::attribute(const QString &name) const
{
    for (const QPair<QString, QString> &attribute : m_attributes) {
        if (attribute.first == name)
            return attribute.second;
    }
    // A missing attribute gives a null string, which isEmpty() does not tell from one stored
    // empty.
    return QString();
}

void Response::writeValue(QXmlStreamWriter &writer, const Value &value, bool masked) const
{
    // Attributes have to be written before any text: the stream writer accepts them only directly
    // after the start element.
    if (value.hasAttributes) {
        writer.writeAttribute(QStringLiteral("FN"), value.fieldName);
        writer.writeAttribute(QStringLiteral("T"), QString::number(value.touched));
    }
    if (masked && value.secret) {
        writer.writeCharacters(maskText);
        return;
    }
    // Line feeds and carriage returns go out as character references, so no line handling
    // on the way touches them. An ampersand that starts the text "#x0A;" is written as a
    // reference too: the protocol engine turns every escaped "&#x0A;" into a line feed, and
    // what the user typed must stay what they typed.
    static const QString lineFeedMark = QStringLiteral("#x0A;");
    const QString &text = value.text;
    // start marks the beginning of the run not yet written. Ordinary characters just extend it,
    // and flush passes it to writeCharacters, which escapes the markup characters.
    int start = 0;
    const auto flush = [&](int end) {
        if (end > start)
            writer.writeCharacters(text.mid(start, end - start));
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            flush(i);
            writer.writeEntityReference(QStringLiteral("#x0A"));
        } else if (c == QLatin1Char('\r')) {
            flush(i);
            writer.writeEntityReference(QStringLiteral("#xd"));
        } else if (c == QLatin1Char('&') && QStringView(text).mid(i + 1).startsWith(lineFeedMark)) {
            // A typed "&#x0A;" goes out as "&#38;#x0A;": only the ampersand is replaced, and the
            // rest joins the next run.
            flush(i);
            writer.writeEntityReference(QStringLiteral("#38"));
        } else {
            continue;
        }
        start = i + 1;
    }
    flush(text.size());
}

// Changes nothing in the object, so replyText can call it for the plain and the masked form of the
// same element.
QString Response::text(bool masked) const
{
    QString out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartElement(QStringLiteral("TRIGGERED"));
    for (const QPair<QString, QString> &attribute : m_attributes)
        writer.writeAttribute(attribute.first, attribute.second);
    if (m_hasSyncValues) {
        writer.writeStartElement(QStringLiteral("SVS"));
        for (const Value &value : m_syncValues) {
            writer.writeStartElement(QStringLiteral("SV"));
            writeValue(writer, value, masked);
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    if (m_hasSyncRows) {
        writer.writeStartElement(QStringLiteral("SYNCROWS"));
        for (const Row &row : m_syncRows) {
            writer.writeStartElement(QStringLiteral("ROW"));
            writer.writeAttribute(QStringLiteral("SUBSCRIPT"), QString::number(row.subscript));
            writer.writeStartElement(QStringLiteral("SVS"));
            for (const Value &value : row.values) {
                writer.writeStartElement(QStringLiteral("SV"));
                writeValue(writer, value, masked);
                writer.writeEndElement();
            }
            writer.writeEndElement();
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer puts a line feed before the first element as well.
    if (out.startsWith(QLatin1Char('\n')))
        out.remove(0, 1);
    return out;
}

QString Response::replyText(const Fgl::Event &event, FglForm *form, int envelopeId)
{
    const QString envelope = QString::number(envelopeId);
    QString reply;
    QString masked;
    bool secrets = false;
    if (!event.id.contains(QLatin1Char(','))) {
        if (form)
            form->setSendFieldValues(true);
        Response response(event, form, false);
        response.setAttribute(QStringLiteral("ENVELOPEID"), envelope);
        reply = response.text();
        secrets = response.hasSecrets();
        if (secrets)
            masked = response.text(true);
    } else {
        // Empty parts are kept, so "12,,14" produces an empty id, which checkId refuses.
        const QStringList parts = event.id.split(QLatin1Char(','));
        const int count = int(parts.size());
        QStringList elements;
        QStringList maskedElements;
        for (int k = 1; k <= count; ++k) {
            Fgl::Event part;
            part.id = parts.at(k - 1);
            // Only the last part gets the event's field; the earlier ones fall back to the form's
            // current widget.
            if (k == count)
                part.inField = event.inField;
            // The first leaveCount parts belong to the event's cell. With "12,13,14" and a
            // leaveCount of 1, part 12 reports that cell and the others the context's lines.
            if (k <= event.leaveCount)
                part.cell = event.cell;
            // Only the first element carries values.
            if (k >= 2 && form)
                form->setSendFieldValues(false);
            Response response(part, form, false);
            response.setAttribute(QStringLiteral("CNT"), QString::number(k));
            response.setAttribute(QStringLiteral("MAXCNT"), QString::number(count));
            response.setAttribute(QStringLiteral("ENVELOPEID"), envelope);
            // Puts each element on one line, as the line feed separates the elements. Line feeds
            // inside values survive, being written as character references.
            elements << response.text().remove(QLatin1Char('\n'));
            // Elements without secrets are added too, so the masked reply has the same parts in
            // the same order.
            maskedElements << (response.hasSecrets() ? response.text(true).remove(QLatin1Char('\n'))
                                                     : elements.last());
            secrets = secrets || response.hasSecrets();
        }
        if (form)
            form->setSendFieldValues(true);
        reply = elements.join(QLatin1Char('\n'));
        if (secrets)
            masked = maskedElements.join(QLatin1Char('\n'));
    }
    if (secrets)
        rememberMasked(reply, masked);
    return reply;
}

void Response::rememberMasked(const QString &reply, const QString &masked)
{
    MaskedReplies::remember(reply, masked);
}

QString Response::traceText(const QString &reply)
{
    return MaskedReplies::traceText(reply);
}
