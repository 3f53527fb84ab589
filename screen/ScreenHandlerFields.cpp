// Field values and focus: DISPLAY TO, positional DISPLAY, CLEAR of fields, DISPLAY AT, the
// cursor moves of NEXT FIELD and SETCURSOR, the tab order of an input and the refocus of the
// program's windows.
#include "ScreenHandler.h"
#include "ScreenHandlerShared.h"

#include "CommandLine.h"
#include "ContainerManager.h"
#include "Context.h"
#include "Dialog.h"
#include "FglForm.h"
#include "Incidents.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "LogCategories.h"
#include "Trace.h"
#include "ProtocolTrace.h"
#include "TableView.h"
#include "TextEdit.h"
#include "WidgetHelper.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QTextCursor>

namespace {

// Writes the program's values into the fields and labels of the current form and moves the cursor
// between its fields. Names are looked up in the form, and columnTable tells whether a hit is a
// table column: its value goes to setArrayBuffer with a zero-based row, while other fields are set
// through WidgetHelper. The positional setFieldBuffer and setFieldFocus without a name walk a
// dialog's field list instead, so they need a context. Successive NEXT FIELD calls share the
// repeat counter in m_input, which breaks endless redirects.
bool squishMode()
{
    return CommandLine::current().squish;
}

// The model row of "rec[n].col" (n - 1; -1 when n is no number), 0 without a subscript; the
// name loses its subscript.
int takeSubscriptRow(QString &name)
{
    // "rec[3].col" becomes "rec.col" and gives row 2; "rec[i].col" loses its subscript as well but
    // gives -1. A bracket at the very start is no subscript, as no name stands before it.
    const int open = name.indexOf(QLatin1Char('['));
    if (open < 1)
        return 0;
    const int close = name.indexOf(QLatin1Char(']'), open);
    // Without a closing bracket the subscript runs to the end: "rec[2" becomes "rec" with row 1.
    const int end = close < 0 ? int(name.size()) : close;
    bool ok = false;
    const int n = name.mid(open + 1, end - open - 1).trimmed().toInt(&ok);
    name.remove(open, (close < 0 ? int(name.size()) : close + 1) - open);
    return ok ? n - 1 : -1;
}

// The same text with a range replaced; a position beyond the text pads it with blanks, so
// text written right of a short label still lands in its column.
QString replacedAt(QString text, int position, int count, const QString &with)
{
    // "ab" with "xy" at position 4 is first padded to four characters and then becomes "ab  xy". A
    // negative position counts as 0.
    position = qMax(0, position);
    if (position > text.size())
        text.append(QString(position - text.size(), QLatin1Char(' ')));
    return text.replace(position, count, with);
}

// The field matches a field-list entry by its field name or column name.
// The first field in form order that a field-list entry names by its field name or column name,
// for every name at once: an INPUT lists every field of the form.
QHash<QString, QWidget *> fieldsByEntry(const QList<QObject *> &fields)
{
    QHash<QString, QWidget *> index;
    const auto add = [&index](const QString &key, QWidget *field) {
        // Only the first field keeps a key. A plain insert would let a later field with the same
        // name replace it.
        if (!index.contains(key))
            index.insert(key, field);
    };
    for (QObject *object : fields) {
        if (auto *line = qobject_cast<LineEdit *>(object)) {
            // Both names lead to the same widget, so an entry may use either.
            add(line->name, line);
            add(line->colName, line);
        } else if (auto *text = qobject_cast<TextEdit *>(object)) {
            add(text->name, text);
            add(text->colName, text);
        }
    }
    return index;
}

} // namespace

QString canonicalFieldKey(const QString &name)
{
    // " FORMONLY.Price " becomes "price"; the 9 is the length of "formonly.". Other prefixes stay
    // in the key.
    QString key = name.trimmed().toLower();
    if (key.startsWith(QLatin1String("formonly.")))
        key = key.mid(9).trimmed();
    return key;
}

// A table column is represented by a LineEditDelegate whose parent is the TableView. Anything
// else, null included, gives null and column -1, so callers may pass the result of a failed lookup
// without testing it.
TableView *ScreenHandler::columnTable(QObject *field, int *column)
{
    auto *delegate = qobject_cast<LineEditDelegate *>(field);
    auto *table = delegate ? qobject_cast<TableView *>(delegate->parent()) : nullptr;
    if (column)
        *column = table ? delegate->column : -1;
    return table;
}

