// The form's key and mouse handling: its event filter, the row and folder slots and the switch
// that blocks user input.
#include "FglForm.h"

#include "activatedWithoutRepaint.h"
#include "ActionMenu.h"
#include "AutocompletePopup.h"
#include "ButtonEdit.h"
#include "ComboBox.h"
#include "Context.h"
#include "DateEdit.h"
#include "formArrayCells.h"
#include "FormLifecycleManager.h"
#include "LineEdit.h"
#include "Trace.h"
#include "RingMenu.h"
#include "StatusBar.h"
#include "TableModel.h"
#include "TableView.h"
#include "TextEdit.h"
#include "WidgetHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>

using namespace FormArrayCells;

// Blocking and unblocking work as a pair around two records: the list of blocked fields and the
// table of their focus policies. Blocking may be repeated before an unblock, and the first
// recorded policy stays in force. With no context the field list is empty, but the action panel
// and the ring menu are still switched.
void FglForm::setUserInputEnabled(bool enabled)
{
    if (!enabled) {
        const QList<QWidget *> fields = m_input.m_context ? m_input.m_context->fieldList() : QList<QWidget *>();
        // Each reply blocks every field: a search of the list per field grew with the square
        // of their count. A table stands in the field list once per column.
        QSet<const QWidget *> blocked;
        // Starts from the fields that earlier calls blocked. The pointer of a field deleted since
        // then is null here, which does no harm because null fields are skipped before the lookup.
        for (const QPointer<QWidget> &field : std::as_const(m_input.m_inputBlockedWidgets))
            blocked.insert(field.data());
        // The own policy waits in a table of the form's: a dynamic property, saved and read
        // back on every field of every reply, cost a search through all its class's properties.
        for (QWidget *field : fields) {
            if (!field)
                continue;
            // A field that is already blocked has the policy NoFocus by now. Saving it a second
            // time would overwrite the real policy, and the unblock would then give back NoFocus.
            if (!blocked.contains(field)) {
                blocked.insert(field);
                m_input.m_inputBlockedWidgets.append(field);
                m_input.m_savedFocusPolicies.insert(field, {field, field->focusPolicy()});
            }
            // Applied even to fields that were already recorded, so a field whose policy was
            // changed in the meantime loses focus again.
            field->setFocusPolicy(Qt::NoFocus);
        }
        if (QWidget *panel = actionMenu())
            panel->setFocusPolicy(Qt::NoFocus);
    } else {
        for (const QPointer<QWidget> &field : std::as_const(m_input.m_inputBlockedWidgets)) {
            if (!field)
                continue;
            // The table is keyed by address, so the entry counts only if the widget stored in it
            // still equals the live field. A field without a matching entry keeps the policy it
            // has.
            const auto saved = m_input.m_savedFocusPolicies.constFind(field.data());
            if (saved != m_input.m_savedFocusPolicies.constEnd() && saved->first == field)
                field->setFocusPolicy(saved->second);
        }
        // Both records are emptied together. The next block then finds no known field and saves
        // the policies that are valid at that time.
        m_input.m_inputBlockedWidgets.clear();
        m_input.m_savedFocusPolicies.clear();
        // The panel's own policy is not saved, so unblocking sets a fixed one.
        if (QWidget *panel = actionMenu())
            panel->setFocusPolicy(Qt::StrongFocus);
    }
    if (RingMenu *ring = menu()) {
        // Enabling must come before the request for focus, because Qt gives no focus to a disabled
        // widget.
        ring->setEnabled(enabled);
        ring->setFocus();
    }
}

// Works on whatever widget of the application has the focus, and does nothing if that is not a
// field.
void FglForm::editcopy()
{
    TESK::trace("FglForm", "editcopy", "");
    QWidget *focus = QApplication::focusWidget();
    if (focus && WidgetHelper::isFieldWidget(focus))
        WidgetHelper::copy(focus);
}

