/*
 * Docks top-level windows to one another and damps those whose geometry will not settle. A move
 * event first feeds the loop guard, then passes checks of time and state, and only then drags
 * docked windows along, breaks a link or looks for a neighbour. A link is stored on one side only,
 * in the docked window's m_snappedTo, so a group is found by searching the manager's list in both
 * directions. Moves made by the program are marked with a flag, a target and a clock, so that
 * their own events start no further docking.
 */
#include "Container.h"

#include "ContainerGroup.h"
#include "ContainerManager.h"
#include "Incidents.h"
#include "Trace.h"
#include "TableView.h"
#include "wmFrameMargins.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSysInfo>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

// Snapping figures: the gap between docked containers, how near an edge must come, how far a
// snapped container may move before it breaks loose.
constexpr int snapGap = 5;
constexpr int snapReach = 19;
// Kept larger than snapReach: a window that breaks loose is then already too far from the edge it
// left to be caught by it again.
constexpr int snapHold = 39;
// Geometry-loop guard figures.
constexpr int loopHistoryMax = 8;
constexpr int loopTolerance = 2;
// Measured from one move or resize to the next, not over the whole series.
constexpr qint64 loopWindowMs = 1500;
// The count has to exceed this, so the twelfth revisit is the first to go further.
constexpr int loopRevisitLimit = 11;
// moveEvent pauses snapping for the same time with a figure of its own, 3999; a change here needs
// one there.
constexpr int freezeMs = 4000;
constexpr int transitionsMax = 16;

