// Toasts on a real X server with a window manager: where they stand and stack, how the mouse
// holds them, what a click does, and which window they follow without a parent widget.
#include "TestMain.h"

#include "NotificationManager.h"
#include "Screenshot.h"
#include "ToastWidget.h"

#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <memory>

// Shows toasts through the one shared NotificationManager and compares their place, lifetime,
// signals and colours with values worked out from the window they belong to. Expected places
// follow one rule: 20 pixels from the window's edges, 10 between toasts, the oldest nearest the
// edge. The manager outlives each test, so init() sets its parent, position and limit anew, and
// cleanup() waits for an empty list before the parent window goes. Fading, focus and pointer
// changes arrive through the event loop and are therefore waited for; changes to the list and to
// the stacking are mostly checked at once.
class tst_Toasts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stackAtTheParentsCorner();
    void positions_data();
    void positions();
    void sixthDisplacesTheOldest();
    void hoverHoldsAndLeavingFadesLater();
    void clicks_data();
    void clicks();
    void withoutDurationStays();
    void types_data();
    void types();
    void followsTheActiveWindowThatIsNoDialog();

private:
    NotificationManager *manager() const { return NotificationManager::instance(); }
    // The manager appends new toasts, so the last one is the newest; null when none is listed.
    ToastWidget *newest() const { return manager()->toasts().isEmpty() ? nullptr : manager()->toasts().last(); }
    // Full opacity marks the end of the fade-in.
    static bool fadedIn(const ToastWidget *toast) { return toast->opacity() >= 1.0; }

    // Anchor of the toasts in most tests. The manager holds a plain pointer set in init(), which
    // cleanup() takes back before the window is destroyed.
    std::unique_ptr<QWidget> m_parent;
};

void tst_Toasts::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_Toasts::init()
{
    m_parent = std::make_unique<QWidget>();
    m_parent->setWindowTitle(QStringLiteral("toast parent"));
    m_parent->setGeometry(150, 120, 900, 640);
    m_parent->show();
    // The expected places are computed from the window's global position, so it has to be on the
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    manager()->setParentWidget(m_parent.get());
    // Position and limit are restored here because positions() and sixthDisplacesTheOldest() leave
    // them changed.
    manager()->setPosition(NotificationManager::BottomRight);
    manager()->setMaxVisibleToasts(5);
}

void tst_Toasts::cleanup()
{
    manager()->clearAll();
    // Clearing need not empty the list at once, so wait until no toast is left that could reach
    // into the next test.
    QTRY_VERIFY(manager()->toasts().isEmpty());
    manager()->setParentWidget(nullptr);
    m_parent.reset();
}

void tst_Toasts::stackAtTheParentsCorner()
{
    manager()->showInfo(QStringLiteral("Gespeichert"), 4000);
    manager()->showWarning(QStringLiteral("Bitte schlie\u00dfen Sie zuerst alle Module"), 4000);
    const QList<ToastWidget *> toasts = manager()->toasts();
    QCOMPARE(toasts.size(), 2);
    ToastWidget *first = toasts.at(0);
    ToastWidget *second = toasts.at(1);
    QTRY_VERIFY(first->isVisible() && second->isVisible());

    const QPoint origin = m_parent->mapToGlobal(QPoint(0, 0));
    // The last pixel inside the window, as QRect::right() counts it: a window at x 150 with width
    // 900 ends at 1049.
    const int right = origin.x() + m_parent->width() - 1;
    const int bottom = origin.y() + m_parent->height() - 1;
    QTRY_COMPARE(first->frameGeometry().topLeft(), QPoint(right - first->width() - 20, bottom - 20 - first->height()));
    // The newer toast stands above the older one, measured from its top edge. Each is aligned to
    // the right by its own width, so the left edges differ when the texts do.
    QCOMPARE(second->pos(), QPoint(right - second->width() - 20, first->y() - 10 - second->height()));
    QVERIFY(!first->isActiveWindow() && !second->isActiveWindow());
    // Wait for full opacity, or the screenshot would catch the toast half faded in.
    QTRY_VERIFY(fadedIn(second));
    saveScreenshot(second, QStringLiteral("toast-warning"));

    // A parent set later moves nothing until the next toast.
    QWidget other;
    other.setGeometry(400, 300, 500, 400);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    manager()->setParentWidget(&other);
    QCOMPARE(second->pos(), QPoint(right - second->width() - 20, first->y() - 10 - second->height()));
    // The next toast restacks the whole list, so even the first one jumps to the corner of the
    // other window.
    manager()->showSuccess(QStringLiteral("Fertig"), 4000);
    const QPoint otherOrigin = other.mapToGlobal(QPoint(0, 0));
    QCOMPARE(first->pos(), QPoint(otherOrigin.x() + other.width() - 1 - first->width() - 20,
                                  otherOrigin.y() + other.height() - 1 - 20 - first->height()));
    // The other window is destroyed when this function returns, before cleanup() runs, so the
    // manager must let go of it here.
    manager()->setParentWidget(m_parent.get());
}

