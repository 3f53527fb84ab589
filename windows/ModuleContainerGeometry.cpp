// Sub-window sizes and places inside the MDI viewport, and the container size around them.

#include "ModuleContainer.h"

#include "MdiGeometry.h"
#include "MdiLog.h"
#include "wmFrameMargins.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <execinfo.h>

#include <cstdlib>

namespace {

// Turns the size a form asks for into a container size and a sub-window size, then guards the
// result. Requests that come before the viewport is final wait in a queue. Once they can be
// applied, the container is sized first, the viewport is read, and the sub-window is then sized,
// recorded and kept inside. The record lets a later resize be recognised as a lost fit and undone
// a limited number of times. m_fitResizing marks the resizes made here, so that they do not count
// as losses.
bool hasNegativeSide(QSize s)
{
    return s.width() < 0 || s.height() < 0;
}

// Both sides must exceed 100, so 100x500 fails. Targets and viewports that small are not used for
// sizing.
bool isLargerThan100(QSize s)
{
    return s.width() > 100 && s.height() > 100;
}

} // namespace

// Null when no slide is known, when it has ended or when the animation object is gone. value()
// adds no entry for an unknown window.
QPropertyAnimation *ModuleContainer::runningSlideIn(QMdiSubWindow *window) const
{
    const QPointer<QPropertyAnimation> slide = m_slideIns.value(window);
    if (slide && slide->state() == QAbstractAnimation::Running)
        return slide.data();
    return nullptr;
}

void ModuleContainer::endSlideIn(QMdiSubWindow *window)
{
    // Stopping leaves the window where the slide had brought it; it does not jump to the end
    // position.
    if (QPointer<QPropertyAnimation> slide = m_slideIns.take(window))
        slide->stop();
}

// Where the window is or will come to rest. During a slide pos() is only a point on the way, and
// measuring from it would give a wrong shift or overlap test.
QPoint ModuleContainer::subWindowRestPos(QMdiSubWindow *window) const
{
    if (!window)
        return QPoint(0, 0);
    if (QPropertyAnimation *slide = runningSlideIn(window)) {
        const QVariant end = slide->endValue();
        if (end.canConvert<QPoint>())
            return end.toPoint();
    }
    return window->pos();
}

void ModuleContainer::moveSubWindowTo(QMdiSubWindow *window, QPoint position)
{
    if (!window)
        return;
    // A sliding window keeps sliding, towards the new place.
    if (QPropertyAnimation *slide = runningSlideIn(window))
        slide->setEndValue(position);
    else
        window->move(position);
}

void ModuleContainer::rememberContentFit(QMdiSubWindow *window, QSize size)
{
    if (!window || hasNegativeSide(size))
        return;
    // Only the size is replaced. An existing record keeps its restoreCount, so a refit does not
    // grant new restores.
    m_contentFits[window].fitted = size;
}

void ModuleContainer::applyPendingContentFits()
{
    if (m_pendingContentFits.isEmpty() || !mdiViewportIsFinal())
        return;
    // The queue is emptied before anything is resized, so a call that comes in meanwhile does not
    // apply the same entries again.
    const QList<PendingContentFit> pending = m_pendingContentFits;
    m_pendingContentFits.clear();

    QSize largest(-1, -1);
    for (const PendingContentFit &entry : pending) {
        if (!entry.window || hasNegativeSide(entry.fit))
            continue;
        const QSize outer = entry.fit + mdiFrameOverhead(entry.window);
        // Collects the widest width and the tallest height, frames included: outer sizes of
        // 400x300 and 300x500 ask for 400x500.
        largest = largest.width() < 0 ? outer : largest.expandedTo(outer);
    }
    if (largest.width() >= 0) {
        // Only the first fit may shrink the container; later ones can just enlarge it, so windows
        // already fitted do not lose room.
        fitContainerToContent(largest, !m_containerFitted);
        m_containerFitted = true;
    }

    // Read after the container fit, because that resize can change the viewport.
    const QSize viewport = m_mdiArea->viewport()->size();
    for (const PendingContentFit &entry : pending) {
        QMdiSubWindow *sub = entry.window;
        if (!sub)
            continue;
        const QSize target = mdiSubWindowTarget(sub, sub->size(), entry.fit, entry.minHeight, viewport);
        if (isLargerThan100(target)) {
            // An entry without a usable fit still gets a target and a place, but its size is not
            // recorded, so no later resize of it counts as a lost fit.
            const bool content = !hasNegativeSide(entry.fit);
            if (target != sub->size()) {
                m_fitResizing = true;
                sub->resize(target);
                m_fitResizing = false;
                appendMdiLog(QStringLiteral("GEOM fit applied title=%1 %2x%3 source=%4 viewport=%5x%6")
                                 .arg(entry.title)
                                 .arg(target.width())
                                 .arg(target.height())
                                 .arg(content ? QStringLiteral("content") : QStringLiteral("clamp"))
                                 .arg(viewport.width())
                                 .arg(viewport.height()));
            }
            if (content)
                rememberContentFit(sub, target);
        }
        keepSubWindowInsideViewport(sub, viewport, entry.title);
    }
}

