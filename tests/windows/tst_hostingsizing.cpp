/*
 * Builds hosting windows through a fixture, gives them forms with chosen minimum sizes, and
 * compares window geometry, scroll bar policies and stored settings with worked-out pixel values.
 * Qt Test pairs a function ending in _data with the test of the same name, which then runs once
 * per row. Order matters around the first form added: that is when a window takes its settings key
 * and restores stored geometry, so settings must be prepared before it. Changes that may arrive
 * through the event loop are awaited with the QTRY macros.
 */
#include "TestMain.h"

#include "FormLifecycleManager.h"
#include "HostingFixture.h"
#include "LogTail.h"
#include "ResizeGrip.h"
#include "Settings.h"

#include <QScreen>
#include <QScrollArea>
#include <QThread>

// A hosting window sizes itself to its page within the screen: it grows for a bigger form,
// returns to its earlier size when a child's tab closes, scrolls a page larger than the screen,
// moves left rather than past the screen's edge, is resized by its own grips, and keeps its
// geometry per first form. The screen is the offscreen platform's, without a window manager.
namespace {

// The screen's area without reserved parts such as task bars. Its left and top need not be 0, so
// tests add them to their own offsets.
QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class tst_HostingSizing : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every data row as well, so rows share no windows
    // or settings.
    void init();
    void cleanup();

    void childTabReturnsTheWindowToItsSize_data();
    void childTabReturnsTheWindowToItsSize();
    void pageLargerThanTheScreenScrolls_data();
    void pageLargerThanTheScreenScrolls();
    void growingPastTheEdgeMovesLeft_data();
    void growingPastTheEdgeMovesLeft();
    void leftGripStopsAtTheLeastWidth();
    void gripsVanishWhileMaximized();
    void geometryIsKeptPerFirstForm();
    void storedGeometryOffScreenIsClamped();
    void saveAllFromAnotherThreadWaitsForTheSave();

private:
    std::unique_ptr<HostingFixture> m_fixture;
};

void tst_HostingSizing::init()
{
    // Geometry stored by an earlier test would otherwise be restored into this one's windows.
    TESK::resetSettingsIni();
    m_fixture = std::make_unique<HostingFixture>();
}

void tst_HostingSizing::cleanup()
{
    m_fixture.reset();
}

void tst_HostingSizing::childTabReturnsTheWindowToItsSize_data()
{
    QTest::addColumn<bool>("childActive");
    QTest::newRow("the child's tab is the current one: the size before it") << true;
    QTest::newRow("another tab is current: the size stays") << false;
}

// The window notes its size when the child's tab is added and goes back to it only if that tab is
// the current one at the close.
void tst_HostingSizing::childTabReturnsTheWindowToItsSize()
{
    QFETCH(bool, childActive);
    ScreenHandler *parent = m_fixture->program(10);
    ScreenHandler *child = m_fixture->program(20, parent, true);
    HostingWindow *window = m_fixture->window();
    FglForm *parentForm = m_fixture->form(parent, QStringLiteral("f_parent"));
    HostingFixture::add(window, parentForm);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize before = window->size();

    FglForm *childForm = m_fixture->form(child, QStringLiteral("f_child"));
    // A program window spends 87 pixels of height and no width around its page. A window 500 high
    // thus has a page of 413; a minimum of 463 asks for 50 more, and the extra 60 of width reach
    // the window in full.
    childForm->setMinimumSize(before.width() + 60, before.height() - 87 + 50);
    HostingFixture::add(window, childForm);
    QTRY_VERIFY(window->width() >= before.width() + 60);
    const QSize grown = window->size();
    // The size to return to is kept with the child's tab, taken before the growth.
    QCOMPARE(window->tabInfo(childForm).sizeBefore, before);

    if (!childActive)
        window->setActiveForm(parentForm);
    FormLifecycleManager::instance()->forceClose(childForm);
    if (childActive) {
        QTRY_COMPARE(window->size(), before);
    } else {
        // A wrong resize could still be waiting in the event loop; without this round the check
        // would pass before it happened.
        QCoreApplication::processEvents();
        QCOMPARE(window->size(), grown);
    }
}

void tst_HostingSizing::pageLargerThanTheScreenScrolls_data()
{
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("tall");
    // Each row exceeds the screen in one direction only, so the other direction shows the normal
    // behaviour beside it.
    QTest::newRow("wider than the screen") << QSize(3000, 200) << true << false;
    QTest::newRow("taller than the screen") << QSize(300, 3000) << false << true;
}

