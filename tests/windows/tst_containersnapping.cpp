#include "TestMain.h"

#include "Container.h"
#include "ContainerManager.h"
#include "Screenshot.h"
#include "WindowManagerWait.h"
#include "wmFrameMargins.h"

class tst_ContainerSnapping : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void draggedNearAnotherItDocksAndTheGroupMovesTogether();

private:
    Container *m_fixed = nullptr;
    Container *m_moving = nullptr;
};

void tst_ContainerSnapping::init()
{
    ContainerManager *manager = ContainerManager::instance();
    m_fixed = manager->createMaster(QStringLiteral("one"), QStringLiteral("Links"));
    m_moving = manager->createMaster(QStringLiteral("two"), QStringLiteral("Rechts"));
    m_fixed->setGeometry(100, 100, 400, 300);
    m_moving->setGeometry(900, 500, 300, 200);
    m_fixed->show();
    m_moving->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fixed, kWindowManagerMs));
    QVERIFY(QTest::qWaitForWindowExposed(m_moving, kWindowManagerMs));
    // Docking measures the frames the window manager puts around them, as the platform knows
    // them now (Qt's frameGeometry() may keep the stub frame of the first show).
    QTRY_VERIFY_WITH_TIMEOUT(wmFrameGeometry(m_fixed).top() < m_fixed->geometry().top(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(wmFrameGeometry(m_moving).top() < m_moving->geometry().top(), kWindowManagerMs);
}

void tst_ContainerSnapping::cleanup()
{
    for (Container *container : ContainerManager::instance()->containers())
        delete container;
}

void tst_ContainerSnapping::draggedNearAnotherItDocksAndTheGroupMovesTogether()
{
    // Moves right after showing never dock; keep offering the move until the window settles.
    // Each offer lands elsewhere within reach (3 px apart, so the loop guard sees no revisit).
    int offer = 0;
    auto offerNearRightEdge = [this, &offer] {
        if (m_moving->state() == Container::Snapped)
            return true;
        const QRect f = wmFrameGeometry(m_fixed);
        m_moving->move(f.right() + 5 - 18 + 3 * (offer++ % 13), f.top() + 40);
        return m_moving->state() == Container::Snapped;
    };
    // Docking needs the window manager's answer to a move, which comes late on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(offerNearRightEdge(), kWindowManagerMs);
    QCOMPARE(m_moving->snappedTo(), m_fixed);
    QCOMPARE(m_moving->snapEdge(), Container::SnapRight);
    QTRY_COMPARE_WITH_TIMEOUT(m_moving->pos().x(), wmFrameGeometry(m_fixed).right() + 5, kWindowManagerMs);
    saveScreenshot(m_moving, QStringLiteral("container-docked-right"));

    // The container that others dock to leads them.
    const QPoint follower = m_moving->pos();
    m_fixed->move(m_fixed->pos() + QPoint(30, 20));
    QTRY_COMPARE_WITH_TIMEOUT(m_moving->pos(), follower + QPoint(30, 20), kWindowManagerMs);
    QCOMPARE(m_moving->state(), Container::Snapped);

    // Dragged well away, it breaks loose.
    m_moving->move(m_moving->pos() + QPoint(120, 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_moving->state(), Container::Loose, kWindowManagerMs);
    QCOMPARE(m_moving->snappedTo(), nullptr);
    QVERIFY(m_moving->transitions().last().endsWith(QStringLiteral("Snapped->Loose")));
}

TESK_TEST_MAIN(tst_ContainerSnapping)
#include "tst_containersnapping.moc"