QString sizePos(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

// At a ratio of 1.25 the products run 1.25, 2.5, 3.75, 5, so the step is 4 and a size of 803
// becomes 800, which is exactly 1000 device pixels.
int dprStableDim(int size, qreal ratio)
{
    if (ratio <= 0 || size <= 0)
        return size;
    int step = 0;
    for (int n = 1; n <= 16; ++n) {
        const double product = n * ratio;
        // Compared with a tolerance, since a product of a fractional ratio may miss the whole
        // number by a rounding error.
        if (std::fabs(product - std::round(product)) <= 1e-6) {
            step = n;
            break;
        }
    }
    // Step 1 means a whole ratio, where every size already fits; step 0 means that no n up to 16
    // fits. Both leave the size alone.
    if (step <= 1)
        return size;
    const int stable = (size / step) * step;
    // A size below one step would be rounded down to 0, so it is returned as it came.
    return stable >= step ? stable : size;
}

// Qt::Window makes the container a top-level window even when it has a parent. It deletes itself
// once a close is accepted, so a pointer kept elsewhere must not outlive that.
Container::Container(Container::Type type, const QString &contextId, const QString &companyId,
                     QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_contextId(contextId)
    , m_companyId(companyId)
{
    TESK::trace(QStringLiteral("Container"), QStringLiteral("Container"),
                         QStringLiteral("type=%1, contextId=%2, companyId=%3")
                             .arg(type == Master ? QStringLiteral("Master") : QStringLiteral("Module"),
                                  contextId, companyId));
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
}

Container::~Container()
{
    // Raised before the links are dropped: both calls below can emit stateChanged, and a slot that
    // then searches for snap targets or members has to pass over this container.
    m_destroying = true;
    TESK::trace(QStringLiteral("Container"), QStringLiteral("~Container"), m_contextId);
    if (m_snappedTo)
        unsnap();
    if (m_group)
        leaveGroup();
}

QString Container::stateName(Container::State state)
{
    switch (state) {
    case Loose:
        return QStringLiteral("Loose");
    case Snapped:
        return QStringLiteral("Snapped");
    case Grouped:
        return QStringLiteral("Grouped");
    }
    return QString();
}

// An unchanged title emits nothing, so a slot may set the same title again without starting a
// circle.
void Container::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setWindowTitle(title);
    emit titleChanged(title);
}

void Container::setState(Container::State newState)
{
    if (newState == m_state)
        return;
    const Container::State old = m_state;
    m_state = newState;
    // The clock starts with the first transition, so the times in the history count from that one
    // and not from the window's creation.
    if (!m_stateClock.isValid())
        m_stateClock.start();
    m_transitions << QStringLiteral("%1ms %2->%3").arg(m_stateClock.elapsed()).arg(stateName(old), stateName(newState));
    while (m_transitions.size() > transitionsMax)
        m_transitions.removeFirst();
    // Emitted after m_state and the history are updated, so slots read the new state. The trace
    // line follows once directly connected slots have run.
    emit stateChanged(newState);
    TESK::trace(QStringLiteral("Container"), QStringLiteral("setState"),
                         QStringLiteral("%1 -> %2").arg(m_contextId, stateName(newState)));
}

// Only the axis across the docked edge is computed; the other keeps the window's current value,
// which lets it slide along its target. With a target frame from x 100 to 599, SnapRight gives x =
// 604. Without a target the result is the present position.
QPoint Container::computeSnappedPosition() const
{
    if (!m_snappedTo)
        return pos();
    const QRect t = wmFrameGeometry(m_snappedTo);
    switch (m_snapEdge) {
    case SnapLeft:
        return QPoint(t.left() - snapGap - width(), y());
    case SnapRight:
        return QPoint(t.right() + snapGap, y());
    case SnapTop:
        return QPoint(x(), t.top() - snapGap - height());
    case SnapBottom:
        return QPoint(x(), t.bottom() + snapGap);
    case NoSnap:
        break;
    }
    return pos();
}

// Takes the first container in the manager's order that fits, not the nearest. Left and right
// edges are tried before top and bottom, and each needs an overlap on the other axis. For a frame
// ending at x = 599 the docked place is 604, so a left edge from 585 to 623 is caught. Nothing is
// moved or linked here.
bool Container::checkSnapToContainers(const QPoint &p, QPoint &out, Container **target,
                                      Container::SnapEdge *edge)
{
    const int w = width();
    const int h = height();
    const int left = p.x();
    const int top = p.y();
    const int right = p.x() + w - 1;
    const int bottom = p.y() + h - 1;
    for (Container *c : ContainerManager::instance()->containers()) {
        if (c == this || !c->isVisible() || c->isBeingDestroyed())
            continue;
        const QRect f = wmFrameGeometry(c);
        const int L = f.left(), T = f.top(), R = f.right(), B = f.bottom();
        const bool nearRight = qAbs(left - (R + snapGap)) <= snapReach;
        const bool nearLeft = qAbs(right - (L - snapGap)) <= snapReach;
        const bool vOverlap = T < bottom && B > top;
        const bool hOverlap = R > left && L < right;
        Container::SnapEdge found = NoSnap;
        QPoint at;
        if (nearRight && vOverlap) {
            found = SnapRight;
            at = QPoint(R + snapGap, p.y());
        } else if (nearLeft && vOverlap) {
            found = SnapLeft;
            // The free axis keeps the proposed value, so docking at a side does not change the
            // height the window was dragged to.
            at = QPoint(L - snapGap - w, p.y());
        } else if (qAbs(top - (B + snapGap)) > snapReach) {
            if (qAbs(bottom - (T - snapGap)) <= snapReach && hOverlap) {
                found = SnapTop;
                at = QPoint(p.x(), T - snapGap - h);
            }
        } else if (hOverlap) {
            found = SnapBottom;
            at = QPoint(p.x(), B + snapGap);
        }
        // Left for a window beside the frame with no vertical overlap. As the tops lie within 19
        // pixels, one of the two must then be very low. Here the tops are aligned too, unlike in
        // the cases above.
        if (found == NoSnap && (nearRight || nearLeft) && qAbs(top - T) <= snapReach) {
            found = nearRight ? SnapRight : SnapLeft;
            at = nearRight ? QPoint(R + snapGap, T) : QPoint(L - snapGap - w, T);
        }
        if (found != NoSnap) {
            out = at;
            if (target)
                *target = c;
            if (edge)
                *edge = found;
            return true;
        }
    }
    // Without a match target and edge are cleared, but the position is left untouched: callers may
    // use it only when the result is true.
    if (target)
        *target = nullptr;
    if (edge)
        *edge = NoSnap;
    return false;
}

// Grows the group until a pass adds nobody, because a link found late can connect a container
// already passed over. If A is docked to B and B to C, each of the three finds the same group. A
// hidden container is not entered, so it also cuts the chain behind it. This container is always
// the first member.
QList<Container *> Container::collectSnapGroup()
{
    QList<Container *> members{this};
    const QList<Container *> all = ContainerManager::instance()->containers();
    bool added = true;
    while (added) {
        added = false;
        for (Container *c : all) {
            if (!c->isVisible() || c->isBeingDestroyed() || members.contains(c))
                continue;
            // Linked either way round: it is docked to a member, or a member is docked to it.
            bool linked = c->m_snappedTo && members.contains(c->m_snappedTo.data());
            for (int i = 0; !linked && i < members.size(); ++i)
                linked = members.at(i)->m_snappedTo == c;
            if (linked) {
                members << c;
                added = true;
            }
        }
    }
    return members;
}

void Container::unsnap()
{
    if (!m_snappedTo)
        return;
    TESK::trace(QStringLiteral("Container"), QStringLiteral("unsnap"), m_contextId);
    // The link is cleared before the state changes, so slots of stateChanged no longer see the old
    // target.
    m_snappedTo = nullptr;
    m_snapEdge = NoSnap;
    setState(Loose);
}

// Records the link without moving the window. A container already docked is released first, so
// listeners see it go to Loose and then to Snapped. Null and the container itself are ignored.
void Container::snapTo(Container *target, Container::SnapEdge edge)
{
    if (!target || target == this)
        return;
    TESK::trace(QStringLiteral("Container"), QStringLiteral("snapTo"),
                         QStringLiteral("%1 -> %2 (edge=%3)").arg(m_contextId, target->contextId()).arg(int(edge)));
    if (m_snappedTo)
        unsnap();
    m_snappedTo = target;
    m_snapEdge = edge;
    setState(Snapped);
}

// Sets only this side of the membership; the group itself is not told here. A change of group
// passes through Loose, because the old one is left first.
void Container::joinGroup(ContainerGroup *group)
{
    if (!group)
        return;
    TESK::trace(QStringLiteral("Container"), QStringLiteral("joinGroup"), m_contextId);
    if (m_group)
        leaveGroup();
    m_group = group;
    setState(Grouped);
}

void Container::leaveGroup()
{
    if (!m_group)
        return;
    TESK::trace(QStringLiteral("Container"), QStringLiteral("leaveGroup"), m_contextId);
    m_group = nullptr;
    setState(Loose);
    // Read by the loop report, which shows how long ago the group was left.
    m_groupLeaveClock.start();
}

void Container::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_leftButtonDown = true;
        m_pressGlobalPos = event->globalPosition().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void Container::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_leftButtonDown = false;
    QWidget::mouseReleaseEvent(event);
}