// Second half of a click on another field: filterMouseRelease stores the button or check box and
// asks for the jump, and this method runs the click if the cursor really arrived. If the cursor
// ended up elsewhere, the click is dropped.
void FglForm::replayNextClick()
{
    // The stored click is taken and cleared before anything runs, so it is replayed at most once
    // and a click stored by the code called below is not wiped out.
    QPointer<QWidget> pending = m_input.m_pendingClick;
    m_input.m_pendingClick.clear();
    if (!pending)
        return;
    // A check box is the field itself, so it is compared with the current widget directly. A push
    // button belongs to a field, so further down its parent is compared.
    if (auto *box = qobject_cast<QCheckBox *>(pending.data())) {
        if (box == m_input.m_currentWidget.data())
            box->click();
        return;
    }
    QWidget *owner = pending->parentWidget();
    if (!owner || owner != m_input.m_currentWidget.data())
        return;
    if (auto *buttonEdit = qobject_cast<ButtonEdit *>(owner))
        buttonEdit->buttonClicked();
    else if (auto *dateEdit = qobject_cast<DateEdit *>(owner))
        dateEdit->buttonClicked();
}

// ---- events ----

bool FglForm::eventFilter(QObject *watched, QEvent *event)
{
    // A screen array looks the same in an active window and an inactive one: it is not
    // painted again when the window manager activates the window after its first paint.
    return activatedWithoutRepaint(watched, event) || filterInputEvent(watched, event)
           || QMainWindow::eventFilter(watched, event);
}

// Reached by keys that neither the event filter nor the focused widget consumed. Escape becomes a
// close request and is accepted, so it does not travel further.
void FglForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // The 4GL program decides whether Escape closes the window.
        FormLifecycleManager::instance()->requestClose(this, FormLifecycleManager::UserRequestedEscape,
                                                       "FglForm::keyPressEvent/ESC");
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// ---- key handling and navigation slots ----

bool FglForm::focusNextPrevChild(bool next)
{
    // Returning false tells Qt that no focus change took place. Tab and Backtab are turned into
    // nextfield and prevfield in filterKeyPress instead.
    TESK::trace("FglForm", "focusNextPrevChild", next ? "true" : "false");
    return false;
}

// Moves every enabled table to its first row and keeps the current column. setCurrentField counts
// rows and columns from 1, while the model column c counts from 0.
void FglForm::firstrow()
{
    TESK::trace("FglForm", "firstrow", "");
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (TableView *view : enabledTables(formElements())) {
        if (!view->model())
            continue;
        // Outside INPUTARRAY a missing column is lifted to the first one: c = -1 gives c + 1 = 0,
        // and qMax makes it 1. In INPUTARRAY the value is passed on as it is, and an empty model
        // does not prevent the call.
        const int c = currentModelColumn(view, arrayModels(view));
        if (inInputArray)
            view->setCurrentField(1, c + 1, true);
        else if (view->model()->rowCount() > 0)
            view->setCurrentField(1, qMax(c + 1, 1), true);
    }
}

// Counterpart of firstrow. The number of enterable rows is at the same time the number of the last
// such row, since setCurrentField counts from 1.
void FglForm::lastrow()
{
    TESK::trace("FglForm", "lastrow", "");
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (TableView *view : enabledTables(formElements())) {
        const int c = currentModelColumn(view, arrayModels(view));
        const int rows = view->enterableRows();
        if (inInputArray)
            view->setCurrentField(rows, c + 1, true);
        else if (rows > 0)
            view->setCurrentField(rows, qMax(c + 1, 1), true);
    }
}

// Moves each table cursor down one row and stays put on the last one. The cursor's r counts from
// 0, so the next row has the number r + 2 for setCurrentField.
void FglForm::nextrow(bool change)
{
    TESK::trace("FglForm", "nextrow", change ? "true" : "false");
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (const auto &[view, r, c] : tableCursors(formElements())) {
        if (inInputArray) {
            // With five enterable rows, r = 3 passes (4 < 5) and selects row 5, while r = 4 fails
            // (5 < 5) and nothing moves. Outside INPUTARRAY the model's row count is the limit
            // instead.
            if (r + 1 < view->enterableRows())
                view->setCurrentField(r + 2, c + 1, change);
        } else if (r + 1 < view->model()->rowCount()) {
            view->setCurrentField(r + 2, qMax(c + 1, 1), change);
        }
    }
}