TableView *ScreenHandler::recordTable(const QString &recordName) const
{
    if (!m_window.p_fglform)
        return nullptr;
    // The first hit that is a table column decides; plain fields of the same record are passed
    // over.
    for (QObject *field : m_window.p_fglform->findFieldsByName(recordName)) {
        if (TableView *table = columnTable(field))
            return table;
    }
    return nullptr;
}

// Sets one field by its zero-based position in the current dialog's field list. Tables are
// skipped, since a single position does not say which cell is meant.
void ScreenHandler::setFieldBuffer(int fieldNo, QString fieldValue, int attr)
{
    TESK::trace("ScreenHandler", "setFieldBuffer", "int fieldNo, QString fieldValue, int attr");
    Context *context = getCurrentContext();
    if (getCurrForm() < 0 || !context || fieldNo < 0)
        return;
    const QList<QWidget *> fields = context->fieldList();
    if (fieldNo >= fields.size()) {
        qCWarning(lcScreen, "ERROR: Too many Fields for setFieldBuffer");
        return;
    }
    QWidget *field = fields.at(fieldNo);
    if (!field || qobject_cast<TableView *>(field))
        return;
    // Attributes go before the text, in the same order as in the overload with names.
    WidgetHelper::setDisplayAttributes(attr, field);
    WidgetHelper::setFieldText(field, fieldValue);
}

// Distributes the values over the names from left to right. A plain name uses one value and a name
// with ".*" one for each field it finds. If "rec[2].*" finds three columns and "total" follows,
// the first three of four values fill row 1 and the fourth goes to total.
void ScreenHandler::setFieldBuffer(QStringList fieldNames, QStringList fieldValues, int attr)
{
    TESK::trace("ScreenHandler", "setFieldBuffer", "QStringList fieldNames, QStringList fieldValues, int attr");
    FglForm *form = m_window.p_fglform.data();
    if (!form || fieldNames.isEmpty())
        return;
    int position = 0;
    for (const QString &fieldName : std::as_const(fieldNames)) {
        if (!fieldName.contains(QLatin1String(".*"))) {
            QObject *field = form->findFieldByName(fieldName);
            const bool hasValue = position < fieldValues.size();
            const QString value = fieldValues.value(position);
            // Counted before the field is tested, so an unknown name still uses up its value and
            // the later names keep theirs. For a, b, c with b unknown, c still gets the third
            // value.
            ++position;
            if (!field) {
                if (!squishMode())
                    displayError(QStringLiteral("ERROR in DISPLAYTO: Field not found: ") + fieldName);
                continue;
            }
            // A name beyond the end of the values leaves its field as it is instead of emptying
            // it.
            if (!hasValue)
                continue;
            if (columnTable(field)) {
                QString name = fieldName;
                // setArrayBuffer takes row and name separately, so the subscript is cut from a
                // copy; the field name itself is const.
                const int row = takeSubscriptRow(name);
                setArrayBuffer(row, name, {value});
            } else if (auto *widget = qobject_cast<QWidget *>(field)) {
                WidgetHelper::setDisplayAttributes(attr, widget);
                WidgetHelper::setFieldText(widget, value);
            }
            continue;
        }
        const QList<QObject *> fields = form->findFieldsByName(fieldName);
        for (QObject *field : fields) {
            // The first column hit takes the values of the whole row in one call, and the loop
            // ends there. Going on would write the row once more for each further column.
            if (columnTable(field)) {
                QString name = fieldName;
                const int row = takeSubscriptRow(name);
                const QStringList rowValues = fieldValues.mid(position, fields.size());
                position += int(rowValues.size());
                if (!rowValues.isEmpty())
                    setArrayBuffer(row, name, rowValues);
                break;
            }
            if (position < fieldValues.size())
                WidgetHelper::setFieldText(field, fieldValues.at(position));
            // Advances even when the values have run out, so each field keeps its own place in the
            // list.
            ++position;
        }
    }
}

void ScreenHandler::clearFieldBuffer(QString fieldName)
{
    TESK::trace("ScreenHandler", "clearFieldBuffer", "QString fieldName");
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    if (!fieldName.contains(QLatin1String(".*"))) {
        QObject *field = form->findFieldByName(fieldName);
        // Works for a name that was not found too: columnTable(nullptr) is null, and the test
        // below then skips it.
        if (columnTable(field)) {
            QString name = fieldName;
            const int row = takeSubscriptRow(name);
            // A single null string empties just the named cell.
            setArrayBuffer(row, name, {QString()});
        } else if (field) {
            WidgetHelper::setFieldText(field, QString());
        }
        return;
    }
    // Screen arrays are emptied row-wise by clearDisplayArrayRows.
    for (QObject *field : form->findFieldsByName(fieldName)) {
        if (field && !columnTable(field))
            WidgetHelper::setFieldText(field, QString());
    }
}

