/*
 * Creates small 4GL programs, opens windows in them and reads back what the FormLifecycleManager
 * singleton has recorded. Opening a window through a screen handler registers its form; adding it
 * to a ModuleContainer then sets the container, the company and the master link, and emits the new
 * count. Destroying the container takes its forms out again. The registry is shared by all tests
 * in the process, so each test cleans up by letting its programs and containers go out of scope,
 * with containers declared after the programs whose windows they hold.
 */
#include "TestMain.h"

#include "ContainerManager.h"
#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "ModuleContainer.h"
#include "ScreenHandler.h"
#include "StderrCapture.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>
#include <vector>

// The registry of 4GL windows: who owns a form, which container holds it, which master menu it
// belongs to, the counts per container and company, the master-menu rule and the forced close,
// on real screen handlers, forms and module containers.
namespace {

// A 4GL program with windows, as the screen handler creates them.
struct Program
{
    // An empty company leaves the handler without one, which is how a master menu starts here
    // before a module's container claims it.
    explicit Program(const QString &name, const QString &company = QString())
    {
        handler = std::make_unique<ScreenHandler>();
        handler->setProgramName(name);
        if (!company.isEmpty())
            handler->setFirmaAndDatabase(company, QStringLiteral("db"));
    }
    // Relies on the new window being the handler's current form right after createWindow(), so the
    // form must be fetched before another window is opened.
    FglForm *open(const QString &window)
    {
        handler->createWindow(window, "", 0, 0, 0, 0, window, "1");
        return handler->currForm();
    }
    std::unique_ptr<ScreenHandler> handler;
};

FormLifecycleManager *manager()
{
    return FormLifecycleManager::instance();
}

} // namespace

// There is no cleanup step: each test's programs and containers are locals, and their destructors
// empty the registry again, also after a failed check.
class tst_FormRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void exactCompanyWinsOverTheUnclaimedMaster_data();
    void exactCompanyWinsOverTheUnclaimedMaster();
    void unclaimedMasterIsClaimed();
    void moduleProgramIsNeverItsOwnMaster();
    void registeringAgainStartsAfresh();
    void countsFollowTheLiveContainers();
    void masterMenuFormIsTheFirstRealWindow();
    void tabModeMasterWaitsForTabHostedModules();
    void forceCloseActivatesTheSuccessor();
    void forceCloseOutsideASubWindow();
};

// Tests start in tab mode. moduleProgramIsNeverItsOwnMaster() switches container mode on and
// leaves it on, so without this line the tests after it would run in the wrong mode.
void tst_FormRegistry::init()
{
    ContainerManager::instance()->setMdiEnabled(false);
}

void tst_FormRegistry::exactCompanyWinsOverTheUnclaimedMaster_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::newRow("menus registered in one order") << false;
    QTest::newRow("menus registered in the other order") << true;
}

// Two free menus exist, and a first module of company C claims one of them. A second module of C
// must then link to that same menu, although free ones are still around.
void tst_FormRegistry::exactCompanyWinsOverTheUnclaimedMaster()
{
    QFETCH(bool, reversed);
    Program one(QStringLiteral("master"));
    Program two(QStringLiteral("master2"));
    // Only the order of opening changes with the row: reversed opens the window of "master2"
    // first. The window names stay with the position, not with the program.
    FglForm *first = (reversed ? two : one).open(QStringLiteral("w_a"));
    FglForm *second = (reversed ? one : two).open(QStringLiteral("w_b"));
    // The first module of company C claims one of the two menus, whichever the walk meets.
    Program fibu(QStringLiteral("fibu"));
    ModuleContainer claiming(QStringLiteral("Finanzen"), QStringLiteral("C"));
    claiming.addWindow(fibu.open(QStringLiteral("w_fibu")), QStringLiteral("Fibu"), fibu.handler.get());
    // Either menu may be the claimed one, so the test asks instead of assuming. If the first is
    // not claimed, the second is taken for it, and the two checks below prove that exactly one
    // carries "C".
    FglForm *claimed = manager()->getFormInfo(first)->companyId == QLatin1String("C") ? first : second;
    FglForm *unclaimed = claimed == first ? second : first;
    QCOMPARE(manager()->getFormInfo(claimed)->companyId, QStringLiteral("C"));
    QCOMPARE(manager()->getFormInfo(unclaimed)->companyId, QString());

    // The next module of C links to the claimed menu, never to a free one, whichever the walk
    // meets first; several free menus make it meet one before the claimed one in most orders.
    std::vector<std::unique_ptr<Program>> more;
    // Adds master3 to master8, names that do not clash with the two menus above. The vector keeps
    // these programs alive until the test ends; destroyed earlier, they would no longer be
    // candidates.
    for (int i = 0; i < 6; ++i) {
        more.push_back(std::make_unique<Program>(QStringLiteral("master%1").arg(i + 3)));
        more.back()->open(QStringLiteral("w_m%1").arg(i));
    }
    Program fakt(QStringLiteral("fakt"));
    FglForm *moduleForm = fakt.open(QStringLiteral("w_fakt"));
    ModuleContainer container(QStringLiteral("Verkauf"), QStringLiteral("C"));
    container.addWindow(moduleForm, QStringLiteral("Faktura"), fakt.handler.get());
    // Compares the handlers and not the forms, because the link in the registry is to the master's
    // handler.
    QCOMPARE(manager()->getFormInfo(moduleForm)->masterHandler.data(),
             manager()->getFormInfo(claimed)->screenHandler.data());
    // The second module must not claim the remaining menu either.
    QCOMPARE(manager()->getFormInfo(unclaimed)->companyId, QString());
}