// Moves each table cursor up one row. On the first row there is nothing above, so the cursor stays
// in that row and goes to the first enterable column.
void FglForm::prevrow(bool change)
{
    TESK::trace("FglForm", "prevrow", change ? "true" : "false");
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (const auto &[view, r, c] : tableCursors(formElements())) {
        const int firstEnterable = nextEnterableColumn(view, 0);
        int t = r;
        int k = c;
        // With r = 3 and a visible column c = 2, t becomes 2 and k stays 2, which selects row 3,
        // column 3 counted from 1. A hidden column cannot take the cursor, so the first enterable
        // one replaces it, or column 0 if there is none.
        if (r > 0) {
            t = r - 1;
            if (view->isColumnHidden(c))
                k = qMax(firstEnterable, 0);
        } else {
            // With r = 0 and a first enterable column of 1, the call becomes row 1, column 2.
            // Without an enterable column the current one is kept, but never below 0.
            k = firstEnterable >= 0 ? firstEnterable : qMax(c, 0);
        }
        const int rowCount = view->model()->rowCount();
        if (inInputArray) {
            if (t < rowCount)
                view->setCurrentField(t + 1, k + 1, change);
        } else if (t <= rowCount) {
            view->setCurrentField(t + 1, qMax(k, 0) + 1, change);
        }
    }
}

// Advances only tab widgets that are direct children of the form widget; nested ones keep their
// page. There is no wrap from the last page to the first, and a tab widget without pages fails the
// test too, as its index and count - 1 are both -1.
void FglForm::nexttab()
{
    TESK::trace("FglForm", "nexttab", "");
    if (!m_fields.m_formWidget)
        return;
    for (QTabWidget *tabs : m_fields.m_formWidget->findChildren<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (tabs->isEnabled() && tabs->currentIndex() < tabs->count() - 1)
            tabs->setCurrentIndex(tabs->currentIndex() + 1);
    }
}

// Mirror of nexttab, with the same restriction to direct children. Index 0 and the index -1 of an
// empty tab widget both stop here.
void FglForm::prevtab()
{
    TESK::trace("FglForm", "prevtab", "");
    if (!m_fields.m_formWidget)
        return;
    for (QTabWidget *tabs : m_fields.m_formWidget->findChildren<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (tabs->isEnabled() && tabs->currentIndex() > 0)
            tabs->setCurrentIndex(tabs->currentIndex() - 1);
    }
}

void FglForm::nextpage()
{
}

void FglForm::prevpage()
{
}

void FglForm::editcut()
{
    TESK::trace("FglForm", "editcut", "");
}

void FglForm::editpaste()
{
    TESK::trace("FglForm", "editpaste", "");
}

// Disables the window and with it its child widgets, whereas setUserInputEnabled leaves the fields
// enabled and only takes away their focus policy.
void FglForm::disableForm()
{
    setEnabled(false);
}

// Compares by object name, not by pointer. Without a context, with an empty field list or with a
// null last entry the answer is false.
bool FglForm::isLastDialogField(QWidget *widget) const
{
    const QList<QWidget *> fields = m_input.m_context ? m_input.m_context->fieldList() : QList<QWidget *>();
    if (fields.isEmpty() || !fields.last())
        return false;
    return fields.last()->objectName().contains(widget->objectName());
}

