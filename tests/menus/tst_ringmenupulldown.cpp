/*
 * Puts RingMenuPulldown windows through synthetic keys, mouse presses and close calls, and
 * compares what they trigger, how they are labelled and where they are placed. Each test builds
 * its window through Popup, which appends an option's text to a list when that option's action
 * fires, so the list holds the choices in order. The key and close tests wait until the popup is
 * exposed, then poll the list, since an animated click fires late. They let the event loop run and
 * compare once more, which catches a second trigger.
 */
#include "TestMain.h"

#include "Action.h"
#include "RingMenuPulldown.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// The lambdas capture this, so a Popup must stay where it was built: a copy would leave them
// writing into the old list. The destructor body deletes the popup while the list still exists.
struct Popup
{
    RingMenuPulldown *popup = nullptr;
    QStringList triggered;

    explicit Popup(const QStringList &options)
    {
        popup = new RingMenuPulldown(QStringLiteral(" Title "), QString(), QString(), QString(), nullptr);
        int id = 1;
        for (const QString &option : options) {
            popup->createButton(id++, option, QString());
            // Actions are looked up by the option's text in lower case, with any ampersand kept;
            // labelsAndNames checks that rule.
            QAction *action = popup->getAction(option.toLower());
            QObject::connect(action, &QAction::triggered, [this, option] { triggered << option; });
        }
    }
    ~Popup() { delete popup; }

    // Tests index this list by option position, so at(9) is the tenth option.
    QList<QPushButton *> buttons() const { return popup->findChildren<QPushButton *>(); }
};

QStringList numbered(int count)
{
    QStringList options;
    for (int i = 1; i <= count; ++i)
        options << QStringLiteral("Option %1").arg(i);
    return options;
}

} // namespace

class TestRingMenuPulldown : public QObject
{
    Q_OBJECT

private slots:
    void numberKeys_data();
    void numberKeys();
    void closingWithoutChoice_data();
    void closingWithoutChoice();
    void choiceSendsNothingMore_data();
    void choiceSendsNothingMore();
    void labelsAndNames();
    void placement_data();
    void placement();
    void tallPopupGoesToTheTop();
};

// With twelve options the digits cover 1 to 9 and the letters go on from there: a is 10, B is 11,
// C is 12. No option belongs to 0 or D, so these rows expect an empty list.
void TestRingMenuPulldown::numberKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("chosen");

    QTest::newRow("5 gives the fifth") << int(Qt::Key_5) << QStringList{"Option 5"};
    QTest::newRow("B gives the eleventh") << int(Qt::Key_B) << QStringList{"Option 11"};
    QTest::newRow("C gives the twelfth") << int(Qt::Key_C) << QStringList{"Option 12"};
    QTest::newRow("0 is swallowed") << int(Qt::Key_0) << QStringList{};
    QTest::newRow("D is swallowed") << int(Qt::Key_D) << QStringList{};
}

void TestRingMenuPulldown::numberKeys()
{
    QFETCH(int, key);
    QFETCH(QStringList, chosen);

    Popup p(numbered(12));
    QCOMPARE(p.popup->windowTitle(), QStringLiteral("Title"));
    p.popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.popup));
    const QList<QPushButton *> buttons = p.buttons();
    QCOMPARE(buttons.at(9)->shortcut(), QKeySequence(QStringLiteral("a")));
    QTest::keyClick(buttons.first(), Qt::Key(key));
    // A number with its own shortcut clicks through the button's animation.
    QTRY_COMPARE(p.triggered, chosen);
    // In the swallowed rows the poll above succeeds at once, because the list starts empty. This
    // wait outlasts Qt's 100 ms click animation, so a wrong or repeated choice would still show.
    QTest::qWait(150);
    QCOMPARE(p.triggered, chosen);
}

// Both Abbruch and Ende count as exit options and the last one wins. Only without such an option
// does fgl_exit_menu fire, and without either the close stays silent.
void TestRingMenuPulldown::closingWithoutChoice_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("escape clicks the exit option")
        << QStringList{"Drucken", "Ende", "fgl_exit_menu"} << "escape" << QStringList{"Ende"};
    QTest::newRow("escape without one triggers fgl_exit_menu")
        << QStringList{"Drucken", "fgl_exit_menu"} << "escape" << QStringList{"fgl_exit_menu"};
    QTest::newRow("the later of two exit options")
        << QStringList{"Abbruch", "Ende"} << "close" << QStringList{"Ende"};
    QTest::newRow("nothing to send") << QStringList{"Drucken", "Neu"} << "close" << QStringList{};
}

void TestRingMenuPulldown::closingWithoutChoice()
{
    QFETCH(QStringList, options);
    QFETCH(QString, how);
    QFETCH(QStringList, sent);

    Popup p(options);
    p.popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.popup));
    for (QPushButton *button : p.buttons()) {
        // The button is hidden, yet its action must still fire in the second row.
        if (button->text() == QLatin1String("fgl_exit_menu"))
            QVERIFY(button->isHidden());
    }
    if (how == QLatin1String("escape"))
        QTest::keyClick(p.buttons().first(), Qt::Key_Escape);
    else
        p.popup->closeWindow();
    QTRY_COMPARE(p.triggered, sent);
    // Runs once: a second close sends nothing.
    p.popup->closeWindowAndTrigger();
    QTest::qWait(0);
    QCOMPARE(p.triggered, sent);
}

