/*
 * Steps a splash window by hand through its fade in, progress animation and fade out, and compares
 * opacity, geometry and pixels after known step counts. The tests call the step methods directly
 * instead of waiting for the timers, and read the timers only to see whether a phase is running,
 * so the counts are exact. Each test builds its own SplashScreen and releases it before it
 * returns; the single-instance test depends on that, as it expects no instance when it begins.
 */
#include "TestMain.h"

#include "Screenshot.h"
#include "SplashScreen.h"

#include <QTimer>

#include <cmath>
#include <memory>

// The splash window's fades, progress segment, layout and single instance, driven step by step.
class tst_SplashScreen : public QObject
{
    Q_OBJECT

private slots:
    void fadeInReachesFullOpacityOnStep17();
    void finishWhileFadingIn_data();
    void finishWhileFadingIn();
    void progressSegment_data();
    void progressSegment();
    void layoutWithPictures();
    void statusLineAndPicture();
    void instanceFollowsTheNewest();
    void givesWayToWindowsThatWaitForTheUser_data();
    void givesWayToWindowsThatWaitForTheUser();
};

void tst_SplashScreen::fadeInReachesFullOpacityOnStep17()
{
    SplashScreen splash;
    splash.showSplash();
    QVERIFY(splash.isVisible());
    QVERIFY(splash.fadeInTimer()->isActive());
    QVERIFY(splash.animationTimer()->isActive());
    QCOMPARE(splash.opacity(), 0.0);
    // The count fits steps of 0.06: 16 of them give 0.96, and the 17th would pass 1.0, so the
    // opacity has to stop at exactly 1.0 there.
    for (int step = 1; step < 17; ++step)
        splash.fadeInStep();
    QVERIFY(splash.opacity() < 1.0);
    splash.fadeInStep();
    QCOMPARE(splash.opacity(), 1.0);
    QVERIFY(!splash.fadeInTimer()->isActive());
}

void tst_SplashScreen::finishWhileFadingIn_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("fadeInSteps");
    QTest::newRow("never shown: closes at the first step") << false << 0;
    QTest::newRow("half faded in") << true << 8;
    QTest::newRow("fully shown") << true << 20;
}

void tst_SplashScreen::finishWhileFadingIn()
{
    QFETCH(bool, shown);
    QFETCH(int, fadeInSteps);

    SplashScreen splash;
    if (shown)
        splash.showSplash();
    for (int i = 0; i < fadeInSteps; ++i)
        splash.fadeInStep();
    const double reached = splash.opacity();
    splash.finish(nullptr);
    QVERIFY(!splash.fadeInTimer()->isActive());
    QVERIFY(splash.fadeOutTimer()->isActive());
    // The fade out starts from the opacity reached, in steps of 0.06. From 1.0 the quotient is
    // 16.67, so 17 steps; from 0.48 it is 8, and the 1e-9 keeps a quotient a hair above 8 from
    // rounding up to 9. An opacity of 0 still gets the one step that closes the window.
    const int bound = std::max(1, int(std::ceil(reached / 0.06 - 1e-9)));
    int steps = 0;
    // The loop lets one step more than the bound through, so a fade that is too long ends with
    // bound + 1 and fails the check below instead of running on.
    while (splash.fadeOutTimer()->isActive() && steps <= bound) {
        splash.fadeOutStep();
        ++steps;
    }
    QVERIFY2(steps <= bound, qPrintable(QString::number(steps)));
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.animationTimer()->isActive());
    // Closed, not destroyed: it can be shown again from transparent.
    splash.showSplash();
    QCOMPARE(splash.opacity(), 0.0);
    QVERIFY(splash.isVisible());
}

void tst_SplashScreen::progressSegment_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QRect>("segment");
    // A step adds 2 to the progress. The rows fit a segment 60 wide whose right end lies at 200 +
    // progress * 260 / 100, clipped to a bar from x 200 to 400: progress 50 gives 330 and a left
    // edge of 270; progress 98 gives 454 and 394, cut to a width of 6.
    QTest::newRow("progress 0 is fully clipped") << 0 << QRect();
    QTest::newRow("progress 2 shows its tip") << 1 << QRect(200, 340, 5, 4);
    QTest::newRow("progress 50") << 25 << QRect(270, 340, 60, 4);
    QTest::newRow("progress 98 runs out at the right") << 49 << QRect(394, 340, 6, 4);
    QTest::newRow("wraps to 0 after 50 steps") << 50 << QRect();
}

