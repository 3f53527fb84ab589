// Dialog contexts: one Context per nesting level, dialog starts and ends, dialog options.
#include "ScreenHandler.h"
#include "ScreenLogging.h"

#include "Action.h"
#include "ActionMenu.h"
#include "Context.h"
#include "Dialog.h"
#include "FglForm.h"
#include "Trace.h"
#include "Prompt.h"
#include "RingMenuPulldown.h"
#include "TableView.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTextEdit>

namespace {

// Deeper nesting than any 4GL program uses; a level beyond it is a garbled command.
constexpr int maxDialogLevel = 64;

// The built-in handlers of a dialog start; "-1" marks them as the client's own.
Fgl::Event builtIn(int type, const char *attribute)
{
    // Used by setFormOpts at a dialog start; `attribute` carries the action name, such as "accept"
    // or "insert".
    Fgl::Event handler;
    handler.type = type;
    handler.id = QStringLiteral("-1");
    handler.attribute = QString::fromLatin1(attribute);
    return handler;
}

void closePrompt(QPointer<Prompt> &member)
{
    Prompt *prompt = member.data();
    // The member is emptied first, so code that runs during hide or close already finds no prompt.
    // deleteLater frees it only once control is back in the event loop, which also holds when the
    // call comes from one of the prompt's own handlers.
    member = nullptr;
    if (!prompt)
        return;
    prompt->hide();
    prompt->close();
    prompt->deleteLater();
}

void closeCurrentEditor(TableView *table)
{
    const QModelIndex current = table->currentIndex();
    // Without a current cell there is no editor to close.
    if (current.isValid())
        table->closePersistentEditor(current);
}

// Takes the MENU off the form: an attached dialog (closed as by the program, so it sends
// nothing) or pull-down is closed and detached (true); else the ring menu goes (false).
bool closeMenu(FglForm *form)
{
    if (Dialog *dialog = form->dialog()) {
        // The flag must be set before close, which is when the dialog would otherwise send its
        // answer.
        dialog->closingByProgram = true;
        dialog->close();
        form->setDialog(nullptr);
        return true;
    }
    if (RingMenuPulldown *pulldown = form->ringMenuPulldown()) {
        // Closed as at the end of the MENU: an open popup would keep the mouse and keys.
        pulldown->closeWindow();
        form->setRingMenuPulldown(nullptr);
        return true;
    }
    form->removeMenu();
    return false;
}

} // namespace

// Returns the context of a level and creates the missing ones up to it. With only level 0 present,
// a request for level 2 runs the loop twice. Null comes back only for a level outside 0 to 64, so
// callers test for it.
Context *ScreenHandler::getContext(int i_context)
{
    TESK::trace("ScreenHandler", "getContext", "int i_context");
    if (i_context < 0 || i_context > maxDialogLevel) {
        qCWarning(lcScreen, "ScreenHandler::getContext: dialog level %d ignored", i_context);
        fflush(stderr);
        return nullptr;
    }
    while (int(m_input.ql_context.size()) - 1 < i_context) {
        FglForm *form = m_window.p_fglform.data();
        // Sets the covered dialog's waiting events aside in its own context; freeContext restores
        // them when that dialog is on top again.
        if (form && form->context())
            form->dialogInput().park(form->context()->parkedEvents);
        if (!m_input.ql_context.empty()) {
            if (form)
                form->clearFieldFocus();
            // The covered dialog's fields stop taking input while the inner one runs. Entries can
            // be null, here and in the other walks over a field list.
            for (QWidget *field : m_input.ql_context.back()->fieldList()) {
                if (!field)
                    continue;
                // Signals are blocked so that closing the editor and disabling the field do not
                // look like user input. The earlier blocking state is put back afterwards, in case
                // the field was already blocked.
                const bool blocked = field->blockSignals(true);
                if (auto *table = qobject_cast<TableView *>(field))
                    closeCurrentEditor(table);
                field->setEnabled(false);
                field->blockSignals(blocked);
            }
        }
        // The list owns the contexts through pointers, so a Context keeps its address when the
        // list grows.
        m_input.ql_context.push_back(std::make_unique<Context>());
    }
    return m_input.ql_context.at(std::size_t(i_context)).get();
}

