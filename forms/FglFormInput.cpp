// The input engine of the form: dialog states and handler lists, the event queue and its
// built-in events, field moves and field checks.
#include "FglForm.h"
#include "FormsLogging.h"

#include "ButtonEdit.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Context.h"
#include "DateEdit.h"
#include "Diagnostics.h"
#include "Edit.h"
#include "FatalDialog.h"
#include "FglDates.h"
#include "FglKeys.h"
#include "formArrayCells.h"
#include "FormLifecycleManager.h"
#include "Incidents.h"
#include "LineEdit.h"
#include "Trace.h"
#include "NotificationManager.h"
#include "TableModel.h"
#include "TableView.h"
#include "TextEdit.h"
#include "Using.h"
#include "Validation.h"
#include "WidgetHelper.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <QXmlStreamWriter>

#include <cstdio>

using namespace FormArrayCells;

namespace {

// Reads the dynamic property "noEntry". A widget that never had it set yields an invalid QVariant,
// whose toInt() is 0, so it counts as open for entry.
int noEntryOf(const QWidget *widget)
{
    return widget->property("noEntry").toInt();
}

// The value of a checked field as the 4GL program would get it. A plain QLineEdit (no field
// widget) is read as it stands.
QString checkedText(QLineEdit *field)
{
    return qobject_cast<LineEdit *>(field) ? WidgetHelper::fieldText(field) : field->text();
}

// A checked value goes back only when it changed, so an untouched text keeps its blanks.
void setCheckedText(QLineEdit *field, const QString &text)
{
    // Compares through checkedText(), the same reading the checks use, so a text that differs from
    // it only in what fieldText() leaves out is not written back.
    if (checkedText(field) == text)
        return;
    if (qobject_cast<LineEdit *>(field))
        WidgetHelper::setFieldText(field, text);
    else
        field->setText(text);
}

void showDateClearedToast()
{
    NotificationManager::instance()->showToast(QCoreApplication::translate("FglForm", "Invalid date format \u2014 field cleared"),
                                               NotificationManager::Error, 3000);
}

// The built-in events of the insert and delete keys.
Fgl::Event arrayKeyEvent(Fgl::EventType type, const QString &key)
{
    Fgl::Event event;
    event.type = type;
    // The id "-1" marks an event that has not been resolved yet. fieldEvent() compares ids before
    // and after getFormEvent(): a different id means a handler of the program was found, an equal
    // one means there is nothing to send.
    event.id = QStringLiteral("-1");
    event.attribute = key;
    return event;
}

} // namespace

void FglForm::checkState()
{
    TESK::trace("FglForm", "checkState", "");
    ++m_stateChecks;
    const Fgl::State state = currentState();
    // With a dialog or a pulled-down ring menu, only the actions are checked; the enabled states
    // of both menus stay as they were.
    if (dialog() || ringMenuPulldown()) {
        checkActions();
        return;
    }
    // This value lasts only when there is no ring menu. Otherwise the last two lines replace it
    // and switch the two menus against each other: in state MENU the ring menu is on and the
    // action menu off, in other states the reverse.
    setActionMenuEnabled(m_actionPanelPosition != QLatin1String("none") && state != Fgl::MENU);
    if (m_ringMenuPosition == QLatin1String("none")) {
        setMenuEnabled(false);
        return;
    }
    setMenuEnabled(state == Fgl::MENU);
    setActionMenuEnabled(state != Fgl::MENU);
}

// ---- input engine ----

bool FglForm::screenRecord() const
{
    const Fgl::State state = currentState();
    return state == Fgl::DISPLAYARRAY || state == Fgl::INPUTARRAY;
}

Fgl::Event FglForm::getFormEvent(Fgl::Event event, QWidget *widget)
{
    // A type outside the known range cannot belong to a handler, so the event comes back as it
    // was, which callers read as "no handler found".
    if (event.type < 0 || event.type > Fgl::ARRAY_ACTION)
        return event;
    // Three ways to match: field events by type and field name, named events by action or key
    // name, and the rest by type alone. The first match in the order of the current handlers wins.
    const bool fieldKind = event.type == Fgl::BEFORE_FIELD || event.type == Fgl::AFTER_FIELD;
    const bool nameKind = event.type == Fgl::MENUACTION || event.type == Fgl::ON_ACTION
                          || event.type == Fgl::ONKEY || event.type == Fgl::ARRAY_ACTION;
    const QString lowerAttribute = event.attribute.toLower();
    for (const Fgl::Event &handler : m_dialogInput.currentHandlers()) {
        bool match = false;
        if (fieldKind) {
            if (handler.type != event.type)
                continue;
            // With a widget, its object name or accessible name decides and event.attribute is
            // ignored; without one, the attribute must equal the handler's exactly, case included.
            match = widget ? (handler.attribute == widget->objectName()
                              || handler.attribute == widget->accessibleName())
                           : handler.attribute == event.attribute;
        } else if (nameKind) {
            // Named events are not compared by type, so an ON_ACTION event can find an ONKEY
            // handler of the same name. Handlers without a real id are passed over, because
            // callers could not tell them from an unresolved event.
            if (handler.id.isEmpty() || handler.id == QLatin1String("-1"))
                continue;
            // A key name ("Help") and its code ("2008") are one name on either side.
            const QString lowerHandler = handler.attribute.toLower();
            match = lowerAttribute == lowerHandler || lowerAttribute == Fgl::keyToString(handler.attribute).toLower()
                    || Fgl::stringToKey(lowerAttribute) == Fgl::stringToKey(lowerHandler);
        } else {
            match = handler.type == event.type;
        }
        if (match) {
            // A copy, so the registered handler keeps its own inField while the queued event
            // carries the one from the caller.
            Fgl::Event result = handler;
            if (!event.inField.isEmpty())
                result.inField = event.inField;
            return result;
        }
    }
    // Unresolved: the id is unchanged, and fieldEvent() and queueResolvedEvent() rely on that to
    // send nothing for it.
    return event;
}

void FglForm::addFormEvent(Fgl::Event event)
{
    TESK::trace("FglForm", "addFormEvent", "Fgl");
    if (event.attribute == QLatin1String("3028")) {
        // ON KEY F29 is the program's own sort key: the arrays leave sorting to it.
        std::fputs(">>> addFormEvent: ON KEY F29 (3028) registered \u2014 mIsSortAllowed = false\n", stderr);
        std::fflush(stderr);
        m_dialogInput.setSortAllowed(false);
    }
    // Reached for the sort key as well: besides switching off the arrays' own sorting it needs its
    // handler, or the key press would find nothing to send.
    m_dialogInput.registerHandler(event);
}

void FglForm::queueInitialActivationEvents(const QList<Fgl::Event> &events)
{
    // An empty list must not reach addToQueue(): with an empty queue the sizes there would both be
    // 0, and an armed form would emit processResponse() with nothing to send.
    if (!events.isEmpty())
        addToQueue(events);
}

void FglForm::setCurrentWidget(QWidget *widget)
{
    // Moving to another widget forgets which combo box was opened automatically, so it may open
    // again on the next visit. Setting the same combo once more keeps the mark, and the popup does
    // not reopen.
    if (widget != m_input.m_autoPopupCombo.data())
        m_input.m_autoPopupCombo.clear();
    m_input.m_currentWidget = widget;
    if (m_input.m_context)
        m_input.m_context->setLastFocusWidget(widget);
    // The field may lie on a tab page that is not in front, so its page is raised whenever it
    // becomes the current one.
    if (widget && m_fields.m_formWidget)
        raiseTabPagesFor(widget->objectName());
}