// Writes text at a screen position by changing labels. A label belongs to the line through its
// "fieldId" property and starts at its "posX"; the text is placed relative to that start.
void ScreenHandler::displayAt(int line, int column, bool clearLine, QString text)
{
    TESK::trace("ScreenHandler", "displayAt", "int line, int column, bool clearLine, QString text");
    FglForm *form = m_window.p_fglform.data();
    if (!form || line < 0)
        return;
    const QList<QLabel *> labels = form->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        const QVariant id = label->property("fieldId");
        // A label without the property counts as -1 and cannot match, because negative lines were
        // turned away above.
        if ((id.isValid() ? id.toInt() : -1) != line)
            continue;
        int posX = label->property("posX").toInt();
        QLabel *target = label;
        // The label begins right of the wanted column, so the text needs another label left of it.
        if (posX > column) {
            auto *grid = label->parentWidget() ? qobject_cast<QGridLayout *>(label->parentWidget()->layout()) : nullptr;
            if (!grid)
                continue;
            // A label already in that cell takes the text itself, and this label stays unchanged.
            QLayoutItem *item = grid->itemAtPosition(line, column);
            if (auto *there = item ? qobject_cast<QLabel *>(item->widget()) : nullptr) {
                there->setText(replacedAt(there->text(), column, int(text.size()), text));
                continue;
            }
            // The new label covers the grid columns from 1 up to the one before `posX`: with posX
            // 5 it spans four columns and starts with at most four characters. Its parent widget
            // owns it.
            target = new QLabel(text.left(qMax(0, posX - 1)), label->parentWidget());
            grid->addWidget(target, line, 1, 1, qMax(1, posX - 1));
            // Makes the offset below 0, because the text starts at the beginning of the new label.
            column = posX;
        }
        const QString current = target->text();
        // This text ends the whole search, not only the work on this label.
        if (current == QLatin1String("OVR"))
            break;
        const int textCount = int(current.size());
        const int displayCount = int(text.size());
        // Column 12 in a label starting at 10 gives offset 2, the third character.
        const int offset = column - posX;
        QString result = current;
        if (clearLine) {
            if (!result.isEmpty()) {
                // Keeps what stands left of the column: "Customer" with offset 3 becomes "Cus".
                // The bounds keep a column outside the label from cutting at an invalid length.
                result.truncate(qBound(0, offset, int(result.size())));
                if (result.size() == 1) {
                    int count = 0;
                    for (QLabel *other : labels) {
                        ++count;
                        auto *grid = other->parentWidget()
                                         ? qobject_cast<QGridLayout *>(other->parentWidget()->layout())
                                         : nullptr;
                        if (!grid || count < column)
                            continue;
                        if (QLayoutItem *item = grid->itemAtPosition(line, count)) {
                            grid->removeItem(item);
                            // An item out of its layout would stay painted where it was.
                            if (QWidget *gone = item->widget())
                                gone->hide();
                            delete item;
                        }
                    }
                }
            }
        } else if (textCount < 2) {
            // An empty or one-character label is only a placeholder here: the text replaces it
            // whole and the offset is not used.
            result = text;
        } else if (textCount < displayCount) {
            // The text is longer than the label: the first part overwrites as many characters as
            // the label had, the rest is appended. "abc" with "vwxyz" at offset 0 first becomes
            // "vwx" and then "vwxyz".
            result = replacedAt(result, offset, textCount, text.left(textCount));
            text = text.mid(textCount);
            result += text;
        } else {
            // Only the covered characters change: "abcdef" with "XY" at offset 2 becomes "abXYef".
            result = replacedAt(result, offset, displayCount, text);
        }
        target->setText(result);
        // Both lines hold the label's value: field trace only.
        qCDebug(lcScreen).noquote() << "text after: " + result;
        qCDebug(lcScreen).noquote() << QStringLiteral("column: %1 - widget->text(): %2 - textCount: %3 - displayCount: %4")
                                  .arg(column)
                                  .arg(result)
                                  .arg(textCount)
                                  .arg(displayCount);
    }
}

