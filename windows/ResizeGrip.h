#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

// An edge or corner of a frameless window that resizes it: through the window system when it
// can, else by following the pointer itself.
class ResizeGrip : public QWidget
{
public:
    ResizeGrip(Qt::Edges edges, QWidget *parent);

    Qt::Edges edges() const { return m_edges; }
    // Least distance between opposite edges a grip leaves, unless the window's minimum is larger.
    static constexpr int minimumWidth = 200;
    static constexpr int minimumHeight = 100;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Qt::Edges m_edges;
    bool m_pressed = false;
    QPoint m_pressPos;
    QRect m_startGeometry;
};