void tst_Toasts::positions_data()
{
    // BottomRight is missing because init() sets it and stackAtTheParentsCorner() covers it.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expectedX"); // 0 left, 1 centre, 2 right
    QTest::addColumn<bool>("fromTop");

    QTest::newRow("top right") << int(NotificationManager::TopRight) << 2 << true;
    QTest::newRow("top left") << int(NotificationManager::TopLeft) << 0 << true;
    QTest::newRow("bottom left") << int(NotificationManager::BottomLeft) << 0 << false;
    QTest::newRow("top centre") << int(NotificationManager::TopCenter) << 1 << true;
    QTest::newRow("bottom centre") << int(NotificationManager::BottomCenter) << 1 << false;
}

void tst_Toasts::positions()
{
    QFETCH(int, position);
    QFETCH(int, expectedX);
    QFETCH(bool, fromTop);

    manager()->showInfo(QStringLiteral("eins"), 4000);
    manager()->showInfo(QStringLiteral("zwei"), 4000);
    // Changing the position moves the listed toasts at once.
    manager()->setPosition(NotificationManager::Position(position));
    const QList<ToastWidget *> toasts = manager()->toasts();
    // Global area of the parent; right() and bottom() are its last pixels, so nothing is
    // subtracted for them below.
    const QRect area(m_parent->mapToGlobal(QPoint(0, 0)), m_parent->size());
    for (ToastWidget *toast : toasts) {
        const int w = toast->width();
        // For the centre both halves are rounded down separately: an area from 150 to 1049 has its
        // middle at 599, and a toast 300 wide starts at 449.
        const int x = expectedX == 0 ? area.left() + 20 : expectedX == 2 ? area.right() - w - 20
                                                                         : (area.left() + area.right()) / 2 - w / 2;
        QCOMPARE(toast->x(), x);
    }
    // The oldest toast stays next to the chosen edge, and the stack grows away from it: downwards
    // from the top, upwards from the bottom.
    if (fromTop) {
        QCOMPARE(toasts.at(0)->y(), area.top() + 20);
        QCOMPARE(toasts.at(1)->y(), area.top() + 20 + toasts.at(0)->height() + 10);
    } else {
        QCOMPARE(toasts.at(0)->y(), area.bottom() - 20 - toasts.at(0)->height());
        QCOMPARE(toasts.at(1)->y(), toasts.at(0)->y() - 10 - toasts.at(1)->height());
    }
}

void tst_Toasts::sixthDisplacesTheOldest()
{
    // Duration 0 means no display time, so during this test a toast can only go by being
    // displaced.
    for (int i = 1; i <= 5; ++i)
        manager()->showInfo(QStringLiteral("Meldung %1").arg(i), 0);
    // A toast is deleted after its fade-out. The QPointer then turns null, which the wait further
    // down relies on.
    QPointer<ToastWidget> oldest = manager()->toasts().first();
    const QPoint oldPlace = oldest->pos();
    manager()->showInfo(QStringLiteral("Meldung 6"), 0);

    // The oldest leaves the list at once and fades out where it stood; the others move down.
    const QList<ToastWidget *> toasts = manager()->toasts();
    QCOMPARE(toasts.size(), 5);
    QVERIFY(!toasts.contains(oldest.data()));
    QVERIFY(oldest->isFadingOut());
    QCOMPARE(oldest->pos(), oldPlace);
    // "Meldung 2" now holds the corner. Its top left point equals the old one because the two
    // toasts are the same size; texts of different length would shift it.
    QCOMPARE(toasts.first()->pos(), oldPlace);
    QCOMPARE(toasts.last()->messageLabel()->text(), QStringLiteral("Meldung 6"));
    QTRY_VERIFY(oldest.isNull());
    // The end of the fade-out must not take a second toast from the list, as the oldest had
    // already left it.
    QCOMPARE(manager()->toasts().size(), 5);

    // A lowered limit waits for the next toast; below one counts as one.
    manager()->setMaxVisibleToasts(0);
    QCOMPARE(manager()->maxVisibleToasts(), 1);
    QCOMPARE(manager()->toasts().size(), 5);
    // With a limit of one, all five older toasts leave the list in this single call.
    manager()->showInfo(QStringLiteral("allein"), 0);
    QCOMPARE(manager()->toasts().size(), 1);
}

