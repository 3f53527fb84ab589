/*
 * Checks how containers handle geometry loops, snapping, titles and state changes. The loop tests
 * replay rectangles on a probe subclass, whose jump sets a geometry and runs the loop check at
 * once, and then read the guard's counters. The snapping tests make their containers through the
 * manager, a singleton that all tests share. What they leave there is deleted after each test, so
 * the next one does not snap to or count old windows.
 */
#include "TestMain.h"

#include "Container.h"
#include "ContainerManager.h"
#include "Incidents.h"
#include "StderrCapture.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Reads the loop guard's bookkeeping, which only the container itself changes.
class ProbeContainer : public Container
{
public:
    ProbeContainer()
        : Container(Container::Module, QStringLiteral("probe"), QStringLiteral("firm"))
    {
        // The probes live on the stack, so closing one must not delete it.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // While set, the window moves itself back and forth on purpose.
    bool correcting = false;
    int revisits() const { return m_revisitCount; }
    bool frozen() const { return m_frozen; }
    // The clock is asked for its validity first, since the elapsed time of a clock that was never
    // started means nothing.
    bool coolingDown() const { return m_cooldownClock.isValid() && m_cooldownClock.elapsed() < 4000; }

    void jump(const QRect &r)
    {
        // The probes are never shown, and Qt holds back the move and resize events of a hidden
        // widget until it is shown. Calling the check directly makes each jump count exactly once,
        // in order.
        setGeometry(r);
        checkGeometryLoop();
    }

protected:
    bool correctsOwnGeometry() const override { return correcting; }
};

int countLines(const QString &text, const QString &needle)
{
    return text.count(needle);
}

QStringList geomloopIncidents()
{
    // Entries come sorted by name, so the last one is the highest name, not necessarily the newest
    // file.
    return QDir(TESK::pendingIncidentDir()).entryList({QStringLiteral("geomloop_*.log")}, QDir::Files);
}

} // namespace

class tst_Container : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void stableDimensionAtFractionalScale_data();
    void stableDimensionAtFractionalScale();
    void nearGeometryCountsAsRevisit_data();
    void nearGeometryCountsAsRevisit();
    void bouncingPositionFreezesAndReportsOnce();
    void sizeOscillationIsNotFrozen();
    void ownCorrectionsAreNoLoop();
    void snapsWithinReachOfAnEdge_data();
    void snapsWithinReachOfAnEdge();
    void snapGroupFollowsLinksBothWays();
    void titleAndStateChangeOnlyWhenDifferent();
    void transitionHistoryKeepsTheLastSixteen();
};

void tst_Container::cleanup()
{
    // Nothing here takes a container off the manager's list, so the check below also proves that
    // destroying one removes it.
    for (Container *container : ContainerManager::instance()->containers())
        delete container;
    QVERIFY(ContainerManager::instance()->containers().isEmpty());
}

void tst_Container::stableDimensionAtFractionalScale_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("expected");
    // The step is the smallest number of logical pixels that gives whole device pixels. At 1.5 it
    // is 2, as 2 x 1.5 = 3, and 1001 is rounded down to 1000. At 1.25 it is 4 (5 device pixels),
    // at 1.1 it is 10 (11 device pixels).
    QTest::newRow("1.5: multiple of 2") << 1001 << 1.5 << 1000;
    QTest::newRow("1.25: multiple of 4") << 803 << 1.25 << 800;
    QTest::newRow("1.1: multiple of 10") << 805 << 1.1 << 800;
    QTest::newRow("1.0 unchanged") << 805 << 1.0 << 805;
    QTest::newRow("2.0 whole ratio unchanged") << 805 << 2.0 << 805;
    // Rounding 3 down to a multiple of 4 would give 0, so a size below the step is kept.
    QTest::newRow("too small for the step") << 3 << 1.25 << 3;
    QTest::newRow("no ratio") << 805 << 0.0 << 805;
    QTest::newRow("no size") << 0 << 1.5 << 0;
    // At 1.03 the first whole result would need a step of 100, beyond the limit of 16, so the size
    // stays as it is.
    QTest::newRow("no step up to 16") << 805 << 1.03 << 805;
}

