// What the container does with the application's events that ContainerEventRouter hands it:
// window cycling, Escape, sub-window close and resize notices, and following the window's left
// and top edges while they are dragged.

#include "ModuleContainer.h"

#include "ContainerEventRouter.h"
#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "KeyRouter.h"
#include "MdiLog.h"
#include "WindowStateStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

// Sorts events by type, then offers those not yet consumed to the Escape filter; true swallows an
// event, false lets it travel on. Close, resize, move and state events are only observed, while
// Ctrl+Tab and Escape can be consumed. Edge following keeps a reference geometry and the shift
// already given to the sub-windows, and a timer takes a new reference once the window has been
// quiet. Escape spans several events: a press arms, the release asks for the close, and a counter
// of ContainerEventRouter ties the two together.
bool ModuleContainer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && m_mdiArea
            && key->modifiers().testFlag(Qt::ControlModifier)) {
            auto *widget = qobject_cast<QWidget *>(watched);
            // Keys of widgets outside this container pass untouched, and with fewer than two
            // sub-windows there is nothing to cycle to, so the focused widget gets the key.
            if (widget && (widget == this || isAncestorOf(widget)) && m_mdiArea->subWindowList().size() > 1) {
                // Ctrl+Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held; both go
                // backwards.
                if (key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier))
                    m_mdiArea->activatePreviousSubWindow();
                else
                    m_mdiArea->activateNextSubWindow();
                return true;
            }
        }
        break;
    }
    case QEvent::Close:
        if (auto *sub = qobject_cast<QMdiSubWindow *>(watched); sub && m_mdiArea && sub->mdiArea() == m_mdiArea) {
            // The flag outlasts the delivery of this close and is cleared when control returns to
            // the event loop.
            m_closingSubWindow = true;
            QTimer::singleShot(0, this, [this] { m_closingSubWindow = false; });
            // The filter runs before the sub-window handles the close, so its size and state can
            // still be read. A close refused afterwards still leaves this state saved; an empty
            // key saves nothing.
            const QString key = maximizeKeyFor(sub);
            if (!key.isEmpty()) {
                WindowState state;
                state.geometry = sub->geometry();
                state.maximized = subWindowIsVisuallyMaximized(sub);
                state.skipPosition = true;
                WindowStateStore::save(key, state);
                appendMdiLog(QStringLiteral("GEOM save key='%1' %2x%3 at %4,%5 maximized=%6")
                                 .arg(key)
                                 .arg(sub->width())
                                 .arg(sub->height())
                                 .arg(sub->x())
                                 .arg(sub->y())
                                 .arg(state.maximized ? 1 : 0));
            }
        }
        break;
    case QEvent::Resize:
        if (auto *sub = qobject_cast<QMdiSubWindow *>(watched); sub && m_subWindows.contains(sub))
            noteSubWindowResize(sub, static_cast<QResizeEvent *>(event));
        else if (watched == window())
            followWindowEdgeDrag(event);
        break;
    case QEvent::Move:
        if (auto *sub = qobject_cast<QMdiSubWindow *>(watched); sub && m_subWindows.contains(sub)) {
            // Starting a running timer begins its interval anew, so each further move postpones
            // the timeout.
            if (m_repaintTimer)
                m_repaintTimer->start();
        } else if (watched == window()) {
            followWindowEdgeDrag(event);
        }
        break;
    case QEvent::WindowStateChange:
        if (watched == window())
            windowStateChangedForEdgeDrag(static_cast<QWindowStateChangeEvent *>(event)->oldState());
        break;
    case QEvent::ParentChange:
        if (watched == this) {
            // Under a new parent, window() can be another top-level window, and distances measured
            // from the old one no longer apply.
            m_edgeDragWindow = window();
            settleWindowEdges();
        }
        break;
    default:
        break;
    }
    if (filterEscape(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}

bool ModuleContainer::filterEscape(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    QMdiSubWindow *current = m_mdiArea ? m_mdiArea->currentSubWindow() : nullptr;
    if (type != QEvent::KeyRelease && !key->isAutoRepeat()) {
        // A current utility window disarms the press; a form, or no sub-window, arms it. Qt sends
        // ShortcutOverride ahead of KeyPress for one stroke, so both may set this. Auto-repeats
        // leave it alone.
        m_escapeArmed = !m_mdiArea || !current || qobject_cast<FglForm *>(current->widget());
        m_escapeArmedAt = ContainerEventRouter::escapePresses();
    }

    QWidget *focus = QApplication::focusWidget();
    // An open popup or modal dialog keeps its own Escape, and so does a focus widget outside this
    // container.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || !focus || !isAncestorOf(focus))
        return false;
    KeyContext context;
    context.key = key->key();
    context.eventType = int(type);
    for (QWidget *w = focus; w && !context.inUtilityWindow; w = w->parentWidget())
        context.inUtilityWindow = KeyRouter::isUtilityWindowType(w->metaObject());
    QMdiSubWindow *active = m_mdiArea ? m_mdiArea->activeSubWindow() : nullptr;
    // Content that is not a form counts as a utility window even when the walk up from the focus
    // widget found none.
    if (active && !qobject_cast<FglForm *>(active->widget()))
        context.inUtilityWindow = true;
    if (KeyRouter::route(context) == 2)
        return false;

    if (type == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver Escape as a key press instead of firing a
        // shortcut. That press is swallowed below, so the close waits for the release.
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress)
        return true;
    // Only a release whose press was armed here closes: a press in an editor followed by a
    // focus change to a form must not close the form, nor may a press another window took.
    if (key->isAutoRepeat() || !m_escapeArmed || m_escapeArmedAt != ContainerEventRouter::escapePresses())
        return true;
    if (active && m_subWindows.contains(active)) {
        if (auto *form = qobject_cast<FglForm *>(active->widget())) {
            // The request runs after this key event has been delivered. The form may be gone by
            // then, hence the weak pointer.
            QPointer<FglForm> weak(form);
            QTimer::singleShot(0, this, [weak] {
                if (weak)
                    FormLifecycleManager::instance()->requestClose(weak, FormLifecycleManager::UserRequestedEscape,
                                                                   "ModuleContainer::eventFilter/ESC-KeyRelease");
            });
            return true;
        }
    }
    return false;
}

// Moves the sub-windows against a dragged left or top edge, so that they stay in place on the
// screen.
void ModuleContainer::followWindowEdgeDrag(const QEvent *event)
{
    QWidget *top = window();
    if (!top || !top->windowHandle() || top->isMinimized())
        return;
    // A new window, a missing reference or a resize made by the program itself is no drag: it only
    // sets the reference.
    if (m_edgeDragWindow != top || !m_edgeDragLastGeometry.isValid() || !event->spontaneous()) {
        m_edgeDragWindow = top;
        settleWindowEdges();
        return;
    }
    startEdgeSettleTimer();
    if (m_edgeStateChanging || top->isMaximized() || top->isFullScreen()) {
        settleWindowEdges();
        return;
    }
    const QRect now = top->windowHandle()->geometry();
    const QRect last = m_edgeDragLastGeometry;
    // An axis that does not qualify below keeps the shift it already has.
    int sx = m_edgeShiftTotal.x();
    int sy = m_edgeShiftTotal.y();
    if (now.isValid() && last.isValid()) {
        // Only the dragged edge moves; the opposite one stays where it was.
        if (now.width() != last.width() && qAbs(now.right() - last.right()) <= 1)
            sx = last.left() - now.left();
        // With top 100 and height 600 becoming top 80 and height 620, the bottom stays at 699 and
        // sy is 20.
        if (now.height() != last.height() && qAbs(now.bottom() - last.bottom()) <= 1)
            sy = last.top() - now.top();
    }
    // The shift is measured from the reference, not from the last event, so only the difference is
    // applied: after 20, a total of 30 moves the windows by 10 more.
    const QPoint delta = QPoint(sx, sy) - m_edgeShiftApplied;
    m_edgeShiftTotal = m_edgeShiftApplied = QPoint(sx, sy);
    shiftSubWindowsBy(delta);
}

void ModuleContainer::windowStateChangedForEdgeDrag(Qt::WindowStates oldState)
{
    QWidget *top = window();
    const Qt::WindowStates mask = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!top || (oldState & mask) == (top->windowState() & mask))
        return;
    // A maximize or minimize is no edge drag: undo the shift of a drag in progress.
    shiftSubWindowsBy(-m_edgeShiftApplied);
    m_edgeDragWindow = top;
    settleWindowEdges();
    // Until the timer ends, resizes that belong to the state change only renew the reference.
    m_edgeStateChanging = true;
    startEdgeSettleTimer();
}