void Container::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
}

// Moves another container without letting its moveEvent react, which would otherwise drag the
// group again from there. The flag covers an event delivered during move(); the target and clock
// cover one that the window system sends later, so they have to be set before the move.
void Container::guardedMove(Container *other, const QPoint &delta)
{
    const QPoint to = other->pos() + delta;
    other->m_programMoveTarget = to;
    other->m_programMoveClock.restart();
    other->m_adjustingPosition = true;
    other->move(to);
    other->m_adjustingPosition = false;
}

void Container::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Ahead of the checks below, so that moves made by the program count towards a loop as well.
    checkGeometryLoop();

    if (m_adjustingPosition)
        return;
    // The echo of our own snap move.
    if (m_programMoveClock.isValid() && m_programMoveClock.elapsed() <= 199
        && qAbs(event->pos().x() - m_programMoveTarget.x()) <= 4
        && qAbs(event->pos().y() - m_programMoveTarget.y()) <= 4)
        return;
    // After the loop guard has tripped, nothing docks or drags for four seconds.
    if (m_cooldownClock.isValid() && m_cooldownClock.elapsed() <= 3999)
        return;
    // The same holds for the first half second after each show, when the window is still being
    // placed.
    if (m_shownClock.isValid() && m_shownClock.elapsed() <= 499)
        return;
    // Members of a group neither dock nor drag others.
    if (m_state == Grouped)
        return;

    const QPoint delta = event->pos() - event->oldPos();
    if (m_state == Snapped && m_snappedTo) {
        const QPoint snapped = computeSnappedPosition();
        const bool horizontal = m_snapEdge == SnapLeft || m_snapEdge == SnapRight;
        // Only the distance across the docked edge counts, so sliding along it never breaks the
        // link. With a docked x of 604, a move to 630 is 26 off and holds, while 650 is 46 off and
        // breaks loose.
        const int off = horizontal ? qAbs(pos().x() - snapped.x()) : qAbs(pos().y() - snapped.y());
        if (off <= snapHold) {
            // The target has not followed yet, so the whole group is shifted by this event's delta
            // to keep its arrangement.
            const QList<Container *> members = collectSnapGroup();
            for (Container *member : members) {
                if (member != this)
                    guardedMove(member, delta);
            }
            return;
        }
        // Broken loose: the code runs on as Loose, so the same event can drag windows docked to
        // this one or dock it elsewhere.
        m_snappedTo = nullptr;
        m_snapEdge = NoSnap;
        setState(Loose);
    }
    // A loose window that others are docked to drags them along and looks for no target of its
    // own.
    if (m_state == Loose) {
        for (Container *c : ContainerManager::instance()->containers()) {
            if (c != this && c->isVisible() && c->m_snappedTo == this) {
                const QList<Container *> members = collectSnapGroup();
                for (Container *member : members) {
                    if (member != this)
                        guardedMove(member, delta);
                }
                return;
            }
        }
    }
    QPoint at;
    Container *target = nullptr;
    Container::SnapEdge edge = NoSnap;
    // The move runs under the same flag, target and clock as guardedMove, and the link is recorded
    // only after it.
    if (checkSnapToContainers(pos(), at, &target, &edge)) {
        m_programMoveTarget = at;
        m_programMoveClock.restart();
        m_adjustingPosition = true;
        move(at);
        m_adjustingPosition = false;
        m_snappedTo = target;
        m_snapEdge = edge;
        // The state can still be Snapped here: when a target is destroyed, the QPointer goes null
        // by itself without a change of state.
        if (m_state != Snapped)
            setState(Snapped);
    }
}

