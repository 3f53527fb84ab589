/*
 * Turns mouse input on the title row into window moves, maximize toggles and tab drags, and
 * carries dragged tabs from one hosting window to another. A press is remembered, and a move past
 * the drag distance queues startTabDrag, whose nested loop sends drag events to the window under
 * the cursor. That window's filterTabDrop only records itself as the target. Once the loop ends,
 * startTabDrag passes the form and its descendants to moveForms, with a new window as the target
 * when none was recorded.
 */
#include "HostingWindow.h"

#include "FglForm.h"
#include "ThemeColors.h"
#include "Trace.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QTabBar>
#include <QWindow>

#include <cstdlib>

namespace {

const QString tabMimeType = QStringLiteral("application/x-tesk-hosting-tab");

// One drag at a time in the process: the form travels here, not in the payload, so a drag of
// this format from another process is never accepted.
QPointer<FglForm> s_dragForm;
// Set by the window that accepts the drop. Still null after the drag, it makes startTabDrag detach
// the form into a window of its own.
QPointer<HostingWindow> s_dropTarget;

bool isOurDrag(const QMimeData *data)
{
    // The payload is empty, so the format alone proves nothing; a set s_dragForm shows that the
    // drag began in this process.
    return s_dragForm && data && data->hasFormat(tabMimeType);
}

} // namespace

QWidget *HostingWindow::dropHighlight()
{
    // Built the first time a tab is dragged over this window: most never see one, and each
    // would style it and keep its sheet.
    if (!m_dropHighlight) {
        const QColor gold = ThemeColors::brandingGold();
        m_dropHighlight = new QWidget(this);
        // The overlay lies over the title row during a drag, so it must not become the widget
        // under the cursor.
        m_dropHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dropHighlight->setAttribute(Qt::WA_StyledBackground);
        m_dropHighlight->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, 70); border: 2px solid %4;")
                                           .arg(gold.red())
                                           .arg(gold.green())
                                           .arg(gold.blue())
                                           .arg(gold.name()));
        m_dropHighlight->hide();
    }
    return m_dropHighlight;
}

void HostingWindow::setDropHighlight(bool on)
{
    if (!on) {
        // Tested directly, since dropHighlight() would build the overlay just to hide it.
        if (m_dropHighlight)
            m_dropHighlight->hide();
        return;
    }
    dropHighlight();
    // The row may have been resized since the last drag, and layoutResizeGrips raises the grips,
    // so place and stacking are set again each time.
    m_dropHighlight->setGeometry(m_titleRow->geometry());
    m_dropHighlight->raise();
    m_dropHighlight->show();
}

// Returns true only for events used up here. Presses and releases pass on, so the tab bar still
// selects tabs by itself.
bool HostingWindow::filterTitleRowMouse(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseMove)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint position = mouse->position().toPoint();
    const bool onTabBar = watched == m_tabBar;
    switch (type) {
    case QEvent::MouseButtonPress:
        m_pressPos = position;
        if (mouse->button() == Qt::LeftButton) {
            m_pressedTab = onTabBar ? m_tabBar->tabAt(position) : -1;
            // Empty space beside the tabs, where tabAt gives -1, moves the window just as the rest
            // of the row does.
            m_moveWindowPress = onTabBar ? m_pressedTab < 0 : true;
        } else {
            m_pressedTab = -1;
            m_moveWindowPress = false;
        }
        return false;
    case QEvent::MouseButtonRelease:
        m_pressedTab = -1;
        m_moveWindowPress = false;
        return false;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton && (!onTabBar || m_tabBar->tabAt(position) < 0)) {
            // Otherwise a small movement before the button is let go would start moving the window
            // that was just toggled.
            m_moveWindowPress = false;
            toggleMaximized();
            return true;
        }
        return false;
    default:
        break;
    }
    if (!(mouse->buttons() & Qt::LeftButton))
        return false;
    const QPoint moved = position - m_pressPos;
    // Horizontal and vertical distance are added: with a start distance of 10, a move of 6 right
    // and 3 down is still a click, 6 and 4 is a drag.
    if (std::abs(moved.x()) + std::abs(moved.y()) < QApplication::startDragDistance())
        return false;
    if (m_moveWindowPress) {
        // The window system takes over the pointer and the release may not arrive here, so the
        // press is forgotten now.
        m_moveWindowPress = false;
        if (QWindow *handle = windowHandle())
            handle->startSystemMove();
        return true;
    }
    if (m_pressedTab >= 0) {
        // The form is kept rather than the index, which could mean another tab by the time the
        // queued call runs.
        QPointer<FglForm> form = formAt(m_pressedTab);
        m_pressedTab = -1;
        if (form) {
            // After this event: the drag runs a loop of its own.
            QMetaObject::invokeMethod(
                this,
                [this, form] {
                    if (form)
                        startTabDrag(form);
                },
                Qt::QueuedConnection);
        }
        return true;
    }
    return false;
}

