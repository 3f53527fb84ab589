/*
 * Checks the sub-windows of the MDI area by painting them, closing them and measuring them. The
 * title bar tests draw into an image through a style with fixed button places and then search the
 * pixels; the frame test compares grabbed pictures of real sub-windows. The closing tests watch
 * the return value of close(), the callback and the signals, and the size and trace tests compare
 * results of plain functions. initTestCase() has to store the glow setting before any of this,
 * since it is read once per process.
 */
#include "TestMain.h"

#include "ActiveBorderMdiSubWindow.h"
#include "ContainerManager.h"
#include "FglForm.h"
#include "FglMdiSubWindow.h"
#include "FormLifecycleManager.h"
#include "GeometryTrace.h"
#include "MdiGeometry.h"
#include "MdiSubWindowStyle.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "DisplaySettings.h"
#include "Settings.h"
#include "ThemeColors.h"

#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QStyleOptionTitleBar>

#include <memory>

// What the containers' sub-windows are made of: the painted title bar, the gold frame of the
// active one (the setting is on in this program), the close veto of a form and its callback,
// the size rules and the geometry trace line.
namespace {

// The base style's button places are the style's business; these fix them for the pictures.
class FixedTitleBarStyle : public MdiSubWindowStyle
{
public:
    // Keyed by the sub-control as an int. A control without an entry falls back to the place the
    // base style computes, so a test has to enter each rectangle whose pixels it looks at.
    QHash<int, QRect> rects;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        if (control == CC_TitleBar && rects.contains(int(sub)))
            return rects.value(int(sub));
        return MdiSubWindowStyle::subControlRect(control, option, sub, widget);
    }
};

// `controls` are the parts the bar has and `pressed` those being held down. An empty `pressed`
// gives the normal look.
QImage paintTitleBar(FixedTitleBarStyle &style, QStyle::SubControls controls, QStyle::SubControls pressed,
                     const QString &text = QString())
{
    QImage image(240, 60, QImage::Format_ARGB32);
    // Magenta marks pixels nobody has painted, so a missing background cannot be mistaken for a
    // painted one.
    image.fill(Qt::magenta);
    QStyleOptionTitleBar option;
    option.rect = QRect(0, 0, 240, 60);
    option.state = QStyle::State_Active | QStyle::State_Enabled;
    option.subControls = controls;
    option.activeSubControls = pressed;
    option.text = text;
    QPainter painter(&image);
    style.drawComplexControl(QStyle::CC_TitleBar, &option, &painter, nullptr);
    return image;
}

// The box of pixels inside `area` that are not the background colour.
QRect glyphBox(const QImage &image, const QRect &area, const QColor &background)
{
    // Starts as a null rectangle, and uniting it with the first differing pixel gives that pixel's
    // square. If all pixels have the background colour it stays null, which is what the isNull()
    // checks below rely on.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (QColor(image.pixel(x, y)) != background)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Allows one pixel of difference on each edge, which leaves room for how a line is rasterised.
// right() and bottom() are inclusive edges, left + width - 1, so position and size are both
// covered.
bool near(const QRect &a, const QRect &b)
{
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1
           && std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
}

} // namespace

class tst_MdiSubWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void glyphSquare_data();
    void glyphSquare();
    void pressedButtonIsInverted();
    void missingButtonsAreNotPainted();
    void foreignOptionPaintsNothing();
    void onlyTheActiveSubWindowHasTheGoldFrame();
    void refusingFormKeepsItsSubWindow();
    void closedUtilityWindowCallsBackOnce();
    void targetSize_data();
    void targetSize();
    void geometryTraceLine();
};

// Qt Test calls this before the first test function. The second check reads the setting back
// through the function that reads it, so a value picked up too early shows here and not as a
// missing frame later.
void tst_MdiSubWindows::initTestCase()
{
    // Read once per process: before anything paints.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("activeWindowGlow"), QStringLiteral("1")));
    QVERIFY(TESK::activeWindowGlowEnabled());
}

