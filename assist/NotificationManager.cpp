/*
 * Keeps the list of live toasts and stacks them on the screen. showToast makes room on the list,
 * creates a ToastWidget and places the stack; when a toast has faded out, its dismissed signal
 * leads to onToastDismissed, which drops it from the list and closes the gap. repositionToasts
 * chooses the anchor anew on each call, so a parent widget that is hidden meanwhile loses its
 * toasts to the remembered window or the screen. Without a visible parent, a focus watch waits for
 * a window that is no dialog, moves the stack there and ends.
 */
#include "NotificationManager.h"
#include "GuiThreadSingleton.h"

#include "ToastWidget.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>
#include <QVariant>


namespace {

// Toasts never anchor to a dialog: it goes away soon, and the toast with it out of sight.
bool isDialogWindow(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QDialog *>(widget))
        return true;
    // A window can also count as a dialog without deriving from QDialog, through a "style"
    // property with the text "dialog".
    return widget->property("style").toString() == QLatin1String("dialog");
}

bool isUsable(const QWidget *widget)
{
    return widget && widget->isVisible();
}

} // namespace

NotificationManager *NotificationManager::instance()
{
    // Queued calls must reach it on the GUI thread, whichever thread asked first.
    return GuiThreadSingleton::instance<NotificationManager>([] { return new NotificationManager; });
}

// The toasts have no parent, so they are not deleted along with the manager: they are told to fade
// out and delete themselves on closing.
NotificationManager::~NotificationManager()
{
    clearAll();
    stopWatchingFocus();
    m_parentWidget.clear();
    m_anchorWindow.clear();
}

QList<ToastWidget *> NotificationManager::toasts() const
{
    QList<ToastWidget *> live;
    for (const QPointer<ToastWidget> &toast : m_toasts) {
        if (toast)
            live.append(toast.data());
    }
    return live;
}

void NotificationManager::setParentWidget(QWidget *parent)
{
    m_parentWidget = parent;
}

void NotificationManager::setPosition(Position position)
{
    m_position = position;
    repositionToasts();
}

void NotificationManager::setMaxVisibleToasts(int count)
{
    m_maxVisibleToasts = qMax(1, count);
}

void NotificationManager::clearAll()
{
    // dismiss() only starts the fade-out; the list shrinks later, in onToastDismissed, so it does
    // not change under this loop.
    for (const QPointer<ToastWidget> &toast : std::as_const(m_toasts)) {
        if (toast)
            toast->dismiss();
    }
}

void NotificationManager::showToast(const QString &message, ToastType type, int durationMs)
{
    // The cast to int selects the slot with the int parameter; without it this overload would call
    // itself without end.
    showToast(message, int(type), durationMs);
}

void NotificationManager::showSuccess(const QString &text, int ms)
{
    showToast(text, Success, ms);
}

void NotificationManager::showError(const QString &text, int ms)
{
    showToast(text, Error, ms);
}

void NotificationManager::showWarning(const QString &text, int ms)
{
    showToast(text, Warning, ms);
}

void NotificationManager::showInfo(const QString &text, int ms)
{
    showToast(text, Info, ms);
}

void NotificationManager::showToast(QString message, int type, int duration)
{
    // Entries whose toast is already deleted would otherwise count towards the limit and push out
    // a visible one.
    m_toasts.removeAll(QPointer<ToastWidget>());
    // The oldest makes room: it fades out where it stands, already off the list.
    while (m_toasts.size() >= m_maxVisibleToasts) {
        // With the limit lowered from 5 to 3 and five toasts listed, three leave here, and the new
        // one makes three again.
        const QPointer<ToastWidget> oldest = m_toasts.takeFirst();
        if (oldest)
            oldest->dismiss();
    }

    auto *toast = new ToastWidget(message, type, duration);
    connect(toast, &ToastWidget::dismissed, this, &NotificationManager::onToastDismissed);
    m_toasts.append(toast);

    // While a watch runs, the anchor chosen for the earlier toasts stays, so a new toast does not
    // pull the stack to another window.
    if (!isUsable(m_parentWidget) && !m_focusWatch) {
        QWidget *active = QApplication::activeWindow();
        m_anchorWindow = isDialogWindow(active) ? nullptr : active;
        watchFocus();
    }
    // Placed before it is shown, so that it does not appear elsewhere first; the toast has its
    // size since its constructor.
    repositionToasts();
    toast->show();
    emit toastShown(message, type, duration);
}

void NotificationManager::watchFocus()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_focusWatch = connect(app, &QApplication::focusChanged, this, &NotificationManager::onFocusChanged);
}

void NotificationManager::stopWatchingFocus()
{
    if (m_focusWatch)
        disconnect(m_focusWatch);
    m_focusWatch = {};
}

void NotificationManager::onFocusChanged()
{
    if (isUsable(m_parentWidget)) {
        stopWatchingFocus();
        repositionToasts();
        return;
    }
    QWidget *active = QApplication::activeWindow();
    // No active window means that the focus has left the application; the watch then goes on.
    if (!active || active == m_anchorWindow.data() || isDialogWindow(active))
        return;
    m_anchorWindow = active;
    stopWatchingFocus();
    repositionToasts();
}

void NotificationManager::onToastDismissed()
{
    auto *toast = qobject_cast<ToastWidget *>(sender());
    if (!toast)
        return;
    // A toast pushed out by showToast is no longer listed, so the index is -1 and only the others
    // are placed again.
    const qsizetype at = m_toasts.indexOf(QPointer<ToastWidget>(toast));
    if (at >= 0)
        m_toasts.removeAt(at);
    m_toasts.removeAll(QPointer<ToastWidget>());
    if (m_toasts.isEmpty())
        stopWatchingFocus();
    repositionToasts();
}

void NotificationManager::repositionToasts()
{
    const QList<ToastWidget *> listed = toasts();
    if (listed.isEmpty())
        return;

    QRect anchor;
    QWidget *widget = isUsable(m_parentWidget) ? m_parentWidget.data()
                      : isUsable(m_anchorWindow) ? m_anchorWindow.data()
                                                 : nullptr;
    if (widget) {
        // mapToGlobal, since the parent may be a child widget whose own position is relative to
        // its parent.
        anchor = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        anchor = screen->availableGeometry();
    } else {
        return;
    }

    const bool fromTop = m_position == TopRight || m_position == TopLeft || m_position == TopCenter;
    // y is the edge where the next toast begins. For a bottom position with anchor.bottom() 999 it
    // starts at 979; a toast 40 high gets top 939, and the next one ends at 929. The oldest toast
    // therefore lies nearest to the edge.
    int y = fromTop ? anchor.top() + margin : anchor.bottom() - margin;
    for (ToastWidget *toast : listed) {
        const int w = toast->width();
        const int h = toast->height();
        int x = 0;
        switch (m_position) {
        case TopRight:
        case BottomRight:
            x = anchor.right() - w - margin;
            break;
        case TopLeft:
        case BottomLeft:
            x = anchor.left() + margin;
            break;
        case TopCenter:
        case BottomCenter:
            x = (anchor.left() + anchor.right()) / 2 - w / 2;
            break;
        }
        int top = 0;
        if (fromTop) {
            top = y;
            y = y + h + spacing;
        } else {
            top = y - h;
            y = top - spacing;
        }
        toast->move(x, top);
    }
}