void tst_HostingSizing::pageLargerThanTheScreenScrolls()
{
    QFETCH(QSize, minimum);
    QFETCH(bool, wide);
    QFETCH(bool, tall);
    ScreenHandler *program = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    FglForm *form = m_fixture->form(program, QStringLiteral("f_big"));
    form->setMinimumSize(minimum);
    HostingFixture::add(window, form);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->pageTooWide(), wide);
    QCOMPARE(window->pageTooTall(), tall);
    // The window stays on the screen and the page scrolls in that direction.
    QVERIFY(window->width() <= available().width());
    QVERIFY(window->height() <= available().height());
    auto *scroll = window->findChild<QScrollArea *>();
    QCOMPARE(scroll->horizontalScrollBarPolicy(), wide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    QCOMPARE(scroll->verticalScrollBarPolicy(), tall ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

    // The second half checks growBy(): a direction that scrolls takes no growth. From 400x300, the
    // wide row ends at 400x340 and the tall row at 450x300.
    window->resize(400, 300);
    // Read back because a minimum size can hold the window above the size asked for.
    const QSize start = window->size();
    window->growBy(QSize(50, 40));
    QCOMPARE(window->width(), start.width() + (wide ? 0 : 50));
    QCOMPARE(window->height(), start.height() + (tall ? 0 : 40));
}

void tst_HostingSizing::growingPastTheEdgeMovesLeft_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("growth");
    QTest::addColumn<int>("newLeft");
    QTest::addColumn<int>("newWidth");
    // Rows are built from the screen's width. With room 1000 the first starts at 600, 400 wide;
    // grown to 600 it would end at 1200, so it moves left by 200 to 400.
    const int room = available().width();
    QTest::newRow("moves left by the overshoot") << room - 400 << 400 << 200 << room - 600 << 600;
    // With room 1000: 900 wide at 30, growing by 300, would need 1200. The left edge stops at 0
    // and the width is cut to 1000.
    QTest::newRow("never past the left edge") << 30 << room - 100 << 300 << 0 << room;
    QTest::newRow("room enough: stays") << 10 << 400 << 100 << 10 << 500;
}

void tst_HostingSizing::growingPastTheEdgeMovesLeft()
{
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(int, growth);
    QFETCH(int, newLeft);
    QFETCH(int, newWidth);
    ScreenHandler *program = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    FglForm *form = m_fixture->form(program, QStringLiteral("f_edge"));
    // A small minimum keeps the form from holding the window wider than the row's starting width.
    form->setMinimumSize(100, 100);
    HostingFixture::add(window, form);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->setGeometry(available().left() + left, available().top() + 50, width, 300);
    // The expected values assume this exact starting width, so it is checked before growing.
    QCOMPARE(window->width(), width);
    window->growBy(QSize(growth, 0));
    QCOMPARE(window->x(), available().left() + newLeft);
    QCOMPARE(window->width(), newWidth);
}

// Drags the left grip far past the right edge: the right edge must stay where it is while the
// width shrinks to its limit.
void tst_HostingSizing::leftGripStopsAtTheLeastWidth()
{
    ScreenHandler *program = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    FglForm *form = m_fixture->form(program, QStringLiteral("f_grip"));
    HostingFixture::add(window, form);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->setMinimumSize(0, 0);
    window->setGeometry(50, 50, 600, 400);
    // QRect::right() is the last pixel inside: 50 + 600 - 1 = 649.
    const int right = window->geometry().right();
    ResizeGrip *grip = nullptr;
    for (QWidget *candidate : window->grips()) {
        // Compared for equality, since a corner grip's edges would hold the left edge together
        // with a second one.
        if (static_cast<ResizeGrip *>(candidate)->edges() == Qt::LeftEdge)
            grip = static_cast<ResizeGrip *>(candidate);
    }
    QVERIFY(grip);
    // Both corners are inside the rectangle. At height 400 the grip covers x 0 to 4 and y 32 to
    // 387, which leaves the lowest 12 pixels free.
    QCOMPARE(grip->geometry(), QRect(QPoint(0, 32), QPoint(4, window->height() - 13)));
    QCOMPARE(grip->cursor().shape(), Qt::SizeHorCursor);
    // No window manager here: the grip follows the pointer itself.
    const QPoint press(2, 100);
    QTest::mousePress(grip, Qt::LeftButton, {}, press);
    QTest::mouseMove(grip, press + QPoint(2000, 0));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, press + QPoint(2000, 0));
    // Right minus left is the least width: 200, or the window's own minimum when larger.
    QCOMPARE(window->geometry().right(), right);
    // With right at 649 and a least distance of 200, left stops at 449; pixels 449 to 649 make a
    // width of 201, hence the 1 added.
    QCOMPARE(window->width(), std::max(200, window->minimumWidth()) + 1);
}

void tst_HostingSizing::gripsVanishWhileMaximized()
{
    ScreenHandler *program = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    HostingFixture::add(window, m_fixture->form(program, QStringLiteral("f_max")));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->grips().size(), 8);
    // Taken before maximizing, as the value the maximized window must still report.
    const QSize normalPage = window->normalPageViewportSize();
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    // isHidden() asks whether the grip itself was hidden, independent of whether its window is on
    // screen.
    for (QWidget *grip : window->grips())
        QVERIFY(grip->isHidden());
    // The form keeps its normal page size while the window is maximized.
    QCOMPARE(window->normalPageViewportSize(), normalPage);
    window->showNormal();
    QTRY_VERIFY(!window->isMaximized());
    for (QWidget *grip : window->grips())
        QVERIFY(!grip->isHidden());
}