void Container::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    checkGeometryLoop();
}

void Container::closeEvent(QCloseEvent *event)
{
    TESK::trace(QStringLiteral("Container"), QStringLiteral("closeEvent"), m_contextId);
    // Emitted first, so that slots still find the snap target and the group; both are released
    // afterwards.
    emit aboutToClose();
    if (m_snappedTo)
        unsnap();
    if (m_group)
        leaveGroup();
    QWidget::closeEvent(event);
}

void Container::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starts the half second in which moveEvent neither docks nor drags.
    m_shownClock.restart();
}

// Counts how often the geometry returns to one of the last eight rectangles, within two pixels on
// each figure. A pause of more than 1.5 seconds between events starts the count anew; a new
// rectangle in between does not. Past the limit, the direction changes of the position decide
// whether the window is really bouncing.
void Container::checkGeometryLoop()
{
    // Its own corrections revisit the same rectangles by design; counted, they would freeze the
    // window's size, and a window of fixed size cannot be maximized by the window manager.
    if (correctsOwnGeometry()) {
        m_geometryHistory.clear();
        m_revisitCount = 0;
        return;
    }
    const QRect g = geometry();
    if (!m_loopWindowClock.isValid() || m_loopWindowClock.elapsed() > loopWindowMs) {
        m_geometryHistory.clear();
        m_revisitCount = 0;
    }
    m_loopWindowClock.restart();

    bool revisit = false;
    for (const QRect &seen : m_geometryHistory) {
        if (qAbs(seen.x() - g.x()) <= loopTolerance && qAbs(seen.y() - g.y()) <= loopTolerance
            && qAbs(seen.width() - g.width()) <= loopTolerance
            && qAbs(seen.height() - g.height()) <= loopTolerance) {
            revisit = true;
            break;
        }
    }
    // Added after the comparison, or each rectangle would match itself.
    m_geometryHistory << g;
    while (m_geometryHistory.size() > loopHistoryMax)
        m_geometryHistory.removeFirst();
    if (!revisit)
        return;
    if (++m_revisitCount <= loopRevisitLimit)
        return;

    // Compares the present rectangle with the oldest one kept, to name the pattern for the report.
    // A tie between size and position counts as size, and no difference at all as stationary.
    int dx = 0, dy = 0, dw = 0, dh = 0;
    QString pattern = QStringLiteral("stationary");
    if (!m_geometryHistory.isEmpty()) {
        const QRect &f = m_geometryHistory.first();
        dx = qAbs(g.x() - f.x());
        dy = qAbs(g.y() - f.y());
        dw = qAbs(g.width() - f.width());
        dh = qAbs(g.height() - f.height());
        pattern = QStringLiteral("position");
        if (dw + dh >= dx + dy)
            pattern = (dw == 0 && dh == 0) ? QStringLiteral("stationary") : QStringLiteral("size");
    }
    if (m_geometryHistory.size() < 2) {
        m_cooldownClock.restart();
        return;
    }

    // Follows the axis with the larger net shift, x on a tie. Positions 100, 140, 100, 140 give
    // the steps +40, -40, +40 and so two reversals, enough to go on. Steps without movement are
    // skipped and keep the last direction.
    const bool alongX = dx >= dy;
    int reversals = 0;
    int lastDirection = 0;
    for (int i = 1; i < m_geometryHistory.size(); ++i) {
        const QRect &a = m_geometryHistory.at(i - 1);
        const QRect &b = m_geometryHistory.at(i);
        const int diff = alongX ? b.x() - a.x() : b.y() - a.y();
        if (diff == 0)
            continue;
        const int direction = diff > 0 ? 1 : -1;
        if (lastDirection != 0 && direction != lastDirection)
            ++reversals;
        lastDirection = direction;
    }
    // Started before the reversals are judged, so snapping pauses even when the window is not
    // frozen.
    m_cooldownClock.restart();
    if (reversals <= 1)
        return;

    if (!m_frozen) {
        // Set before setFixedSize, whose resize event can lead back into this method; the nested
        // run must not start a second freeze and timer.
        m_frozen = true;
        int w = width();
        int h = height();
        if (QScreen *s = screen()) {
            w = dprStableDim(w, s->devicePixelRatio());
            h = dprStableDim(h, s->devicePixelRatio());
        }
        setFixedSize(w, h);
        // With this as its context, the timer does nothing once the container is gone.
        // setFixedSize had set both limits, so both are opened again to Qt's defaults.
        QTimer::singleShot(freezeMs, Qt::CoarseTimer, this, [this] {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            m_frozen = false;
        });
        fprintf(stderr, "Container::checkGeometryLoop: DAMP froze '%s' at %dx%d for 4s\n",
                windowTitle().toUtf8().constData(), w, h);
    }
    // One report for each container, however often it is frozen; the flag goes up before the
    // report is built.
    if (!m_loopReported) {
        m_loopReported = true;
        TESK::writeIncident(QStringLiteral("geomloop"), geometryLoopReport(pattern, dx, dy, dw, dh, reversals));
        fprintf(stderr, "Container::checkGeometryLoop: GEOMLOOP on '%s' (osc=%d, %dx%d)\n",
                windowTitle().toUtf8().constData(), m_revisitCount, width(), height());
    }
}