// One addWindow() call has three effects: the menu takes the company, the module's form is linked
// to the menu's handler, and the count for the company is announced.
void tst_FormRegistry::unclaimedMasterIsClaimed()
{
    Program master(QStringLiteral("master"));
    FglForm *menu = master.open(QStringLiteral("w_master"));
    Program module(QStringLiteral("fakt"));
    FglForm *moduleForm = module.open(QStringLiteral("w_fakt"));
    // Set up after both windows are open, so only the signal from addWindow() is counted. Its
    // arguments are the company and the new count, here "C" and 1.
    QSignalSpy counts(manager(), &FormLifecycleManager::formCountChanged);
    ModuleContainer container(QStringLiteral("Verkauf"), QStringLiteral("C"));
    container.addWindow(moduleForm, QStringLiteral("Faktura"), module.handler.get());
    QCOMPARE(manager()->getFormInfo(menu)->companyId, QStringLiteral("C"));
    QCOMPARE(manager()->getFormInfo(moduleForm)->masterHandler.data(), master.handler.get());
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.first().at(0).toString(), QStringLiteral("C"));
    QCOMPARE(counts.first().at(1).toInt(), 1);
}

void tst_FormRegistry::moduleProgramIsNeverItsOwnMaster()
{
    ContainerManager::instance()->setMdiEnabled(true);
    // A menu and the first module of its company, each program with a window in no container
    // (the module's placeholder among them). New programs give the registry other addresses
    // and so other walk orders; the module links to the menu in every one of them.
    for (int run = 0; run < 20; ++run) {
        // A company of its own for each run, C0 to C19, so that nothing recorded in one run can
        // match in the next.
        const QString company = QStringLiteral("C%1").arg(run);
        Program master(QStringLiteral("master"));
        FglForm *menu = master.open(QStringLiteral("w_master"));
        Program module(QStringLiteral("fakt"));
        // This window stays outside the container and has no company, just like an unclaimed menu.
        // Taking it for one would link the module to its own program.
        FglForm *placeholder = module.open(QStringLiteral("dummy_brisel"));
        FglForm *moduleForm = module.open(QStringLiteral("w_fakt"));
        {
            ModuleContainer container(QStringLiteral("Verkauf"), company);
            container.addWindow(moduleForm, QStringLiteral("Faktura"), module.handler.get());
            QVERIFY2(manager()->getFormInfo(moduleForm)->masterHandler.data() == master.handler.get(),
                     qPrintable(QStringLiteral("run %1").arg(run)));
            QCOMPARE(manager()->getFormInfo(placeholder)->companyId, QString());
            QCOMPARE(manager()->getFormInfo(menu)->companyId, company);
            QVERIFY2(!manager()->isEndeAllowed(menu), qPrintable(QStringLiteral("run %1").arg(run)));
        }
        QVERIFY(manager()->isEndeAllowed(menu));
    }
}

