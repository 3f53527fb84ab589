// Maximize without the window system's maximized state: by resizing, for the container window
// and for its sub-windows, so stored geometry is always a plain rectangle.

#include "ModuleContainer.h"

#include "GeometryTrace.h"
#include "MdiGeometry.h"
#include "MdiLog.h"
#include "Settings.h"
#include "UiHelpers.h"
#include "WindowStateStore.h"
#include "wmFrameMargins.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWindow>

namespace {

bool isKnownFrame(const QMargins &m)
{
    return !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
}

} // namespace

bool ModuleContainer::subWindowIsVisuallyMaximized(QMdiSubWindow *subWindow) const
{
    if (!subWindow || !m_mdiArea || !m_mdiArea->viewport() || !m_normalGeometries.contains(subWindow))
        return false;
    const QRect g = subWindow->geometry();
    return g.left() == 0 && g.top() == 0 && g.size() == m_mdiArea->viewport()->size();
}

void ModuleContainer::applySubWindowVisualMaximize(QMdiSubWindow *window)
{
    if (!window || !m_mdiArea || !m_mdiArea->viewport())
        return;
    const QRect viewport(QPoint(0, 0), m_mdiArea->viewport()->size());
    if (viewport.isEmpty())
        return;
    endSlideIn(window);
    m_applyingSubWindowMaximize = true;
    window->showNormal();
    bool filled = false;
    QRect normal;
    if (subWindowIsVisuallyMaximized(window)) {
        normal = m_normalGeometries.take(window);
        window->setGeometry(normal);
        normal = window->geometry();
    } else {
        normal = window->geometry();
        m_normalGeometries.insert(window, normal);
        window->setGeometry(viewport);
        filled = true;
    }
    m_applyingSubWindowMaximize = false;

    const int index = recordIndex(window);
    if (index >= 0)
        m_windowStack[index].maximized = filled;

    const QString key = maximizeKeyFor(window);
    if (!key.isEmpty()) {
        WindowState state;
        state.geometry = normal;
        state.maximized = filled;
        state.skipPosition = true;
        WindowStateStore::save(key, state);
    }
    appendMdiLog(QStringLiteral("MAXIMIZE as-resize window='%1' filled=%2 geom=%3x%4")
                     .arg(window->windowTitle())
                     .arg(filled ? 1 : 0)
                     .arg(window->width())
                     .arg(window->height()));
}

void ModuleContainer::onSubWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    Q_UNUSED(oldState);
    auto *window = qobject_cast<QMdiSubWindow *>(sender());
    if (m_applyingSubWindowMaximize || m_closingSubWindow || !window || newState.testFlag(Qt::WindowMinimized))
        return;
    if (newState.testFlag(Qt::WindowMaximized)) {
        // A real maximize always becomes a visual one; on a filled window it is the way back.
        applySubWindowVisualMaximize(window);
        return;
    }
    const int index = recordIndex(window);
    if (index >= 0)
        m_windowStack[index].maximized = false;
    const QString key = maximizeKeyFor(window);
    if (!key.isEmpty())
        WindowStateStore::save(key, WindowState());
    appendMdiLog(QStringLiteral("MAXIMIZE user set window='%1' maximized=%2 key='%3'")
                     .arg(window->windowTitle())
                     .arg(0)
                     .arg(key));
}

void ModuleContainer::applyVisualMaximize()
{
    if (m_applyingVisualMaximize)
        return;
    if (m_restoreAnimation)
        m_restoreAnimation->stop();
    const QRect area = availableGeometryForWidget(this);
    if (!area.isValid()) {
        m_visualMaximizePending = false;
        applyPendingContentFits();
        return;
    }
    m_applyingVisualMaximize = true;
    ++m_visualMaximizePasses;
    appendSettingsLog(geometryTrace("container/applyVisualMaximize entry", this)
                      + QStringLiteral(" pass=%1").arg(m_visualMaximizePasses));
    if (isMaximized())
        TESK::showNormalInPlace(this);
    appendSettingsLog(geometryTrace("container/applyVisualMaximize measure", this));

    QMargins margins;
    if (QWindow *native = windowHandle())
        margins = native->frameMargins();
    if (!isKnownFrame(margins)) {
        const QRect frame = wmFrameGeometry(this);
        const QRect client = geometry();
        margins = QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    }
    // Right after the first show the window manager may not have framed the window yet (its
    // frame can even be a 1 x 1 stub), and a window leaving the window system's maximized state
    // gets its borders back only later; a frame that changes after this pass would push the
    // window past the screen's edge, so the frame is watched for a while.
    if (!isKnownFrame(margins))
        margins = QMargins();
    m_visualMaximizeMargins = margins;
    if (!m_reapplyingForFrame) {
        m_frameReapplies = 0;
        m_placeReapplies = 0;
    }
    m_frameSettling = true;
    m_frameLooksLeft = m_frameWatchLooks;
    if (!m_frameLookScheduled)
        waitForFrame();
    // One pixel short of the area's right and bottom edge, so no window system takes the
    // window for a maximized one.
    const QRect target(area.left() + margins.left(), area.top() + margins.top(),
                       area.width() - margins.left() - margins.right() - 1,
                       area.height() - margins.top() - margins.bottom() - 1);
    setGeometry(target);
    appendSettingsLog(geometryTrace("container/applyVisualMaximize applied", this)
                      + QStringLiteral(" target=%1x%2+%3+%4 wanted=%5x%6+%7+%8")
                            .arg(area.width())
                            .arg(area.height())
                            .arg(area.left())
                            .arg(area.top())
                            .arg(target.width())
                            .arg(target.height())
                            .arg(target.x())
                            .arg(target.y()));
    m_visualMaximized = true;
    m_visualMaximizeGeometry = target;
    m_visualMaximizeClock.start();
    raise();
    activateWindow();
    m_applyingVisualMaximize = false;
    m_visualMaximizePending = false;
    applyPendingContentFits();
}