void ScreenHandler::setFieldFocus()
{
    TESK::trace("ScreenHandler", "setFieldFocus", "");
    FglForm *form = m_window.p_fglform.data();
    if (!form || !form->context())
        return;
    // The first field the cursor can enter; a NOENTRY first field would show the cursor in the
    // next one while the keys went to it. A dialog without one keeps the first shown field.
    const QList<QWidget *> fields = form->context()->fieldList();
    QWidget *first = nullptr;
    for (QWidget *field : fields) {
        if (form->isEnterable(field)) {
            first = field;
            break;
        }
    }
    // Reached without a hit only if no field can be entered. isHidden stays false for a field
    // whose parent is merely not visible yet, so this also finds a field before the window is
    // shown.
    for (int i = 0; !first && i < fields.size(); ++i) {
        if (fields.at(i) && !fields.at(i)->isHidden())
            first = fields.at(i);
    }
    if (first)
        form->jumpToField(first, false);
}

// Carries out NEXT FIELD: counts repeats, reports a hidden target and then moves by keyword or by
// name. The target is trimmed first, so blanks around it neither hide a repeat nor spoil the
// lookup.
void ScreenHandler::setFieldFocus(QString fieldName)
{
    TESK::trace("ScreenHandler", "setFieldFocus", "QString fieldName");
    fieldName = fieldName.trimmed();
    FglForm *form = m_window.p_fglform.data();
    if (getCurrForm() < 0 || !form)
        return;

    // A program that answers every AFTER FIELD with NEXT FIELD to the same field would keep
    // the user out of the form for good.
    const qint64 at = now();
    // The two seconds run from the first call of a series and are not extended by repeats. Calls
    // 50 ms apart reach the limit with the 30th at 1450 ms; at 100 ms apart the series starts anew
    // after 21 calls and is never broken.
    if (fieldName == m_input.lastNextFieldName && at - m_input.lastNextFieldStartMs <= 2000) {
        ++m_input.nextFieldRepeatCount;
        // The first call counts as 1, so the 30th to the same field is the one that is stopped.
        if (m_input.nextFieldRepeatCount > 29) {
            const qint64 elapsed = at - m_input.lastNextFieldStartMs;
            QString text;
            text += QStringLiteral("TESK5 NEXTFIELD LOOP BROKEN\n");
            text += QStringLiteral("when         : ") + QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n');
            text += QStringLiteral("tesk_version  : ") + TESK::clientVersion() + QLatin1Char('\n');
            text += QStringLiteral("firma/db     : ") + contextCompanyId() + QLatin1Char('/') + m_context.qs_databaseName + QLatin1Char('\n');
            text += QStringLiteral("form         : ") + form->formName() + QLatin1Char('\n');
            text += QStringLiteral("field        : ") + fieldName + QLatin1Char('\n');
            text += QStringLiteral("state        : ") + QString::number(int(form->currentState())) + QLatin1Char('\n');
            text += QStringLiteral("repeats      : %1 in %2 ms\n").arg(m_input.nextFieldRepeatCount).arg(elapsed);
            text += QStringLiteral("action       : stopped feeding loop; re-armed input; cursor left in field\n");
            text += QStringLiteral("----- recent protocol exchanges (newest last) -----\n");
            text += ProtocolTrace::dump() + QLatin1Char('\n');
            TESK::writeIncident(QStringLiteral("nextfieldloop"), text);
            fprintf(stderr, "[NEXTFIELD-LOOP] broke self-redirect on '%s' (%d repeats in %lld ms)\n",
                    qPrintable(fieldName), m_input.nextFieldRepeatCount, static_cast<long long>(elapsed));
            fflush(stderr);
            // The series is forgotten, so a later NEXT FIELD to this field starts again at 1.
            m_input.lastNextFieldName.clear();
            m_input.nextFieldRepeatCount = 0;
            m_input.lastNextFieldStartMs = 0;
            form->setWaitingForResponse(true);
            // Leaves before the cursor is moved; this redirect is dropped.
            return;
        }
    } else {
        m_input.lastNextFieldName = fieldName;
        m_input.nextFieldRepeatCount = 1;
        m_input.lastNextFieldStartMs = at;
    }

    QObject *named = form->findFieldByName(fieldName);
    // Stays -1 when the name is no table column; then the widget's own hidden state counts.
    int hiddenColumn = -1;
    TableView *namedTable = columnTable(named, &hiddenColumn);
    const bool hidden = namedTable ? hiddenColumn >= 0 && namedTable->isColumnHidden(hiddenColumn)
                                   : qobject_cast<QWidget *>(named) && static_cast<QWidget *>(named)->isHidden();
    // The message does not stop the command: the move below is still tried.
    if (hidden)
        displayError(QStringLiteral("Next Field %1 is required field!").arg(fieldName));

    clearEvents();
    form->clearPendingClick();
    const int state = int(form->currentState());
    QWidget *focus = QApplication::focusWidget();
    if (focus && form->isAncestorOf(focus) && state != Fgl::DISPLAYARRAY && state != Fgl::INPUTARRAY)
        clearEvents();

    // The three keywords count in any case and win over a field of the same name. Field names are
    // passed on as they were sent.
    const QString upper = fieldName.toUpper();
    if (upper == QLatin1String("NEXT")) {
        form->nextfield(false);
    } else if (upper == QLatin1String("PREVIOUS")) {
        form->prevfield(true);
    } else if (upper == QLatin1String("CURRENT")) {
        // Without a current field, CURRENT does nothing.
        if (form->currentWidget())
            form->setCurrentField(form->currentWidget()->objectName(), false);
    } else {
        if (state == Fgl::INPUT || state == Fgl::CONSTRUCT) {
            for (QObject *object : form->formFieldsSnapshot()) {
                auto *widget = qobject_cast<QWidget *>(object);
                // Compares the exact object name. A target written differently, or another kind of
                // dialog, goes on to setCurrentField below.
                if (widget && widget->objectName() == fieldName) {
                    form->jumpToField(widget, false);
                    return;
                }
            }
        }
        form->setCurrentField(fieldName, true);
    }
}