void tst_Toasts::hoverHoldsAndLeavingFadesLater()
{
    const QPoint away = m_parent->mapToGlobal(QPoint(10, 10));
    // The pointer goes to the parent's top left corner first, so that the toast does not appear
    // under it at the bottom right and start out held.
    QCursor::setPos(away);
    manager()->showInfo(QStringLiteral("Daten gespeichert"), 4000);
    QPointer<ToastWidget> toast = newest();
    // The display time counts from the end of the fade-in.
    QTRY_VERIFY(toast->displayTimer()->isActive());
    QCOMPARE(toast->displayTimer()->interval(), 4000);

    // Entering holds the display time; leaving gives it one more second, not what was left.
    QCursor::setPos(toast->mapToGlobal(toast->rect().center()));
    QTRY_VERIFY(!toast->displayTimer()->isActive());
    QVERIFY(!toast->isFadingOut());
    QCursor::setPos(away);
    QTRY_VERIFY(toast->displayTimer()->isActive());
    QCOMPARE(toast->displayTimer()->interval(), ToastWidget::hoverResumeMs);
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 5000);
}

void tst_Toasts::clicks_data()
{
    QTest::addColumn<bool>("onCloseButton");
    // How often clicked() has to fire: the close button must not count as a click on the toast.
    QTest::addColumn<int>("clicked");
    QTest::newRow("close button: dismissed without clicked") << true << 0;
    QTest::newRow("message text: clicked, then dismissed") << false << 1;
}

void tst_Toasts::clicks()
{
    QFETCH(bool, onCloseButton);
    QFETCH(int, clicked);

    // Without a display time only the click can dismiss the toast.
    manager()->showError(QStringLiteral("Einf\u00fcgen fehlgeschlagen"), 0);
    QPointer<ToastWidget> toast = newest();
    QTRY_VERIFY(fadedIn(toast));
    QSignalSpy clicks(toast.data(), &ToastWidget::clicked);
    QSignalSpy dismissed(toast.data(), &ToastWidget::dismissed);
    // The cast gives both branches a common type, as the button and the label are different widget
    // classes.
    QWidget *target = onCloseButton ? static_cast<QWidget *>(toast->closeButton()) : toast->messageLabel();
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(clicks.size(), clicked);
    QVERIFY(toast->isFadingOut());
    // A second dismissal during the fade-out changes nothing.
    toast->dismiss();
    // wait() needs a new emission, so this also shows that dismissed() comes only after the click
    // has returned, while the toast fades out. The count below shows that the second dismiss()
    // adds none.
    QVERIFY(dismissed.wait(2000));
    QCOMPARE(dismissed.size(), 1);
    QTRY_VERIFY(toast.isNull());
    QVERIFY(manager()->toasts().isEmpty());
}

void tst_Toasts::withoutDurationStays()
{
    manager()->showInfo(QStringLiteral("bleibt"), 0);
    manager()->showInfo(QStringLiteral("bleibt auch"), -5);
    const QList<ToastWidget *> toasts = manager()->toasts();
    // The display timer starts at the end of the fade-in, so checking it any earlier would prove
    // nothing.
    QTRY_VERIFY(fadedIn(toasts.at(0)) && fadedIn(toasts.at(1)));
    QVERIFY(!toasts.at(0)->displayTimer()->isActive());
    QVERIFY(!toasts.at(1)->displayTimer()->isActive());

    // Dismissed while it still fades in, it does not come back for a display time.
    manager()->showInfo(QStringLiteral("kurz"), 50);
    QPointer<ToastWidget> brief = newest();
    // Called right after showing, when the fade-in has not finished. The toast has to disappear
    // for good in spite of its 50 ms of display time.
    brief->dismiss();
    QTRY_VERIFY(brief.isNull());
}

