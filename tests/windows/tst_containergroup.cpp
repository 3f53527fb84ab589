/*
 * Each case works on a fresh ContainerGroup from the ContainerManager, fills it with containers
 * and forms, and checks the tab bar, the signals and where the members end up. A group can delete
 * itself and members can die during a case, so the fixture holds both through QPointer. Members go
 * into m_members as they are made, which lets cleanup() remove what is left even after a failed
 * check. Some results are there at once, while others need a turn of the event loop and are
 * awaited with QTRY_VERIFY.
 */
#include "TestMain.h"

#include "ContainerGroup.h"
#include "ContainerManager.h"
#include "FglForm.h"
#include "ModuleContainer.h"
#include "Screenshot.h"
#include "Settings.h"

#include <QStackedWidget>
#include <QTabBar>

// A group of containers and 4GL forms as tabs: joining, the title, detaching by close button and
// by a vertical drag, a member destroyed inside, and closing or destroying the group, which
// leaves every member open on its own.
namespace {

// Makes a container that belongs to no group yet. The caller puts it into m_members, because
// nothing here deletes it.
ModuleContainer *container(const QString &id, const QString &title)
{
    auto *made = new ModuleContainer(id, QStringLiteral("C"));
    made->setTitle(title);
    // The group takes the first member's place.
    made->setGeometry(120, 90, 500, 350);
    return made;
}

} // namespace

class tst_ContainerGroup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void joiningTwiceOrNothingChangesNothing();
    void titleFollowsTheCurrentTab();
    void detachingOneOfTwoDissolvesTheGroup();
    void verticalDragDetaches_data();
    void verticalDragDetaches();
    void memberDestroyedInsideTheGroup();
    void closingLeavesEveryMemberOnItsOwn();
    void destroyingTheGroupKeepsItsForms();

private:
    // Becomes null by itself when the group deletes itself, and several cases wait for just that.
    QPointer<ContainerGroup> m_group;
    // Entries turn null when a test deletes a member itself, so cleanup() doesn't delete it twice.
    QList<QPointer<QWidget>> m_members;
};

void tst_ContainerGroup::init()
{
    m_group = ContainerManager::instance()->createGroup();
}

void tst_ContainerGroup::cleanup()
{
    // The group goes first and lets its members go, then the members are deleted one by one.
    // Deleting a null pointer does nothing, so a group or member that is already gone needs no
    // check.
    delete m_group.data();
    for (const QPointer<QWidget> &member : std::as_const(m_members))
        delete member.data();
    m_members.clear();
}

void tst_ContainerGroup::joiningTwiceOrNothingChangesNothing()
{
    ModuleContainer *sales = container(QStringLiteral("Verkauf"), QStringLiteral("Sales"));
    m_members << sales;
    // Three calls follow, with null, with a new container and with the same one again; one signal
    // and one tab must come of them.
    QSignalSpy added(m_group.data(), &ContainerGroup::containerAdded);
    m_group->addContainer(nullptr);
    m_group->addContainer(sales);
    m_group->addContainer(sales);
    QCOMPARE(added.size(), 1);
    QCOMPARE(m_group->tabBar()->count(), 1);
    QCOMPARE(sales->state(), Container::Grouped);
    QCOMPARE(sales->group(), m_group.data());
    // Nothing in this test calls show(): taking in the first member brings the group up.
    QVERIFY(m_group->isVisible());
    QCOMPARE(m_group->tabBar()->tabButton(0, QTabBar::RightSide)->toolTip(), QStringLiteral("Detach from group"));
    // This container never joined, so removing it, like removing a null form, must leave the one
    // tab alone.
    ModuleContainer *stranger = container(QStringLiteral("Lager"), QStringLiteral("Stock"));
    m_members << stranger;
    m_group->removeContainer(stranger);
    m_group->removeFglForm(nullptr);
    QCOMPARE(m_group->tabBar()->count(), 1);
    QVERIFY(!m_group->hasContainer(stranger));
}