// Fills the entry of a form first, then registers the same form again for another program. Nothing
// of the old entry may survive, or the form would keep a container and a master that no longer
// belong to it.
void tst_FormRegistry::registeringAgainStartsAfresh()
{
    Program master(QStringLiteral("master"));
    FglForm *menu = master.open(QStringLiteral("w_master"));
    Program module(QStringLiteral("fakt"));
    FglForm *moduleForm = module.open(QStringLiteral("w_fakt"));
    ModuleContainer container(QStringLiteral("Verkauf"), QStringLiteral("C"));
    container.addWindow(moduleForm, QStringLiteral("Faktura"), module.handler.get());
    manager()->notifyFormDisplayed(moduleForm);
    manager()->notifyFormShown(moduleForm);
    const FormLifecycleManager::FormInfo *info = manager()->getFormInfo(moduleForm);
    // Proves that the fields are set beforehand; without this the later checks for empty fields
    // would pass even if nothing had been reset.
    QVERIFY(info->container && info->masterHandler && info->isDisplayed);
    QVERIFY(info->shownAtMs > 0);

    QSignalSpy registered(manager(), &FormLifecycleManager::formRegistered);
    manager()->notifyFormCreated(moduleForm, master.handler.get());
    // Fetched again, because registering may replace the entry that the earlier pointer refers to.
    info = manager()->getFormInfo(moduleForm);
    QCOMPARE(registered.size(), 1);
    // The second registration wins: the form now belongs to the master's handler.
    QCOMPARE(info->screenHandler.data(), master.handler.get());
    QVERIFY(!info->container && !info->masterHandler && !info->isDisplayed && !info->closeInProgress);
    QCOMPARE(info->shownAtMs, 0);
    QCOMPARE(info->companyId, QString());
    Q_UNUSED(menu);
}

// Follows the counts while two windows of one program enter a container and while the container is
// destroyed.
void tst_FormRegistry::countsFollowTheLiveContainers()
{
    Program master(QStringLiteral("master"));
    FglForm *menu = master.open(QStringLiteral("w_master"));
    Program module(QStringLiteral("fakt"));
    FglForm *one = module.open(QStringLiteral("w_one"));
    FglForm *two = module.open(QStringLiteral("w_two"));
    // A starting value instead of a fixed number, since forms without a container are counted over
    // the whole registry. With just the three windows opened here it is 3, and after two have
    // moved into the container it must be 1.
    const int loose = manager()->formCountForContainer(nullptr);
    auto container = std::make_unique<ModuleContainer>(QStringLiteral("Verkauf"), QStringLiteral("C"));
    container->addWindow(one, QStringLiteral("One"), module.handler.get());
    container->addWindow(two, QStringLiteral("Two"), module.handler.get());
    QCOMPARE(manager()->formCountForContainer(container.get()), 2);
    QCOMPARE(manager()->formCountForContainer(nullptr), loose - 2);
    QCOMPARE(manager()->formsForContainer(container.get()).size(), 2);
    QCOMPARE(manager()->formCountForCompany(QStringLiteral("C")), 2);
    // Companies are compared with case, so "c" is not "C" and finds nothing.
    QCOMPARE(manager()->formCountForCompany(QStringLiteral("c")), 0);
    QVERIFY(!manager()->canCloseCompany(QStringLiteral("C")));
    QVERIFY(manager()->isMasterMenuForm(menu));
    QVERIFY(!manager()->isMasterMenuForm(one));

    // The container's forms die with it; the last one's line tells the company may close.
    StderrCapture capture;
    // Both forms go with the container and each removal lowers the count, so the line with count=0
    // belongs to the last one. The search uses contains(), because other lines may surround it.
    container.reset();
    const QStringList lines = capture.lines();
    QVERIFY2(lines.contains(QStringLiteral(
                 "FormLifecycleManager: formCountChanged (destroyed) companyId=C count=0 canCloseCompany=true")),
             qPrintable(lines.join('\n')));
    QVERIFY(manager()->canCloseCompany(QStringLiteral("C")));
    QCOMPARE(manager()->formCountForCompany(QStringLiteral("C")), 0);
}

// Outside a container the program's name and the order of its windows decide: "Master_Menu" is
// accepted as a master, its placeholder is passed over, and of the two real windows only the first
// is the menu.
void tst_FormRegistry::masterMenuFormIsTheFirstRealWindow()
{
    Program master(QStringLiteral("Master_Menu"));
    FglForm *placeholder = master.open(QStringLiteral("dummy_brisel"));
    placeholder->setDummy(true);
    FglForm *first = master.open(QStringLiteral("w_first"));
    FglForm *second = master.open(QStringLiteral("w_second"));
    QVERIFY(!manager()->isMasterMenuForm(placeholder));
    QVERIFY(manager()->isMasterMenuForm(first));
    QVERIFY(!manager()->isMasterMenuForm(second));

    // In a container, the container decides: the master context or an empty one.
    Program other(QStringLiteral("fakt"));
    // "fakt" is not a master's name, so the form can qualify only through its container, which has
    // an empty module name.
    FglForm *inMaster = other.open(QStringLiteral("w_x"));
    ModuleContainer masterContainer(QString(), QStringLiteral("C"));
    masterContainer.addWindow(inMaster, QStringLiteral("X"), other.handler.get());
    QVERIFY(manager()->isMasterMenuForm(inMaster));
}

