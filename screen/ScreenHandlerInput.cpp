// The input cycle: arming the form at an input wait, the event replies, direct replies,
// handler registration and the replay of type-ahead keys.
#include "ScreenHandler.h"
#include "ScreenLogging.h"
#include <QTimer>

#include "Action.h"
#include "ContainerManager.h"
#include "Context.h"
#include "Diagnostics.h"
#include "DialogStates.h"
#include "Dialog.h"
#include "FglForm.h"
#include "FglKeys.h"
#include "HostingWindow.h"
#include "Incidents.h"
#include "Trace.h"
#include "Response.h"
#include "RingMenu.h"
#include "RingMenuPulldown.h"
#include "Settings.h"
#include "TableModel.h"
#include "TableView.h"
#include "wmFrameMargins.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <memory>

namespace {

// Yields an empty list for a null form or a form without a context, so callers such as
// processResponse and batchEventConsumed can loop over the result without checks of their own.
QList<TableView *> formTables(const FglForm *form)
{
    QList<TableView *> tables;
    if (!form || !form->context())
        return tables;
    for (QWidget *field : form->context()->fieldList()) {
        if (auto *table = qobject_cast<TableView *>(field))
            tables << table;
    }
    return tables;
}

// The table of an array dialog: the current field when it is one, else the context's first.
TableView *dialogTable(const FglForm *form)
{
    // The form is dereferenced unchecked, so the caller must pass a live one. A form without
    // tables gives nullptr, which waitForEvent tests before each use.
    if (auto *table = qobject_cast<TableView *>(form->currentWidget()))
        return table;
    const QList<TableView *> tables = formTables(form);
    return tables.isEmpty() ? nullptr : tables.first();
}

// Declared apart from its definition because the format attribute belongs on a declaration. It
// lets the compiler check the arguments: the format is parameter 1 and the values start at
// parameter 2.
void keyTrace(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);
void keyTrace(const char *format, ...)
{
    // Tracing is off unless enabled, but callers have evaluated their arguments by then, so those
    // must stay cheap and free of side effects.
    if (!TESK::keyTraceEnabled())
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    // Flushed per line, so the trace is complete up to the last key even if the client then hangs
    // or dies.
    fflush(stderr);
}

qint64 epochMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A reply that ends the dialog: the field values go with it and the input is over.
bool endsDialog(const Fgl::Event &event)
{
    // A batched reply carries several ids joined by commas, and whole parts are compared.
    // "12,ACCEPT" splits into "12" and "ACCEPT" and ends the dialog, while "ACCEPTED" would not.
    const QStringList ids = event.id.split(QLatin1Char(','));
    return ids.contains(QLatin1String("ACCEPT")) || ids.contains(QLatin1String("INTERRUPT"));
}

bool isNavigationKey(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter
           || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Keys that only put text into the field, safe to show while the program is busy.
bool isEchoOnly(const QKeyEvent *event)
{
    // Navigation, paging, function and Escape keys are refused before the text check because some
    // of them, such as Tab and Return, carry text of their own.
    const int key = event->key();
    if (key == Qt::Key_Escape || isNavigationKey(key) || key == Qt::Key_PageUp || key == Qt::Key_PageDown
        || (key >= Qt::Key_F1 && key <= Qt::Key_F35))
        return false;
    // Shift is not in the mask, so capital letters still count as text.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // A key without text, such as a lone Shift, changes nothing in the field and is not echoed.
    return !event->text().isEmpty();
}

void sendKey(QWidget *target, const QKeyEvent *event)
{
    // A copy is sent because the original belongs to the key buffer or the echo. It can live on
    // the stack since sendEvent returns only after the target has handled it.
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    QApplication::sendEvent(target, &copy);
}

// Where a replayed key goes: the field with the cursor; in an INPUT ARRAY the open cell editor,
// else the table.
QWidget *replayTarget(int state, QWidget *current, TableView *table)
{
    // An open cell editor wins over the table that holds it. In the other cases the current widget
    // is returned as it is, possibly null, so callers must check the result.
    if (state == Fgl::INPUTARRAY && table && table->currentEditor())
        return table->currentEditor();
    return current;
}

// A replayed key shows at once, not at the next paint after the whole replay.
void flushFieldToScreen(QWidget *field)
{
    // repaint() paints before it returns, whereas update() would merge the changes of several keys
    // into one later paint.
    if (field && field->isVisible())
        field->repaint();
}

} // namespace

// ---- sending ----

void ScreenHandler::sendReply(const QString &text)
{
    // Before the reply leaves: the runtime's answer may reach the session before this returns,
    // and its envelope must then see the timer that is about to start.
    m_protocolTimerArmed.store(true, std::memory_order_release);
    // A direct session is called by slot name in this thread, and its slot has run before
    // invokeMethod returns. Otherwise the text goes out through the signal to whoever is
    // connected.
    if (QObject *session = directReplySession()) {
        QMetaObject::invokeMethod(session, "fglFormResponse", Qt::DirectConnection, Q_ARG(QString, text));
    } else {
        emit fglFormResponse(text);
    }
    // The texts of the forms laid out before this reply, now that it has left.
    if (!m_formDocuments.isEmpty())
        QTimer::singleShot(0, this, &ScreenHandler::writeFormTexts);
}

// Passes the text on without disarming the form or starting the protocol timer, which sendDirect
// and processResponse do around their own calls to sendReply.
void ScreenHandler::makeFglFormResponse(QString reply)
{
    sendReply(reply);
}

void ScreenHandler::sendDirect(QString cmd)
{
    TESK::trace("ScreenHandler", "sendDirect", "QString cmd");
    // A form that is not waiting cannot take a reply, so the command is kept in ql_directReplies
    // until waitForEvent picks it up. Without a form the command is sent at once.
    if (m_window.p_fglform && !m_window.p_fglform->isWaitingForResponse()) {
        m_input.ql_directReplies.append(cmd);
        return;
    }
    if (m_window.p_fglform) {
        // Records which route ended the wait. processResponse writes its own name to the same
        // field.
        m_input.qs_lastDisarm = QStringLiteral("sendDirect");
        // Disarmed before the command leaves, so a further sendDirect made while it is being sent
        // is queued instead of answering the same wait twice.
        m_window.p_fglform->setWaitingForResponse(false);
        if (isMasterProgram() && m_window.p_fglform->menuCommandSent())
            startLaunchAnimation();
    }
    sendReply(cmd);
    startProtocolTimer();
}

// ---- the input wait ----

void ScreenHandler::waitForEvent()
{
    TESK::trace("ScreenHandler", "waitForEvent", "");
    // Keys shown while the program was busy go back into the buffer before anything else, so that
    // replayKeyboard can type them for real once the form is armed.
    takeBackEcho();
    // Where the program stays busy after all, the keys show again until it waits.
    const auto showAgain = qScopeGuard([this] {
        // The guard runs on each way out of this method, early returns included. The call is
        // queued, so the replay starts from the event loop after this method has finished.
        if (!m_input.ql_keybuffer.isEmpty())
            QMetaObject::invokeMethod(this, "replayKeyboard", Qt::QueuedConnection);
    });
    // One wait takes one reply, so a single command is removed here and the others stay for the
    // next waits. Nothing is shown or focused in this case.
    if (!m_input.ql_directReplies.isEmpty()) {
        // sendDirect appends to the list when the form is not waiting. Without this arming, the
        // command just taken would land at the end of the list again and never leave.
        if (m_window.p_fglform)
            m_window.p_fglform->setWaitingForResponse(true);
        sendDirect(m_input.ql_directReplies.takeFirst());
        return;
    }
    // Held in a QPointer because showing windows further down may destroy the form. The check
    // after the pointer is restored relies on it turning null.
    QPointer<FglForm> entry = m_window.p_fglform;
    if (!entry) {
        return;
    }
    Context *context = getCurrentContext();
    // The context is handed over only when it changed. UniqueConnection keeps a context that comes
    // back later from delivering each field event twice.
    if (entry->context() != context) {
        entry->setContext(context);
        if (context)
            connect(context, SIGNAL(fieldEvent(Fgl::Event)), entry.data(), SLOT(fieldEvent(Fgl::Event)),
                    Qt::UniqueConnection);
    }

    FglForm *newest = newestForm();
    if (newest)
        m_window.p_fglform = newest;
    // The waiting form stays the one to show if it was shown before or no newer one exists.
    // Otherwise the newest form takes its place for the showing part only.
    FglForm *target = (m_shownForms.contains(entry.data()) || !newest) ? entry.data() : newest;

    bool targetShown = false;
    // A form opens its window here once. Forms with a dialog or pulldown and dummy forms are left
    // out, as is a form with a menu or action panel while the waiting form's top state is 0.
    if (newest && !m_shownForms.contains(newest) && !newest->dialog() && !newest->ringMenuPulldown()
        && !newest->isDummy() && !((newest->menu() || newest->actionMenu()) && topState(entry) == 0)) {
        showNewWindow(newest);
        if (!newest->stateStack().isEmpty() && newest->context()) {
            newest->context()->checkOptions();
            auto *table = qobject_cast<TableView *>(newest->currentWidget());
            if (table && topState(newest) == Fgl::DISPLAYARRAY)
                table->restoreSortOrder();
        }
        emit windowCreated();
        // Stays false when the newest form was opened but the target is another one, so the block
        // below still brings up the target.
        targetShown = target == newest;
    }

    if (!targetShown && target) {
        // Points the handler at the target only while it is being shown. The waiting form is put
        // back afterwards.
        m_window.p_fglform = target;
        // These checks run at the first wait and again after createMenu has built a dialog, since
        // that resets the flag.
        if (!m_input.b_firstWaitDone) {
            target->checkState();
            target->checkActions();
            m_input.b_firstWaitDone = true;
        }
        if (Dialog *dialog = target->dialog()) {
            // Position, focus and activation are set only when the dialog is about to appear, so
            // one that is already open stays where it is.
            if (!dialog->isVisible()) {
                if (!QApplication::activeWindow())
                    dialog->blockKeys(1000);
                dialog->adjustSize();
                if (dialog->isWindow()) {
                    // A top-level dialog is centred in global coordinates over the newest visible
                    // window, frame included, or on the primary screen. With the area's centre at
                    // (959, 539), a dialog of 400 by 200 goes to (759, 439).
                    QWidget *anchor = newest && newest->isVisible() ? newest->window() : nullptr;
                    const QRect area = anchor ? wmFrameGeometry(anchor)
                                              : QGuiApplication::primaryScreen()->geometry();
                    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
                } else {
                    // An embedded dialog is a child of the form, so its position is relative to
                    // it. If the form is 300 high and the dialog 400, y would be -50 and is raised
                    // to 0, which keeps the top of the dialog in view.
                    const int y = (target->height() - dialog->height()) / 2;
                    dialog->move((target->width() - dialog->width()) / 2, y < -1 ? 0 : y);
                }
                dialog->show();
                if (ContainerManager::instance()->mayActivate(dialog))
                    dialog->activateWindow();
                dialog->raise();
                dialog->setFocusOnButton();
            }
        } else if (RingMenuPulldown *pulldown = target->ringMenuPulldown()) {
            if (!pulldown->isVisible()) {
                // Used when the pulldown finds no place beside its anchor: left of the ring menu
                // with a gap of 5 pixels, so a ring at x 500 and a pulldown 200 wide give x 295.
                // Without a ring it starts 200 pixels in from the form's right edge. moveInside
                // gets the result as a proposal.
                if (!pulldown->placeBesideAnchor()) {
                    QPoint at;
                    if (RingMenu *ring = target->menu())
                        at = ring->mapToGlobal(QPoint(0, 0)) - QPoint(pulldown->width() + 5, 0);
                    else
                        at = target->mapToGlobal(QPoint(target->width() - 200, 60));
                    pulldown->moveInside(at);
                }
                pulldown->show();
                pulldown->setFocusOnButton();
            }
        } else if (!target->isDummy()) {
            // A form hosted in a tab is not shown as a window of its own.
            if (!target->isTabHosted())
                target->show();
            setupTransientParentForRun(target, this);
        }
    }

    // Replies, focus and key replay belong to the form the program waits on, so the pointer
    // returns to it whichever form was shown. If that form was destroyed meanwhile, the pointer
    // becomes null and the wait ends here.
    m_window.p_fglform = entry.data();
    if (!entry) {
        return;
    }

    const int state = topState(entry);
    // Stays null outside the array states, and also in an array state whose form has no table. The
    // branches below test it together with the state.
    TableView *table = DialogStates::isArrayState(state) ? dialogTable(entry) : nullptr;

    // An event the user caused while the program was busy answers this wait at once. The form must
    // be armed first, because processResponse returns without sending when it is not waiting.
    if (!entry->eventQueue().isEmpty()) {
        entry->setWaitingForResponse(true);
        processResponse();
        return;
    }

    QWidget *current = entry->currentWidget();
    // Tables are left to the branches below, which treat an open cell editor and row entry
    // differently from a plain field.
    if (current && !qobject_cast<TableView *>(current)) {
        entry->setFocusOnWidget(current, Qt::OtherFocusReason);
        entry->replayNextClick();
    } else if (table && state == Fgl::INPUTARRAY) {
        QWidget *editor = table->currentEditor();
        if (editor && editor->isVisible()) {
            // Focus moves to the editor only if nothing in its window has it or an ancestor of the
            // editor does, such as the table. A child inside the editor or an unrelated widget
            // keeps it.
            QWidget *focus = editor->window()->focusWidget();
            if (!focus || (focus != editor && focus->isAncestorOf(editor)))
                editor->setFocus(Qt::OtherFocusReason);
        }
        table->setUpdatesEnabled(true);
    } else if (table && state == Fgl::DISPLAYARRAY) {
        const QModelIndex currentCell = table->currentIndex();
        // Row entry is still to be reported for this table, so the handlers for entering the row
        // and its field are looked up now, before the user can act.
        if (table->rowEntryPending() && currentCell.isValid() && entry->context()) {
            entry->context()->refreshInputArrayAttributes();
            int row = currentCell.row();
            // With sorting, the row on screen differs from the row in the program's array, so the
            // proxy maps it back. Both options count from 1: view row 0 showing source row 4 gives
            // SCRLINE 1 and ARRLINE 5.
            if (entry->isSortAllowed()) {
                if (auto *proxy = qobject_cast<QAbstractProxyModel *>(table->model()))
                    row = proxy->mapToSource(currentCell).row();
            }
            entry->context()->setOption(QStringLiteral("SCRLINE"), currentCell.row() + 1);
            entry->context()->setOption(QStringLiteral("ARRLINE"), row + 1);
            Fgl::Event beforeRow;
            beforeRow.type = Fgl::BEFORE_ROW;
            Fgl::Event beforeField;
            beforeField.type = Fgl::BEFORE_FIELD;
            beforeField.attribute = table->getColumnName(currentCell.column());
            QList<Fgl::Event> found;
            // Matched by the column's name: the table itself is no field of its own.
            for (const Fgl::Event &templ : {beforeRow, beforeField}) {
                // An id that differs from the template's shows that a handler was found. The row
                // event is looked up before the field event, so the two are queued in that order.
                const Fgl::Event resolved = entry->getFormEvent(templ, nullptr);
                if (resolved.id != templ.id)
                    found << resolved;
            }
            // The pending flag is cleared only when a handler was found. Without one it stays set,
            // and the next wait looks again.
            if (!found.isEmpty()) {
                table->setRowEntryPending(false);
                entry->queueInitialActivationEvents(found);
            }
        }
        table->setFocus(Qt::OtherFocusReason);
    }

    // Checked a second time because the row entry above may have queued events. They answer this
    // wait before the user gets control.
    if (!entry->eventQueue().isEmpty()) {
        entry->setWaitingForResponse(true);
        processResponse();
        return;
    }

    // The cursor must not rest on a cell the user cannot edit or see. The form is armed before
    // nextfield, since events of that move can be sent only from a waiting form.
    if (state == Fgl::INPUTARRAY) {
        if (auto *currentTable = qobject_cast<TableView *>(entry->currentWidget())) {
            const int column = currentTable->currentIndex().column();
            if (column >= 0 && (currentTable->isReadOnlyColumn(column) || currentTable->isColumnHidden(column))) {
                entry->setWaitingForResponse(true);
                entry->nextfield(true);
                return;
            }
        }
    }

    // From here on the user can answer. Keys typed ahead go first, and any of them may send a
    // reply and end this wait again.
    entry->setWaitingForResponse(true);
    replayKeyboard();

    // The replay may have destroyed the form or used up the wait, so both are checked before a
    // paste in progress goes on.
    if (entry && state == Fgl::INPUTARRAY && table && entry->isWaitingForResponse()) {
        table->continuePaste();
        // The paste sent a reply, so the program is busy again. The wait cursor and the halted
        // painting from processResponse stay until the next wait.
        if (!entry->isWaitingForResponse()) {
            return;
        }
    }
    // Takes back the wait cursor and the halted painting that processResponse set when the last
    // reply left.
    if (entry) {
        entry->setCursor(Qt::ArrowCursor);
        setUpdatesEnabled(true);
    }
}

void ScreenHandler::showNewWindow(FglForm *form)
{
    // The set holds bare pointers used only as keys. Removing them on destruction matters because
    // a later form could get the same address and would then pass for one already shown.
    m_shownForms.insert(form);
    connect(form, &QObject::destroyed, this, [this](QObject *gone) { m_shownForms.remove(gone); });
    checkColors();
    checkFglformState();
    // A pulldown stands in for the window, so the form is marked as shown but neither sized nor
    // routed to a window.
    if (form->ringMenuPulldown())
        return;
    const bool mdi = ContainerManager::instance()->isMdiEnabled();
    // Only a loose window takes the stored state here; a tab or a container keeps its own.
    const int maximized = mdi && m_context.qs_moduleContext.isEmpty()
                              ? TESK::readSettingsFromIni(form->formName(), QStringLiteral("windowIsMaximized")).toInt()
                              : 0;
    const QString style = form->property("style").toString();
    TESK::trace(QStringLiteral("ScreenHandler"), QStringLiteral("waitForEvent"),
                         QStringLiteral("TESK5: waitForEvent showing window %1 style: %2 isDialog: %3 MDI enabled: %4")
                             .arg(form->formName(), style)
                             .arg(style == QLatin1String("dialog"))
                             .arg(mdi));
    // Set before the window is routed. waitForEvent reads the tab flag later and does not call
    // show() on a hosted form.
    if (!mdi) {
        form->setTabHosted(true);
    } else if (!m_context.qs_moduleContext.isEmpty()) {
        form->setInContainer(true);
        form->setContainerContextId(m_context.qs_moduleContext);
    }
    setupTransientParentForRun(form, this);
    form->restoreWindowSize();
    // There are three destinations: with MDI and a module context the form goes to that container,
    // with MDI alone it becomes a loose window, and without MDI it goes into the hosting window. A
    // missing company id is passed as "default".
    if (mdi && !m_context.qs_moduleContext.isEmpty()) {
        ContainerManager::instance()->routeWindow(
            form, m_context.qs_moduleContext, m_context.qs_companyId.isEmpty() ? QStringLiteral("default") : m_context.qs_companyId, this);
    } else if (mdi) {
        showAndActivateLooseWindow(form, maximized != 0);
    } else {
        routeToHostingWindow(form);
    }
}

// The member hides the free function of the same name, so the call inside needs the leading :: to
// reach it.
void ScreenHandler::routeToHostingWindow(FglForm *form)
{
    ::routeToHostingWindow(form, this);
}

// ---- replies ----

void ScreenHandler::processResponse()
{
    FglForm *form = m_window.p_fglform.data();
    if (!form) {
        return;
    }
    // The first queued event after a watchdog recovery tells whether the program had only been
    // slow. This is done before the waiting check, so the time is taken even if the event cannot
    // be sent yet.
    if (m_watchdog.i64_recoveredAt != 0 && !form->eventQueue().isEmpty()) {
        const qint64 elapsed = now() - m_watchdog.i64_recoveredAt;
        // Reset before the limit is tested, so a recovery is followed up once at the most. An
        // elapsed time of 9000 ms is reported as a slow operation and 40000 ms as no prompt
        // answer, while 700000 ms is past the ten minutes and writes nothing.
        m_watchdog.i64_recoveredAt = 0;
        if (elapsed <= 600000) {
            TESK::writeIncident(
                QStringLiteral("inputfreezefollowup"),
                QStringLiteral("TESK5 INPUT WATCHDOG FOLLOW-UP\n") + QStringLiteral("form           : ")
                    + m_watchdog.qs_recoveredForm + QStringLiteral("\n") + QStringLiteral("orig_stuck_ms  : ")
                    + QString::number(m_watchdog.i64_recoveredStuckMs) + QStringLiteral("\n")
                    + QStringLiteral("answeredAfterMs: ") + QString::number(elapsed) + QStringLiteral("\n")
                    + QStringLiteral("verdict        : ")
                    + (elapsed < 15000
                           ? QStringLiteral("4GL answered shortly after recovery -> SLOW OP (server latency), not a client hang")
                           : QStringLiteral("no prompt 4GL answer -> a fresh user action or a true hang"))
                    + QStringLiteral("\n"));
        }
    }
    // Ids the reply builder would refuse (it ends the client on them) are left out here: a
    // single event is dropped before the form is disarmed, so the program still waits for
    // input; a batched id keeps its usable parts.
    if (!form->isWaitingForResponse())
        return;
    const QString formName = form->formName();
    // The callback judges one id at a time. True keeps the part, and false leaves it out after
    // logging its title and the batch it came from.
    const std::optional<Fgl::Event> next =
        form->dialogInput().takeNextReplyEvent([&formName](const QString &part, const Fgl::Event &queued) {
            QString title;
            QString text;
            if (Response::checkId(part, formName, &title, &text))
                return true;
            qCWarning(lcScreen, "ScreenHandler::processResponse: left out the reply id '%s' of '%s' (form %s): %s",
                      qPrintable(part), qPrintable(queued.id), qPrintable(formName), qPrintable(title));
            fflush(stderr);
            return false;
        });
    if (!next)
        return;
    m_input.qs_lastDisarm = QStringLiteral("processResponse");
    // Disarmed before the reply is built and sent, so a nested call returns at the waiting check
    // instead of sending a second reply for the same wait.
    form->setWaitingForResponse(false);
    if (isMasterProgram() && form->menuCommandSent())
        startLaunchAnimation();

    const Fgl::Event event = *next;
    // Set anew for each reply taken from the queue. While it is true, replayKeyboard shows no more
    // typed-ahead keys, because the fields they would go to belong to the ended dialog.
    m_input.b_dialogEndSent = endsDialog(event);
    // The tables learn that a queued cell move is now on its way. This goes to all tables of the
    // form, as the event does not say here which one it came from.
    if (event.cellMove) {
        for (TableView *table : formTables(form))
            table->queuedCellChangeSent(event);
    }
    // Painting stops and the wait cursor shows while the program works. waitForEvent undoes both
    // once the form waits for input again.
    setUpdatesEnabled(false);
    form->setCursor(Qt::WaitCursor);

    const QString reply = Response::replyText(event, form, m_run.pid);
    if (reply.trimmed().isEmpty())
        return;
    sendReply(reply);
    // Follows sendReply, which has already marked the timer as armed for an answer that arrives
    // early.
    startProtocolTimer();
}

void ScreenHandler::batchEventConsumed()
{
    for (TableView *table : formTables(m_window.p_fglform.data()))
        table->batchEventConsumed();
}

// ---- handlers ----

void ScreenHandler::setEvent(QString event, QString attribute, QString id)
{
    TESK::trace("ScreenHandler", "setEvent", "QString event, QString attribute, QString id");
    FglForm *form = m_window.p_fglform.data();
    if (!form) {
        return;
    }
    // Events that need only a type and an id. Their attribute is ignored, while field, key and
    // action events are handled separately below because they need it.
    static const QHash<QString, int> plainKinds = {
        {QStringLiteral("BEFORE_MENU_EVENT"), Fgl::BEFORE_MENU},
        {QStringLiteral("BEFORE_INPUT_EVENT"), Fgl::BEFORE_INPUT},
        {QStringLiteral("AFTER_INPUT_EVENT"), Fgl::AFTER_INPUT},
        {QStringLiteral("BEFORE_CONSTRUCT_EVENT"), Fgl::BEFORE_CONSTRUCT},
        {QStringLiteral("AFTER_CONSTRUCT_EVENT"), Fgl::AFTER_CONSTRUCT},
        {QStringLiteral("BEFORE_DISPLAY_EVENT"), Fgl::BEFORE_DISPLAY},
        {QStringLiteral("AFTER_DISPLAY_EVENT"), Fgl::AFTER_DISPLAY},
        {QStringLiteral("BEFORE_ROW_EVENT"), Fgl::BEFORE_ROW},
        {QStringLiteral("AFTER_ROW_EVENT"), Fgl::AFTER_ROW},
        {QStringLiteral("BEFORE_INSERT_DELETE_EVENT"), Fgl::BEFORE_INSERT_DELETE},
        {QStringLiteral("AFTER_INSERT_DELETE_EVENT"), Fgl::AFTER_INSERT_DELETE},
        {QStringLiteral("BEFORE_INSERT_EVENT"), Fgl::BEFORE_INSERT},
        {QStringLiteral("AFTER_INSERT_EVENT"), Fgl::AFTER_INSERT},
        {QStringLiteral("BEFORE_DELETE_EVENT"), Fgl::BEFORE_DELETE},
        {QStringLiteral("AFTER_DELETE_EVENT"), Fgl::AFTER_DELETE},
    };
    Fgl::Event handler;
    handler.id = id;
    if (plainKinds.contains(event)) {
        handler.type = plainKinds.value(event);
    } else if (event == QLatin1String("BEFORE_FIELD_EVENT") || event == QLatin1String("AFTER_FIELD_EVENT")) {
        handler.type = event.startsWith(QLatin1String("BEFORE")) ? Fgl::BEFORE_FIELD : Fgl::AFTER_FIELD;
        handler.attribute = attribute;
    } else if (event == QLatin1String("ONKEY_EVENT") || event == QLatin1String("ON_ACTION_EVENT")) {
        // Both kinds also need an action on the form, so that a key or button can trigger the
        // handler. Only the default view differs: "no" for ON KEY and "yes" for ON ACTION.
        const bool onKey = event == QLatin1String("ONKEY_EVENT");
        handler.type = onKey ? Fgl::ONKEY : Fgl::ON_ACTION;
        handler.attribute = attribute;
        auto *action = new Action(attribute, QString(), form);
        action->setAcceleratorName(Fgl::keyToString(attribute));
        action->setDefaultView(onKey ? QStringLiteral("no") : QStringLiteral("yes"));
        // Qt reports the keypad's Enter as a key different from Return, so an action on "return"
        // gets it as a second accelerator.
        if (!onKey && Fgl::keyToString(attribute) == QLatin1String("return"))
            action->setAcceleratorName2(QStringLiteral("Enter"));
        form->addFormAction(action);
        action->setEnabled(true);
    } else {
        // MENUACTION_EVENT is accepted without a handler; unknown names are ignored.
        return;
    }
    form->addFormEvent(handler);
}

void ScreenHandler::clearEvents()
{
    TESK::trace("ScreenHandler", "clearEvents", "");
    // The request is marked as done even if there is no form whose queue could be cleared.
    m_clearEvents = false;
    if (m_window.p_fglform)
        m_window.p_fglform->dialogInput().clearQueue();
}

// ---- type-ahead ----

void ScreenHandler::sendBeforeEvents()
{
    FglForm *form = m_window.p_fglform.data();
    if (!form) {
        return;
    }
    const int state = topState(form);
    // Outside arrays no event is built here. The release of the local field move is noted, and
    // replayKeyboard carries it out once the buffer is empty and the form waits.
    if (!DialogStates::isArrayState(state)) {
        keyTrace("KEYTRACE RELEASE state=%d getch=%d buf=%d path=%d t=%lld\n", state, int(form->isWaitingForResponse()),
                 int(m_input.ql_keybuffer.size()), int(form->localMovePath().size()), epochMs());
        m_input.b_releasePending = true;
        replayKeyboard();
        return;
    }
    auto *table = qobject_cast<TableView *>(form->currentWidget());
    auto *proxy = table ? qobject_cast<QSortFilterProxyModel *>(table->model()) : nullptr;
    // The column name comes from the source model behind the sort proxy. A missing table, proxy or
    // model, or a column outside the name list, ends the method without an event.
    auto *model = proxy ? qobject_cast<TableModel *>(proxy->sourceModel()) : nullptr;
    const int column = table ? table->currentIndex().column() : -1;
    if (!model || column < 0 || column >= model->columnNames.size()) {
        return;
    }
    QStringList ids;
    // Only the first BEFORE ROW handler counts. Its id goes in front of the field's, so the
    // program runs the row handler first.
    for (const Fgl::Event &handler : form->dialogInput().currentHandlers()) {
        if (handler.type == Fgl::BEFORE_ROW) {
            TESK::trace("ScreenHandler", "sendBeforeEvents", "sende before row");
            ids << handler.id;
            break;
        }
    }
    const QList<Fgl::Event> fieldHandlers =
        form->findContextEvents(Fgl::BEFORE_FIELD, model->columnNames.at(column));
    if (!fieldHandlers.isEmpty()) {
        TESK::trace("ScreenHandler", "sendBeforeEvents", "sende before field");
        ids << fieldHandlers.first().id;
    }
    TESK::trace("ScreenHandler", "sendBeforeEvents", "sending event...");
    // The row and cell attributes are brought up to date before the event is queued, so that the
    // handlers see the current position.
    if (form->context())
        form->context()->refreshInputArrayAttributes();
    if (!ids.isEmpty()) {
        Fgl::Event event;
        // Both handlers travel in one reply: row id "3" and field id "7" become "3,7".
        event.id = ids.join(QLatin1Char(','));
        form->addToQueue(event);
    }
}

void ScreenHandler::takeBackEcho()
{
    if (m_input.typeAheadEcho.isEmpty())
        return;
    // The count is read first because both paths below empty the echo, and the trace still needs
    // it.
    const int shown = m_input.typeAheadEcho.size();
    // The user ended the dialog while busy on the fields as they showed: the echo is their value.
    const FglForm *form = m_window.p_fglform.data();
    if (form && std::any_of(form->eventQueue().cbegin(), form->eventQueue().cend(), endsDialog)) {
        // The echoed keys are dropped and not buffered again. Their text is already in the fields,
        // and a replay would type it a second time.
        m_input.typeAheadEcho.clear();
        keyTrace("KEYTRACE ECHO KEPT: shown=%d (dialog end queued) t=%lld\n", shown, epochMs());
        return;
    }
    // Echoed keys are older than those still buffered, so they go in front. With "ab" shown and
    // "cd" waiting, the replay types "abcd".
    m_input.ql_keybuffer.prepend(m_input.typeAheadEcho.takeBack());
    keyTrace("KEYTRACE ECHO TAKEN BACK: shown=%d buf=%d t=%lld\n", shown, int(m_input.ql_keybuffer.size()), epochMs());
}

void ScreenHandler::replayKeyboard()
{
    QPointer<FglForm> form = m_window.p_fglform;
    if (!form) {
        return;
    }
    // Armed without an input wait (a recovery): the keys shown meanwhile are typed now.
    if (form->isWaitingForResponse())
        takeBackEcho();
    const int state = topState(form);
    QWidget *current = form->currentWidget();
    // A menu takes keys without a current field. In other states the keys stay in the buffer for a
    // later replay.
    if (!current && state != Fgl::MENU) {
        if (!m_input.ql_keybuffer.isEmpty())
            keyTrace("KEYTRACE replay ABORT: no currentField, state=%d buf=%d t=%lld\n", state,
                     int(m_input.ql_keybuffer.size()), epochMs());
        return;
    }
    if (!m_input.ql_keybuffer.isEmpty())
        keyTrace("KEYTRACE replay enter: getch=%d buf=%d field=%s/'%s' state=%d t=%lld\n", int(form->isWaitingForResponse()),
                 int(m_input.ql_keybuffer.size()), current ? current->metaObject()->className() : "none",
                 current ? qPrintable(current->objectName()) : "", state, epochMs());

    // Raised for the whole loop, which is left only by break, so the reset below is reached in
    // each case.
    m_input.b_replaying = true;
    // Walks a copy of the key list because the buffer changes during the loop. The pointers still
    // belong to the buffer, so each is looked up there before it is used.
    const QList<QKeyEvent *> snapshot = m_input.ql_keybuffer.keys();
    for (QKeyEvent *key : snapshot) {
        // A nested event loop inside a key may have let the watchdog drop the buffer.
        if (!form || !m_input.ql_keybuffer.contains(key))
            break;
        // A key replayed before the field's focus and marking arrive would be marked by them
        // and typed over by the next key: the rest follows them through the event loop.
        if (form->isWaitingForResponse() && form->focusPending()) {
            keyTrace("KEYTRACE replay after focus: buf=%d t=%lld\n", int(m_input.ql_keybuffer.size()), epochMs());
            QMetaObject::invokeMethod(this, "replayKeyboard", Qt::QueuedConnection);
            break;
        }
        // Read again for each key, because the one before may have moved the cursor to another
        // field.
        current = form->currentWidget();
        auto *table = qobject_cast<TableView *>(current);
        // Held-down navigation keys in INPUT and CONSTRUCT move the cursor locally and collect a
        // path instead of reporting each step.
        const bool autoRepeatNav = key->isAutoRepeat() && isNavigationKey(key->key())
                                   && (state == Fgl::INPUT || state == Fgl::CONSTRUCT);
        // Any other key ends the local movement. The collected path is sent first, so the program
        // knows the field before it gets the key. That may end the wait, which is why it is tested
        // again right after.
        if (!autoRepeatNav && form->isWaitingForResponse() && !form->localMovePath().isEmpty()) {
            m_input.b_releasePending = false;
            form->flushLocalFieldMove();
        }
        if (form->isWaitingForResponse()) {
            // Out of the buffer before it is sent: a nested event loop may clear the buffer.
            const std::unique_ptr<QKeyEvent> owned = m_input.ql_keybuffer.take(key);
            if (DialogStates::isArrayState(state) && table)
                table->setAutoRepeatMove(key->isAutoRepeat());
            // The key has already left the buffer, so it is lost if the menu state has no ring
            // menu, or another state no target.
            if (state == Fgl::MENU) {
                if (RingMenu *ring = form->menu())
                    sendKey(ring, key);
            } else if (QPointer<QWidget> target = replayTarget(state, current, table)) {
                // The key takes the road a typed key takes, so the form's key rules decide.
                form->setLocalMoveMode(autoRepeatNav);
                sendKey(target, key);
                flushFieldToScreen(target);
                // The key may have closed the form, hence the check before the mode is reset.
                if (form)
                    form->setLocalMoveMode(false);
            }
        } else {
            // The program is busy, so a key can only be shown, not processed. The first key that
            // cannot be shown stops the loop: later ones must not overtake it, and all of them
            // stay buffered in order.
            if (m_input.b_dialogEndSent) {
                keyTrace("KEYTRACE STALL: key=0x%x held (dialog end sent), buf=%d t=%lld\n", key->key(),
                         int(m_input.ql_keybuffer.size()), epochMs());
                break;
            }
            QPointer<QWidget> target = replayTarget(state, current, table);
            // A key that would move the cursor on waits for the program: the move sends events.
            if (!isEchoOnly(key) || (target && form->keyMovesOn(target, key))) {
                keyTrace("KEYTRACE STALL: key=0x%x held (not echo-only), buf=%d t=%lld\n", key->key(),
                         int(m_input.ql_keybuffer.size()), epochMs());
                break;
            }
            // A table without an open cell editor has no text to show the key in.
            if (!target || qobject_cast<TableView *>(target)) {
                keyTrace("KEYTRACE STALL: key=0x%x has NO echo target (inputArray=%d), buf=%d t=%lld\n", key->key(),
                         int(state == Fgl::INPUTARRAY), int(m_input.ql_keybuffer.size()), epochMs());
                break;
            }
            if (!TypeAheadEcho::canShow(target)) {
                keyTrace("KEYTRACE STALL: key=0x%x held (%s/'%s' shows no echo), buf=%d t=%lld\n", key->key(),
                         target->metaObject()->className(), qPrintable(target->objectName()),
                         int(m_input.ql_keybuffer.size()), epochMs());
                break;
            }
            keyTrace("KEYTRACE ECHO: key=0x%x -> %s/'%s' t=%lld\n", key->key(), target->metaObject()->className(),
                     qPrintable(target->objectName()), epochMs());
            // The key moves from the buffer to the echo, from where takeBackEcho fetches it for
            // the real replay. The flag tells the form during the send that this is only a
            // preview.
            m_input.typeAheadEcho.show(target, m_input.ql_keybuffer.take(key), [&] {
                form->setEchoingTypeAhead(true);
                sendKey(target, key);
                if (form)
                    form->setEchoingTypeAhead(false);
            });
            flushFieldToScreen(target);
        }
    }
    m_input.b_replaying = false;
    // The postponed release waits for the last buffered key. If keys remain or the program is
    // busy, the flag stays set for a later replay. It is cleared before the flush so that a nested
    // replay does not release twice.
    if (form && m_input.b_releasePending && m_input.ql_keybuffer.isEmpty() && form->isWaitingForResponse()) {
        m_input.b_releasePending = false;
        form->flushLocalFieldMove();
    }
}