void tst_Container::stableDimensionAtFractionalScale()
{
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    QFETCH(int, expected);
    QCOMPARE(dprStableDim(size, ratio), expected);
}

void tst_Container::nearGeometryCountsAsRevisit_data()
{
    QTest::addColumn<QRect>("again");
    QTest::addColumn<int>("revisits");
    // Every one of x, y, width and height may differ by up to 2 px and still count as the same
    // place. A difference of 3 px in just one of them makes it a new place.
    QTest::newRow("same") << QRect(100, 100, 400, 300) << 1;
    QTest::newRow("x +2") << QRect(102, 100, 400, 300) << 1;
    QTest::newRow("x +3") << QRect(103, 100, 400, 300) << 0;
    QTest::newRow("y -2") << QRect(100, 98, 400, 300) << 1;
    QTest::newRow("width +3") << QRect(100, 100, 403, 300) << 0;
    QTest::newRow("height -2, x +2") << QRect(102, 100, 400, 298) << 1;
}

void tst_Container::nearGeometryCountsAsRevisit()
{
    QFETCH(QRect, again);
    QFETCH(int, revisits);
    ProbeContainer probe;
    probe.jump(QRect(100, 100, 400, 300));
    // A second place far from the first lies in between, so the third jump is a return and not
    // merely a window standing still.
    probe.jump(QRect(500, 100, 400, 300));
    QCOMPARE(probe.revisits(), 0);
    probe.jump(again);
    QCOMPARE(probe.revisits(), revisits);
}

void tst_Container::bouncingPositionFreezesAndReportsOnce()
{
    StderrCapture capture;
    ProbeContainer probe;
    probe.setWindowTitle(QStringLiteral("Bouncer"));
    const QRect left(100, 100, 400, 300);
    const QRect right(300, 100, 400, 300);

    // Two first visits, then revisits; the twelfth revisit trips the guard.
    for (int i = 0; i < 13; ++i)
        probe.jump(i % 2 ? right : left);
    // Thirteen jumps are two first visits and eleven revisits, one short of the limit.
    QCOMPARE(probe.revisits(), 11);
    QVERIFY(!probe.frozen());
    // The loop ended on the left, so this jump to the right is the twelfth revisit.
    probe.jump(right);
    QVERIFY(probe.frozen());
    // Freezing pins the size by setting both limits to the current one.
    QCOMPARE(probe.minimumSize(), QSize(400, 300));
    QCOMPARE(probe.maximumSize(), QSize(400, 300));

    // Bouncing on while frozen must not start another freeze; the count of DAMP lines below would
    // show it.
    for (int i = 0; i < 20; ++i)
        probe.jump(i % 2 ? right : left);

    // Released after four seconds; a new loop freezes again but is not reported again.
    QTRY_VERIFY_WITH_TIMEOUT(!probe.frozen(), 6000);
    QCOMPARE(probe.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Fourteen jumps are enough even with an empty history: two first visits and twelve revisits.
    for (int i = 0; i < 14; ++i)
        probe.jump(i % 2 ? right : left);
    QVERIFY(probe.frozen());

    const QString err = capture.text();
    // One line for each of the two freezes and none for the twenty jumps made during the first.
    QCOMPARE(countLines(err, QStringLiteral("DAMP froze 'Bouncer' at 400x300 for 4s")), 2);
    QCOMPARE(countLines(err, QStringLiteral("GEOMLOOP on 'Bouncer'")), 1);

    const QStringList incidents = geomloopIncidents();
    QVERIFY(!incidents.isEmpty());
    // The directory may hold reports of other loops, so the last name is taken and its title
    // checked first.
    QFile report(TESK::pendingIncidentDir() + QLatin1Char('/') + incidents.last());
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    QVERIFY(text.startsWith(QStringLiteral("TESK5 GEOMETRY LOOP\ntitle       : Bouncer\n")));
    QVERIFY(text.contains(QStringLiteral("osc_revisits: 12\n")));
    // The delta is that of the tripping jump: from x 100 to x 300, with the size unchanged. The
    // number of reversals is left open.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("delta       : dx=200 dy=0 dw=0 dh=0 -> position "
                                                             "\\(oscillating, reversals=\\d+\\)\n"))),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("tables      : (none)\n")));
    QVERIFY(text.contains(QStringLiteral("state       : Loose\n")));
}