void tst_Toasts::types_data()
{
    // The type is passed as a plain number, so values outside 0 to 3 are possible; the last row
    // expects them to fall back to the information colours with an empty symbol.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("text");

    QTest::newRow("success") << 0 << "\u2713" << "#d4edda" << "#155724";
    QTest::newRow("error") << 1 << "\u2717" << "#f8d7da" << "#721c24";
    QTest::newRow("warning") << 2 << "\u26a0" << "#fff3cd" << "#856404";
    QTest::newRow("information") << 3 << "\u2139" << "#cce5ff" << "#004085";
    QTest::newRow("type 7: information colours, no symbol") << 7 << "" << "#cce5ff" << "#004085";
}

void tst_Toasts::types()
{
    QFETCH(int, type);
    QFETCH(QString, symbol);
    QFETCH(QString, background);
    QFETCH(QString, text);

    manager()->showToast(QStringLiteral("Text"), type, 4000);
    ToastWidget *toast = newest();
    QCOMPARE(toast->symbol(), symbol);
    // QColor::name() returns "#rrggbb" in lower case, so the expected strings have to be written
    // that way.
    QCOMPARE(toast->backgroundColor().name(), background);
    QCOMPARE(toast->textColor().name(), text);
    QVERIFY(!toast->isActiveWindow());
}

void tst_Toasts::followsTheActiveWindowThatIsNoDialog()
{
    // Without a parent widget the manager has to pick the window itself, here the one active when
    // the toast is shown.
    manager()->setParentWidget(nullptr);
    m_parent->activateWindow();
    QTRY_VERIFY(m_parent->isActiveWindow());
    manager()->showInfo(QStringLiteral("eins"), 0);
    QCOMPARE(manager()->anchorWindow(), m_parent.get());
    QVERIFY(manager()->isWatchingFocus());

    // A dialog that becomes active is never the anchor.
    auto dialog = std::make_unique<QDialog>();
    // Gives the dialog something that can take the keyboard focus, so that the manager really sees
    // a focus change and has to turn it down.
    auto *button = new QPushButton(QStringLiteral("OK"), dialog.get());
    dialog->setGeometry(300, 300, 200, 100);
    dialog->show();
    dialog->activateWindow();
    button->setFocus();
    QTRY_VERIFY(dialog->isActiveWindow());
    QCOMPARE(manager()->anchorWindow(), m_parent.get());

    // Another window that takes the focus becomes it, and the watch ends.
    QWidget other;
    auto *field = new QLabel(&other);
    // A label takes no focus by default, and without a focus change the watch would not notice
    // this window.
    field->setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(700, 500, 400, 300);
    other.show();
    other.activateWindow();
    field->setFocus();
    QTRY_COMPARE(manager()->anchorWindow(), &other);
    QVERIFY(!manager()->isWatchingFocus());
    // Still the toast "eins": it was not shown again but moved to the new anchor's corner.
    ToastWidget *toast = newest();
    const QPoint origin = other.mapToGlobal(QPoint(0, 0));
    QCOMPARE(toast->pos(), QPoint(origin.x() + other.width() - 1 - toast->width() - 20,
                                  origin.y() + other.height() - 1 - 20 - toast->height()));

    // With the last toast gone the next one takes the window active at that moment.
    manager()->clearAll();
    QTRY_VERIFY(manager()->toasts().isEmpty());
    m_parent->activateWindow();
    QTRY_VERIFY(m_parent->isActiveWindow());
    manager()->showInfo(QStringLiteral("zwei"), 0);
    QCOMPARE(manager()->anchorWindow(), m_parent.get());

    // No window at all: the corner of the primary screen.
    manager()->clearAll();
    QTRY_VERIFY(manager()->toasts().isEmpty());
    // Every window has to go, or the window manager could activate one that is left and the wait
    // for no active window would fail.
    dialog.reset();
    other.hide();
    m_parent->hide();
    QTRY_VERIFY(!QApplication::activeWindow());
    manager()->showInfo(QStringLiteral("drei"), 0);
    toast = newest();
    // The available geometry leaves out panels and docks. On a free 1920 x 1080 screen right() is
    // 1919 and bottom() 1079, so a toast of 300 x 60 stands at 1599, 999.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(toast->pos(),
             QPoint(screen.right() - toast->width() - 20, screen.bottom() - 20 - toast->height()));
}

TESK_TEST_MAIN(tst_Toasts)
#include "tst_toasts.moc"