void tst_SplashScreen::progressSegment()
{
    QFETCH(int, steps);
    QFETCH(QRect, segment);
    SplashScreen splash;
    splash.startAnimation();
    for (int i = 0; i < steps; ++i)
        splash.animationStep();
    // Empty rectangles can differ in their coordinates, so the exact values are compared only for
    // a visible segment.
    QCOMPARE(splash.progressSegmentRect().isEmpty(), segment.isEmpty());
    if (!segment.isEmpty())
        QCOMPARE(splash.progressSegmentRect(), segment);
}

void tst_SplashScreen::layoutWithPictures()
{
    // The built-in logo (108 x 45) is 120 wide at 50 high, the picture (200 x 200) 200 at 200;
    // both are centred as one row with 15 between them.
    SplashScreen splash;
    QCOMPARE(splash.size(), QSize(600, 400));
    // The row is 120 + 15 + 200 = 335 wide and starts at (600 - 335) / 2, rounded down to 132; the
    // picture follows at 132 + 120 + 15 = 267. Both end at y 280.
    QCOMPARE(splash.logoRect(), QRect(132, 230, 120, 50));
    QCOMPARE(splash.pictureRect(), QRect(267, 80, 200, 200));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
}

void tst_SplashScreen::statusLineAndPicture()
{
    SplashScreen splash;
    const QImage empty = splash.grab().toImage();
    splash.setStatusMessage(QStringLiteral("Checking for updates..."));
    QCOMPARE(splash.statusMessage(), QStringLiteral("Checking for updates..."));
    // The bar moves between the two grabs, which is why the comparison for equality stops at y
    // 330, above the segment at 340.
    for (int i = 0; i < 10; ++i)
        splash.animationStep();
    const QImage withText = splash.grab().toImage();
    // Below the bar only the status line differs.
    QCOMPARE(empty.copy(0, 0, 600, 330), withText.copy(0, 0, 600, 330));
    QVERIFY(empty.copy(50, 352, 500, 30) != withText.copy(50, 352, 500, 30));
    QCOMPARE(withText.pixelColor(20, 35), QColor(QStringLiteral("#D4AF37")));
    saveScreenshot(&splash, QStringLiteral("splash-status-line"));
}

void tst_SplashScreen::instanceFollowsTheNewest()
{
    QCOMPARE(SplashScreen::instance(), nullptr);
    auto first = std::make_unique<SplashScreen>();
    QCOMPARE(SplashScreen::instance(), first.get());
    auto second = std::make_unique<SplashScreen>();
    QCOMPARE(SplashScreen::instance(), second.get());
    // The older one goes first: its destructor must leave the pointer alone, which by now belongs
    // to the second.
    first.reset();
    QCOMPARE(SplashScreen::instance(), second.get());
    second.reset();
    QCOMPARE(SplashScreen::instance(), nullptr);
}

TESK_TEST_MAIN(tst_SplashScreen)
#include "tst_splashscreen.moc"

void tst_SplashScreen::givesWayToWindowsThatWaitForTheUser_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("givesWay");
    QTest::newRow("a question") << int(Qt::Dialog) << true;
    QTest::newRow("an editor window") << int(Qt::Window) << true;
    // A toast or a tool window does not wait for anybody.
    QTest::newRow("a toast") << int(Qt::ToolTip | Qt::FramelessWindowHint) << false;
    QTest::newRow("a tool window") << int(Qt::Tool) << false;
}

void tst_SplashScreen::givesWayToWindowsThatWaitForTheUser()
{
    QFETCH(int, flags);
    QFETCH(bool, givesWay);
    SplashScreen splash;
    splash.showSplash();
    // More calls than the 17 of a full fade in, so the splash is opaque before the other window
    // appears.
    for (int i = 0; i < 20; ++i)
        splash.fadeInStep();
    QWidget window(nullptr, Qt::WindowFlags(flags));
    // The fade out has to start within show(), as the timer is read right after it.
    window.show();
    QCOMPARE(splash.fadeOutTimer()->isActive(), givesWay);
    while (splash.fadeOutTimer()->isActive())
        splash.fadeOutStep();
    QCOMPARE(splash.isVisible(), !givesWay);
    // It does not come back for the next window, and a closed splash watches nothing.
    window.hide();
    window.show();
    QCOMPARE(splash.isVisible(), !givesWay);
    QVERIFY(!splash.fadeOutTimer()->isActive() || !givesWay);
}