void FglForm::setFocusOnWidget(QWidget *widget, Qt::FocusReason reason)
{
    Q_UNUSED(reason);
    if (!widget)
        return;
    auto *lineEdit = qobject_cast<QLineEdit *>(widget);
    // A read-only line edit that already has the focus is left alone, without a new marking and
    // without setting m_focusPending.
    if (lineEdit && focusWidget() == widget && lineEdit->isReadOnly())
        return;
    // In MDI mode the focus is set at once, unless the widget has it already. Otherwise the old
    // field loses it now and the new one gets it from the event loop; the marking below is queued
    // later and therefore runs after it.
    if (m_window.mdiMode) {
        if (QApplication::focusWidget() != widget)
            widget->setFocus(Qt::OtherFocusReason);
    } else {
        clearFieldFocus();
        QMetaObject::invokeMethod(widget, "setFocus", Qt::QueuedConnection);
    }
    if (lineEdit)
        QMetaObject::invokeMethod(widget, "markup", Qt::QueuedConnection);
    // Posted after the focus and the marking, so it clears once both are done.
    m_input.m_focusPending = true;
    QMetaObject::invokeMethod(this, [this] { m_input.m_focusPending = false; }, Qt::QueuedConnection);
    auto *combo = qobject_cast<ComboBox *>(widget);
    // Only an empty combo box in INPUT opens by itself, and not the one that is already remembered
    // as opened.
    if (combo && currentState() == Fgl::INPUT && combo != m_input.m_autoPopupCombo.data()
        && combo->currentText().trimmed().isEmpty()) {
        // The popup waits for the next turn of the event loop, and the combo may be destroyed by
        // then. The QPointer turns null in that case, and openAutoPopup() checks every condition
        // again.
        QPointer<QWidget> guarded(combo);
        QTimer::singleShot(0, this, [this, guarded] { openAutoPopup(guarded); });
    }
}

QList<QWidget *> FglForm::getConstrainList() const
{
    // The result follows the order of m_inputWidgets, not that of the context's field list. The
    // context is only asked whether combo boxes and check boxes belong to the current input; the
    // text fields are taken without that test.
    const QList<QWidget *> fields = m_input.m_context ? m_input.m_context->fieldList() : QList<QWidget *>();
    QList<QWidget *> result;
    for (QWidget *widget : m_fields.m_inputWidgets) {
        // isVisible() is also false when a parent is hidden, so fields on a tab page that is not
        // in front drop out of the list.
        if (!widget || widget->isHidden() || !widget->isEnabled() || !widget->isVisible())
            continue;
        if (qobject_cast<Edit *>(widget) || qobject_cast<DateEdit *>(widget) || qobject_cast<ButtonEdit *>(widget)) {
            if (!static_cast<LineEdit *>(widget)->noEntry)
                result << widget;
        } else if (auto *text = qobject_cast<TextEdit *>(widget)) {
            if (!text->noEntry)
                result << widget;
        } else if (qobject_cast<ComboBox *>(widget) || qobject_cast<CheckBox *>(widget)) {
            if (fields.contains(widget) && noEntryOf(widget) == 0)
                result << widget;
        }
    }
    return result;
}

void FglForm::sendOnAction(const QString &name)
{
    if (name.isEmpty())
        return;
    // The action has no widget, so it is matched by name. If the program has no handler for it,
    // fieldEvent() drops it, except for "accept" and "cancel", which have built-in behaviour.
    Fgl::Event event;
    event.type = Fgl::ON_ACTION;
    event.attribute = name;
    fieldEvent(event, nullptr);
}

// ---- slots ----

void FglForm::fieldEvent(Fgl::Event event, QWidget *widget)
{
    TESK::trace("FglForm", "fieldEvent", "Fgl");
    // The program's own handler goes first. The built-in accept or close below runs when no
    // handler was found, and for "cancel" also when the queue refused the handler because the form
    // is not waiting for input.
    const Fgl::Event handler = getFormEvent(event, widget);
    const bool isAccept = event.attribute == QLatin1String("accept");
    if (handler.id != event.id) {
        if (isAccept) {
            // The text in an open cell editor must reach the model before the handler is sent, or
            // the program would work with the old cell value.
            commitCellEditor();
            // addToQueue() would refuse this event while the form is not waiting, so it is put
            // into the queue directly.
            if (!m_input.b_getch_swin) {
                // Kept for the next input wait, which sends it.
                m_dialogInput.enqueue(handler);
                return;
            }
        }
        if (addToQueue(handler))
            return;
    }
    // accept() queues the closing events such as AFTER FIELD and then emits accepted(), which
    // acceptTriggered() turns into the ACCEPT event.
    if (isAccept)
        accept();
    else if (event.attribute == QLatin1String("cancel"))
        FormLifecycleManager::instance()->requestClose(this, FormLifecycleManager::UserRequestedMenuButton,
                                                       "FglForm::fieldEvent/cancel");
}

bool FglForm::addToQueue(Fgl::Event event)
{
    TESK::trace("FglForm", "addToQueue", "Fgl::Event id");
    // While an insert or delete key is handled, events are collected here and queued together by
    // the destructor of ArrayKeyEvents. The caller gets true, since the event will be sent.
    if (m_heldEvents) {
        m_heldEvents->append(event);
        return true;
    }
    // Outside an input wait only ACCEPT and INTERRUPT are kept. For other events false tells the
    // caller that nothing was queued, and fieldEvent() then goes on to its built-in behaviour.
    if (!m_input.b_getch_swin && event.id != QLatin1String("ACCEPT") && event.id != QLatin1String("INTERRUPT"))
        return false;
    m_dialogInput.enqueue(event);
    // Only the event that makes the queue one long starts the reply. If others are waiting
    // already, a reply is due for them, and a second signal would answer the same wait twice.
    if (m_dialogInput.eventQueue().size() == 1 && m_input.b_getch_swin)
        emit processResponse();
    return true;
}

void FglForm::addToQueue(QList<Fgl::Event> events)
{
    // Unlike the overload for one event, this one queues in any state and does not look at
    // m_heldEvents. queueResolvedEvent() uses it so that closing events are kept even when the
    // form is not waiting.
    m_dialogInput.enqueue(events);
    if (m_dialogInput.eventQueue().size() == events.size() && m_input.b_getch_swin)
        emit processResponse();
}

void FglForm::acceptTriggered()
{
    TESK::trace("FglForm", "acceptTriggered", "");
    Fgl::Event event;
    // ACCEPT is one of the two ids that addToQueue() takes without an input wait. This slot is
    // tied to accepted(); while a refused query blocks accepting, that connection is cut.
    event.id = QStringLiteral("ACCEPT");
    addToQueue(event);
}