namespace {

// Mouse events of a scrolling view arrive at its viewport, whose parent is the view, so both the
// object and its parent are tried. A null object gives null.
TableView *tableOf(QObject *watched)
{
    if (auto *view = qobject_cast<TableView *>(watched))
        return view;
    return watched ? qobject_cast<TableView *>(watched->parent()) : nullptr;
}

// Same lookup as tableOf, for a text edit and its viewport.
TextEdit *textEditOf(QObject *watched)
{
    if (auto *text = qobject_cast<TextEdit *>(watched))
        return text;
    return watched ? qobject_cast<TextEdit *>(watched->parent()) : nullptr;
}

// Tested by class name because the list view of a combo box is a private Qt class that cannot be
// named in a cast. Null is allowed, so callers can pass a parent unchecked.
bool isComboList(QObject *object)
{
    return object && object->inherits("QComboBoxListView");
}

// Has an effect only on the two field types that own a button; any other widget is ignored.
void runFieldButton(QWidget *field)
{
    if (auto *buttonEdit = qobject_cast<ButtonEdit *>(field))
        buttonEdit->buttonClicked();
    else if (auto *dateEdit = qobject_cast<DateEdit *>(field))
        dateEdit->buttonClicked();
}

} // namespace

// Sorts events in stages: side effects that let the event go on, then mouse presses, mouse
// releases and finally key presses. True keeps the event from the watched object; false passes it
// on.
bool FglForm::filterInputEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const Fgl::State state = currentState();
    const bool dialogWithFields = state == Fgl::INPUT || state == Fgl::CONSTRUCT || state == Fgl::INPUTARRAY
                                  || state == Fgl::DISPLAYARRAY;

    // A sub-window that changes size while a mouse button is held is being dragged by the user. A
    // resize made by the program normally comes with no button down and leaves the flag alone.
    if (type == QEvent::Resize && qobject_cast<QMdiSubWindow *>(watched)
        && QApplication::mouseButtons() != Qt::NoButton)
        m_window.m_userResized = true;

    if (type == QEvent::MouseButtonRelease) {
        if (TableView *view = tableOf(watched)) {
            // A read-only cell never becomes current by a click.
            const QModelIndex clicked = view->getMouseModelIndex();
            if (clicked.isValid() && view->isReadOnlyColumn(clicked.column())) {
                const QModelIndex current = view->currentIndex();
                // A click on a read-only cell of another row still changes the row in INPUTARRAY,
                // but lands in the first enterable column. The clicked index is first mapped to
                // the model: model row 4 with k = 1 selects row 5, column 2.
                if (state == Fgl::INPUTARRAY && clicked.row() != current.row()) {
                    const int k = nextEnterableColumn(view, 0);
                    if (k >= 0)
                        view->setCurrentField(toModel(arrayModels(view), clicked).row() + 1, k + 1, true);
                } else if (view->selectionModel()) {
                    view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
                }
            }
        }
    }

    // Null for every event that is not a key event, so it may be used only after a check of the
    // type or of the pointer.
    auto *key = (type == QEvent::KeyPress || type == QEvent::KeyRelease) ? static_cast<QKeyEvent *>(event) : nullptr;
    if (type == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // A key may be delivered to a field that does not have the focus; the field gets it before
        // the key is handled.
        if (widget && (qobject_cast<LineEdit *>(widget) || qobject_cast<TextEdit *>(widget)) && !widget->hasFocus())
            widget->setFocus(Qt::OtherFocusReason);
        if (state == Fgl::DISPLAYARRAY) {
            const bool onTable = qobject_cast<TableView *>(m_input.m_currentWidget.data());
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                // A held arrow key delays the row report until the rows stop moving.
                const bool repeat = m_localMove.m_arrayKeyClock.isValid() && m_localMove.m_arrayKeyClock.elapsed() <= 200
                                    && key->key() == m_localMove.m_lastArrayKey;
                // A repeat is the same arrow within 200 ms of the previous one. For Down at 0, 30
                // and 60 ms, the first press clears rowChangeSent and the other two each restart
                // the 500 ms timer, so it runs out at about 560 ms.
                if (repeat) {
                    if (onTable)
                        m_input.rowChangeTimer->start(500);
                } else if (onTable) {
                    m_input.rowChangeSent = false;
                }
                // Restarted on each arrow press, so the 200 ms count from the latest press and not
                // from the first of the series.
                m_localMove.m_arrayKeyClock.start();
            }
            // Recorded for other keys as well: in the sequence Down, A, Down the second Down is no
            // repeat, however fast it comes.
            m_localMove.m_lastArrayKey = key->key();
        }
    }
    if (key && key->key() == Qt::Key_F9) {
        if (auto *date = qobject_cast<DateEdit *>(m_input.m_currentWidget.data()))
            date->buttonClicked();
        if (type == QEvent::KeyRelease)
            return false;
    }

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Remembers whether the press began in the list of a combo box, since filterMouseRelease
        // treats a release as a choice only then. It is set before the double-click exit, so that
        // a double click updates it too.
        m_input.m_comboListPressed = isComboList(watched->parent());
        if (type == QEvent::MouseButtonDblClick)
            return false;
        // A press on a disabled or read-only field, or on a table outside INPUTARRAY, cannot start
        // input there, so it is reported through sendactivateinputevent. The press itself still
        // goes on to the widget.
        if (dialogWithFields) {
            auto *line = qobject_cast<LineEdit *>(watched);
            TextEdit *text = textEditOf(watched);
            if (line && (!line->isEnabled() || line->isReadOnly()))
                sendactivateinputevent();
            else if (text && (!text->isEnabled() || text->isReadOnly()))
                sendactivateinputevent();
            else if (tableOf(watched) && state != Fgl::INPUTARRAY)
                sendactivateinputevent();
        }
        return false;
    }

    if (type == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            return showInputContextMenu(watched, mouse);
        if (mouse->button() == Qt::LeftButton)
            return filterMouseRelease(watched, mouse);
        return false;
    }

    // Only key presses pass this point, so key is not null below.
    if (type != QEvent::KeyPress)
        return false;

    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A visible autocomplete pop-up gets these keys before the field does, because they choose
        // from or close its list.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<AutocompletePopup *>(top) && top->isVisible()) {
                QCoreApplication::sendEvent(top, key);
                // Whatever the pop-up did with it, the key must not climb on to the form.
                key->accept();
                return true;
            }
        }
        break;
    default:
        break;
    }
    // Type-ahead is buffered by the application's key filter; the form does not see it, except
    // the echo of buffered text that the screen handler shows while the program is busy.
    if (!m_input.b_getch_swin && !m_input.m_echoingTypeAhead)
        return true;
    return filterKeyPress(watched, key);
}

