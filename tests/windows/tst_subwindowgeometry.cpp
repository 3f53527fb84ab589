/*
 * Checks how a ModuleContainer sizes and places its MDI sub-windows: fitting them to a form's
 * content, restoring a fit that gets lost, keeping them inside the viewport and redirecting a
 * running slide. newContainer() and newForm() build the fixture, then addWindow() or
 * refitWindowToContent() triggers the behaviour. Results are read from widget geometry, from
 * contentFits() and from messages in mdi.log, so the wording of those messages is part of what is
 * tested. Changes that arrive through the event loop or the window manager are polled with the
 * QTRY macros; a plain QCOMPARE expects the result at once.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "LogTail.h"
#include "MdiGeometry.h"
#include "ModuleContainer.h"
#include "Settings.h"
#include "WorkingDirectory.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPropertyAnimation>
#include <QWindow>

class tst_SubWindowGeometry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void deferredFitGrowsTheContainerOnItsFirstShow();
    void firstFitNeverShrinksBelowTheMinimum();
    void lostFitIsRestoredTwiceThenLeftAlone();
    void userDragOfTheBorderEndsTheWatch();
    void keptInsideTheViewport_data();
    void keptInsideTheViewport();
    void slidingWindowIsRetargetedNotJumped();

private:
    ModuleContainer *newContainer();
    FglForm *newForm(const QString &name, QSize content = QSize(-1, -1));

    // A QPointer turns null when its object is destroyed, so cleanup() can delete it even if a
    // test ended before newContainer() was called.
    QPointer<ModuleContainer> m_container;
};

void tst_SubWindowGeometry::init()
{
    // Written before every test and data row, because slidingWindowIsRetargetedNotJumped() stores
    // another value under the same key and it would otherwise carry over into later tests.
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"), QStringLiteral("3")));
}

void tst_SubWindowGeometry::cleanup()
{
    delete m_container;
}

ModuleContainer *tst_SubWindowGeometry::newContainer()
{
    // A context of its own per test, so no saved geometry of an earlier test is restored.
    QString context = QString::fromLatin1(QTest::currentTestFunction());
    // Tests without data rows have a null tag. With one, the row "beyond the right edge" gives the
    // context keptInsideTheViewport_beyond_the_right_edge, so the rows of one test are kept apart
    // too.
    if (QTest::currentDataTag())
        context += QLatin1Char('_') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    m_container = new ModuleContainer(context, QStringLiteral("100"));
    // Closing the container must not delete it: the tests hold raw pointers to it, and cleanup()
    // does the deleting.
    m_container->setAttribute(Qt::WA_DeleteOnClose, false);
    return m_container;
}

// The default content is an invalid QSize. Tests that use it supply the wanted size later through
// refitWindowToContent().
FglForm *tst_SubWindowGeometry::newForm(const QString &name, QSize content)
{
    auto *form = new FglForm(name, 0, 0);
    form->setWindowTitle(name);
    form->resize(300, 200);
    form->setContentSize(content);
    return form;
}

void tst_SubWindowGeometry::deferredFitGrowsTheContainerOnItsFirstShow()
{
    LogTail mdi(QStringLiteral("mdi.log"));
    ModuleContainer *container = newContainer();
    container->resize(600, 450);
    // Larger than the 600x450 container in both directions, so the fit can only succeed if the
    // container itself grows.
    const QSize content(900, 600);
    FglForm *form = newForm(QStringLiteral("Kunden"), content);
    QMdiSubWindow *sub = container->addWindow(form, QStringLiteral("Kunden"), nullptr);
    // The container has not been shown yet, so addWindow() only notes the wanted size. The next
    // check makes sure the container was not resized already at this point.
    QVERIFY(mdi.text().contains(QStringLiteral("GEOM fit deferred title=Kunden fit=900x600 reason=viewport-not-final")));
    QVERIFY(!mdi.text().contains(QStringLiteral("GEOM container fit context=%1 ").arg(container->contextId())));

    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    // The content size is that of the form alone; the sub-window also needs room for its frame and
    // title bar, so viewport, sub-window and recorded fit are all measured against the sum.
    const QSize outer = content + mdiFrameOverhead(sub);
    QVERIFY(mdi.text().contains(QStringLiteral("GEOM container fit context=%1 600x450 -> ").arg(container->contextId())));
    QVERIFY(mdi.text().contains(QStringLiteral("GEOM fit applied title=Kunden ")));
    QTRY_VERIFY(container->mdiArea()->viewport()->width() >= outer.width());
    QVERIFY(container->mdiArea()->viewport()->height() >= outer.height());
    // The pass measured the viewport while the oversized window still had scroll bars; the
    // form's own refit, when it finds itself scrolling, gives it the full content size.
    container->refitWindowToContent(form, content);
    QCOMPARE(sub->size(), outer);
    QCOMPARE(container->contentFits().value(sub).fitted, outer);
    // Never moved before its first show: centred on the screen under the mouse.
    QVERIFY(mdi.text().contains(QStringLiteral("GEOM container placed context=%1 screen=").arg(container->contextId())));
    const QRect area = container->screen()->availableGeometry();
    // The window itself, not frameGeometry(): Qt caches the frame margins it reads while the
    // window manager is still building the frame, and under load that can be a 1x1 frame.
    QTRY_VERIFY2(qAbs(container->geometry().center().x() - area.center().x()) <= 2,
                 qPrintable(QStringLiteral("window at %1,%2 %3x%4 in %5x%6")
                                .arg(container->geometry().x()).arg(container->geometry().y())
                                .arg(container->width()).arg(container->height())
                                .arg(area.width()).arg(area.height())));
}

void tst_SubWindowGeometry::firstFitNeverShrinksBelowTheMinimum()
{
    ModuleContainer *container = newContainer();
    // Far larger than the 60x40 form needs, so the first fit has a reason to shrink in both
    // directions and runs into the lower limit.
    container->resize(1100, 800);
    container->addWindow(newForm(QStringLiteral("Klein"), QSize(60, 40)), QStringLiteral("Klein"), nullptr);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    // The first fit may shrink, but never below 480 x 360.
    QCOMPARE(container->size(), QSize(480, 360));

    // Later fits only grow.
    LogTail mdi(QStringLiteral("mdi.log"));
    container->addWindow(newForm(QStringLiteral("Schmal"), QSize(20, 20)), QStringLiteral("Schmal"), nullptr);
    QCOMPARE(container->size(), QSize(480, 360));
    QVERIFY(!mdi.text().contains(QStringLiteral("GEOM container fit context=%1 ").arg(container->contextId())));
}

void tst_SubWindowGeometry::lostFitIsRestoredTwiceThenLeftAlone()
{
    ModuleContainer *container = newContainer();
    container->resize(1200, 900);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    FglForm *form = newForm(QStringLiteral("Artikel"));
    QMdiSubWindow *sub = container->addWindow(form, QStringLiteral("Artikel"), nullptr);
    LogTail mdi(QStringLiteral("mdi.log"));
    // The form was added without a content size; this call sets the fit that the container watches
    // from here on.
    container->refitWindowToContent(form, QSize(600, 420));
    const QSize fitted = QSize(600, 420) + mdiFrameOverhead(sub);
    QCOMPARE(sub->size(), fitted);
    QVERIFY(mdi.text().contains(QStringLiteral("GEOM refit title=Artikel ")));

    // Something else shrinks the window without a mouse button held: the fit comes back.
    const QSize shrunk(fitted.width() - 100, fitted.height() - 50);
    sub->resize(shrunk);
    // The shrunken size is still there right after resize(), so the restore does not happen inside
    // that call. It comes once QTRY_COMPARE lets the event loop run.
    QCOMPARE(sub->size(), shrunk);
    QTRY_COMPARE(sub->size(), fitted);
    const QString first = mdi.text();
    auto pair = [](QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    // The restored= number counts the restores made before this loss: 0 here, 1 at the second
    // loss, and 2 at the third, where the limit is reached.
    QVERIFY(first.contains(QStringLiteral("GEOM fit lost title=Artikel %1 -> %2 fitted=%1 restored=0 -> restoring by:\n    ")
                               .arg(pair(fitted), pair(shrunk))));
    QVERIFY(first.contains(QStringLiteral("GEOM fit restored title=Artikel")));

    // Only the height lost: the width stays as it is.
    sub->resize(fitted.width() + 30, fitted.height() - 40);
    QTRY_COMPARE(sub->size(), QSize(fitted.width() + 30, fitted.height()));
    // The stack of a second loss within a second is not written again.
    QVERIFY(mdi.text().contains(QStringLiteral("restored=1 -> restoring by:\n    (stack written less than a second ago)")));

    sub->resize(shrunk);
    QTRY_VERIFY(mdi.text().contains(QStringLiteral("restored=2 -> left alone (limit)")));
    // Gives a restore that might still be queued the chance to run; without it the size check
    // could pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(sub->size(), shrunk);
    QCOMPARE(mdi.count(QStringLiteral("GEOM fit restored title=Artikel ")), 2);
}

void tst_SubWindowGeometry::userDragOfTheBorderEndsTheWatch()
{
    ModuleContainer *container = newContainer();
    container->resize(1200, 900);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    FglForm *form = newForm(QStringLiteral("Lager"));
    QMdiSubWindow *sub = container->addWindow(form, QStringLiteral("Lager"), nullptr);
    container->refitWindowToContent(form, QSize(500, 400));
    const QSize fitted = sub->size();
    // Precondition for the rest: the fit must be watched now, or its absence after the drag would
    // prove nothing.
    QVERIFY(container->contentFits().contains(sub));
    LogTail mdi(QStringLiteral("mdi.log"));

    // Drag the bottom-right corner of the sub-window up and left with the real pointer.
    const QPoint corner = sub->mapToGlobal(QPoint(sub->width() - 2, sub->height() - 2));
    // QProcess::execute() returns a negative value when the program cannot be started, so a
    // missing xdotool fails the test as well.
    auto pointer = [](const QStringList &arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; };
    QVERIFY(pointer({QStringLiteral("mousemove"), QString::number(corner.x()), QString::number(corner.y())}));
    QTRY_COMPARE(QCursor::pos(), corner);
    QVERIFY(pointer({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // xdotool returning does not mean Qt has handled the press. Moving on before that could leave
    // the border ungrabbed.
    QTRY_VERIFY(QGuiApplication::mouseButtons() != Qt::NoButton);
    // Four steps end 80 pixels left of and 60 above the corner. Each waits for the pointer to
    // arrive.
    for (int step = 1; step <= 4; ++step) {
        const QPoint to = corner - QPoint(20 * step, 15 * step);
        QVERIFY(pointer({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}));
        QTRY_COMPARE(QCursor::pos(), to);
    }
    QTRY_VERIFY(sub->width() < fitted.width());
    QVERIFY(pointer({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_VERIFY(QGuiApplication::mouseButtons() == Qt::NoButton);
    QVERIFY(mdi.text().contains(QStringLiteral("GEOM fit released title=Lager user resized")));
    QVERIFY(!container->contentFits().contains(sub));

    // No longer watched: a later shrink stays.
    const QSize small(fitted.width() - 150, fitted.height() - 120);
    sub->resize(small);
    QCoreApplication::processEvents();
    QCOMPARE(sub->size(), small);
    QVERIFY(!mdi.text().contains(QStringLiteral("GEOM fit restored title=Lager ")));
}

void tst_SubWindowGeometry::keptInsideTheViewport_data()
{
    QTest::addColumn<QPoint>("other");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    // The viewport is about 1200 x 820; the other window is 300 x 200.
    QTest::newRow("collision steps up and left") << QPoint(100, 100) << QPoint(100, 100) << QSize(300, 200)
                                                 << QPoint(70, 70);
    // A collision moves the window 30 pixels up and left, as from 100,100 to 70,70. From 20,10
    // that would be -10,-20, so both coordinates are held at 0.
    QTest::newRow("collision near the corner stops at 0") << QPoint(20, 10) << QPoint(20, 10) << QSize(300, 200)
                                                          << QPoint(0, 0);
    QTest::newRow("collision at 0,0 stays") << QPoint(0, 0) << QPoint(0, 0) << QSize(300, 200) << QPoint(0, 0);
    // An x of -1 is a marker, not a position: the exact viewport width is known only once the
    // container is shown, and the test then fills in the real value.
    QTest::newRow("beyond the right edge") << QPoint(0, 0) << QPoint(5000, 40) << QSize(300, 200)
                                           << QPoint(-1, 40);
    // Aligning the right edges would give a negative x, about 1200 - 3000 = -1800. The left edge
    // takes precedence, so x is 0.
    QTest::newRow("wider than the viewport") << QPoint(0, 0) << QPoint(50, 40) << QSize(3000, 200) << QPoint(0, 40);
}

void tst_SubWindowGeometry::keptInsideTheViewport()
{
    QFETCH(QPoint, other);
    QFETCH(QPoint, start);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    ModuleContainer *container = newContainer();
    container->resize(1200, 900);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    QMdiSubWindow *first = container->addWindow(newForm(QStringLiteral("Erstes")), QStringLiteral("Erstes"), nullptr);
    first->setGeometry(QRect(other, QSize(300, 200)));
    FglForm *form = newForm(QStringLiteral("Zweites"));
    QMdiSubWindow *second = container->addWindow(form, QStringLiteral("Zweites"), nullptr);
    second->setGeometry(QRect(start, size));
    const QSize viewport = container->mdiArea()->viewport()->size();
    // Right-aligned position: a viewport 1200 wide and a window 300 wide give x = 900.
    if (expected.x() < 0)
        expected.setX(viewport.width() - size.width());
    // A fit that needs no more room only keeps the window inside.
    container->refitWindowToContent(form, QSize(10, 10));
    QCOMPARE(second->pos(), expected);
    QCOMPARE(first->pos(), other);
}

void tst_SubWindowGeometry::slidingWindowIsRetargetedNotJumped()
{
    // Replaces the value from init() before the container is created; with this one addWindow()
    // leaves a slide running, as checked below.
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"), QStringLiteral("0")));
    ModuleContainer *container = newContainer();
    container->resize(1200, 900);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    FglForm *form = newForm(QStringLiteral("Gleiten"));
    QMdiSubWindow *sub = container->addWindow(form, QStringLiteral("Gleiten"), nullptr);
    // Searched by type among direct children only, so an animation belonging to a widget deeper
    // inside the sub-window is not picked up.
    auto *slide = sub->findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(slide);
    QCOMPARE(slide->state(), QAbstractAnimation::Running);
    // Sends the running slide far past the right edge, so the refit has a target to correct. The y
    // of 40 already fits and must survive.
    slide->setEndValue(QPoint(5000, 40));
    // No events are processed between here and the comparison with during, so the animation's
    // timer cannot move the window; a difference could only come from the refit itself.
    const QPoint during = sub->pos();
    container->refitWindowToContent(form, QSize(10, 10));
    const QPoint inside(container->mdiArea()->viewport()->width() - sub->width(), 40);
    QCOMPARE(slide->endValue().toPoint(), inside);
    QCOMPARE(sub->pos(), during);
    QTRY_COMPARE(sub->pos(), inside);
}

TESK_TEST_MAIN(tst_SubWindowGeometry)
#include "tst_subwindowgeometry.moc"