void FglForm::sendFieldChange()
{
    // The row change is reported once; calls after that do nothing until rowChangeSent is cleared
    // again.
    if (m_input.rowChangeSent)
        return;
    if (auto *view = qobject_cast<TableView *>(m_input.m_currentWidget.data())) {
        view->setDeferredRowChange(false);
        const Fgl::State state = currentState();
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
        QAbstractItemModel *source = proxy ? proxy->sourceModel() : view->model();
        if (state == Fgl::DISPLAYARRAY && source) {
            // The table reports model rows; a client-side sort must not shift the reported row.
            const QModelIndex viewIndex = view->currentIndex();
            const QModelIndex current = proxy && viewIndex.isValid() ? proxy->mapToSource(viewIndex) : viewIndex;
            const int row = current.isValid() ? current.row() : viewIndex.row();
            const int column = current.isValid() ? current.column() : viewIndex.column();
            // The second index stands for the previous row and is always the model row just above:
            // if the view cursor stands on model row 7, rows 7 and 6 are passed. For row 0, or
            // with no current cell, both are the first cell, so no negative row is built.
            if (row > 0)
                view->fieldChanged(source->index(row, column), source->index(row - 1, column));
            else
                view->fieldChanged(source->index(0, 0), source->index(0, 0));
        } else {
            // Outside a DISPLAY ARRAY, or without a model, two invalid indexes are passed and no
            // row is named.
            view->fieldChanged(QModelIndex(), QModelIndex());
        }
    }
    // Set even when the current widget is not a table, so the whole report counts as done; the
    // timer is stopped because it has nothing left to trigger.
    m_input.rowChangeSent = true;
    m_input.rowChangeTimer->stop();
}

void FglForm::sendMenuCommand(QString exec)
{
    TESK::trace("FglForm", "sendMenuCommand", "QString cmd");
    // The command does not go through the event queue: the finished element leaves at once by
    // sendDirect(), and the flag records that a menu command is on its way.
    m_input.m_menuCommandSent = true;
    // Written by the XML writer, so a quote or "<" in the command cannot break the reply.
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeEmptyElement(QStringLiteral("TRIGGERED"));
    writer.writeAttribute(QStringLiteral("ID"), QStringLiteral("EXEC"));
    writer.writeAttribute(QStringLiteral("PROGRAMNAME"), exec);
    writer.writeEndDocument();
    // The writer ends the document with a line break; the reply is the element alone.
    emit sendDirect(text.trimmed());
}

void FglForm::checkField()
{
    TESK::trace("FglForm", "checkField", "");
    // The field is found through sender(), so this works only as a slot connected to a line edit;
    // called directly it does nothing.
    auto *field = qobject_cast<QLineEdit *>(sender());
    if (!field)
        return;
    auto *lineEdit = qobject_cast<LineEdit *>(field);
    auto *dateEdit = qobject_cast<DateEdit *>(field);
    // A plain QLineEdit carries no type, so it is checked as CHAR without a format.
    const Fgl::DataType type = lineEdit ? lineEdit->dataType : Fgl::CHAR;
    const QString format = lineEdit ? lineEdit->format : QString();
    const Fgl::State state = currentState();

    // In CONSTRUCT the field holds a search expression, not a value, so the plain type check would
    // refuse valid input; checkConstructQuery() handles it further down.
    if (state != Fgl::State(0) && state != Fgl::CONSTRUCT) {
        QString text = checkedText(field);
        // A blank field holds no value, so there is nothing to refuse.
        if (text.trimmed().isEmpty() || Fgl::isValidForType(type, text, format)) {
            // Only a date field without its own format is rewritten to the DBDATE form. If the
            // conversion yields nothing, the text stays as typed.
            if (dateEdit && format.isEmpty() && !text.trimmed().isEmpty()) {
                const QString converted = Fgl::dateInDbdateForm(text);
                if (!converted.isEmpty())
                    text = converted;
            }
            setCheckedText(field, text);
        } else {
            // A refused value is cleared, not left for correction. Date fields report it with a
            // toast, other fields through error().
            setCheckedText(field, QString());
            if (dateEdit)
                showDateClearedToast();
            else
                error(QStringLiteral("ERROR in Character conversion"));
        }
    }
    if (state == Fgl::INPUT) {
        const QString text = checkedText(field);
        if (text.contains(QLatin1Char('\n')))
            setCheckedText(field, QString(text).remove(QLatin1Char('\n')));
    }
    // Read again here, because outside CONSTRUCT the text is not needed any more and an empty
    // query stands for "nothing to check".
    const QString query = state == Fgl::CONSTRUCT ? checkedText(field) : QString();
    if (state == Fgl::CONSTRUCT && !query.isEmpty())
        checkConstructQuery(field, query);
    else if (state == Fgl::CONSTRUCT && m_refusedQueryFields.contains(field))
        updateQueryAcceptBlock(field, false); // an emptied field no longer blocks Accept
}

void FglForm::nextfield(bool change)
{
    TESK::trace("FglForm", "nextfield", "bool change");
    if (!m_input.m_context)
        return;
    // In an array the move goes from cell to cell within the table, so the field list below does
    // not apply.
    if (screenRecord()) {
        nextArrayField(change);
        return;
    }
    const QList<QWidget *> fields = m_input.m_context->fieldList();
    // The last field is judged by the context's field list, even when navigationList() uses
    // another order.
    if (m_input.m_context->option(QStringLiteral("WRAP")) == 0 && !fields.isEmpty() && m_input.m_currentWidget
        && fields.last() == m_input.m_currentWidget.data()) {
        // Leaving the last field without WRAP ends the input.
        const Fgl::State state = currentState();
        // During typed-ahead moves the input is not ended; the cursor simply stays on the last
        // field.
        if (!m_localMove.m_localMoveMode && (state == Fgl::INPUT || state == Fgl::CONSTRUCT))
            accept();
        return;
    }
    const QList<QWidget *> list = navigationList();
    const int n = list.size();
    if (n == 0) {
        // With no field to move to, the current one is entered again.
        if (m_input.m_currentWidget)
            setCurrentField(m_input.m_currentWidget->objectName(), change);
        return;
    }
    QWidget *target = nullptr;
    const int i = m_input.m_currentWidget ? list.indexOf(m_input.m_currentWidget.data()) : -1;
    if (i >= 0 && i < n - 1) {
        // The direct neighbour is tested with isHidden(), which stays false for a field on a tab
        // page that is not in front, so the cursor can cross to the next page. The loop after it
        // demands isVisible() and therefore finds fields on pages that are shown.
        QWidget *next = list.at(i + 1);
        if (next && next->isEnabled() && !next->isHidden() && noEntryOf(next) != 1 && takesFocus(next))
            target = next;
        for (int k = i + 1; !target && k < n; ++k) {
            QWidget *w = list.at(k);
            if (w && w->isEnabled() && w->isVisible() && noEntryOf(w) == 0 && takesFocus(w))
                target = w;
        }
    }
    // With a single field in the list the cursor returns to the current widget.
    if (!target && n == 1)
        target = m_input.m_currentWidget.data();
    // Nothing found ahead, or the current widget is not in the list: the search starts again at
    // the top. With 4 fields and the cursor on index 3, indexes 0 to 2 are tried in that order.
    for (int k = 0; !target && k <= n - 2; ++k) {
        QWidget *w = list.at(k);
        if (w && w->isEnabled() && !w->isHidden() && takesFocus(w))
            target = w;
    }
    if (target)
        setCurrentField(target->objectName(), change);
}