void ModuleContainer::reapplyVisualMaximizeOnceFramed()
{
    if (!m_frameSettling || !m_visualMaximized || m_applyingVisualMaximize || !windowHandle())
        return;
    const QMargins now = windowHandle()->frameMargins();
    if (!isKnownFrame(now) || now == m_visualMaximizeMargins)
        return;
    m_frameSettling = false;
    // A frame that keeps changing is left alone after a few passes.
    if (++m_frameReapplies > 3)
        return;
    appendSettingsLog(geometryTrace("container/applyVisualMaximize frame changed", this));
    scheduleVisualMaximizeReapply();
}

void ModuleContainer::reapplyVisualMaximizeOffPlace()
{
    if (!m_frameSettling || !m_visualMaximized || m_applyingVisualMaximize || !windowHandle()
        || !m_visualMaximizeGeometry.isValid() || geometry() == m_visualMaximizeGeometry
        || windowHandle()->frameMargins() != m_visualMaximizeMargins)
        return;
    // The window manager may carry out an earlier pass's request after the last one, when that
    // last one sent nothing because the window seemed to be at its place already: the window
    // then stays off its place, partly past the screen's edge.
    if (++m_placeReapplies > 3)
        return;
    m_frameSettling = false;
    appendSettingsLog(geometryTrace("container/applyVisualMaximize off place", this));
    scheduleVisualMaximizeReapply();
}

void ModuleContainer::scheduleVisualMaximizeReapply()
{
    m_visualMaximizeReapplyQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_visualMaximizeReapplyQueued = false;
        // Restored meanwhile: nothing to correct.
        if (!m_visualMaximized)
            return;
        m_reapplyingForFrame = true;
        applyVisualMaximize();
        m_reapplyingForFrame = false;
    });
}

void ModuleContainer::waitForFrame()
{
    // A frame that changes without moving the client area sends no event: look again shortly.
    // One look is under way at a time; a new pass only gives it its full count again.
    m_frameLookScheduled = true;
    QTimer::singleShot(50, this, [this] {
        m_frameLookScheduled = false;
        reapplyVisualMaximizeOnceFramed();
        // Looked at here, not at each move: the answers to earlier requests pass by on the way.
        reapplyVisualMaximizeOffPlace();
        if (!m_frameSettling || !m_visualMaximized)
            return;
        if (--m_frameLooksLeft > 0)
            waitForFrame();
        else
            m_frameSettling = false;
    });
}

void ModuleContainer::setFrameWatchLooks(int looks)
{
    m_frameWatchLooks = qMax(1, looks);
    m_frameLooksLeft = qMin(m_frameLooksLeft, m_frameWatchLooks);
}

void ModuleContainer::restoreFromVisualMaximize()
{
    const QString key = settingsKey();
    const QRect area = availableGeometryForWidget(this);
    const WindowState saved = WindowStateStore::load(key);
    const QRect normal = WindowStateStore::clampToHost(saved.geometry, area);

    m_applyingVisualMaximize = true;
    if (isMaximized())
        showNormal();
    m_visualMaximized = false;
    m_frameSettling = false;
    m_applyingVisualMaximize = false;
    m_visualMaximizeGeometry = QRect();
    m_visualMaximizeClock.invalidate();
    appendSettingsLog(geometryTrace("container/restoreFromVisualMaximize", this));

    if (normal.isValid()) {
        const QString animation = TESK::readSettingsFromLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"));
        bool isNumber = false;
        if (animation.toInt(&isNumber) == 3 && isNumber) {
            setGeometry(normal);
        } else {
            auto *restore = new QPropertyAnimation(this, "geometry", this);
            restore->setDuration(150);
            restore->setEasingCurve(QEasingCurve::OutCubic);
            restore->setStartValue(geometry());
            restore->setEndValue(normal);
            m_restoreAnimation = restore;
            restore->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    appendSettingsLog(QStringLiteral("CONTAINER state key=%1 event=restore -> %2x%3 at %4,%5")
                          .arg(key)
                          .arg(normal.width())
                          .arg(normal.height())
                          .arg(normal.x())
                          .arg(normal.y()));
}