void TestRingMenuPulldown::choiceSendsNothingMore_data()
{
    QTest::addColumn<bool>("byDigit");
    QTest::newRow("by mouse") << false;
    // Through the button's own shortcut, not the popup's key handling: a choice all the same.
    QTest::newRow("by its digit") << true;
}

void TestRingMenuPulldown::choiceSendsNothingMore()
{
    QFETCH(bool, byDigit);
    // Ende is here as bait: a close that missed the earlier choice of Drucken would send it too.
    Popup p({QStringLiteral("Drucken"), QStringLiteral("Ende")});
    p.popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.popup));
    // The mouse branch sends a press without a release, so the choice has to count from the press
    // on.
    if (byDigit)
        QTest::keyClick(p.buttons().first(), Qt::Key_1);
    else
        QTest::mousePress(p.buttons().first(), Qt::LeftButton);
    QTRY_COMPARE(p.triggered, QStringList{QStringLiteral("Drucken")});
    p.popup->closeWindow();
    // A close without a choice would press the exit option now (an animated click).
    for (QPushButton *button : p.buttons())
        QVERIFY2(!button->isDown(), qPrintable(button->text()));
    QTest::qWait(0);
    QCOMPARE(p.triggered, QStringList{QStringLiteral("Drucken")});
}

void TestRingMenuPulldown::labelsAndNames()
{
    Popup p({QStringLiteral("Speichern & Ende"), QStringLiteral("Help")});
    QPushButton *save = p.buttons().first();
    // The ampersand is dropped from the label and leaves two blanks, while the action's name keeps
    // it in lower case. hideButton and showButton go by the label, so the original spelling hides
    // nothing.
    QCOMPARE(save->text(), QStringLiteral("Speichern  Ende"));
    auto *action = qobject_cast<Action *>(save->actions().value(0));
    QCOMPARE(action->name(), QStringLiteral("speichern & ende"));
    p.popup->hideButton(QStringLiteral("Speichern & Ende"));
    QVERIFY(!save->isHidden());
    p.popup->hideButton(QStringLiteral("Speichern  Ende"));
    QVERIFY(save->isHidden());
    p.popup->showButton(QStringLiteral("Speichern  Ende"));
    QVERIFY(!save->isHidden());

    // A key-name option is found under its text.
    QCOMPARE(p.popup->getAction(QStringLiteral("help")), p.buttons().at(1)->actions().value(0));
    QPointer<QAction> placeholder = p.popup->getAction(QStringLiteral("missing"));
    QVERIFY(!qobject_cast<Action *>(placeholder));
    QCOMPARE(RingMenuPulldown::buttonForAction(action), save);
    QCOMPARE(RingMenuPulldown::buttonForAction(nullptr), nullptr);
    // Deleting the popup must take the placeholder action with it, which the QPointer shows by
    // turning null. The pointer is then cleared so that Popup's destructor does not delete twice.
    delete p.popup;
    p.popup = nullptr;
    QVERIFY(!placeholder);
}

// A gap of 5 lies between popup and anchor: 600 - 250 - 5 = 345 on the left, 200 + 100 + 5 = 305
// on the right, where the left would give -55. Vertically the centres meet in whole pixels: 414 -
// 17 = 397.
void TestRingMenuPulldown::placement_data()
{
    QTest::addColumn<QPoint>("anchorAt");
    QTest::addColumn<QPoint>("expected");

    // Popup 250 wide, anchor 100 x 30, first option from y 0 to 35.
    QTest::newRow("left of the anchor") << QPoint(600, 400) << QPoint(345, 397);
    QTest::newRow("right when the left does not fit") << QPoint(200, 400) << QPoint(305, 397);
}

void TestRingMenuPulldown::placement()
{
    QFETCH(QPoint, anchorAt);
    QFETCH(QPoint, expected);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (area.left() != 0 || area.width() < 800 || area.height() < 500)
        QSKIP("needs a screen from x 0, at least 800 x 500");
    QWidget anchor;
    anchor.setFixedSize(100, 30);
    anchor.move(anchorAt);
    anchor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&anchor));
    // The platform may add a frame: put the client area itself at the point.
    anchor.move(anchor.pos() + anchorAt - anchor.mapToGlobal(QPoint(0, 0)));
    QTRY_COMPARE(anchor.mapToGlobal(QPoint(0, 0)), anchorAt);

    Popup p({QStringLiteral("Eins"), QStringLiteral("Zwei")});
    // Fixed sizes keep the expected points independent of the platform's style and fonts.
    for (QPushButton *button : p.buttons())
        button->setFixedHeight(36);
    p.popup->setFixedWidth(250);
    p.popup->anchor = &anchor;
    QVERIFY(p.popup->placeBesideAnchor());
    QCOMPARE(p.popup->pos(), expected);

    // A hidden anchor gives no place, which the return value reports.
    anchor.hide();
    QVERIFY(!p.popup->placeBesideAnchor());
}

// The popup is 100 taller than the screen, so no position fits it. Its top edge must win over the
// requested 300, while x stays as asked.
void TestRingMenuPulldown::tallPopupGoesToTheTop()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Popup p({QStringLiteral("Eins")});
    p.popup->setFixedSize(200, area.height() + 100);
    p.popup->moveInside(QPoint(area.left() + 10, area.top() + 300));
    QCOMPARE(p.popup->pos(), QPoint(area.left() + 10, area.top()));
}

TESK_TEST_MAIN(TestRingMenuPulldown)
#include "tst_ringmenupulldown.moc"