void FglForm::prevfield(bool change)
{
    TESK::trace("FglForm", "prevfield", "");
    if (!m_input.m_context)
        return;
    if (screenRecord()) {
        prevArrayField(change);
        return;
    }
    const QList<QWidget *> list = navigationList();
    const int n = list.size();
    if (n == 0)
        return;
    QWidget *target = nullptr;
    const int i = m_input.m_currentWidget ? list.indexOf(m_input.m_currentWidget.data()) : -1;
    // If the current widget is missing from the list, i is -1 and this loop does not run; the same
    // happens on the first field, where k starts at -1.
    for (int k = i - 1; i >= 0 && !target && k >= 0; --k) {
        QWidget *w = list.at(k);
        if (w && w->isEnabled() && w->isVisible() && takesFocus(w))
            target = w;
    }
    // Wraps round to the end. From index 0 of 4 fields it tries 3, 2 and 1; index 0 is left out.
    for (int k = n - 1; !target && k >= 1; --k) {
        QWidget *w = list.at(k);
        if (w && w->isEnabled() && w->isVisible() && noEntryOf(w) == 0 && takesFocus(w))
            target = w;
    }
    if (target)
        jumpToField(target, change);
}

void FglForm::setBufferTouched()
{
    m_input.m_bufferTouched = true;
}

void FglForm::setLastCursor(int oldPosition, int newPosition)
{
    TESK::trace("FglForm", "setLastCursor", "int i_old, int i_new");
    Q_UNUSED(oldPosition);
    // Qt counts cursor positions from 0, the stored position counts from 1: a cursor before the
    // first character is kept as 1.
    m_input.m_lastCursor = newPosition + 1;
}

void FglForm::setLastCursor()
{
    TESK::trace("FglForm", "setLastCursor", "");
    // The text edit's signal carries no position, so it is read from the sender.
    if (auto *text = qobject_cast<TextEdit *>(sender()))
        m_input.m_lastCursor = text->textCursor().position() + 1;
}

void FglForm::dragSuccess()
{
    sendOnAction(QStringLiteral("drag"));
}

void FglForm::insert()
{
    TESK::trace("FglForm", "insert", "");
    // Has to be a named variable that lives to the end of the method: its destructor queues the
    // collected events on both ways out.
    const ArrayKeyEvents held(this);
    // If the program handles the insert key itself, it gets the three events in this order and the
    // table is not touched; otherwise the enabled tables insert a row.
    if (hasRegisteredKey(QStringLiteral("2014"))) {
        fieldEvent(arrayKeyEvent(Fgl::BEFORE_INSERT, QString()), nullptr);
        fieldEvent(arrayKeyEvent(Fgl::ARRAY_ACTION, QStringLiteral("2014")), nullptr);
        fieldEvent(arrayKeyEvent(Fgl::AFTER_INSERT, QString()), nullptr);
        return;
    }
    // A row inserted here is still empty: its AFTER INSERT goes when the user leaves it, with
    // what was typed into it (the table sends it).
    for (TableView *view : enabledTables(formElements()))
        view->insertRow();
}

void FglForm::remove()
{
    TESK::trace("FglForm", "remove", "");
    const ArrayKeyEvents held(this);
    // Sent in both cases and before any row goes. The tables delete only when the program has no
    // handler for the delete key.
    fieldEvent(arrayKeyEvent(Fgl::BEFORE_DELETE, QString()), nullptr);
    if (hasRegisteredKey(QStringLiteral("2015"))) {
        fieldEvent(arrayKeyEvent(Fgl::ARRAY_ACTION, QStringLiteral("2015")), nullptr);
        fieldEvent(arrayKeyEvent(Fgl::AFTER_DELETE, QString()), nullptr);
        return;
    }
    for (TableView *view : enabledTables(formElements()))
        view->deleteRow();
}

// The insert and delete keys raise several events in a row, the table's among them. The first
// reply disarms the form, and the filtered queue would drop the rest: on an armed form they are
// held and queued together, so the next input waits send them in order.
FglForm::ArrayKeyEvents::ArrayKeyEvents(FglForm *form)
    : m_form(form)
{
    // Only the outermost object on an armed form collects. For a nested one, or while the form is
    // not waiting, m_form becomes null and the destructor does nothing, so the outer collection is
    // not closed early.
    if (m_form->m_input.b_getch_swin && !m_form->m_heldEvents)
        m_form->m_heldEvents.emplace();
    else
        m_form = nullptr;
}

FglForm::ArrayKeyEvents::~ArrayKeyEvents()
{
    if (!m_form)
        return;
    // The events are copied and the collection is closed before they are queued: addToQueue() may
    // emit processResponse(), and events raised during that signal must go to the queue, not into
    // a list that is about to vanish.
    const QList<Fgl::Event> events = *m_form->m_heldEvents;
    m_form->m_heldEvents.reset();
    if (!events.isEmpty())
        m_form->addToQueue(events);
}

// ---- input engine: dialog states, event queue, field moves, checks, keys ----

void FglForm::setState(Fgl::State state)
{
    m_dialogInput.setState(state);
    // A refused query belongs to the dialog state that was just replaced, so it must not keep
    // Accept blocked in the new one.
    releaseQueryAcceptBlock();
}

void FglForm::revertState(Fgl::State state)
{
    // The block is lifted only when the state list really changed, which revertState() tells by
    // its result.
    if (m_dialogInput.revertState(state))
        releaseQueryAcceptBlock();
}

Fgl::State FglForm::currentState() const
{
    return m_dialogInput.currentState();
}

QList<Fgl::Event> FglForm::findContextEvents(Fgl::EventType type, const QString &attribute) const
{
    return m_dialogInput.findHandlers(type, attribute);
}

QList<Fgl::Event> FglForm::getInputEvents(int from, int to, bool backwards, bool firstBefore, bool lastAfter)
{
    QList<Fgl::Event> result;
    // A range that runs against its direction gives no events; from == to is valid either way.
    if (!m_input.m_context || (!backwards && from > to) || (backwards && from < to))
        return result;
    // The field list is read anew at each step: a handler may not outlive its widget.
    auto fieldAt = [this](int i) -> QWidget * {
        const QList<QWidget *> fields = m_input.m_context->fieldList();
        return i >= 0 && i < fields.size() ? fields.at(i) : nullptr;
    };
    auto take = [this, &result](Fgl::EventType kind, QWidget *field) {
        if (!field)
            return;
        const QList<Fgl::Event> handlers = findContextEvents(kind, field->objectName());
        // One handler for each field and kind: if several match, only the first is sent.
        if (!handlers.isEmpty())
            result << handlers.first();
    };
    const int step = backwards ? -1 : 1;
    // Forward from 2 to 4 with both flags false gives AFTER 2, BEFORE 3, AFTER 3, BEFORE 4: the
    // start is only left and the target only entered. The flags matter when jumpToField() joins
    // two ranges at the end of the list, where the last field is also left and the first also
    // entered.
    for (int i = from; backwards ? i >= to : i <= to; i += step) {
        if (i != from || firstBefore)
            take(Fgl::BEFORE_FIELD, fieldAt(i));
        if (i == to && !lastAfter)
            break;
        QWidget *field = fieldAt(i);
        // Going back, only the field being left is left.
        if (!backwards || (field && m_input.m_currentWidget && field->objectName() == m_input.m_currentWidget->objectName()))
            take(Fgl::AFTER_FIELD, field);
    }
    return result;
}

void FglForm::setBufferNotTouched()
{
    m_input.m_bufferTouched = false;
}

bool FglForm::getConstrained() const
{
    // The same option makes navigationList() use getConstrainList() instead of the context's field
    // list.
    return m_input.m_fieldOrderOption;
}

void FglForm::queueResolvedEvent(const Fgl::Event &event, QWidget *widget)
{
    const Fgl::Event handler = getFormEvent(event, widget);
    // Nothing is queued when the program has no handler. The list overload is used on purpose for
    // its effect: it takes the event even when the form is not waiting for input.
    if (handler.id != event.id)
        addToQueue(QList<Fgl::Event>{handler});
}