bool HostingWindow::filterTabDrop(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (isOurDrag(drag->mimeData())) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
            // The window that already holds the form shows no highlight, since a drop there
            // changes nothing.
            setDropHighlight(s_dragForm->window() != this);
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        setDropHighlight(false);
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        setDropHighlight(false);
        if (isOurDrag(drop->mimeData())) {
            // Only noted here; the forms move after exec returns, not in the middle of the drop
            // event.
            s_dropTarget = this;
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

void HostingWindow::startTabDrag(FglForm *form)
{
    const int tab = tabIndexOf(form);
    if (tab < 0)
        return;
    auto *data = new QMimeData;
    data->setData(tabMimeType, QByteArray());
    // Owned by the application, so closing this window during the drag does not delete the drag
    // while exec runs.
    QPointer<QDrag> drag = new QDrag(qApp);
    drag->setMimeData(data);
    const QPixmap picture = m_tabBar->grab(m_tabBar->tabRect(tab));
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));

    QPointer<HostingWindow> self(this);
    QPointer<FglForm> dragged(form);
    s_dragForm = form;
    s_dropTarget = nullptr;
    drag->exec(Qt::MoveAction);
    QPointer<HostingWindow> target = s_dropTarget;
    s_dragForm = nullptr;
    s_dropTarget = nullptr;
    if (drag)
        drag->deleteLater();

    // The drag's loop ran everything queued meanwhile: the window or the form may be gone.
    if (!self || !dragged || !m_forms.contains(dragged.data()) || (target && target == self))
        return;
    const QList<FglForm *> moving = withDescendants(dragged);
    TESK::trace(QStringLiteral("HostingWindow"), QStringLiteral("startTabDrag"),
                         QStringLiteral("form=%1 moving=%2 of %3 -> %4")
                             .arg(dragged->windowTitle())
                             .arg(moving.size())
                             .arg(m_forms.size())
                             .arg(target ? QStringLiteral("attach") : QStringLiteral("detach")));
    if (target) {
        moveForms(moving, target);
        target->raise();
        target->activateWindow();
        return;
    }
    // All of the window's forms: it already is on its own.
    if (moving.size() >= m_forms.size())
        return;
    auto *window = new HostingWindow(false, nullptr);
    moveForms(moving, window);
    // Moved after it is filled, so this position is the last one set: a drop at (500, 300) puts
    // the window at (460, 290).
    window->move(QCursor::pos() + QPoint(-40, -10));
    window->show();
    window->raise();
    window->activateWindow();
}

// Gives the form first, then the later tabs whose chain of parent handlers reaches the form's own
// handler. With tabs A, B, C, where A started B and B started C, dragging B takes B and C. Tabs to
// the left are not looked at.
QList<FglForm *> HostingWindow::withDescendants(FglForm *form) const
{
    QList<FglForm *> result{form};
    ScreenHandler *owner = form->screenHandler();
    const int position = int(m_forms.indexOf(form));
    if (!owner || position < 0 || position == m_forms.size() - 1)
        return result;
    for (int i = position + 1; i < m_forms.size(); ++i) {
        FglForm *later = m_forms.at(i);
        // Ends the walk should the parent chain run in a circle.
        QSet<ScreenHandler *> seen;
        for (ScreenHandler *walk = later->screenHandler(); walk && !seen.contains(walk); walk = parentHandlerOf(walk)) {
            if (walk == owner) {
                result << later;
                break;
            }
            seen.insert(walk);
        }
    }
    return result;
}

void HostingWindow::moveForms(const QList<FglForm *> &forms, HostingWindow *target)
{
    if (forms.isEmpty() || !target || target == this)
        return;
    saveGeometrySettings();
    FglForm *last = forms.constLast();
    // Noted before removal, because a widget loses the focus when its form is detached.
    QPointer<QWidget> focus = last->focusWidget();
    if (!focus) {
        QWidget *appFocus = QApplication::focusWidget();
        focus = appFocus && last->isAncestorOf(appFocus) ? appFocus : nullptr;
    }
    QList<TabInfo> infos;
    for (FglForm *form : forms) {
        // Copied for all forms before the first removal; infos.at(i) belongs to forms.at(i).
        infos << m_tabInfos.value(form);
        form->writeSettingsLocal();
    }
    QPointer<HostingWindow> guard(target);
    for (FglForm *form : forms)
        removeForm(form);
    if (!guard)
        return;
    for (int i = 0; i < forms.size(); ++i)
        target->insertForm(forms.at(i), infos.at(i));
    target->saveGeometrySettings();
    // Queued, so it runs after startTabDrag has raised and activated the target.
    if (focus)
        QMetaObject::invokeMethod(focus, "setFocus", Qt::QueuedConnection);
}