void tst_ContainerGroup::titleFollowsTheCurrentTab()
{
    ModuleContainer *sales = container(QStringLiteral("Verkauf"), QStringLiteral("Sales"));
    ModuleContainer *stock = container(QStringLiteral("Lager"), QStringLiteral("Stock"));
    m_members << sales << stock;
    QSignalSpy active(m_group.data(), &ContainerGroup::activeContainerChanged);
    m_group->addContainer(sales);
    m_group->addContainer(stock);
    // A member that joins becomes the current tab, so the title already names the second
    // container.
    QCOMPARE(m_group->windowTitle(), QStringLiteral("Stock - Group"));
    QCOMPARE(m_group->activeContainer(), stock);
    m_group->setActiveContainer(sales);
    QCOMPARE(m_group->windowTitle(), QStringLiteral("Sales - Group"));
    QCOMPARE(m_group->tabBar()->currentIndex(), 0);
    // The signal carries a Container pointer, and the last emission must name the container just
    // made active.
    QCOMPARE(active.last().first().value<Container *>(), sales);
    // A new title of the current member must reach both its tab and the window title of the group.
    sales->setTitle(QStringLiteral("Verkauf"));
    QCOMPARE(m_group->tabBar()->tabText(0), QStringLiteral("Verkauf"));
    QCOMPARE(m_group->windowTitle(), QStringLiteral("Verkauf - Group"));
    // Switching through the tab bar, as a click would, has to update the title just like
    // setActiveContainer().
    m_group->tabBar()->setCurrentIndex(1);
    QCOMPARE(m_group->windowTitle(), QStringLiteral("Stock - Group"));

    auto *form = new FglForm(QStringLiteral("w_note"), 0, 0);
    form->setWindowTitle(QStringLiteral("Notiz"));
    m_members << form;
    // A form joins the same row of tabs as the containers. It is the third member, hence index 2
    // below, and becomes current at once.
    m_group->addFglForm(form);
    QCOMPARE(m_group->windowTitle(), QStringLiteral("Notiz - Group"));
    form->setWindowTitle(QStringLiteral("Notiz 2"));
    QCOMPARE(m_group->tabBar()->tabText(2), QStringLiteral("Notiz 2"));
    QCOMPARE(m_group->windowTitle(), QStringLiteral("Notiz 2 - Group"));
    saveScreenshot(m_group, QStringLiteral("container-group-three-members"));
}

void tst_ContainerGroup::detachingOneOfTwoDissolvesTheGroup()
{
    ModuleContainer *sales = container(QStringLiteral("Verkauf"), QStringLiteral("Sales"));
    ModuleContainer *stock = container(QStringLiteral("Lager"), QStringLiteral("Stock"));
    m_members << sales << stock;
    m_group->addContainer(sales);
    m_group->addContainer(stock);
    QCOMPARE(m_group->geometry(), QRect(120, 90, 500, 350));
    // Read before detaching, because a member keeps the size of the page it filled and not that of
    // the whole group window.
    const QSize page = m_group->stack()->size();
    QSignalSpy removed(m_group.data(), &ContainerGroup::containerRemoved);
    QSignalSpy empty(m_group.data(), &ContainerGroup::groupEmpty);
    // Stands in for a click on the close button of the first tab, which is sales.
    emit m_group->tabBar()->tabCloseRequested(0);
    // One detach gives two removals: sales leaves by request, then stock, since a group of one
    // left over dissolves. The group reports itself empty once.
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed.at(0).first().value<Container *>(), sales);
    QCOMPARE(empty.size(), 1);
    for (ModuleContainer *member : {sales, stock}) {
        QVERIFY(member->isWindow());
        QVERIFY(member->isVisible());
        QCOMPARE(member->state(), Container::Loose);
        // Both members come out at the group's top left corner with the page size, so they lie
        // exactly on top of each other.
        QCOMPARE(member->geometry(), QRect(QPoint(120, 90), page));
    }
    QCOMPARE(m_group->windowTitle(), QStringLiteral("Container Group"));
    // The group deletes itself once it closed.
    QTRY_VERIFY(!m_group);
}

void tst_ContainerGroup::verticalDragDetaches_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<QPoint>("movement");
    QTest::addColumn<bool>("detached");
    QTest::newRow("51 px down") << 3 << QPoint(0, 51) << true;
    QTest::newRow("51 px up") << 3 << QPoint(0, -51) << true;
    // The limit lies between 50 and 51 pixels: exactly 50 still keeps the tab.
    QTest::newRow("50 px down stays") << 3 << QPoint(0, 50) << false;
    // Only the vertical part counts. 200 pixels sideways don't help when the pointer moved 30
    // down.
    QTest::newRow("200 sideways and 30 down stays") << 3 << QPoint(200, 30) << false;
    // 120 pixels would be far enough, but with a single member the drag has no effect.
    QTest::newRow("the only member never leaves") << 1 << QPoint(0, 120) << false;
}