// Predicts, before the field has handled the key, whether that key completes it. The caller
// therefore queues nextfield instead of calling it at once.
bool FglForm::keyMovesOn(const QObject *watched, const QKeyEvent *event) const
{
    const int key = event->key();
    // Only digits and letters can move the cursor on. The key code is the same for upper and lower
    // case.
    if (!((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)))
        return false;
    if (auto *line = qobject_cast<const LineEdit *>(watched); line && line->autoNext) {
        // A field for a single character that already holds one moves on even if that character is
        // selected; the check for a selection applies only to longer fields.
        if (line->maxLength() == 1 && line->text().size() == 1)
            return true;
        auto *bar = qobject_cast<StatusBar *>(statusBar());
        // With selected text the key replaces the selection, so the field is not considered
        // complete.
        return line->fullAfterNextKey(bar && bar->isOverwriteMode()) && !line->hasSelectedText();
    }
    if (auto *multi = qobject_cast<const TextEdit *>(watched); multi && multi->autoNext)
        return multi->isFull() && !multi->textCursor().hasSelection();
    return false;
}

// Handles the left button's release. True keeps the release from the widget, which is wanted where
// the click has been turned into a jump to another field.
bool FglForm::filterMouseRelease(QObject *watched, QMouseEvent *event)
{
    event->setAccepted(false);
    const Fgl::State state = currentState();
    auto *widget = qobject_cast<QWidget *>(watched);
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        if (!m_input.m_context)
            return false;
        QWidget *owner = button->parentWidget();
        if (owner && m_input.m_context->fieldList().contains(owner) && (state == Fgl::INPUT || state == Fgl::CONSTRUCT)) {
            // A button of another field runs only once the cursor got into that field.
            if (owner == m_input.m_currentWidget.data()) {
                runFieldButton(owner);
            } else {
                // Must be stored before the jump, because replayNextClick looks for it once the
                // cursor has arrived.
                m_input.m_pendingClick = button;
                jumpToField(owner, true);
            }
        }
        auto *view = qobject_cast<TableView *>(m_input.m_currentWidget.data());
        // In INPUTARRAY the button belongs to the editor of the current cell, so its owner is
        // compared with that editor.
        if (state == Fgl::INPUTARRAY && view && view->currentEditor() && owner == view->currentEditor())
            runFieldButton(owner);
    }
    if (state == Fgl::INPUT || state == Fgl::CONSTRUCT) {
        if (m_input.m_comboListPressed && isComboList(watched->parent())) {
            QPointer<QWidget> list = qobject_cast<QWidget *>(watched->parent());
            // This filter runs before the list has seen the release. The zero timer waits until
            // the list has taken the choice and closed; the guarded pointer covers a list deleted
            // by then, and the form as context cancels the call if the form is gone.
            QTimer::singleShot(0, this, [this, list] {
                if (!list || list->window()->isVisible())
                    return;
                // The dialog may have changed while the timer was pending, so the state is read
                // again.
                const Fgl::State now = currentState();
                if (now != Fgl::INPUT && now != Fgl::CONSTRUCT)
                    return;
                // Climbs from the list to the combo box that owns it. The search ends at the first
                // one found, and the cursor moves on only if that is the current field.
                for (QObject *object = list; object; object = object->parent()) {
                    if (auto *combo = qobject_cast<QComboBox *>(object)) {
                        if (combo == m_input.m_currentWidget.data())
                            nextfield(true);
                        return;
                    }
                }
            });
        }
        if (!m_input.m_context)
            return false;
        const QList<QWidget *> fields = m_input.m_context->fieldList();
        auto *combo = qobject_cast<ComboBox *>(watched->parent());
        // The release hit a child of a combo box that is not the current field, so the cursor has
        // to jump there first.
        if (combo && fields.contains(combo) && combo != m_input.m_currentWidget.data()) {
            jumpToField(combo, true);
            return true;
        }
        // The current field needs no jump. A check box still has to get the release, since that is
        // what toggles it.
        if (widget && widget == m_input.m_currentWidget.data())
            return !qobject_cast<QCheckBox *>(widget);
        if (widget && fields.contains(widget)) {
            auto *box = qobject_cast<QCheckBox *>(widget);
            // A box that is down was pressed by this click. It will not see the release, so it is
            // raised by hand and stored; replayNextClick toggles it once the cursor is there.
            if (box && box->isDown()) {
                m_input.m_pendingClick = box;
                box->setDown(false);
            }
            jumpToField(widget, true);
            return true;
        }
        return false;
    }
    // In the array dialogs a click on a field or table that takes no input was already handled on
    // the press.
    if (state == Fgl::DISPLAYARRAY || state == Fgl::INPUTARRAY)
        return false;
    auto *line = qobject_cast<LineEdit *>(watched);
    TextEdit *text = textEditOf(watched);
    if ((line && !line->isEnabled()) || (text && !text->isEnabled()) || tableOf(watched))
        sendactivateinputevent();
    return false;
}