// Removes one level and hands the form back to the dialog that is then on top. A level that does
// not exist is ignored, so a repeated call for the innermost level does no harm.
void ScreenHandler::freeContext(int i_context)
{
    TESK::trace("ScreenHandler", "freeContext", "int i_context");
    if (i_context < 0 || i_context >= int(m_input.ql_context.size()))
        return;
    std::unique_ptr<Context> removed = std::move(m_input.ql_context.at(std::size_t(i_context)));
    // The level leaves the list before getCurrentContext is asked below, which therefore cannot
    // return it. Higher levels, if there are some, move down by one.
    m_input.ql_context.erase(m_input.ql_context.begin() + i_context);
    for (QWidget *field : removed->fieldList()) {
        if (!field)
            continue;
        const bool blocked = field->blockSignals(true);
        field->setEnabled(false);
        field->clearFocus();
        if (auto *table = qobject_cast<TableView *>(field)) {
            closeCurrentEditor(table);
            if (qobject_cast<QSortFilterProxyModel *>(table->model()) && table->selectionModel())
                table->selectionModel()->setCurrentIndex(table->currentIndex(), QItemSelectionModel::Clear);
        } else if (qobject_cast<QLineEdit *>(field)) {
            // The next dialog using this field starts with it unmodified by the user.
            field->setProperty("touched", false);
        }
        field->blockSignals(blocked);
    }
    removed.reset();

    FglForm *form = m_window.p_fglform.data();
    Context *top = getCurrentContext();
    if (!form)
        return;
    // The counterpart of park in getContext.
    if (top)
        form->dialogInput().restore(top->parkedEvents);
    form->setContext(top);
    form->clearFieldFocus();
    // The last dialog has ended: the form keeps neither a context nor a current widget.
    if (!top) {
        form->setCurrentWidget(nullptr);
        return;
    }
    form->setCurrentWidget(top->lastFocusWidget());
    for (QWidget *field : top->fieldList()) {
        if (field)
            field->setEnabled(true);
    }
    // A second pass, after all fields are enabled again, because a disabled table does not take
    // input. It reopens the cell editor that getContext closed when the inner dialog began.
    for (QWidget *field : top->fieldList()) {
        if (auto *table = qobject_cast<TableView *>(field)) {
            if (table->currentIndex().isValid())
                table->edit(table->currentIndex());
        }
    }
}

// Starts (`value` true) or ends a dialog on nesting level `i_context`. A start sets the state of
// form and context and registers the built-in actions; an end takes back the state, frees the
// level and, except after an attached menu, ends the dialog's input.
void ScreenHandler::setFormOpts(QString type, bool value, int i_context)
{
    TESK::trace("ScreenHandler", "setFormOpts", "QString type, bool value, int i_context");
    // Comes before the form test because a prompt can be closed without a form.
    if (!value && type == QLatin1String("PROMPT"))
        closePrompt(m_window.p_prompt);
    FglForm *form = m_window.p_fglform.data();
    if (!form || (getCurrForm() < 0 && !form->dialog() && !form->ringMenuPulldown())) {
        return;
    }
    // This creates the level if it is missing, even when a dialog is being ended.
    Context *context = getContext(i_context);
    if (!context)
        return;
    form->setContext(context);
    m_input.b_firstWaitDone = false;

    if (!value) {
        // Read before the branches revert the state. INPUT and INPUTARRAY take their own branch
        // only if that dialog really is on top; otherwise just the common end below runs.
        const int state = topState(form);
        // Stays true for the branches that leave endDialog to the common block at the bottom.
        bool commonEnd = true;
        if (type == QLatin1String("MENU")) {
            if (closeMenu(form)) {
                // An attached dialog or pull-down is gone, so the form takes input again. The
                // common end is skipped, which leaves the dialog input as it is.
                form->setEnabled(true);
                commonEnd = false;
            }
            form->revertState(Fgl::MENU);
            freeContext(i_context);
        } else if (type == QLatin1String("INPUT") && state == Fgl::INPUT) {
            form->revertState(Fgl::INPUT);
            freeContext(i_context);
            form->dialogInput().endDialog();
            commonEnd = false;
        } else if (type == QLatin1String("INPUTARRAY") && state == Fgl::INPUTARRAY) {
            // The tables must be reached before freeContext, which destroys the context that lists
            // them.
            for (QWidget *field : context->fieldList()) {
                if (auto *table = qobject_cast<TableView *>(field)) {
                    table->setInputEnabled(false);
                    table->setCurrentField(-1, -1, false);
                }
            }
            form->revertState(Fgl::INPUTARRAY);
            freeContext(i_context);
            form->dialogInput().endDialog();
            if (ActionMenu *panel = form->actionMenu()) {
                // Takes the array's action buttons off the panel again. Accept and cancel stay,
                // and so do actions without a button there.
                for (Action *action : form->findChildren<Action *>(QString(), Qt::FindDirectChildrenOnly)) {
                    const QString name = action->name();
                    if (name == QLatin1String("accept") || name == QLatin1String("cancel"))
                        continue;
                    if (panel->buttonForAction(name)) {
                        panel->removeButtonForAction(name);
                        action->setDefaultView(QStringLiteral("no"));
                    }
                }
            }
            commonEnd = false;
        } else if (type == QLatin1String("CONSTRUCT")) {
            form->revertState(Fgl::CONSTRUCT);
            freeContext(i_context);
        } else if (type == QLatin1String("DISPLAY")) {
            form->revertState(Fgl::DISPLAYARRAY);
        }
        // CONSTRUCT and the ring menu have freed their level already. If it was the innermost, the
        // second freeContext returns at its range check: with levels 0 and 1, ending level 1
        // leaves one entry, and 1 is out of range.
        if (commonEnd) {
            form->dialogInput().endDialog();
            freeContext(i_context);
        }
    } else {
        // Form and context must carry the same state, so both are set in one place.
        auto start = [&](Fgl::State state) {
            form->setState(state);
            context->state = state;
        };
        if (type == QLatin1String("MENU")) {
            start(Fgl::MENU);
        } else if (type == QLatin1String("INPUT") || type == QLatin1String("CONSTRUCT")
                   || type == QLatin1String("DISPLAYARRAY") || type == QLatin1String("INPUTARRAY")) {
            const bool inputArray = type == QLatin1String("INPUTARRAY");
            start(type == QLatin1String("INPUT")       ? Fgl::INPUT
                  : type == QLatin1String("CONSTRUCT") ? Fgl::CONSTRUCT
                  : inputArray                         ? Fgl::INPUTARRAY
                                                       : Fgl::DISPLAYARRAY);
            // The handlers are registered before initActions runs; insert and delete exist only
            // for an input array.
            form->addFormEvent(builtIn(Fgl::ON_ACTION, "accept"));
            form->addFormEvent(builtIn(Fgl::ON_ACTION, "cancel"));
            if (inputArray) {
                form->addFormEvent(builtIn(Fgl::ARRAY_ACTION, "insert"));
                form->addFormEvent(builtIn(Fgl::ARRAY_ACTION, "delete"));
            }
            form->initActions();
        }
        m_input.b_firstWaitDone = false;
    }
}