// The sub-window is found by its direct content widget. Maximized windows are left alone, as are
// those with an entry in m_normalGeometries.
void ModuleContainer::refitWindowToContent(QWidget *content, QSize need)
{
    if (hasNegativeSide(need) || !content || !m_mdiArea || !m_mdiArea->viewport())
        return;
    QMdiSubWindow *sub = nullptr;
    for (QMdiSubWindow *candidate : m_mdiArea->subWindowList()) {
        if (candidate && candidate->widget() == content) {
            sub = candidate;
            break;
        }
    }
    if (!sub || sub->isMaximized() || m_normalGeometries.contains(sub))
        return;
    const QString title = sub->windowTitle();
    if (!mdiViewportIsFinal()) {
        // Several requests for one window may queue up; they are applied in order, each starting
        // from the size the one before left.
        m_pendingContentFits.append(PendingContentFit{sub, need, 0, title});
        appendMdiLog(QStringLiteral("GEOM refit deferred title=%1 fit=%2x%3 reason=viewport-not-final")
                         .arg(title)
                         .arg(need.width())
                         .arg(need.height()));
        return;
    }
    fitContainerToContent(need + mdiFrameOverhead(sub), false);
    // From here on queued fits can no longer shrink the container either.
    m_containerFitted = true;

    const QSize viewport = m_mdiArea->viewport()->size();
    const QSize current = sub->size();
    const QSize target = mdiSubWindowTarget(sub, current, need, 0, viewport);
    if (isLargerThan100(target)) {
        if (target != current) {
            appendMdiLog(QStringLiteral("GEOM refit title=%1 %2x%3 -> %4x%5 need=%6x%7 viewport=%8x%9")
                             .arg(title)
                             .arg(current.width())
                             .arg(current.height())
                             .arg(target.width())
                             .arg(target.height())
                             .arg(need.width())
                             .arg(need.height())
                             .arg(viewport.width())
                             .arg(viewport.height()));
            m_fitResizing = true;
            sub->resize(target);
            m_fitResizing = false;
        }
        // Recorded even when the size was already right, so that a later loss is noticed.
        rememberContentFit(sub, target);
    }
    keepSubWindowInsideViewport(sub, viewport, title);
}