// Three members are used where a detach is expected: two remain, so the group doesn't dissolve and
// the tab bar can still be asked afterwards.
void tst_ContainerGroup::verticalDragDetaches()
{
    QFETCH(int, members);
    QFETCH(QPoint, movement);
    QFETCH(bool, detached);
    QList<ModuleContainer *> all;
    for (int i = 0; i < members; ++i) {
        all << container(QStringLiteral("m%1").arg(i), QStringLiteral("Modul %1").arg(i));
        m_members << all.last();
        m_group->addContainer(all.last());
    }
    // Tab rectangles and global positions are needed next, and they are reliable once the window
    // is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_group));
    QTabBar *bar = m_group->tabBar();
    // The drag starts in the middle of the first tab, so all.first() is the member that may leave.
    const QPoint press = bar->tabRect(0).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    QTest::mouseMove(bar, press + movement);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, press + movement);
    // A member inside the group is a child widget. isWindow() turns true when it has become a
    // window of its own.
    QCOMPARE(all.first()->isWindow(), detached);
    if (detached) {
        // Placed under the pointer, 50 left and 20 above it.
        QCOMPARE(all.first()->pos(), bar->mapToGlobal(press + movement) - QPoint(50, 20));
        QCOMPARE(bar->count(), members - 1);
    } else {
        QCOMPARE(bar->count(), members);
    }
}

void tst_ContainerGroup::memberDestroyedInsideTheGroup()
{
    ModuleContainer *sales = container(QStringLiteral("Verkauf"), QStringLiteral("Sales"));
    ModuleContainer *stock = container(QStringLiteral("Lager"), QStringLiteral("Stock"));
    m_members << sales << stock;
    m_group->addContainer(sales);
    m_group->addContainer(stock);
    // Deleted from outside without removeContainer(), as when a program ends. The tab must be gone
    // as soon as delete returns.
    delete stock;
    QCOMPARE(m_group->tabBar()->count(), 1);
    QCOMPARE(m_group->tabBar()->tabText(0), QStringLiteral("Sales"));
    // The last one leaves in the next turn of the event loop.
    QVERIFY(!sales->isWindow());
    QTRY_VERIFY(sales->isWindow());
    QTRY_VERIFY(!m_group);
}

void tst_ContainerGroup::closingLeavesEveryMemberOnItsOwn()
{
    ModuleContainer *sales = container(QStringLiteral("Verkauf"), QStringLiteral("Sales"));
    auto *form = new FglForm(QStringLiteral("w_note"), 0, 0);
    m_members << sales << form;
    m_group->addContainer(sales);
    m_group->addFglForm(form);
    // Taken while the group is open; both members are compared with this size after close().
    const QSize page = m_group->stack()->size();
    m_group->close();
    // Checked directly after close(), without waiting: the members must be out and visible by
    // then.
    QVERIFY(sales->isWindow() && sales->isVisible());
    QVERIFY(form->isWindow() && form->isVisible());
    QCOMPARE(sales->geometry(), QRect(QPoint(120, 90), page));
    QCOMPARE(form->geometry(), QRect(QPoint(120, 90), page));
    // The container's place was saved on the way out.
    QVERIFY(!TESK::readSettingsGroupFromIni(sales->settingsKey()).isEmpty());
}

void tst_ContainerGroup::destroyingTheGroupKeepsItsForms()
{
    ModuleContainer *sales = container(QStringLiteral("Verkauf"), QStringLiteral("Sales"));
    auto *first = new FglForm(QStringLiteral("w_one"), 0, 0);
    auto *second = new FglForm(QStringLiteral("w_two"), 0, 0);
    // These would turn null if the group took its forms along, as a parent widget normally does
    // with its children.
    QPointer<FglForm> one(first), two(second);
    m_members << sales << first << second;
    m_group->addContainer(sales);
    m_group->addFglForm(first);
    m_group->addFglForm(second);
    // Destroyed without close(), so the destructor itself has to let the members go.
    delete m_group.data();
    QVERIFY(one && two);
    QVERIFY(one->isWindow() && two->isWindow());
    QVERIFY(sales->isWindow());
}

TESK_TEST_MAIN(tst_ContainerGroup)
#include "tst_containergroup.moc"