// Moves the text cursor within the current field, if that is a LineEdit or a TextEdit.
void ScreenHandler::setCursorPosition(int pos)
{
    TESK::trace("ScreenHandler", "setCursorPosition", "int pos");
    if (!m_window.p_fglform)
        return;
    QWidget *field = m_window.p_fglform->currentWidget();
    if (auto *line = qobject_cast<QLineEdit *>(field); line && qobject_cast<LineEdit *>(field)) {
        // Position 10 in "abc" becomes 3, and a negative one becomes 0.
        line->setCursorPosition(qBound(0, pos, int(line->text().size())));
    } else if (auto *text = qobject_cast<TextEdit *>(field)) {
        QTextCursor cursor = text->textCursor();
        // QTextCursor ignores a position beyond the text, so without the bounds the cursor would
        // stay where it was.
        cursor.setPosition(qBound(0, pos, int(text->toPlainText().size())));
        // textCursor returns a copy; without handing it back the field would not change.
        text->setTextCursor(cursor);
    }
}

// Chains the fields pair by pair: a, b, c gives the links a to b and then b to c. The links have
// to be set in this order, because each builds on the one before.
void ScreenHandler::setFieldOrder(QStringList fields)
{
    TESK::trace("ScreenHandler", "setFieldOrder", "QStringList qsl_fields");
    if (!m_window.p_fglform)
        return;
    const QHash<QString, QWidget *> index = fieldsByEntry(m_window.p_fglform->formFieldsSnapshot());
    QWidget *previous = nullptr;
    for (const QString &entry : std::as_const(fields)) {
        QWidget *match = index.value(entry);
        // An unknown entry is left out and its neighbours are linked directly.
        if (!match)
            continue;
        if (!previous) {
            previous = match;
            continue;
        }
        // Two neighbouring entries may name the same widget, once by field name and once by column
        // name; it must not be linked to itself.
        if (match != previous)
            QWidget::setTabOrder(previous, match);
        previous = match;
    }
}

// Brings the program's windows to the front. Raising one changes only the stacking, while
// activating takes the keyboard, so the second is done only if ContainerManager allows it.
void ScreenHandler::activeFocus()
{
    TESK::trace("ScreenHandler", "activeFocus", "");
    FglForm *form = m_window.p_fglform.data();
    if (squishMode() || !form)
        return;
    ContainerManager *manager = ContainerManager::instance();
    // An attached dialog comes first, and the form's windows are then not raised, or they would
    // cover it.
    if (Dialog *dialog = form->dialog()) {
        if (manager->mayActivate(form)) {
            QApplication::setActiveWindow(dialog);
            dialog->raise();
            dialog->activateWindow();
        } else {
            dialog->raise();
        }
        return;
    }
    // An open pull-down is left alone: raising or activating other windows could close its popup.
    if (form->ringMenuPulldown())
        return;
    for (const QPointer<FglForm> &window : std::as_const(m_window.ql_forms)) {
        if (!window || window->isDummy())
            continue;
        // A form embedded in another window is raised without asking, as that only reorders it
        // among its siblings.
        if (!window->isWindow() || manager->mayActivate(window))
            window->raise();
    }
    if (!form->isActiveWindow()) {
        // The event filter puts the focus back into the current field once this arrives.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(1337)));
        if (manager->mayActivate(form))
            form->activateWindow();
    }
}