void FglForm::cancelTriggered()
{
    TESK::trace("FglForm", "cancelTriggered", "");
    // AFTER INPUT has to stand in the queue before INTERRUPT, so that the program runs it before
    // the dialog ends.
    if (currentState() == Fgl::DISPLAYARRAY) {
        Fgl::Event afterInput;
        afterInput.type = Fgl::AFTER_INPUT;
        queueResolvedEvent(afterInput, nullptr);
    }
    Fgl::Event event;
    event.id = QStringLiteral("INTERRUPT");
    addToQueue(event);
}

void FglForm::accept()
{
    TESK::trace("FglForm", "accept", "");
    // Order matters: this queues the closing events of the field or row first. Only then does
    // accepted() add ACCEPT, so the program sees, for example, AFTER FIELD before the end of the
    // input.
    clearCurrentFocus();
    emit accepted();
}

void FglForm::clearCurrentFocus()
{
    TESK::trace("FglForm", "clearCurrentFocus", "");
    const Fgl::State state = currentState();
    // A plain field is left with its AFTER FIELD. It is queued before the focus goes, while the
    // widget is still the current one.
    if ((state == Fgl::INPUT || state == Fgl::CONSTRUCT) && m_input.m_currentWidget) {
        Fgl::Event afterField;
        afterField.type = Fgl::AFTER_FIELD;
        afterField.attribute = m_input.m_currentWidget->objectName();
        queueResolvedEvent(afterField, m_input.m_currentWidget.data());
        clearFieldFocus();
    }
    if ((state == Fgl::INPUTARRAY || state == Fgl::DISPLAYARRAY) && qobject_cast<TableView *>(m_input.m_currentWidget.data())) {
        // Null means that no cell was being edited or that the editor vanished while closing; then
        // there is no AFTER FIELD, but the row is still left below.
        if (auto *editor = qobject_cast<QWidget *>(commitCellEditor())) {
            Fgl::Event afterField;
            afterField.type = Fgl::AFTER_FIELD;
            afterField.attribute = editor->objectName();
            queueResolvedEvent(afterField, editor);
        }
        // The events go from the inside out: the cell's AFTER FIELD, then AFTER INSERT of a new
        // row, then AFTER ROW.
        if (static_cast<TableView *>(m_input.m_currentWidget.data())->takeAfterInsertOfCurrentRow()) {
            Fgl::Event afterInsert;
            afterInsert.type = Fgl::AFTER_INSERT;
            queueResolvedEvent(afterInsert, nullptr);
        }
        Fgl::Event afterRow;
        afterRow.type = Fgl::AFTER_ROW;
        queueResolvedEvent(afterRow, nullptr);
    }
    // INPUT and INPUTARRAY get no AFTER INPUT here. A CONSTRUCT, for instance, queues AFTER FIELD
    // and then AFTER INPUT, a DISPLAYARRAY AFTER ROW and then AFTER INPUT.
    if (state != Fgl::INPUTARRAY && state != Fgl::INPUT) {
        Fgl::Event afterInput;
        afterInput.type = Fgl::AFTER_INPUT;
        queueResolvedEvent(afterInput, nullptr);
    }
}

void FglForm::interrupt()
{
    TESK::trace("FglForm", "interrupt", "");
}

void FglForm::sendactivateinputevent()
{
    sendOnAction(QStringLiteral("activateinput"));
}

void FglForm::dropSuccess()
{
    sendOnAction(QStringLiteral("drop"));
}

void FglForm::exitMenu()
{
    // Treated as a named event, so it is sent only when the current handlers contain this name.
    Fgl::Event event;
    event.type = Fgl::MENUACTION;
    event.attribute = QStringLiteral("fgl_exit_menu");
    fieldEvent(event, nullptr);
}

void FglForm::buttonClicked(QString id)
{
    TESK::trace("FglForm", "buttonClicked", "QString id");
    TESK::fatalWithDialog(
        QStringLiteral("Deprecated buttonClicked slot called"),
        QStringLiteral("Form:      %1\nButton id: %2\n\nFglForm::buttonClicked() was removed in favour of the "
                       "event-driven action menu, but a signal is still connected to it. The connection should be "
                       "redirected to actionTriggered() or fieldEvent().")
            .arg(m_formName, id),
        this);
}

bool FglForm::hasRegisteredKey(const QString &code) const
{
    return m_dialogInput.hasRegisteredAttribute(code);
}

// ---- field moves ----

QList<QWidget *> FglForm::formElements() const
{
    TESK::trace("FglForm", "formElements", "");
    // Widgets at any depth, layout containers included, not just the input fields. Empty before a
    // form has been loaded.
    return m_fields.m_formWidget ? m_fields.m_formWidget->findChildren<QWidget *>() : QList<QWidget *>();
}

QList<QObject *> FglForm::formFieldsSnapshot() const
{
    QList<QObject *> snapshot;
    snapshot.reserve(m_fields.m_fieldWidgets.size());
    // A destroyed field stays in the result as a null pointer, so positions match m_fieldWidgets;
    // callers have to check each entry.
    for (const QPointer<QObject> &field : m_fields.m_fieldWidgets)
        snapshot << field.data();
    return snapshot;
}

QList<QWidget *> FglForm::navigationList() const
{
    // The one place that decides in which order nextfield() and prevfield() walk.
    if (m_input.m_fieldOrderOption)
        return getConstrainList();
    return m_input.m_context ? m_input.m_context->fieldList() : QList<QWidget *>();
}

void FglForm::raiseTabPagesFor(const QString &name)
{
    if (!m_fields.m_formWidget || name.isEmpty())
        return;
    // Every tab widget of the form is searched, nested ones too. A field on an inner page makes
    // both the inner and the outer tab widget switch to the page that holds it.
    for (QTabWidget *tabs : m_fields.m_formWidget->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget *page = tabs->widget(i);
            if (page && (page->objectName() == name || page->findChild<QWidget *>(name))) {
                if (tabs->currentIndex() != i)
                    tabs->setCurrentIndex(i);
                break;
            }
        }
    }
}

void FglForm::clearFieldFocus()
{
    if (m_input.m_currentWidget)
        m_input.m_currentWidget->clearFocus();
}

