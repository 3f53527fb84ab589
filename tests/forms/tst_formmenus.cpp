/*
 * Drives a form's menus directly and checks the result through its getters and through the state
 * and parents of the widgets. Before each case init builds a new form, and two helpers supply it:
 * one only creates a ring menu, which the case hands over with setMenu, the other also installs
 * its panel. Deletions are watched through QPointer, which turns null when the object dies. The
 * container case and the one with its own central widget work on other forms.
 */
#include "TestMain.h"

#include "Action.h"
#include "ActionMenu.h"
#include "FglForm.h"
#include "FormFixture.h"
#include "RingMenu.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

#include <memory>

// The form's ring-menu stack, its action panel and how the two take turns.
class tst_FormMenus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bottomRingMenuIsNeverRemoved();
    void nestedMenusEndBackToTheBottom();
    void ringMenuAndPanelTakeTurns();
    void withoutRingMenuNothingSwitches();
    void newPanelReplacesTheOld();
    void minimumHeightsInAContainer();
    void minimumHeightsOutsideAreLeftAlone();
    void positionsAreStoredInLowerCase();
    void menusOnAFormWithItsOwnCentralWidget();

private:
    RingMenu *ringMenu(const QString &title);
    ActionMenu *panelWithButtons(int count);
    std::unique_ptr<FglForm> form;
};

void tst_FormMenus::init()
{
    form = std::make_unique<FglForm>(QStringLiteral("w_menus"), 0, 0);
}

// Also runs after the case that has already reset the form; resetting an empty pointer does
// nothing.
void tst_FormMenus::cleanup()
{
    form.reset();
}

RingMenu *tst_FormMenus::ringMenu(const QString &title)
{
    return new RingMenu(title, form.get(), QString(), nullptr);
}

// The panel goes into the form before it gets its buttons, so with a count of 0 the result is
// still an installed, empty panel. A count of 2 gives actions a0 and a1 with the texts A0 and A1.
ActionMenu *tst_FormMenus::panelWithButtons(int count)
{
    auto *panel = new ActionMenu(QString(), QString(), nullptr);
    form->setActionMenu(panel);
    for (int i = 0; i < count; ++i) {
        auto *action = new Action(QStringLiteral("a%1").arg(i), QStringLiteral("A%1").arg(i), form.get());
        panel->createButton(action->name(), action->text(), QString(), action, -1);
    }
    return panel;
}

void tst_FormMenus::bottomRingMenuIsNeverRemoved()
{
    RingMenu *bottom = ringMenu("Main");
    form->setMenu(bottom);
    // One removal would already empty a stack of one, so the further rounds show that the bottom
    // menu survives repeated calls.
    for (int i = 0; i < 3; ++i)
        form->removeMenu();
    QCOMPARE(form->ringMenus(), QList<RingMenu *>{bottom});
    // Setting the menu that is already current must not push it a second time.
    form->setMenu(bottom);
    QCOMPARE(form->ringMenus().size(), 1);
}

void tst_FormMenus::nestedMenusEndBackToTheBottom()
{
    RingMenu *bottom = ringMenu("Main");
    form->setMenu(bottom);
    QPointer<RingMenu> middle = ringMenu("Middle");
    form->setMenu(middle);
    // A covered menu has no parent; it gets one again once the menus above it are gone.
    QVERIFY(!bottom->parent());
    QPointer<RingMenu> top = ringMenu("Top");
    form->setMenu(top);
    QCOMPARE(form->menu(), top.data());
    form->removeMenu();
    form->removeMenu();
    QCOMPARE(form->ringMenus(), QList<RingMenu *>{bottom});
    QCOMPARE(form->menu(), bottom);
    QVERIFY(bottom->parent());
    // The removed menus may die only when the event loop runs, so this check waits instead of
    // testing at once.
    QTRY_VERIFY(!top && !middle);
}

void tst_FormMenus::ringMenuAndPanelTakeTurns()
{
    // isVisible() is true only when the parents are shown too, so the form has to be shown first.
    form->show();
    RingMenu *ring = ringMenu("Main");
    form->setMenu(ring);
    ActionMenu *panel = panelWithButtons(1);
    form->setMenuEnabled(true);
    QVERIFY(ring->isVisible() && ring->isEnabled());
    QVERIFY(panel->isHidden() && !panel->isEnabled());
    QVERIFY(form->isMenuEnabled());
    form->setMenuEnabled(false);
    QVERIFY(ring->isHidden());
    QVERIFY(panel->isVisible() && panel->isEnabled());
    QVERIFY(!form->isMenuEnabled());
}

