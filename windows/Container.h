#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class ContainerGroup;

// Base of the container windows (module containers and the master container): identity,
// docking to other containers, group membership, a short history of state changes and a
// guard against geometry loops between the window system and the program.
class Container : public QWidget
{
    Q_OBJECT

public:
    enum Type { Master = 0, Module = 1 };
    Q_ENUM(Type)
    enum State { Loose = 0, Snapped = 1, Grouped = 2 };
    Q_ENUM(State)
    enum SnapEdge { NoSnap = 0, SnapLeft = 1, SnapRight = 2, SnapTop = 3, SnapBottom = 4 };
    Q_ENUM(SnapEdge)

    Container(Container::Type type, const QString &contextId, const QString &companyId,
              QWidget *parent = nullptr);
    ~Container() override;

    Container::Type type() const { return m_type; }
    Container::State state() const { return m_state; }
    // The module context the container was created for; identifies it in keys and groups.
    QString contextId() const { return m_contextId; }
    QString moduleContext() const { return m_contextId; }
    QString companyId() const { return m_companyId; }
    QString title() const { return m_title; }
    Container *snappedTo() const { return m_snappedTo.data(); }
    Container::SnapEdge snapEdge() const { return m_snapEdge; }
    ContainerGroup *group() const { return m_group; }
    bool isBeingDestroyed() const { return m_destroying; }

    void setTitle(const QString &title);
    void setState(Container::State state);

    QPoint computeSnappedPosition() const;
    bool checkSnapToContainers(const QPoint &proposed, QPoint &snapPosition, Container **target,
                               Container::SnapEdge *edge);
    QList<Container *> collectSnapGroup();
    void unsnap();
    void snapTo(Container *target, Container::SnapEdge edge);

    void joinGroup(ContainerGroup *group);
    void leaveGroup();

    // Run after every move and resize; freezes the size for a while when the geometry keeps
    // bouncing between the same few rectangles.
    void checkGeometryLoop();

    // The last state transitions, oldest first, as "<ms> <old>-><new>".
    QList<QString> transitions() const { return m_transitions; }
    static QString stateName(Container::State state);

signals:
    void stateChanged(Container::State newState);
    void titleChanged(const QString &newTitle);
    void aboutToClose();

protected:
    // True while the window moves itself back and forth on purpose, in a bounded number of
    // passes: the loop guard leaves those moves alone.
    virtual bool correctsOwnGeometry() const { return false; }
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    Container::Type m_type;
    Container::State m_state = Loose;
    QString m_contextId;
    QString m_companyId;
    QString m_title;
    QPointer<Container> m_snappedTo;
    Container::SnapEdge m_snapEdge = NoSnap;
    ContainerGroup *m_group = nullptr;
    bool m_leftButtonDown = false;
    QPoint m_pressGlobalPos;
    bool m_adjustingPosition = false;
    bool m_destroying = false;
    QElapsedTimer m_groupLeaveClock;
    QList<QRect> m_geometryHistory;
    int m_revisitCount = 0;
    bool m_loopReported = false;
    bool m_frozen = false;
    QElapsedTimer m_loopWindowClock;
    QElapsedTimer m_cooldownClock;
    QList<QString> m_transitions;
    QElapsedTimer m_stateClock;
    QElapsedTimer m_programMoveClock;
    QPoint m_programMoveTarget;
    QElapsedTimer m_shownClock;

private:
    void guardedMove(Container *other, const QPoint &delta);
    QString geometryLoopReport(const QString &pattern, int dx, int dy, int dw, int dh,
                               int reversals) const;
};

// A frozen window size that is a whole number of device pixels at a fractional scale: the
// largest multiple of the smallest n (up to 16) for which n * ratio is whole.
int dprStableDim(int size, qreal ratio);
