/*
 * Resizes the window a grip sits in. A left press first asks the window system to take over the
 * drag; if it refuses, the press point and the window's rectangle are recorded, and each move
 * computes a new rectangle from them until the release.
 */
#include "ResizeGrip.h"

#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool forward = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        return forward ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

ResizeGrip::ResizeGrip(Qt::Edges edges, QWidget *parent)
    : QWidget(parent)
    , m_edges(edges)
{
    setCursor(cursorFor(edges));
}

void ResizeGrip::mousePressEvent(QMouseEvent *event)
{
    m_pressed = false;
    if (event->button() != Qt::LeftButton)
        return;
    QWidget *top = window();
    // A window system without a window manager refuses: then the grip follows the pointer.
    if (QWindow *handle = top->windowHandle(); handle && handle->startSystemResize(m_edges))
        return;
    m_pressed = true;
    // Global coordinates, because the grip moves along with the edge it drags.
    m_pressPos = event->globalPosition().toPoint();
    m_startGeometry = top->geometry();
}

void ResizeGrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    QWidget *top = window();
    // Measured from the press, not from the last move, so a drag held at the minimum picks up
    // again only when the pointer is back.
    const QPoint delta = event->globalPosition().toPoint() - m_pressPos;
    const int minWidth = std::max(top->minimumWidth(), minimumWidth);
    const int minHeight = std::max(top->minimumHeight(), minimumHeight);
    int left = m_startGeometry.left();
    int top_ = m_startGeometry.top();
    int right = m_startGeometry.right();
    int bottom = m_startGeometry.bottom();
    // The dragged edge stops short of the opposite one, which stays put. With left 100, right 499
    // and a minimum of 200, a drag of 350 gives min(450, 299) = 299.
    if (m_edges & Qt::LeftEdge)
        left = std::min(left + delta.x(), right - minWidth);
    if (m_edges & Qt::RightEdge)
        right = std::max(right + delta.x(), left + minWidth);
    if (m_edges & Qt::TopEdge)
        top_ = std::min(top_ + delta.y(), bottom - minHeight);
    if (m_edges & Qt::BottomEdge)
        bottom = std::max(bottom + delta.y(), top_ + minHeight);
    top->setGeometry(QRect(QPoint(left, top_), QPoint(right, bottom)));
}

void ResizeGrip::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    m_pressed = false;
}