void FglForm::jumpToField(QWidget *target, bool sendEvents)
{
    if (!target || !target->isEnabled())
        return;
    // While keys are typed ahead, the cursor moves locally and no events are sent for each step;
    // flushLocalFieldMove() sends them for the whole path. The path begins with the field where
    // the move started.
    if (m_localMove.m_localMoveMode && m_input.m_currentWidget) {
        // Typed-ahead keys: the way is recorded and sent as one batch afterwards.
        if (m_localMove.m_localMovePath.isEmpty())
            m_localMove.m_localMovePath.append(m_input.m_currentWidget.data());
        int at = -1;
        for (int i = 0; i < m_localMove.m_localMovePath.size(); ++i) {
            if (m_localMove.m_localMovePath.at(i) == target) {
                at = i;
                break;
            }
        }
        // Returning to a field already on the path cuts off the detour behind it: with A, B, C
        // recorded, a move to B leaves A, B. The program then gets no events for C.
        if (at >= 0) {
            while (m_localMove.m_localMovePath.size() > at + 1)
                m_localMove.m_localMovePath.removeLast();
        } else {
            m_localMove.m_localMovePath.append(target);
        }
        if (TESK::keyTraceEnabled()) {
            std::fprintf(stderr, "KEYTRACE LOCALMOVE -> '%s' path=%d getch=%d\n", qPrintable(target->objectName()),
                         int(m_localMove.m_localMovePath.size()), int(m_input.b_getch_swin));
            std::fflush(stderr);
        }
        clearFieldFocus();
        setCurrentWidget(target);
        setFocusOnWidget(target, Qt::OtherFocusReason);
        return;
    }
    if (m_input.m_currentWidget)
        clearFieldFocus();
    const QList<QWidget *> fields = m_input.m_context ? m_input.m_context->fieldList() : QList<QWidget *>();
    const int n = m_input.m_currentWidget ? int(fields.indexOf(m_input.m_currentWidget.data())) : -1;
    const int t = int(fields.indexOf(target));
    const int count = int(fields.size());
    // Without a known start or target, or without events wanted, there is no way to walk: only the
    // BEFORE FIELD handlers of the target are queued, and no field is left with AFTER FIELD.
    if (n == -1 || t == -1 || !sendEvents) {
        queueInitialActivationEvents(findContextEvents(Fgl::BEFORE_FIELD, target->objectName()));
        setCurrentWidget(target);
        return;
    }
    // With WRAP the shorter way round the field list is taken, without it the direct one. The
    // fields passed on the way raise their events too.
    const bool wrap = m_input.m_context->option(QStringLiteral("WRAP")) != 0;
    QList<Fgl::Event> walk;
    if (t > n) {
        // With 10 fields, a move from 1 to 8 is 7 steps ahead, more than half, so WRAP goes back
        // through 0 and on from 9 to 8: AFTER 1, BEFORE 0, BEFORE 9, BEFORE 8.
        if (0.5 * count > t - n || !wrap)
            walk = getInputEvents(n, t, false, false, false);
        else
            walk = getInputEvents(n, 0, true, false, true) + getInputEvents(count - 1, t, true, true, false);
    } else {
        // The mirror case: from 8 to 1 with 10 fields goes forward through 9 and then from 0 to 1.
        // At exactly half the list both branches choose the backward way, because this comparison
        // includes equality and the one above does not.
        if (0.5 * count >= n - t || !wrap)
            walk = getInputEvents(n, t, true, false, true);
        else
            walk = getInputEvents(n, count - 1, false, false, true) + getInputEvents(0, t, false, true, false);
    }
    // Has to come after the walk is built: getInputEvents() compares with the current widget to
    // find the field being left.
    setCurrentWidget(target);
    if (!walk.isEmpty()) {
        QStringList ids;
        for (const Fgl::Event &handler : walk)
            ids << handler.id;
        Fgl::Event batch;
        // One event with the ids joined by commas, such as "12,15,16", so that the whole walk
        // leaves in a single reply and in order.
        batch.id = ids.join(QLatin1Char(','));
        addToQueue(batch);
        return;
    }
    // No handler on the way means no answer of the program to wait for, so the focus moves at
    // once.
    setFocusOnWidget(m_input.m_currentWidget.data(), Qt::OtherFocusReason);
    replayNextClick();
}

void FglForm::setCurrentField(QString fieldName, bool sendEvents)
{
    TESK::trace("FglForm", "setCurrentField", "QString fieldName, bool sendEvents");
    if (fieldName.isEmpty() || !m_input.m_context)
        return;
    if (screenRecord()) {
        for (TableView *view : enabledTables(m_input.m_context->fieldList())) {
            const ArrayModels models = arrayModels(view);
            const int row = arrayCell(view, models).first;
            // The name is looked up among the table's columns, since the cells of an array are not
            // widgets of their own in the field list. A table without a model has no columns and
            // ends in the message below.
            const int columns = view->model() ? view->model()->columnCount() : 0;
            int column = -1;
            for (int c = 0; c < columns && column < 0; ++c) {
                if (view->getColumnName(c) == fieldName)
                    column = c;
            }
            if (column < 0) {
                qCDebug(lcForms).noquote() << QStringLiteral("NO FIELD FOUND: ") + fieldName;
                return;
            }
            // The table takes 1-based rows; no current cell yet means the first row.
            if (currentState() == Fgl::INPUTARRAY)
                view->setCurrentField(qMax(row, 0) + 1, column + 1, sendEvents);
        }
        return;
    }
    if (m_input.m_currentWidget)
        clearFieldFocus();
    QWidget *target = nullptr;
    // The current widget is preferred if its name fits, so with several fields of one name the
    // cursor does not jump to the first of them.
    if (m_input.m_currentWidget && m_input.m_currentWidget->objectName() == fieldName) {
        target = m_input.m_currentWidget.data();
    } else {
        for (QWidget *widget : m_input.m_context->fieldList()) {
            if (widget && widget->objectName() == fieldName) {
                target = widget;
                break;
            }
        }
    }
    if (!target) {
        qCDebug(lcForms).noquote() << QStringLiteral("NO FIELD FOUND: ") + fieldName;
        return;
    }
    raiseTabPagesFor(target->objectName());
    jumpToField(target, sendEvents);
}

bool FglForm::nextArrayField(bool change)
{
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (const auto &[view, place] : arrayPlaces(m_input.m_context->fieldList())) {
        const ArrayModels &models = place.models;
        const int row = place.row, column = place.column, rowCount = place.rowCount, colCount = place.colCount;
        // This branch is the last row that can be entered. Rows and columns are 0-based in place
        // and 1-based in setCurrentField().
        if (row + 1 >= view->enterableRows()) {
            const int next = nextEnterableColumn(view, column + 1);
            if (next >= 0) {
                view->setCurrentField(row + 1, next + 1, change);
                return true;
            }
            // Tabbing past the last cell adds a row as long as the program's array has room. While
            // pasting no row is added here.
            if (view->inputArray() && !view->pasting() && rowCount < view->maxArrSize()) {
                models.model->insertRows(rowCount, 1);
                const int first = nextEnterableColumn(view, 0);
                if (TESK::keyTraceEnabled()) {
                    std::fprintf(stderr, "ARRAY-GROW: end of array -> appended row %d (rowCount=%d max=%d), cursor to col %d\n",
                                 rowCount, models.model->rowCount(), view->maxArrSize(), first);
                    std::fflush(stderr);
                }
                if (first >= 0) {
                    // The new row has the old rowCount as its 0-based index: with 3 rows it is
                    // index 3, and setCurrentField() gets 4.
                    view->setCurrentField(rowCount + 1, first + 1, change);
                    return true;
                }
            }
            if (TESK::keyTraceEnabled()) {
                const QModelIndex current = view->currentIndex();
                std::fprintf(stderr,
                             "NEXTFIELD-DROP: end of array - row=%d rowCount=%d enterable=%d curCol=%d arrCount=%d "
                             "max=%d inputArray=%d eventfield=(%d,%d)\n",
                             row, rowCount, view->enterableRows(), current.column(), view->arrCount(), view->maxArrSize(),
                             int(view->inputArray()), view->eventCell().row(), view->eventCell().column());
                std::fflush(stderr);
            }
            if (view->inputArray()) {
                error(tr("Ende der Liste"));
                // The message comes at each attempt, the incident once for a view, until its flag
                // is reset.
                if (!view->pasting() && !view->deadEndReported()) {
                    view->setDeadEndReported(true);
                    reportArrayDeadEnd(view, row, column, rowCount, colCount);
                }
            }
            // True although the cursor did not move: the key has been dealt with.
            return true;
        }
        if (!inInputArray) {
            // In a display array the move goes down a row: from index 2 the next row is index 3,
            // which is 4 in the 1-based count. The column is kept; if there is none yet, the first
            // is used.
            if (row < rowCount)
                view->setCurrentField(row + 2, qMax(currentModelColumn(view, models) + 1, 1), change);
            continue;
        }
        const int startRow = qMax(row, 0);
        // The current row is searched from the column after the cursor, later rows from their
        // first column. With no current row (row -1) the search begins at the first cell of row 0.
        for (int r = startRow; r < rowCount; ++r) {
            const int k = nextEnterableColumn(view, r == row ? column + 1 : 0);
            if (k >= 0) {
                // Within the row the caller decides about events; a change of row always sends
                // them, because the program has to learn that the row was left.
                view->setCurrentField(r + 1, k + 1, r == row ? change : true);
                return true;
            }
        }
        if (row >= rowCount) {
            // A row the model does not hold yet: the next column of that same row.
            const int k = nextEnterableColumn(view, column + 1);
            if (k >= 0) {
                view->setCurrentField(row + 1, k + 1, change);
                return true;
            }
            continue;
        }
        // Nothing enterable ahead: the cursor stays where it is.
        return true;
    }
    return false;
}