// In tab mode there is no container to count, so the menu is held back by module forms marked as
// tab-hosted.
void tst_FormRegistry::tabModeMasterWaitsForTabHostedModules()
{
    Program master(QStringLiteral("master"));
    FglForm *menu = master.open(QStringLiteral("w_master"));
    Program module(QStringLiteral("fakt"), QStringLiteral("D"));
    FglForm *moduleForm = module.open(QStringLiteral("w_fakt"));
    StderrCapture capture;
    // The module's window is already open but not yet tab-hosted, so it does not count. Marking it
    // is the only change before the menu is refused.
    QVERIFY(manager()->isEndeAllowed(menu));
    moduleForm->setTabHosted(true);
    // An empty company counts the module forms of all companies, while a named one counts just its
    // own: "D" finds the form, "E" does not. The menu has no company here, so the first kind of
    // count applies to it.
    QCOMPARE(manager()->tabModuleFormCount(QString()), 1);
    QCOMPARE(manager()->tabModuleFormCount(QStringLiteral("D")), 1);
    QCOMPARE(manager()->tabModuleFormCount(QStringLiteral("E")), 0);
    QVERIFY(!manager()->isEndeAllowed(menu));
    QVERIFY(capture.lines().contains(QStringLiteral("isEndeAllowed: tab mode, no companyId, module forms=1")));

    // A module without a company counts as company "default".
    Program plain(QStringLiteral("lager"));
    plain.open(QStringLiteral("w_lager"))->setTabHosted(true);
    QCOMPARE(manager()->tabModuleFormCount(QStringLiteral("default")), 1);
}

// A forced close of the active window hides its sub-window and passes activity to a window of the
// same program, without destroying anything.
void tst_FormRegistry::forceCloseActivatesTheSuccessor()
{
    Program module(QStringLiteral("fakt"));
    FglForm *first = module.open(QStringLiteral("w_one"));
    FglForm *second = module.open(QStringLiteral("w_two"));
    ModuleContainer container(QStringLiteral("Verkauf"), QStringLiteral("C"));
    container.addWindow(first, QStringLiteral("One"), module.handler.get());
    container.addWindow(second, QStringLiteral("Two"), module.handler.get());
    container.show();
    QMdiArea *area = container.findChild<QMdiArea *>();
    QVERIFY(area);
    // addWindow() puts the form into a sub-window, which is then its parent widget; that
    // sub-window and not the form is what the area activates and hides.
    auto *secondSub = qobject_cast<QMdiSubWindow *>(second->parentWidget());
    // The window to be closed has to be active first, otherwise the later check on the first
    // window could pass without any switch.
    area->setActiveSubWindow(secondSub);
    QSignalSpy closed(manager(), &FormLifecycleManager::formClosed);
    StderrCapture capture;
    manager()->forceClose(second);
    QCOMPARE(closed.size(), 1);
    QVERIFY(second->allowClose());
    QVERIFY(secondSub->isHidden());
    // The same program's other window becomes the active one.
    QCOMPARE(area->activeSubWindow(), qobject_cast<QMdiSubWindow *>(first->parentWidget()));
    // Closing is not destroying: the form stays in the registry until it is deleted.
    QVERIFY(manager()->isFormRegistered(second));
}

// Without a sub-window around it the form itself is hidden, and formClosed still comes once and
// carries the form.
void tst_FormRegistry::forceCloseOutsideASubWindow()
{
    Program program(QStringLiteral("fakt"));
    FglForm *form = program.open(QStringLiteral("w_loose"));
    // Shown first, since a form that was never visible would pass the last check without a close.
    form->show();
    QSignalSpy closed(manager(), &FormLifecycleManager::formClosed);
    manager()->forceClose(form);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().first().value<FglForm *>(), form);
    QVERIFY(!form->isVisible());
}

TESK_TEST_MAIN(tst_FormRegistry)
#include "tst_formregistry.moc"