void tst_FormMenus::withoutRingMenuNothingSwitches()
{
    ActionMenu *panel = panelWithButtons(1);
    // With no ring menu set, asking for one must neither report it as enabled nor disable the
    // panel.
    form->setActionMenuEnabled(true);
    form->setMenuEnabled(true);
    QVERIFY(!form->isMenuEnabled());
    QVERIFY(panel->isEnabled());
}

void tst_FormMenus::newPanelReplacesTheOld()
{
    QPointer<ActionMenu> first = panelWithButtons(0);
    // The helper has installed this panel already; handing it over again must leave it current.
    // Only a different panel replaces it and gets it deleted.
    form->setActionMenu(first);
    QCOMPARE(form->actionMenu(), first.data());
    auto *second = new ActionMenu(QString(), QString(), nullptr);
    form->setActionMenu(second);
    QCOMPARE(form->actionMenu(), second);
    QTRY_VERIFY(!first);
}

void tst_FormMenus::minimumHeightsInAContainer()
{
    QMdiArea area;
    area.resize(800, 600);
    FglForm *inner = new FglForm(QStringLiteral("w_mdi"), 0, 0);
    QMdiSubWindow *sub = area.addSubWindow(inner, Qt::FramelessWindowHint);
    area.show();
    // Starts well below the height needed, so that the growth checked at the end can be seen.
    sub->resize(400, 100);
    inner->setInContainer(true);
    form.reset(); // the area owns the form of this case
    auto *panel = new ActionMenu(QString(), QString(), nullptr);
    inner->setActionMenu(panel);
    for (int i = 0; i < 4; ++i) {
        auto *action = new Action(QStringLiteral("a%1").arg(i), QStringLiteral("A%1").arg(i), inner);
        panel->createButton(action->name(), action->text(), QString(), action, -1);
    }
    inner->setActionMenuEnabled(true);
    inner->onActionMenuChanged();
    // Four buttons ask for more than the panel's own hint: 75 px and 36 a button; a sub-window
    // without frame decoration counts 30 px for one.
    QVERIFY2(panel->sizeHint().height() < 219, qPrintable(QString::number(panel->sizeHint().height())));
    // 75 + 4 * 36 = 219 for the panel, and 219 + 30 = 249 for the sub-window, which must also grow
    // from 100 to that height.
    QCOMPARE(panel->minimumHeight(), 219);
    QCOMPARE(sub->minimumHeight(), 249);
    QCOMPARE(sub->height(), 249);
}

void tst_FormMenus::minimumHeightsOutsideAreLeftAlone()
{
    // The same four buttons, but the form was never put in a container, so the minimum stays at
    // Qt's default of 0.
    ActionMenu *panel = panelWithButtons(4);
    form->onActionMenuChanged();
    QCOMPARE(panel->minimumHeight(), 0);
}

void tst_FormMenus::positionsAreStoredInLowerCase()
{
    form->setProperty("actionPanelPosition", QStringLiteral("NONE"));
    form->setProperty("ringMenuPosition", QStringLiteral("Left"));
    QCOMPARE(form->actionPanelPosition(), QStringLiteral("none"));
    QCOMPARE(form->ringMenuPosition(), QStringLiteral("left"));
}

// Forms built by hand replace the frame that holds the main row.
void tst_FormMenus::menusOnAFormWithItsOwnCentralWidget()
{
    FormFixture fixture(1);
    auto *ring = new RingMenu(QStringLiteral("Main"), fixture.form, QString(), nullptr);
    fixture.form->setMenu(ring);
    fixture.form->setActionMenu(new ActionMenu(QString(), QString(), nullptr));
    fixture.form->setMenuEnabled(true);
    QCOMPARE(ring->parentWidget(), fixture.root);
    QVERIFY(ring->isVisible());
    // A widget without a parent would open as a window of its own when shown.
    QVERIFY(!ring->isWindow());
    QCOMPARE(fixture.form->actionMenu()->parentWidget(), fixture.root);
}

TESK_TEST_MAIN(tst_FormMenus)
#include "tst_formmenus.moc"