// Builds the incident text from the live state at the moment the guard trips: screens, recent
// rectangles, tables, links and clocks. It changes none of the container's own fields.
QString Container::geometryLoopReport(const QString &pattern, int dx, int dy, int dw, int dh,
                                      int reversals) const
{
    QString text = QStringLiteral("TESK5 GEOMETRY LOOP\n");
    text += QStringLiteral("title       : %1\n").arg(windowTitle());
    text += QStringLiteral("objectName  : %1\n").arg(objectName());
    text += QStringLiteral("osc_revisits: %1\n").arg(m_revisitCount);
    text += QStringLiteral("geometry    : %1x%2 +%3+%4\n").arg(width()).arg(height()).arg(x()).arg(y());
    text += QStringLiteral("platform    : os=%1 qpa=%2 kernel=%3\n")
                .arg(QSysInfo::productType(), QGuiApplication::platformName(), QSysInfo::kernelType());
    if (QScreen *s = screen()) {
        const QRect sg = s->geometry();
        const QRect av = s->availableGeometry();
        text += QStringLiteral("screen(win) : name=%1 geom=%2x%3+%4+%5 avail=%6x%7+%8+%9 dpr=%10 primary=%11\n")
                    .arg(s->name())
                    .arg(sg.width()).arg(sg.height()).arg(sg.x()).arg(sg.y())
                    .arg(av.width()).arg(av.height()).arg(av.x()).arg(av.y())
                    .arg(QString::number(s->devicePixelRatio()), yesNo(s == QGuiApplication::primaryScreen()));
    } else {
        text += QStringLiteral("screen(win) : (unknown)\n");
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    text += QStringLiteral("screens(%1) :").arg(screens.size());
    for (QScreen *s : screens) {
        const QRect sg = s->geometry();
        text += QStringLiteral(" [%1 %2x%3+%4+%5 dpr=%6]")
                    .arg(s->name()).arg(sg.width()).arg(sg.height()).arg(sg.x()).arg(sg.y())
                    .arg(QString::number(s->devicePixelRatio()));
    }
    text += QStringLiteral("\n");
    text += QStringLiteral("recent      :");
    for (const QRect &r : m_geometryHistory)
        text += QLatin1Char(' ') + sizePos(r);
    text += QStringLiteral("\ntables      :");
    const QList<TableView *> tables = findChildren<TableView *>();
    if (tables.isEmpty())
        text += QStringLiteral(" (none)");
    // Size hint and scroll bar of each table inside, next to the rectangles above, show whether a
    // scroll bar was visible when the guard tripped.
    for (TableView *table : tables) {
        const QSize hint = table->sizeHint();
        text += QStringLiteral(" [hint=%1x%2 vbar=%3]")
                    .arg(hint.width()).arg(hint.height())
                    .arg(table->verticalScrollBar()->isVisible() ? 1 : 0);
    }
    text += QStringLiteral("\n");
    text += QStringLiteral("delta       : dx=%1 dy=%2 dw=%3 dh=%4 -> %5 (%6, reversals=%7)\n")
                .arg(dx).arg(dy).arg(dw).arg(dh).arg(pattern, QStringLiteral("oscillating")).arg(reversals);
    text += QStringLiteral("state       : %1\n").arg(stateName(m_state));
    text += QStringLiteral("snappedTo   : %1 (edge=%2)\n")
                .arg(m_snappedTo ? m_snappedTo->windowTitle() : QStringLiteral("(none)"))
                .arg(int(m_snapEdge));
    // An age of -1 means that the program has not moved this window yet.
    text += QStringLiteral("moveGuard   : adjusting=%1 progMoveAge=%2ms target=+%3+%4\n")
                .arg(yesNo(m_adjustingPosition))
                .arg(m_programMoveClock.isValid() ? m_programMoveClock.elapsed() : -1)
                .arg(m_programMoveTarget.x()).arg(m_programMoveTarget.y());
    text += QStringLiteral("cooldown    : %1\n")
                .arg(m_cooldownClock.isValid() && m_cooldownClock.elapsed() < freezeMs ? QStringLiteral("active")
                                                                                        : QStringLiteral("no"));
    text += QStringLiteral("topology    : isWindow=%1 parent=%2\n")
                .arg(yesNo(windowFlags().testFlag(Qt::Window)),
                     parentWidget() ? QString::fromLatin1(parentWidget()->metaObject()->className())
                                    : QStringLiteral("(none)"));
    text += QStringLiteral("group       : %1\n")
                .arg(m_group ? sizePos(m_group->window()->geometry()) : QStringLiteral("(none)"));
    // Likewise -1 when no group was ever left. Up to two seconds after leaving one, the line reads
    // ACTIVE-escaped.
    const qint64 leaveAge = m_groupLeaveClock.isValid() ? m_groupLeaveClock.elapsed() : -1;
    text += QStringLiteral("grpCooldown : %1ms (%2)\n")
                .arg(leaveAge)
                .arg(m_groupLeaveClock.isValid() && leaveAge < 2000 ? QStringLiteral("ACTIVE-escaped")
                                                                    : QStringLiteral("expired/none"));
    text += QStringLiteral("transitions :\n");
    for (const QString &line : m_transitions)
        text += QStringLiteral("  %1\n").arg(line);
    return text;
}