// Makes the present geometry the new zero point. Without a native window the reference is invalid,
// and the next usable event sets it.
void ModuleContainer::settleWindowEdges()
{
    if (m_edgeDragWindow && m_edgeDragWindow->windowHandle())
        m_edgeDragLastGeometry = m_edgeDragWindow->windowHandle()->geometry();
    else
        m_edgeDragLastGeometry = QRect();
    m_edgeShiftTotal = QPoint(0, 0);
    m_edgeShiftApplied = QPoint(0, 0);
}

void ModuleContainer::windowEdgeDragEnded()
{
    m_edgeStateChanging = false;
    settleWindowEdges();
}

// Each call restarts the wait, so a drag ends only after a full delay without events. The delay is
// read here, so a changed value counts from the next start.
void ModuleContainer::startEdgeSettleTimer()
{
    if (!m_edgeSettleTimer) {
        m_edgeSettleTimer = new QTimer(this);
        m_edgeSettleTimer->setSingleShot(true);
        connect(m_edgeSettleTimer, &QTimer::timeout, this, &ModuleContainer::windowEdgeDragEnded);
    }
    m_edgeSettleTimer->start(m_edgeSettleDelayMs);
}

void ModuleContainer::shiftSubWindowsBy(QPoint delta)
{
    if (delta.isNull())
        return;
    for (QMdiSubWindow *sub : qAsConst(m_subWindows)) {
        if (!sub || sub->isMaximized() || sub->isMinimized() || m_normalGeometries.contains(sub))
            continue;
        // A window still sliding in is shifted by its destination: an end at 50,40 with a delta of
        // 20,0 becomes 70,40.
        moveSubWindowTo(sub, subWindowRestPos(sub) + delta);
    }
}