// Decides on a key press in order: field movement, row movement, Return, the overwrite switch,
// overtyping, then Home and End. True means the key is used up; false lets the field process it.
bool FglForm::filterKeyPress(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString text = event->text();
    auto *bar = qobject_cast<StatusBar *>(statusBar());
    const bool overwrite = bar && bar->isOverwriteMode();
    const Fgl::State state = currentState();
    auto *line = qobject_cast<LineEdit *>(watched);
    auto *multi = qobject_cast<TextEdit *>(watched);
    auto *combo = qobject_cast<ComboBox *>(watched);
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ctrl+Tab and Alt+Tab belong to the window management (sub-window cycling), not to the field.
    const bool plainTab = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));

    if (key == Qt::Key_Backtab && plainTab) {
        prevfield(true);
        return true;
    }
    if (key == Qt::Key_Tab && plainTab) {
        // A text edit that wants tabs keeps the Tab key for its text, but Backtab above still
        // leaves it.
        if (multi && multi->wantTabs)
            return false;
        nextfield(true);
        return true;
    }
    if (isReturn && (isComboList(watched) || isComboList(watched->parent())))
        nextfield(true);
    // The key reaches the field first; the cursor moves on after it.
    if (keyMovesOn(watched, event))
        QMetaObject::invokeMethod(this, "nextfield", Qt::QueuedConnection);
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const bool up = key == Qt::Key_Up;
        if (multi) {
            // In the last field of the dialog both arrows stay with the text edit and move its
            // text cursor.
            if (isLastDialogField(multi))
                return false;
            up ? prevfield(true) : nextfield(true);
            return true;
        }
        // A combo box keeps Up and Down for its own selection. For all other widgets the arrow is
        // used up, even in a state where nothing moves.
        if (!combo) {
            if (state == Fgl::INPUT || state == Fgl::CONSTRUCT)
                up ? prevfield(true) : nextfield(true);
            else if (state == Fgl::INPUTARRAY || state == Fgl::DISPLAYARRAY)
                up ? prevrow(true) : nextrow(true);
            return true;
        }
    }
    if (isReturn) {
        if (multi) {
            // Shift+Return starts a new line in any text edit; plain Return does so only if the
            // field wants it, and otherwise goes to the next field.
            if (modifiers & Qt::ShiftModifier || multi->wantReturns)
                return false;
            nextfield(true);
            return true;
        }
        // The key may reach the table itself or a widget that contains it, so the children are
        // searched as well.
        auto *table = qobject_cast<TableView *>(watched);
        if (!table)
            table = watched->findChild<TableView *>();
        const ArrayModels models = table ? arrayModels(table) : ArrayModels();
        // Return in a table that takes no input accepts the dialog. A table without a model counts
        // as one that takes no input.
        if (table && !(models.model && models.model->isInputEnabled())) {
            emit accepted();
            return true;
        }
        if (combo) {
            nextfield(true);
            event->ignore();
            return true;
        }
    }
    // Only the bare key switches the mode, so combinations such as Shift+Insert still reach the
    // field.
    if (key == Qt::Key_Insert
        && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (bar)
            bar->toggleOverwriteMode();
        return true;
    }
    // Shift and the keypad flag are ignored in the test for Ctrl. Ctrl+C leaves exactly Control
    // and is no typing, while Ctrl+Alt, as AltGr may arrive, differs from Control and its
    // character is typed over.
    if (overwrite && !text.isEmpty() && text.at(0).isPrint()
        && (modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::ControlModifier && key != Qt::Key_Delete) {
        if (line) {
            line->typeOver(event);
            return true;
        }
        // A text edit can overwrite by itself, so only its mode is set and the key goes on to it.
        // A line edit has no such mode and was served by typeOver.
        if (multi)
            multi->setOverwriteMode(true);
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        if (auto *view = qobject_cast<TableView *>(m_input.m_currentWidget.data())) {
            if (!view->hasFocus())
                view->setFocus(Qt::OtherFocusReason);
            // Home goes to row 0 and End to the last enterable row, for example index 6 of seven,
            // both in the current column. NoUpdate moves the current cell without changing the
            // selection.
            const int row = key == Qt::Key_Home ? 0 : view->enterableRows() - 1;
            if (view->model() && view->selectionModel())
                view->selectionModel()->setCurrentIndex(view->model()->index(row, view->currentIndex().column()),
                                                        QItemSelectionModel::NoUpdate);
            return true;
        }
    }
    // Takes back the mode set for an earlier key, so that a text edit inserts again after the
    // status bar has left overwrite mode.
    if (!overwrite && multi)
        multi->setOverwriteMode(false);
    return false;
}