// Follows one key through a first restore that finds nothing, a save while maximized, and a second
// restore in a new window.
void tst_HostingSizing::geometryIsKeptPerFirstForm()
{
    LogTail log(QStringLiteral("settings.log"));
    ScreenHandler *program = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    HostingFixture::add(window, m_fixture->form(program, QStringLiteral("f_kunde")));
    // A second form must not change the key, which stays with the first one.
    HostingFixture::add(window, m_fixture->form(program, QStringLiteral("f_other")));
    QCOMPARE(window->geometryKey(), QStringLiteral("HostingWindow--f_kunde"));
    QVERIFY(log.contains(QStringLiteral("HOSTING first key=HostingWindow--f_kunde form=")));
    QVERIFY(log.contains(QStringLiteral("HOSTING restore key=HostingWindow--f_kunde saved=0 ")));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The normal geometry is set before maximizing; the saved posX of 40 and width of 520 show
    // that it is stored, not the maximized size.
    window->setGeometry(40, 30, 520, 420);
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    HostingWindow::saveAllGeometrySettings();
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(QStringLiteral("HostingWindow--f_kunde"));
    QCOMPARE(saved.value(QStringLiteral("windowIsMaximized")), QStringLiteral("1"));
    QCOMPARE(saved.value(QStringLiteral("posX")), QStringLiteral("40"));
    QCOMPARE(saved.value(QStringLiteral("width")), QStringLiteral("520"));
    QVERIFY(log.contains(QStringLiteral("HOSTING save key=HostingWindow--f_kunde ")));

    // The next window for that form comes back there, maximized.
    HostingWindow *again = m_fixture->window();
    HostingFixture::add(again, m_fixture->form(program, QStringLiteral("f_kunde")));
    // The saved=1 in this text keeps the first window's restore line, logged with saved=0, from
    // matching.
    QVERIFY(log.contains(QStringLiteral("HOSTING restore key=HostingWindow--f_kunde saved=1 applied=40,30 520x420 maximized=1")));
    // The state is set by adding the form; this window has not been shown.
    QVERIFY(again->windowState() & Qt::WindowMaximized);
}

void tst_HostingSizing::storedGeometryOffScreenIsClamped()
{
    const QRect screen = available();
    QHash<QString, QVariant> stored{{QStringLiteral("posX"), QStringLiteral("9000")},
                                    {QStringLiteral("posY"), QStringLiteral("9000")},
                                    {QStringLiteral("width"), QStringLiteral("300")},
                                    {QStringLiteral("height"), QStringLiteral("200")}};
    // Must be written before the form is added, because adding it triggers the restore.
    QVERIFY(TESK::writeSettingsToIni(QStringLiteral("HostingWindow--f_far"), stored));
    LogTail log(QStringLiteral("settings.log"));
    ScreenHandler *program = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    HostingFixture::add(window, m_fixture->form(program, QStringLiteral("f_far")));
    // The stored size is kept and only the position moves. A 300 wide window ending on the last
    // column starts at right - 299: with right at 799 that is 500, and 500 + 300 - 1 = 799. The
    // height works alike with 199.
    const QString applied = QStringLiteral("HOSTING restore key=HostingWindow--f_far saved=1 applied=%1,%2 300x200 maximized=0")
                                .arg(screen.right() - 299)
                                .arg(screen.bottom() - 199);
    QVERIFY2(log.contains(applied), qPrintable(log.text()));
}

// Three windows cover the cases: one shown with a form is saved, one never shown leaves no entry,
// and one without a form must not disturb the save.
void tst_HostingSizing::saveAllFromAnotherThreadWaitsForTheSave()
{
    ScreenHandler *program = m_fixture->program(10);
    HostingWindow *shown = m_fixture->window();
    HostingFixture::add(shown, m_fixture->form(program, QStringLiteral("f_shown")));
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    shown->setGeometry(60, 70, 480, 360);
    HostingWindow *hidden = m_fixture->window();
    HostingFixture::add(hidden, m_fixture->form(program, QStringLiteral("f_hidden")));
    HostingWindow *empty = m_fixture->window();
    empty->show();

    // Written by the thread and read here only after it has finished, so no lock is needed.
    QString seenByThread;
    std::unique_ptr<QThread> thread(QThread::create([&seenByThread] {
        HostingWindow::saveAllGeometrySettings();
        // Read right after the call returns: the file already holds the window's place.
        seenByThread = TESK::readSettingsFromIni(QStringLiteral("HostingWindow--f_shown"), QStringLiteral("posX"));
    }));
    thread->start();
    // Keeps this thread's event loop running meanwhile. Blocking in QThread::wait() would hold up
    // a save that is passed to this thread, and the caller waiting for it.
    QTRY_VERIFY(thread->isFinished());
    QCOMPARE(seenByThread, QStringLiteral("60"));
    QVERIFY(TESK::readSettingsGroupFromIni(QStringLiteral("HostingWindow--f_hidden")).isEmpty());
}

TESK_TEST_MAIN(tst_HostingSizing)
#include "tst_hostingsizing.moc"