void tst_MdiSubWindows::glyphSquare_data()
{
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QRect>("square");
    // Side max(6, 2 * shorter / 5) around the centre of the inclusive edges.
    QTest::newRow("20 x 14: the smallest square, 6") << QRect(100, 10, 20, 14) << QRect(106, 13, 6, 6);
    // For 40 x 40 the side is 2 * 40 / 5 = 16; the edges 100 and 139 have their centre at 119, and
    // 119 - 8 = 111. For 20 x 14 above, 2 * 14 / 5 is 5, so the minimum of 6 counts, and the
    // centre 109 less 3 gives 106.
    QTest::newRow("40 x 40: 16") << QRect(100, 10, 40, 40) << QRect(111, 21, 16, 16);
}

void tst_MdiSubWindows::glyphSquare()
{
    QFETCH(QRect, button);
    QFETCH(QRect, square);
    FixedTitleBarStyle style;
    style.rects.insert(int(QStyle::SC_TitleBarMaxButton), button);
    // A label of one pixel in the corner keeps the title text away from the button whose pixels
    // are searched.
    style.rects.insert(int(QStyle::SC_TitleBarLabel), QRect(0, 0, 1, 1));
    const QImage image = paintTitleBar(style, QStyle::SC_TitleBarMaxButton, {});
    const QColor background = ThemeColors::mdiTitleBackground();
    // A point of the bar away from label and button. It must have the background colour first,
    // because glyphBox() takes every other colour for a part of the glyph.
    QCOMPARE(QColor(image.pixel(2, 50)), background);
    const QRect box = glyphBox(image, button, background);
    QVERIFY2(near(box, square), qPrintable(QStringLiteral("glyph %1,%2 %3x%4").arg(box.x()).arg(box.y())
                                               .arg(box.width()).arg(box.height())));
}

void tst_MdiSubWindows::pressedButtonIsInverted()
{
    FixedTitleBarStyle style;
    const QRect close(100, 10, 40, 40);
    style.rects.insert(int(QStyle::SC_TitleBarCloseButton), close);
    style.rects.insert(int(QStyle::SC_TitleBarLabel), QRect(0, 0, 1, 1));
    const QImage image = paintTitleBar(style, QStyle::SC_TitleBarCloseButton, QStyle::SC_TitleBarCloseButton);
    // A pressed button swaps the colours: its surface takes the darkened text colour and its glyph
    // the colour of the bar. The corner pixel (101, 11) lies on the surface, the centre (119, 29)
    // on the crossing of the two strokes.
    const QColor pressed = ThemeColors::mdiTitleTextActive().darker(150);
    QCOMPARE(QColor(image.pixel(close.left() + 1, close.top() + 1)), pressed);
    // The cross in the bar's colour.
    QCOMPARE(QColor(image.pixel(close.center())), ThemeColors::mdiTitleBackground());
}

void tst_MdiSubWindows::missingButtonsAreNotPainted()
{
    FixedTitleBarStyle style;
    const QRect minimise(20, 10, 40, 40);
    const QRect close(100, 10, 40, 40);
    // The minimise button gets a place but is left out of subControls. Its area must stay plain,
    // which shows that subControls decides what is painted and not the presence of a rectangle.
    style.rects.insert(int(QStyle::SC_TitleBarMinButton), minimise);
    style.rects.insert(int(QStyle::SC_TitleBarCloseButton), close);
    style.rects.insert(int(QStyle::SC_TitleBarLabel), QRect(0, 0, 1, 1));
    const QImage image = paintTitleBar(style, QStyle::SC_TitleBarCloseButton, {});
    const QColor background = ThemeColors::mdiTitleBackground();
    QVERIFY(glyphBox(image, minimise, background).isNull());
    QVERIFY(!glyphBox(image, close, background).isNull());
}