// Sizes the container so that its viewport can hold `need`, limited by the screen, then places it.
// A restored size, a maximized or a minimized window takes precedence and is left as it is.
void ModuleContainer::fitContainerToContent(QSize need, bool shrink)
{
    if (m_sizeRestored || m_visualMaximized || isMaximized() || isMinimized() || !m_mdiArea
        || !m_mdiArea->viewport() || hasNegativeSide(need))
        return;

    QScreen *cursorScreen = nullptr;
    if (m_placeOnCursorScreen && QGuiApplication::platformName() == QLatin1String("xcb"))
        cursorScreen = QGuiApplication::screenAt(QCursor::pos());
    QScreen *screen = cursorScreen;
    if (!screen) {
        const QRect f = wmFrameGeometry(this);
        // The middle of the frame picks the screen, so a window lying across two screens belongs
        // to the one holding its centre. The fallback below covers a centre outside every screen.
        screen = QGuiApplication::screenAt(QPoint((f.left() + f.right()) / 2, (f.top() + f.bottom()) / 2));
    }
    const QRect area = screen ? screen->availableGeometry() : availableGeometryForWidget(this);
    if (!area.isValid())
        return;

    const QSize client = size();
    // What surrounds the viewport: a client size of 1000x700 with a viewport of 980x600 gives
    // 20x100.
    const QSize chrome = client - m_mdiArea->viewport()->size();
    if (hasNegativeSide(chrome))
        return;
    const QSize outer = wmFrameGeometry(this).size();
    // Frame sides never count as negative, so an outer size reported smaller than the client
    // cannot widen the limit.
    const QSize frame(qMax(0, outer.width() - client.width()), qMax(0, outer.height() - client.height()));

    int wantedWidth = chrome.width() + need.width();
    int wantedHeight = chrome.height() + need.height();
    if (!shrink) {
        // With that chrome, a need of 1100x400 wants 1120x500; without shrinking the height stays
        // at 700, giving 1120x700.
        wantedWidth = qMax(wantedWidth, client.width());
        wantedHeight = qMax(wantedHeight, client.height());
    }
    // A fit never leaves the container smaller than 480 x 360, even on a smaller screen.
    const int width = qMax(480, qMin(wantedWidth, qMax(480, area.width() - frame.width())));
    const int height = qMax(360, qMin(wantedHeight, qMax(360, area.height() - frame.height())));
    const QSize fitted(width, height);

    const bool resized = fitted != client;
    if (resized) {
        appendMdiLog(QStringLiteral("GEOM container fit context=%1 %2x%3 -> %4x%5 need=%6x%7 chrome=%8x%9 shrink=%10")
                         .arg(contextId())
                         .arg(client.width())
                         .arg(client.height())
                         .arg(width)
                         .arg(height)
                         .arg(need.width())
                         .arg(need.height())
                         .arg(chrome.width())
                         .arg(chrome.height())
                         .arg(shrink ? 1 : 0));
        resize(fitted);
    }
    // An unchanged size needs no new place, unless the window is to go to the cursor's screen.
    if (!resized && !cursorScreen)
        return;

    // Calculated from the wanted size rather than measured, since the window manager may not have
    // answered the resize yet.
    const QSize frameSize = fitted + frame;
    if (cursorScreen) {
        // Centres the frame: a width of 1130 in an area of 1920 leaves 790, so x is 395 from the
        // left. Without spare room the window starts at the area's left or top edge.
        const int spareX = area.width() - frameSize.width();
        const int spareY = area.height() - frameSize.height();
        const int x = spareX > 1 ? area.left() + spareX / 2 : area.left();
        const int y = spareY > 1 ? area.top() + spareY / 2 : area.top();
        move(x, y);
        appendMdiLog(QStringLiteral("GEOM container placed context=%1 screen=%2 at %3,%4")
                         .arg(contextId(), cursorScreen->name())
                         .arg(x)
                         .arg(y));
        return;
    }
    const QPoint at = pos();
    // right() is left plus width minus one, hence the + 1: in an area from 0 to 1919 a frame 1130
    // wide may start at 790 at most. For a frame larger than the area the outer qMax wins and
    // keeps the left edge on the screen.
    const int x = qMax(area.left(), qMin(at.x(), area.right() - frameSize.width() + 1));
    const int y = qMax(area.top(), qMin(at.y(), area.bottom() - frameSize.height() + 1));
    if (QPoint(x, y) != at)
        move(x, y);
}

QString ModuleContainer::fitLostStack()
{
    // A resize fight can lose a fit many times a second; one stack a second tells enough.
    if (m_fitLostStackClock.isValid() && m_fitLostStackClock.elapsed() < 1000)
        return QStringLiteral("\n    (stack written less than a second ago)");
    m_fitLostStackClock.start();
    void *frames[25];
    const int count = backtrace(frames, 25);
    char **symbols = count > 1 ? backtrace_symbols(frames, count) : nullptr;
    if (!symbols)
        return QString();
    QString text;
    // Frame 0 is this function itself and is left out.
    for (int i = 1; i < count; ++i)
        text += QStringLiteral("\n    ") + QString::fromLocal8Bit(symbols[i]);
    // backtrace_symbols allocates one block for the array and its strings, so a single free
    // releases both.
    std::free(symbols);
    return text;
}

// Compares a resize that was not made here with the recorded fit. A larger window is fine; one
// side falling short is a loss.
void ModuleContainer::noteSubWindowResize(QMdiSubWindow *window, const QResizeEvent *event)
{
    if (!window || !event || m_fitResizing || !m_contentFits.contains(window))
        return;
    const QSize oldSize = event->oldSize();
    const QSize newSize = event->size();
    // A pressed mouse button is taken as the user resizing. The record is dropped, so that size
    // stands until the next fit.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        appendMdiLog(QStringLiteral("GEOM fit released title=%1 user resized %2x%3 -> %4x%5")
                         .arg(window->windowTitle())
                         .arg(oldSize.width())
                         .arg(oldSize.height())
                         .arg(newSize.width())
                         .arg(newSize.height()));
        m_contentFits.remove(window);
        return;
    }
    ContentFitRecord &record = m_contentFits[window];
    const QSize fitted = record.fitted;
    if (window->isMaximized() || m_normalGeometries.contains(window) || hasNegativeSide(fitted)
        || hasNegativeSide(newSize))
        return;
    // With 800x600 fitted, 900x600 is kept, while 900x500 counts as lost.
    if (newSize.width() >= fitted.width() && newSize.height() >= fitted.height())
        return;
    // Two restores per record; the third loss is only logged, which ends a tug-of-war with
    // whatever keeps shrinking the window.
    const bool restore = record.restoreCount < 2;
    appendMdiLog(QStringLiteral("GEOM fit lost title=%1 %2x%3 -> %4x%5 fitted=%6x%7 restored=%8 %9 by:%10")
                     .arg(window->windowTitle())
                     .arg(oldSize.width())
                     .arg(oldSize.height())
                     .arg(newSize.width())
                     .arg(newSize.height())
                     .arg(fitted.width())
                     .arg(fitted.height())
                     .arg(record.restoreCount)
                     .arg(restore ? QStringLiteral("-> restoring") : QStringLiteral("-> left alone (limit)"),
                          fitLostStack()));
    if (!restore)
        return;
    // Counted when scheduled, even if restoreLostFit then finds nothing to do.
    ++record.restoreCount;
    QPointer<QMdiSubWindow> weak(window);
    // Postponed because the sub-window has yet to handle the resize being reported; a resize from
    // here would nest inside it.
    QTimer::singleShot(0, this, [this, weak] { restoreLostFit(weak); });
}