void ScreenHandler::setFormOpts(QString type, QString attribute, int value)
{
    Q_UNUSED(type)
    TESK::trace("ScreenHandler", "setFormOpts", "QString type, QString attribute, int value");
    // A negative value changes nothing, and neither does an option that arrives without a dialog.
    if (value >= 0) {
        if (Context *context = getCurrentContext())
            context->setOption(attribute, value);
    }
}

// Ends a dialog by its type alone. With no context to name the fields, it searches the form for
// enabled widgets of the fitting kind and disables them.
void ScreenHandler::free(QString type)
{
    TESK::trace("ScreenHandler", "free", "QString type");
    if (type == QLatin1String("PROMPT"))
        closePrompt(m_window.p_prompt);
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    const int state = topState(form);
    bool clearQueue = true;
    if (type == QLatin1String("MENU")) {
        // The older dialog end leaves the form's enabling and the contexts alone.
        clearQueue = !closeMenu(form);
        form->revertState(Fgl::MENU);
    } else if (type == QLatin1String("INPUT")) {
        // An array input can end under the type INPUT too, so the state on top decides which of
        // the two is reverted.
        if (state == Fgl::INPUT) {
            form->revertState(Fgl::INPUT);
        } else if (state == Fgl::INPUTARRAY) {
            for (TableView *table : form->findChildren<TableView *>()) {
                if (!table->isEnabled())
                    continue;
                closeCurrentEditor(table);
                table->setInputEnabled(false);
                table->setEnabled(false);
            }
            form->revertState(Fgl::INPUTARRAY);
        }
    } else if (type == QLatin1String("CONSTRUCT")) {
        form->revertState(Fgl::CONSTRUCT);
        for (QLineEdit *edit : form->findChildren<QLineEdit *>()) {
            if (edit->isEnabled())
                edit->setEnabled(false);
        }
        for (QTextEdit *edit : form->findChildren<QTextEdit *>()) {
            if (edit->isEnabled())
                edit->setEnabled(false);
        }
    } else if (type == QLatin1String("DISPLAY")) {
        for (TableView *table : form->findChildren<TableView *>()) {
            if (table->isEnabled())
                table->setEnabled(false);
        }
        form->revertState(Fgl::DISPLAYARRAY);
    }
    // False only after an attached dialog or pull-down was closed.
    if (clearQueue) {
        form->dialogInput().endDialog();
    }
}

void ScreenHandler::setInputFields(QStringList qsl_fields)
{
    TESK::trace("ScreenHandler", "setInputFields", "QStringList qsl_fields");
    // The list is kept only while a form is open; without one the earlier list stays.
    if (getCurrForm() >= 0 && m_window.p_fglform)
        m_inputFields = qsl_fields;
}