void tst_Container::ownCorrectionsAreNoLoop()
{
    ProbeContainer probe;
    const QRect left(100, 100, 400, 300);
    const QRect right(300, 100, 400, 300);
    probe.correcting = true;
    // Without the flag these thirty jumps would hold twenty-eight revisits and freeze the window
    // early on.
    for (int i = 0; i < 30; ++i)
        probe.jump(i % 2 ? right : left);
    QVERIFY(!probe.frozen());
    QCOMPARE(probe.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // What the corrections left behind does not count towards a later loop.
    probe.correcting = false;
    // The left place was visited fifteen times while correcting, yet it counts as a first visit
    // now.
    probe.jump(left);
    QCOMPARE(probe.revisits(), 0);
}

void tst_Container::sizeOscillationIsNotFrozen()
{
    ProbeContainer probe;
    // Twenty jumps between widths 400 and 600 pass the limit that freezes a bouncing position. The
    // guard only starts its cooldown clock and leaves the size free, since pinning it would stop
    // the resizing itself.
    for (int i = 0; i < 20; ++i)
        probe.jump(QRect(100, 100, i % 2 ? 600 : 400, 300));
    QVERIFY(probe.revisits() > 11);
    QVERIFY(!probe.frozen());
    QVERIFY(probe.coolingDown());
}

void tst_Container::snapsWithinReachOfAnEdge_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("off");
    QTest::addColumn<int>("edge");
    // The offset is the distance from the snapping line, which lies 5 px outside the fixed window.
    // Anything under 20 px snaps, from either side of the line: +19 leaves a wider gap, -19
    // overlaps the window.
    QTest::newRow("right, 19 px") << "right" << 19 << int(Container::SnapRight);
    QTest::newRow("right, -19 px") << "right" << -19 << int(Container::SnapRight);
    QTest::newRow("right, 20 px") << "right" << 20 << int(Container::NoSnap);
    QTest::newRow("left, 19 px") << "left" << 19 << int(Container::SnapLeft);
    QTest::newRow("left, 20 px") << "left" << 20 << int(Container::NoSnap);
    QTest::newRow("above, 19 px") << "above" << 19 << int(Container::SnapTop);
    QTest::newRow("below, 19 px") << "below" << 19 << int(Container::SnapBottom);
    QTest::newRow("below, 20 px") << "below" << 20 << int(Container::NoSnap);
}

void tst_Container::snapsWithinReachOfAnEdge()
{
    QFETCH(QString, side);
    QFETCH(int, off);
    QFETCH(int, edge);
    ContainerManager *manager = ContainerManager::instance();
    Container *fixed = manager->createMaster(QStringLiteral("one"), QStringLiteral("A"));
    Container *moving = manager->createMaster(QStringLiteral("two"), QStringLiteral("B"));
    fixed->setGeometry(400, 400, 400, 300);
    fixed->show();
    // The frame's size is known only once the window manager has shown the window, and the edges
    // below are taken from the frame.
    QVERIFY(QTest::qWaitForWindowExposed(fixed));
    moving->resize(300, 200);
    const QRect f = fixed->frameGeometry();

    QPoint proposed;
    QPoint expected;
    if (side == "right") {
        // With f.right() at 800 and an offset of 19, the window is proposed at x 824 and must come
        // back at 805, its y unchanged.
        proposed = QPoint(f.right() + 5 + off, f.top() + 20);
        expected = QPoint(f.right() + 5, proposed.y());
    } else if (side == "left") {
        // The +1 makes up for QRect::right() being left() + width() - 1. With an offset of 19 the
        // moving window's right edge lies at f.left() - 24, which is 19 px from the line at
        // f.left() - 5.
        proposed = QPoint(f.left() - 5 - 300 + 1 - off, f.top() + 20);
        expected = QPoint(f.left() - 5 - 300, proposed.y());
    } else if (side == "above") {
        proposed = QPoint(f.left() + 20, f.top() - 5 - 200 + 1 + off);
        expected = QPoint(proposed.x(), f.top() - 5 - 200);
    } else {
        proposed = QPoint(f.left() + 20, f.bottom() + 5 + off);
        expected = QPoint(proposed.x(), f.bottom() + 5);
    }

    QPoint at;
    // Both outputs start with values that a miss must not leave behind, so the checks below show
    // that they are written even when nothing snaps.
    Container *target = reinterpret_cast<Container *>(1);
    Container::SnapEdge found = Container::SnapTop;
    const bool snapped = moving->checkSnapToContainers(proposed, at, &target, &found);
    QCOMPARE(int(found), edge);
    QCOMPARE(snapped, edge != int(Container::NoSnap));
    if (snapped) {
        QCOMPARE(target, fixed);
        QCOMPARE(at, expected);
    } else {
        QCOMPARE(target, nullptr);
    }
}