void ModuleContainer::restoreLostFit(QPointer<QMdiSubWindow> window)
{
    // Everything is tested again: between scheduling and this call the window may have been
    // closed, maximized, released by the user or fitted anew.
    if (!window || !m_mdiArea || !m_mdiArea->viewport() || !m_contentFits.contains(window))
        return;
    const QSize fitted = m_contentFits.value(window).fitted;
    const QSize current = window->size();
    if (window->isMaximized() || m_normalGeometries.contains(window) || QGuiApplication::mouseButtons() != Qt::NoButton
        || hasNegativeSide(fitted) || hasNegativeSide(current))
        return;
    QSize target;
    // Only sides that are too short grow: 700x650 with a fit of 800x600 becomes 800x650.
    if (current.width() < fitted.width())
        target = current.expandedTo(fitted);
    else if (current.height() < fitted.height())
        target = QSize(current.width(), fitted.height());
    else
        return;
    const QSize viewport = m_mdiArea->viewport()->size();
    // The viewport has the last word: at 780x700 that target becomes 780x650. A window already
    // filling the viewport then equals its target and is left alone.
    if (isLargerThan100(viewport))
        target = target.boundedTo(viewport);
    if (target == current)
        return;
    appendMdiLog(QStringLiteral("GEOM fit restored title=%1 %2x%3 -> %4x%5 viewport=%6x%7")
                     .arg(window->windowTitle())
                     .arg(current.width())
                     .arg(current.height())
                     .arg(target.width())
                     .arg(target.height())
                     .arg(viewport.width())
                     .arg(viewport.height()));
    m_fitResizing = true;
    window->resize(target);
    m_fitResizing = false;
    keepSubWindowInsideViewport(window, viewport, window->windowTitle());
}

void ModuleContainer::keepSubWindowInsideViewport(QMdiSubWindow *window, QSize viewport, const QString &title)
{
    if (!window || !isLargerThan100(viewport))
        return;
    QList<QPoint> others;
    // Sliding windows count by their destination, so two windows cannot end up on the same spot
    // after their slides.
    for (QMdiSubWindow *other : qAsConst(m_subWindows)) {
        if (other && other != window)
            others << subWindowRestPos(other);
    }
    const QPoint rest = subWindowRestPos(window);
    const QSize size = window->size();
    const int spareX = viewport.width() - size.width();
    const int spareY = viewport.height() - size.height();
    // In a viewport 1000 wide, a window 800 wide at x 300 moves to 200. One as large as the
    // viewport or larger goes to 0, which keeps its title bar reachable.
    int x = spareX > 0 ? qBound(0, rest.x(), spareX) : 0;
    int y = spareY > 0 ? qBound(0, rest.y(), spareY) : 0;
    // Never exactly on top of another window: step up and left, at most ten times.
    for (int step = 0; step < 10 && QPoint(x, y) != QPoint(0, 0) && others.contains(QPoint(x, y)); ++step) {
        // If 200,50 is taken, 170,20 is tried and then 140,0. The search ends at 0,0, even when
        // another window rests there.
        x = qMax(x - 30, 0);
        y = qMax(y - 30, 0);
    }
    if (QPoint(x, y) == rest)
        return;
    // Goes through moveSubWindowTo so that a running slide is redirected; a direct move would be
    // overwritten by its next step.
    moveSubWindowTo(window, QPoint(x, y));
    appendMdiLog(QStringLiteral("GEOM keep-inside title=%1 %2x%3 pos %4,%5 -> %6,%7")
                     .arg(title)
                     .arg(size.width())
                     .arg(size.height())
                     .arg(rest.x())
                     .arg(rest.y())
                     .arg(x)
                     .arg(y));
}