void FglForm::reportArrayDeadEnd(TableView *view, int row, int column, int rowCount, int colCount)
{
    Q_UNUSED(column);
    TESK::writeIncident(
        QStringLiteral("arraydeadend"),
        QStringLiteral("TESK5 ARRAY DEAD END\nform      : %1\ntable     : %2\nrow       : %3 of rowCount %4 (max %5, "
                       "arrCount %6)\ncolumn    : %7 of %8\neventfield: %9,%10\neffect    : TAB/ENTER cannot leave "
                       "the last row - the user is trapped in the line until the module is reopened.")
            .arg(m_formName, view->tableName())
            .arg(row)
            .arg(rowCount)
            .arg(view->maxArrSize())
            .arg(view->arrCount())
            .arg(view->currentIndex().column())
            .arg(colCount)
            .arg(view->eventCell().row())
            .arg(view->eventCell().column()));
}

void FglForm::prevArrayField(bool change)
{
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (const auto &[view, place] : arrayPlaces(m_input.m_context->fieldList())) {
        const int row = place.row, column = place.column, rowCount = place.rowCount, colCount = place.colCount;
        if (!inInputArray) {
            if (row >= 0 && row < rowCount)
                view->setCurrentField(row + 1, qMax(currentModelColumn(view, place.models) + 1, 1), change);
            continue;
        }
        const int prevColumn = column - 1;
        // Before the first cell there is nowhere to go, so this cell is entered again.
        if (row == 0 && prevColumn == -1) {
            view->setCurrentField(1, 1, true);
            return;
        }
        for (int r = row; r >= 0; --r) {
            // Backwards through the current row, then each earlier row from its last column. On
            // column 0 of row 2, prevColumn is -1, the inner loop is skipped for that row and the
            // search goes on at the end of row 1.
            for (int k = (r == row ? prevColumn : colCount - 1); k >= 0; --k) {
                if (isEnterableColumn(view, k)) {
                    view->setCurrentField(r + 1, k + 1, true);
                    return;
                }
            }
        }
        // Nothing enterable before the current cell: the cursor stays where it is.
        return;
    }
}

void FglForm::flushLocalFieldMove()
{
    // Copied and cleared first, so that every way out of this method leaves an empty path for the
    // next typed-ahead keys.
    const QList<QPointer<QWidget>> path = m_localMove.m_localMovePath;
    m_localMove.m_localMovePath.clear();
    if (TESK::keyTraceEnabled()) {
        const QString last = !path.isEmpty() && path.last() ? path.last()->objectName() : QString();
        const QString current = m_input.m_currentWidget ? m_input.m_currentWidget->objectName() : QString();
        std::fprintf(stderr, "KEYTRACE LOCALFLUSH path=%d last='%s' current='%s' getch=%d\n", int(path.size()),
                     qPrintable(last), qPrintable(current), int(m_input.b_getch_swin));
        std::fflush(stderr);
    }
    // A path needs a start and a target. If the cursor no longer stands on its last field, another
    // move came in between and the recorded way is out of date.
    if (path.size() < 2 || !m_input.m_context || path.last().data() != m_input.m_currentWidget.data())
        return;
    QStringList ids;
    // Each step leaves one field and enters the next: A, B, C gives AFTER A, BEFORE B, AFTER B,
    // BEFORE C, as far as handlers exist.
    for (int i = 0; i + 1 < path.size(); ++i) {
        // A field destroyed in the meantime drops the whole batch; half a walk would leave the
        // program's idea of the current field wrong.
        if (!path.at(i) || !path.at(i + 1))
            return;
        const QList<Fgl::Event> after = findContextEvents(Fgl::AFTER_FIELD, path.at(i)->objectName());
        if (!after.isEmpty())
            ids << after.first().id;
        const QList<Fgl::Event> before = findContextEvents(Fgl::BEFORE_FIELD, path.at(i + 1)->objectName());
        if (!before.isEmpty())
            ids << before.first().id;
    }
    if (ids.isEmpty())
        return;
    const QString joined = ids.join(QLatin1Char(','));
    if (TESK::keyTraceEnabled()) {
        std::fprintf(stderr, "KEYTRACE LOCALFLUSH send ids=%s\n", qPrintable(joined));
        std::fflush(stderr);
    }
    Fgl::Event batch;
    batch.id = joined;
    addToQueue(batch);
}

void FglForm::openAutoPopup(QPointer<QWidget> guarded)
{
    auto *combo = qobject_cast<ComboBox *>(guarded.data());
    // Runs later than it was requested, so the focus, the dialog state or the window may have
    // changed. A popup over a window that is not active would take the keys away from the user.
    if (!combo || combo != m_input.m_currentWidget.data() || currentState() != Fgl::INPUT || combo == m_input.m_autoPopupCombo.data()
        || !combo->isEnabled() || !combo->isVisible() || combo->count() < 1 || !combo->window()->isActiveWindow())
        return;
    for (QWidget *parent = combo->parentWidget(); parent; parent = parent->parentWidget()) {
        // Within an MDI area the main window can be active while another subwindow is in front;
        // only the nearest enclosing subwindow is checked.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parent)) {
            if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() != sub)
                return;
            break;
        }
    }
    // Noted before the popup opens, so that setting the focus on the same combo again does not
    // open it a second time.
    m_input.m_autoPopupCombo = combo;
    combo->showPopup();
}