void tst_Container::snapGroupFollowsLinksBothWays()
{
    ContainerManager *manager = ContainerManager::instance();
    Container *a = manager->createMaster(QStringLiteral("a"), QStringLiteral("A"));
    Container *b = manager->createMaster(QStringLiteral("b"), QStringLiteral("B"));
    Container *c = manager->createMaster(QStringLiteral("c"), QStringLiteral("C"));
    Container *loose = manager->createMaster(QStringLiteral("d"), QStringLiteral("D"));
    Container *hidden = manager->createMaster(QStringLiteral("e"), QStringLiteral("E"));
    for (Container *container : {a, b, c, loose})
        container->show();
    b->snapTo(a, Container::SnapRight);
    c->snapTo(b, Container::SnapBottom);
    // This one is snapped to a as well but never shown, and so must be missing from the groups
    // below.
    hidden->snapTo(a, Container::SnapLeft);

    // The search starts at the container asked and follows links in both directions: from a down
    // to its followers, from c up to its targets. The list is in the order of discovery.
    QCOMPARE(a->collectSnapGroup(), (QList<Container *>{a, b, c}));
    QCOMPARE(c->collectSnapGroup(), (QList<Container *>{c, b, a}));
    QCOMPARE(loose->collectSnapGroup(), QList<Container *>{loose});
    QCOMPARE(b->state(), Container::Snapped);

    // A target that goes away leaves its followers loose in the snapping sense.
    delete a;
    // Deleting the target clears the follower's link but not its state. Without a target the
    // computed position is the window's own, so following it moves nothing.
    QCOMPARE(b->snappedTo(), nullptr);
    QCOMPARE(b->computeSnappedPosition(), b->pos());
    b->unsnap();
    QCOMPARE(b->state(), Container::Snapped); // nothing to unsnap from any more
}

void tst_Container::titleAndStateChangeOnlyWhenDifferent()
{
    ProbeContainer probe;
    QSignalSpy titles(&probe, &Container::titleChanged);
    QSignalSpy states(&probe, &Container::stateChanged);
    probe.setTitle(QStringLiteral("Verkauf"));
    probe.setTitle(QStringLiteral("Verkauf"));
    QCOMPARE(titles.count(), 1);
    QCOMPARE(probe.windowTitle(), QStringLiteral("Verkauf"));

    // A new container is Loose already, so this sets nothing and records nothing.
    probe.setState(Container::Loose);
    QVERIFY(probe.transitions().isEmpty());
    probe.setState(Container::Grouped);
    probe.setState(Container::Grouped);
    QCOMPARE(states.count(), 1);
    QCOMPARE(probe.transitions().size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+ms Loose->Grouped$")).match(probe.transitions().first()).hasMatch());
}

void tst_Container::transitionHistoryKeepsTheLastSixteen()
{
    ProbeContainer probe;
    // The start is Loose and even steps set Snapped, so all 21 calls are real changes. The first
    // five drop out, leaving steps 5 to 20: step 5 goes from Snapped to Loose, step 20 from Loose
    // to Snapped.
    for (int i = 0; i < 21; ++i)
        probe.setState(i % 2 ? Container::Loose : Container::Snapped);
    const QList<QString> lines = probe.transitions();
    QCOMPARE(lines.size(), 16);
    QVERIFY(lines.last().endsWith(QStringLiteral("Loose->Snapped")));
    QVERIFY(lines.first().endsWith(QStringLiteral("Snapped->Loose")));
}

TESK_TEST_MAIN(tst_Container)
#include "tst_container.moc"