void tst_MdiSubWindows::foreignOptionPaintsNothing()
{
    MdiSubWindowStyle style;
    QImage image(50, 20, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    // A plain QStyleOptionComplex is not a title bar option, so qstyleoption_cast yields null for
    // it. The style must then leave the image as it was, entirely magenta.
    QStyleOptionComplex option;
    option.rect = image.rect();
    QPainter painter(&image);
    style.drawComplexControl(QStyle::CC_TitleBar, &option, &painter, nullptr);
    painter.end();
    QVERIFY(glyphBox(image, image.rect(), QColor(Qt::magenta)).isNull());
}

void tst_MdiSubWindows::onlyTheActiveSubWindowHasTheGoldFrame()
{
    // Each kind in an area of its own, as the active one and as an inactive one beside another.
    auto picture = [](QMdiSubWindow *sub, bool active) {
        auto *area = new QMdiArea;
        // The area deletes itself on close(), and with it the two sub-windows it has taken over.
        // The picture therefore has to be grabbed before close(), and the caller must not use
        // `sub` afterwards.
        area->setAttribute(Qt::WA_DeleteOnClose);
        area->resize(600, 400);
        auto *other = area->addSubWindow(new QWidget);
        sub->setWidget(new QWidget);
        area->addSubWindow(sub);
        area->show();
        // The two lie side by side, 10 to 209 and from 250 on, so neither covers the other. The
        // same geometry in each call makes the pictures comparable pixel by pixel.
        other->setGeometry(250, 10, 200, 150);
        sub->setGeometry(10, 10, 200, 150);
        area->setActiveSubWindow(active ? sub : other);
        const QImage image = sub->grab().toImage();
        if (active)
            saveScreenshot(area, QStringLiteral("mdi-active-sub-window-glow"));
        area->close();
        return image;
    };
    const QImage active = picture(new ActiveBorderMdiSubWindow, true);
    // The first comparison shows that the active frame differs from a plain sub-window at all; the
    // pixels one step inside the left, right and bottom edges then show that it is gold. The last
    // comparison demands that an inactive one looks exactly like a plain one.
    QVERIFY(active != picture(new QMdiSubWindow, true));
    const QColor gold = ThemeColors::brandingGold();
    QCOMPARE(QColor(active.pixel(1, active.height() / 2)), gold);
    QCOMPARE(QColor(active.pixel(active.width() - 2, active.height() / 2)), gold);
    QCOMPARE(QColor(active.pixel(active.width() / 2, active.height() - 2)), gold);
    QCOMPARE(picture(new ActiveBorderMdiSubWindow, false), picture(new QMdiSubWindow, false));
}

void tst_MdiSubWindows::refusingFormKeepsItsSubWindow()
{
    // Switched on before the handler creates its window and switched off again at the end, because
    // the manager is a single instance shared with the tests that follow.
    ContainerManager::instance()->setMdiEnabled(true);
    ScreenHandler handler;
    handler.createWindow("w_cust", "", 0, 0, 0, 0, "1", "1");
    FglForm *form = handler.currForm();
    handler.setFormOpts("INPUT", true, 0);
    handler.waitForEvent();
    // Declared after the handler and so destroyed before it: the area takes the sub-window and the
    // form with it while the handler still exists.
    QMdiArea area;
    auto *sub = new FglMdiSubWindow;
    int calls = 0;
    sub->setCloseCallback([&calls](bool) { ++calls; });
    sub->setWidget(form);
    area.addSubWindow(sub);
    area.show();
    QSignalSpy replies(&handler, &ScreenHandler::fglFormResponse);
    // close() returns false when the close event is refused. The sub-window must then still be
    // visible, and the callback, which belongs to a real close, must not have run.
    QVERIFY(!sub->close());
    QVERIFY(sub->isVisible());
    QCOMPARE(calls, 0);
    // The form asked its program instead.
    QCOMPARE(replies.size(), 1);
    QVERIFY(replies.first().first().toString().contains(QLatin1String("INTERRUPT")));

    // Once the program closes it, the sub-window goes, still without the callback.
    form->setAllowClose(true);
    QVERIFY(sub->close());
    QCOMPARE(calls, 0);
    ContainerManager::instance()->setMdiEnabled(false);
}

void tst_MdiSubWindows::closedUtilityWindowCallsBackOnce()
{
    QMdiArea area;
    auto *other = new ActiveBorderMdiSubWindow;
    other->setWidget(new QWidget);
    auto *sub = new ActiveBorderMdiSubWindow;
    sub->setWidget(new QWidget);
    QList<bool> calls;
    sub->setCloseCallback([&calls](bool wasCurrent) { calls << wasCurrent; });
    area.addSubWindow(other);
    area.addSubWindow(sub);
    area.show();
    area.setActiveSubWindow(sub);
    // Activation may arrive through the event loop, so the test waits for it. The callback's
    // argument is only certain to be true once `sub` is the current sub-window.
    QTRY_COMPARE(area.currentSubWindow(), sub);
    QVERIFY(sub->close());
    // Comparing the whole list checks two things at once: the callback ran exactly once, and it
    // reported the window as the current one.
    QCOMPARE(calls, QList<bool>{true});
}

void tst_MdiSubWindows::targetSize_data()
{
    QTest::addColumn<QSize>("base");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<int>("minimumHeight");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<bool>("withFrame"); // the result adds the frame to the content
    QTest::addColumn<QSize>("result");   // without the frame part
    // A content size of (-1, -1) is invalid and means there is none. The base 300 x 100 is then
    // raised to the minimum height of 180, and the viewport of 800 x 600 has nothing to cut.
    QTest::newRow("no content: base, at least the minimum height")
        << QSize(300, 100) << QSize(-1, -1) << 180 << QSize(800, 600) << false << QSize(300, 180);
    // The width 900 is cut to the viewport's 800; the height 100 fits and stays.
    QTest::newRow("no content, limited by the viewport")
        << QSize(900, 100) << QSize(-1, -1) << 0 << QSize(800, 600) << false << QSize(800, 100);
    // A viewport this narrow is not taken as a limit in either direction: the height 900 also
    // stays, although the viewport is only 800 high.
    QTest::newRow("viewport 100 wide limits nothing")
        << QSize(900, 900) << QSize(-1, -1) << 0 << QSize(100, 800) << false << QSize(900, 900);
    QTest::newRow("content wins over a smaller base")
        << QSize(100, 100) << QSize(400, 300) << 0 << QSize(1000, 1000) << true << QSize(400, 300);
}

void tst_MdiSubWindows::targetSize()
{
    QFETCH(QSize, base);
    QFETCH(QSize, content);
    QFETCH(int, minimumHeight);
    QFETCH(QSize, viewport);
    QFETCH(bool, withFrame);
    QFETCH(QSize, result);
    QMdiArea area;
    auto *sub = area.addSubWindow(new QWidget);
    // The frame's size depends on the platform's style, so it is measured on the same sub-window
    // and added to the expected size instead of being written into the rows.
    const QSize frame = withFrame ? mdiFrameOverhead(sub) : QSize(0, 0);
    QCOMPARE(mdiSubWindowTarget(sub, base, content, minimumHeight, viewport), result + frame);
    QCOMPARE(mdiFrameOverhead(nullptr), QSize(0, 0));
}

void tst_MdiSubWindows::geometryTraceLine()
{
    // A missing widget still gives a line, but an empty context gives an empty string even then.
    QCOMPARE(geometryTrace("form/x", nullptr), QStringLiteral("GEOMTRACE form/x widget=null"));
    QCOMPARE(geometryTrace("", nullptr), QString());
    QWidget window;
    // A negative position appears with its own sign and a positive one with a plus, so -8, 20
    // becomes 640x480-8+20. The window has not been shown and has no native handle yet, hence
    // "(no-handle)".
    window.setGeometry(-8, 20, 640, 480);
    QCOMPARE(geometryTrace("form/applyVisualMaximize entry", &window),
             QStringLiteral("GEOMTRACE form/applyVisualMaximize entry geom=640x480-8+20 frame=640x480-8+20 "
                            "margins_used=0,0,0,0 margins_platform=(no-handle) margins_derived=0,0,0,0 "
                            "maximized=0 visible=0"));
    // A native window without frame margins: the derived ones count.
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.show();
    // The platform's margins can be asked for only once the native window exists. The values of
    // the derived margins are left open, and just the text around them is checked.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString shown = geometryTrace("container/restoreSettings", &window);
    QVERIFY2(shown.contains(QLatin1String(" margins_platform=0,0,0,0 [null->fallback] margins_derived=")),
             qPrintable(shown));
    QVERIFY2(shown.endsWith(QLatin1String("maximized=0 visible=1")), qPrintable(shown));
}

TESK_TEST_MAIN(tst_MdiSubWindows)
#include "tst_mdisubwindows.moc"