QObject *FglForm::commitCellEditor()
{
    if (!screenRecord())
        return nullptr;
    auto *view = qobject_cast<TableView *>(m_input.m_currentWidget.data());
    if (!view || !view->currentEditor())
        return nullptr;
    // Writing to the model or closing the editor can destroy it; the caller then gets null instead
    // of a dangling pointer.
    QPointer<QWidget> editor = view->currentEditor();
    const QModelIndex viewIndex = view->currentIndex();
    // The text of a line edit is written to the model here; other kinds of editor are only closed.
    if (auto *line = qobject_cast<LineEdit *>(editor.data())) {
        // The view's row is a sorted row; the text belongs to the model row behind it.
        const ArrayModels models = arrayModels(view);
        if (models.model) {
            const QModelIndex cell = toModel(models, viewIndex);
            if (cell.isValid())
                models.model->setData(cell, line->text(), Qt::EditRole);
        } else if (view->model() && viewIndex.isValid()) {
            view->model()->setData(viewIndex, line->text(), Qt::EditRole);
        }
    }
    // Persistent editors have their own way of closing. Others are closed through the view's
    // closeEditor slot, which is protected and so is called by name; NoHint keeps the view from
    // opening the next cell. An editor set as the cell's index widget stays.
    if (view->isPersistentEditorOpen(viewIndex))
        view->closePersistentEditor(viewIndex);
    else if (view->indexWidget(viewIndex) != editor.data())
        QMetaObject::invokeMethod(view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget *, editor.data()),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    return editor.data();
}

// ---- field checks ----

void FglForm::releaseQueryAcceptBlock()
{
    // Without a refused field the connection was never cut here, and nothing has to be restored.
    if (m_refusedQueryFields.isEmpty())
        return;
    m_refusedQueryFields.clear();
    connect(this, &FglForm::accepted, this, &FglForm::acceptTriggered, Qt::UniqueConnection);
}

void FglForm::updateQueryAcceptBlock(QLineEdit *field, bool refused)
{
    // Entries of destroyed fields are thrown out first, or a vanished field could keep Accept
    // blocked. The field itself is removed too, so that it stands in the list at most once.
    m_refusedQueryFields.removeAll(QPointer<QLineEdit>());
    m_refusedQueryFields.removeAll(QPointer<QLineEdit>(field));
    if (refused) {
        // With the connection cut, accept() still emits accepted(), but no ACCEPT event comes of
        // it while a field in this list holds a refused query.
        m_refusedQueryFields.append(field);
        // Both kinds of connection: by member pointer and by slot name.
        disconnect(this, &FglForm::accepted, this, &FglForm::acceptTriggered);
        disconnect(this, nullptr, this, SLOT(acceptTriggered()));
    } else if (m_refusedQueryFields.isEmpty()) {
        // Accept returns only when the last refused field is corrected. This also runs for fields
        // that were never refused, so UniqueConnection is needed: a second connection would queue
        // ACCEPT twice.
        connect(this, &FglForm::accepted, this, &FglForm::acceptTriggered, Qt::UniqueConnection);
    }
}

void FglForm::checkConstructQuery(QLineEdit *field, QString text)
{
    auto *lineEdit = qobject_cast<LineEdit *>(field);
    const QString previousType = lineEdit ? lineEdit->prevSqlType : QString();
    const QString format = lineEdit ? lineEdit->format : QString();
    const QString picture = lineEdit ? lineEdit->picture : QString();
    const QString conversionError = QStringLiteral("ERROR in Character conversion");

    // Line breaks, as a pasted text may bring, are removed before any check, and the cleaned text
    // goes back into the field.
    if (text.contains(QLatin1Char('\n'))) {
        text.remove(QLatin1Char('\n'));
        setCheckedText(field, text);
    }
    // Matched as a part of the name, so a type with a size after DECIMAL counts as well.
    if (previousType.contains(QLatin1String("DECIMAL"))) {
        QString value = text;
        // Only the test copy loses the operators: ">=100" is tested as "100" and "10:20" as
        // "1020". The field keeps the query as typed.
        for (const QChar op : {u'>', u'<', u'=', u'|', u':', u','})
            value.remove(op);
        if (Fgl::isValidForType(Fgl::DECIMAL, value, format)) {
            setCheckedText(field, text);
        } else {
            error(conversionError);
            setCheckedText(field, QString());
        }
    }
    if (previousType == QLatin1String("INTEGER") || previousType == QLatin1String("SMALLINT")) {
        const Fgl::DataType type = previousType == QLatin1String("INTEGER") ? Fgl::INTEGER : Fgl::SMALLINT;
        if (Fgl::isValidForType(type, text, format)) {
            setCheckedText(field, text);
            updateQueryAcceptBlock(field, false);
        } else {
            // The text stays for the user to correct; accepting waits until it is valid.
            error(conversionError);
            // Back into the field without a BEFORE FIELD: for the program it was never left.
            clearFieldFocus();
            // m_currentWidget has to point to this field again before the focus is set, since
            // events and moves start from it.
            setCurrentWidget(field);
            setFocusOnWidget(field, Qt::OtherFocusReason);
            updateQueryAcceptBlock(field, true);
        }
    }
    if (previousType == QLatin1String("SERIAL")) {
        if (Fgl::isValidForType(Fgl::SERIAL, text, format)) {
            setCheckedText(field, text);
        } else {
            error(conversionError);
            setCheckedText(field, QString());
        }
    }
    if (!qobject_cast<DateEdit *>(field))
        return;
    // Read again, because the checks above may have changed or cleared the field.
    text = checkedText(field);
    QString query = text;
    query.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('='));
    query = query.trimmed();
    if (query.isEmpty())
        return;
    // Stays a null character for a single date. A colon is looked for first, so a text with both
    // signs is split at the colons.
    QChar separator;
    if (query.contains(QLatin1Char(':')))
        separator = QLatin1Char(':');
    else if (query.contains(QLatin1Char('|')))
        separator = QLatin1Char('|');
    const QStringList parts = separator.isNull() ? QStringList{query} : query.split(separator);
    for (const QString &part : parts) {
        // An empty result means that this part is not a date for the field's format. One bad part
        // clears the whole query.
        if (Fgl::usingFunc(format, part.trimmed(), Fgl::DATE, picture).isEmpty()) {
            setCheckedText(field, QString());
            showDateClearedToast();
            return;
        }
    }
    // A field with its own format keeps the text as typed; the rewriting below serves fields that
    // use the DBDATE form.
    if (!format.isEmpty())
        return;
    QStringList converted;
    for (QString part : separator.isNull() ? QStringList{text} : text.split(separator)) {
        part = part.trimmed();
        // Counts the leading comparison signs, 2 for a part that starts with ">=", so that only
        // the date behind them is converted and the signs are put back in front.
        int prefix = 0;
        while (prefix < part.size() && QStringLiteral("<>=").contains(part.at(prefix)))
            ++prefix;
        const QString date = Fgl::dateInDbdateForm(part.mid(prefix));
        // A part that cannot be converted leaves the whole query as it is, so no query ends up
        // half rewritten.
        if (date.isEmpty())
            return;
        converted << part.left(prefix) + date;
    }
    const QString result = separator.isNull() ? converted.join(QString()) : converted.join(separator);
    if (result != text)
        setCheckedText(field, result);
}

bool FglForm::takesFocus(const QWidget *widget) const
{
    // While focus is blocked, the widget's real policy is kept in this map and its current one
    // does not count. The entry is used only if its first element is still this very widget, not
    // merely for having the same key.
    const auto saved = m_input.m_savedFocusPolicies.constFind(widget);
    const bool blocked = saved != m_input.m_savedFocusPolicies.constEnd() && saved->first == widget;
    return (blocked ? saved->second : widget->focusPolicy()) != Qt::NoFocus;
}

bool FglForm::isEnterable(const QWidget *widget) const
{
    // Uses isHidden(), not isVisible(), so a field on a tab page that is not in front still counts
    // as enterable. A null widget gives false.
    return widget && !widget->isHidden() && widget->isEnabled() && noEntryOf(widget) == 0 && takesFocus(widget);
}
