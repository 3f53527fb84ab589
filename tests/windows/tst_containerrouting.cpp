/*
 * Routes forms through ContainerManager as programs would and checks which container each form
 * lands in. A program is played by a ScreenHandler with a set process id, entered in MainFrame's
 * shared list under its mutex. The results are read from the manager's lookups and, for steps that
 * leave no other trace, from the lines added to mdi.log. Routing also starts a timed sequence of
 * activations, so several cases wait until the activation guard is released. The manager outlives
 * each case, which is why cleanup() has to empty it.
 */
#include "TestMain.h"

#include "ContainerManager.h"
#include "FglForm.h"
#include "MainFrame.h"
#include "ModuleContainer.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Screenshot.h"
#include "Settings.h"
#include "WorkingDirectory.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace {

// The lines a test adds to mdi.log, after those of earlier cases and runs.
class MdiLogTail
{
public:
    // Has to be created before the routing a test wants to see, because the size of the log at
    // this moment marks where its own lines begin. A log that doesn't exist yet has size 0 and is
    // read from its start.
    MdiLogTail()
        : m_path(TESK::getTemplateDir() + QStringLiteral("/mdi.log"))
        , m_start(QFileInfo(m_path).size())
    {
    }
    QString text() const
    {
        // Opened anew at each call, so a later call also returns the lines written in the
        // meantime.
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(m_start);
        return QString::fromUtf8(file.readAll());
    }

private:
    // Must stay declared before m_start: members are initialized in this order, and the start
    // position is taken from this path.
    QString m_path;
    qint64 m_start;
};

} // namespace

class tst_ContainerRouting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void twoProgramsOfOneModuleGetTwoContainers();
    void runChildJoinsItsParentsContainer_data();
    void runChildJoinsItsParentsContainer();
    void programWithoutPidUsesModuleAndCompanyKey();
    void trainingCompanySwitchesTrainingMode_data();
    void trainingCompanySwitchesTrainingMode();
    void formAlreadyInItsContainerIsNotActivatedAgain();
    void newerRoutingSilencesTheOlderSequence();
    void activationGuardLetsOnlyTheRoutedContainerTakeFocus();
    void closedContainerIsForgottenAndMadeAnew();
    void mdiSwitchWritesOnlyChanges();
    void containersRelatedByRun();
    void nullFormIsReported();

private:
    ScreenHandler *handler(int pid);
    FglForm *form(const QString &name);
    void route(FglForm *f, const QString &module, ScreenHandler *h);

    // One manager serves all cases, so containers left over from one case would show up in the
    // counts of the next.
    ContainerManager *m_manager = ContainerManager::instance();
    // Owns the handlers. The list in MainFrame holds plain pointers to them.
    std::vector<std::unique_ptr<ScreenHandler>> m_handlers;
};

void tst_ContainerRouting::init()
{
    // Every case starts with the same animation setting, whatever an earlier one or the local file
    // held.
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"), QStringLiteral("3")));
}

void tst_ContainerRouting::cleanup()
{
    // Containers go while the handlers of their programs still exist.
    for (Container *container : m_manager->containers())
        delete container;
    QVERIFY(m_manager->containers().isEmpty());
    {
        // The pointers leave the shared list before m_handlers destroys the objects, so the list
        // never holds a dangling one. The block ends the lock before the handlers are destroyed.
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.clear();
    }
    m_handlers.clear();
}

// Makes a program with the given process id and registers it where other code can find it. The
// pointer stays valid until cleanup().
ScreenHandler *tst_ContainerRouting::handler(int pid)
{
    m_handlers.emplace_back(new ScreenHandler);
    ScreenHandler *h = m_handlers.back().get();
    // Set before the handler enters the list, so nobody finds it there without its process id.
    ScreenHandlerTestAccess(h).setProcessId(pid);
    QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
    MainFrame::ql_screenhandler.append(h);
    return h;
}

// The title equals the window name, which is why the log lines expected below show the same text
// for both.
FglForm *tst_ContainerRouting::form(const QString &name)
{
    auto *f = new FglForm(name, 0, 0);
    f->setWindowTitle(name);
    f->resize(400, 300);
    return f;
}

// Sends a form the way of a program's window. The company is fixed to 100, the value in the
// expected log lines and in the lookups by module and company.
void tst_ContainerRouting::route(FglForm *f, const QString &module, ScreenHandler *h)
{
    // Marked before routing, so the form already counts as part of a container when the manager
    // gets it.
    f->setInContainer(true);
    m_manager->routeWindow(f, module, QStringLiteral("100"), h);
}

// Module and company are the same for both programs, so the process id alone has to keep their
// containers apart.
void tst_ContainerRouting::twoProgramsOfOneModuleGetTwoContainers()
{
    MdiLogTail log;
    ScreenHandler *first = handler(101);
    ScreenHandler *second = handler(102);
    FglForm *a = form(QStringLiteral("w_a"));
    FglForm *b = form(QStringLiteral("w_b"));
    route(a, QStringLiteral("Verkauf"), first);
    route(b, QStringLiteral("Verkauf"), second);

    auto *ca = qobject_cast<ModuleContainer *>(m_manager->containerForPid(101));
    auto *cb = qobject_cast<ModuleContainer *>(m_manager->containerForPid(102));
    QVERIFY(ca && cb);
    QVERIFY(ca != cb);
    QCOMPARE(m_manager->containerForHandler(first), ca);
    QVERIFY(ca->hasWindow(a) && !ca->hasWindow(b) && cb->hasWindow(b));
    QVERIFY(ca->isVisible() && cb->isVisible());
    QCOMPARE(ca->title(), QStringLiteral("Verkauf"));
    QCOMPARE(m_manager->allModules().size(), 2);
    // Containers made for a process id aren't entered under module and company, so this lookup
    // finds neither of the two.
    QCOMPARE(m_manager->findContainer(QStringLiteral("Verkauf"), QStringLiteral("100")), nullptr);

    const QString text = log.text();
    QVERIFY(text.contains(QStringLiteral("ROUTE create/get module childPid=101 parentPid=0 context=Verkauf company=100")));
    QVERIFY(text.contains(QStringLiteral("ROUTE create/get module childPid=102 parentPid=0 context=Verkauf company=100")));
    // The text stops after 0x, since the address differs from run to run.
    QVERIFY(text.contains(QStringLiteral("ROUTE final childPid=102 parentPid=0 context=Verkauf company=100 "
                                         "containerContext=Verkauf containerPtr=0x")));
    QVERIFY(text.contains(QStringLiteral("FOCUS container context=Verkauf reason=route-immediate subWindow=w_b")));
    QVERIFY(text.contains(QStringLiteral("ADDWINDOW title=w_a windowName=w_a container=Verkauf pid=101 parentPid=0")));
    // The window system activates a window with a delay, hence the wait. The container routed last
    // must win.
    QTRY_VERIFY(cb->isActiveWindow());
    saveScreenshot(cb, QStringLiteral("routed-module-container"));
}

void tst_ContainerRouting::runChildJoinsItsParentsContainer_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("RUN parent") << "runParentHandler";
    QTest::newRow("container-parent fallback") << "containerParentFallback";
    QTest::newRow("reverse link from the parent's RUN") << "reverseLink";
}

// The child has another module and another process id than its parent, so sharing the container
// can only come from the link under test.
void tst_ContainerRouting::runChildJoinsItsParentsContainer()
{
    QFETCH(QString, link);
    MdiLogTail log;
    ScreenHandler *parent = handler(101);
    ScreenHandler *child = handler(103);
    route(form(QStringLiteral("w_parent")), QStringLiteral("Verkauf"), parent);
    if (link == "runParentHandler") {
        ScreenHandlerTestAccess(child).setRunParent(parent);
    } else if (link == "containerParentFallback") {
        // The fallback is used for a parent found by way of the active origin, so both values are
        // set together. The log then shows fallback=1.
        ScreenHandlerTestAccess(child).setContainerParentFallback(parent);
        ScreenHandlerTestAccess(child).setRunParentViaActiveOrigin(true);
    } else {
        // Here the child knows nothing of its parent. The link exists on the parent's side alone,
        // as a running RUN with child pid 103, and the manager has to search for it backwards.
        ScreenHandlerTestAccess(parent).setRunning(true);
        parent->setRunChildPid(103);
    }
    FglForm *childForm = form(QStringLiteral("w_child"));
    route(childForm, QStringLiteral("Einkauf"), child);

    // One container must answer to both process ids, and the child's form must be inside it.
    Container *container = m_manager->containerForPid(101);
    QCOMPARE(m_manager->containerForPid(103), container);
    QCOMPARE(m_manager->containers().size(), 1);
    QVERIFY(qobject_cast<ModuleContainer *>(container)->hasWindow(childForm));
    const QString text = log.text();
    // The link's name appears in the line itself, such as "via reverseLink ... fallback=0", so the
    // test also proves which way the parent was found. On failure the whole log tail is printed.
    QVERIFY2(text.contains(QStringLiteral("ROUTE child via %1 childPid=103 parentPid=101 mode=0 fallback=%2 "
                                          "module=Einkauf company=100")
                               .arg(link)
                               .arg(link == "containerParentFallback" ? 1 : 0)),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("ROUTE child lookup via handler childPid=103 parentPid=101 found=1")));
    if (link == "reverseLink")
        QVERIFY(text.contains(QStringLiteral("ROUTE reverse parent lookup childPid=103 -> parentProcessPid=101 handler=0x")));
}

// With process id 0 the container is kept under module and company instead. This is the opposite
// of the case with two programs of one module.
void tst_ContainerRouting::programWithoutPidUsesModuleAndCompanyKey()
{
    ScreenHandler *noPid = handler(0);
    FglForm *f = form(QStringLiteral("w_plain"));
    route(f, QStringLiteral("Verkauf"), noPid);
    Container *keyed = m_manager->findContainer(QStringLiteral("Verkauf"), QStringLiteral("100"));
    QVERIFY(keyed);
    QCOMPARE(m_manager->containerForHandler(noPid), keyed);
    // 0 means no process id and must not work as a key, although a program with that id was
    // routed.
    QCOMPARE(m_manager->containerForPid(0), nullptr);
    // Asking again without a process id gives the same container, while asking with id 7 must not
    // hand out the shared one.
    QCOMPARE(m_manager->getOrCreateModule(QStringLiteral("Verkauf"), QStringLiteral("100"), 0), keyed);
    QVERIFY(m_manager->getOrCreateModule(QStringLiteral("Verkauf"), QStringLiteral("100"), 7) != keyed);
}

void tst_ContainerRouting::trainingCompanySwitchesTrainingMode_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("training");
    QTest::newRow("T") << "T01" << true;
    QTest::newRow("t") << "t01" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other letter") << "A01" << false;
    // The first character alone decides, in either case: "T01" and "t01" switch training on, "0T1"
    // doesn't.
    QTest::newRow("T later") << "0T1" << false;
}

void tst_ContainerRouting::trainingCompanySwitchesTrainingMode()
{
    QFETCH(QString, company);
    QFETCH(bool, training);
    // The mode must be set as soon as the container is made; no form is routed here.
    ModuleContainer *container = m_manager->getOrCreateModule(QStringLiteral("Verkauf"), company, 0);
    QCOMPARE(container->isTrainingMode(), training);
    QCOMPARE(m_manager->containersForCompany(company), QList<Container *>{container});
}

void tst_ContainerRouting::formAlreadyInItsContainerIsNotActivatedAgain()
{
    ScreenHandler *program = handler(101);
    FglForm *f = form(QStringLiteral("w_again"));
    route(f, QStringLiteral("Verkauf"), program);
    // The token stands for one activation sequence. If it is unchanged after the second routing,
    // no new sequence was started.
    const quint64 token = m_manager->activationToken();
    QVERIFY(m_manager->activationGuard());
    // The guard has to be down first, otherwise the check after the second routing couldn't tell
    // an old guard from a new one.
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->activationGuard(), 3000);
    route(f, QStringLiteral("Verkauf"), program);
    QCOMPARE(m_manager->activationToken(), token);
    QVERIFY(!m_manager->activationGuard());
    // Routing the same form twice must not add it twice.
    QCOMPARE(qobject_cast<ModuleContainer *>(m_manager->containerForPid(101))->windowCount(), 1);
}

// An activation sequence has one immediate step and deferred ones at 0, 120, 600 and 1000 ms. A
// newer routing must stop the steps of the older sequence that are still to come.
void tst_ContainerRouting::newerRoutingSilencesTheOlderSequence()
{
    MdiLogTail log;
    ScreenHandler *program = handler(101);
    route(form(QStringLiteral("w_first")), QStringLiteral("Verkauf"), program);
    bool secondRouted = false;
    // 50 ms lies after the first sequence's zero step and before its step at 120 ms, so the older
    // sequence is caught halfway.
    QTimer::singleShot(50, this, [&] {
        route(form(QStringLiteral("w_second")), QStringLiteral("Verkauf"), program);
        secondRouted = true;
    });
    QTRY_VERIFY(secondRouted);
    QVERIFY(m_manager->activationGuard());
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->activationGuard(), 3000);

    const QString text = log.text();
    auto count = [&text](const char *reason) {
        // The space after the reason ends the match, so a reason can't be counted as the beginning
        // of a longer one.
        return text.count(QStringLiteral("reason=%1 ").arg(QLatin1String(reason)));
    };
    QCOMPARE(count("route-immediate"), 2);
    QCOMPARE(count("route-deferred-0"), 2); // the first sequence's zero step ran before the second routing
    // From here on each step appears once. It belongs to the second sequence, as the first was
    // silenced before its 120 ms step.
    QCOMPARE(count("route-deferred-120"), 1);
    QCOMPARE(count("route-deferred-600"), 1);
    QCOMPARE(count("route-deferred-1000"), 1);
    QVERIFY(text.contains(QStringLiteral("reason=route-deferred-1000 subWindow=w_second")));
}

void tst_ContainerRouting::activationGuardLetsOnlyTheRoutedContainerTakeFocus()
{
    ScreenHandler *first = handler(101);
    ScreenHandler *second = handler(102);
    FglForm *inOther = form(QStringLiteral("w_other"));
    route(inOther, QStringLiteral("Verkauf"), first);
    // Waits out the first routing, so the guard seen below belongs to the second one.
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->activationGuard(), 3000);
    FglForm *inTarget = form(QStringLiteral("w_target"));
    route(inTarget, QStringLiteral("Einkauf"), second);
    QVERIFY(m_manager->activationGuard());

    // A window outside both containers holds the focus, so the guard alone can explain why the
    // routed form may still come to the front.
    QWidget third;
    third.resize(200, 100);
    third.show();
    QApplication::setActiveWindow(&third);
    // While the guard is up, the other container is refused and the routed one allowed. The window
    // that is already active may stay so, and null is refused.
    QVERIFY(!m_manager->mayActivate(inOther));
    QVERIFY(m_manager->mayActivate(inTarget));
    QVERIFY(m_manager->mayActivate(&third));
    QVERIFY(!m_manager->mayActivate(nullptr));

    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->activationGuard(), 3000);
    QApplication::setActiveWindow(&third);
    // With the guard down the exception ends: the form may no longer take the focus from the
    // active window.
    QVERIFY(!m_manager->mayActivate(inTarget));
}

void tst_ContainerRouting::closedContainerIsForgottenAndMadeAnew()
{
    ScreenHandler *program = handler(101);
    FglForm *f = form(QStringLiteral("w_gone"));
    route(f, QStringLiteral("Verkauf"), program);
    // Turns null when the container is destroyed, which is what the test waits for.
    QPointer<Container> old = m_manager->containerForPid(101);
    QVERIFY(old);
    QSignalSpy destroyed(m_manager, &ContainerManager::containerDestroyed);
    delete f; // the program closed its last window: the container closes itself
    QTRY_VERIFY(!old);
    // The signal must come once, and the lookups by process id and by handler must both have
    // forgotten the container.
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(m_manager->containerForPid(101), nullptr);
    QCOMPARE(m_manager->containerForHandler(program), nullptr);
    QVERIFY(m_manager->containers().isEmpty());

    // The same program opens a window again. It must get a new container, with no trace of the old
    // one in the way.
    route(form(QStringLiteral("w_new")), QStringLiteral("Verkauf"), program);
    QCOMPARE(m_manager->containers().size(), 1);
    QCOMPARE(m_manager->containerForPid(101), m_manager->containers().first());
}

void tst_ContainerRouting::mdiSwitchWritesOnlyChanges()
{
    const bool current = m_manager->isMdiEnabled();
    // With the key removed, its absence after the first call proves that setting the same value
    // wrote nothing.
    QSettings().remove(QStringLiteral("ui/mdiEnabled"));
    QSignalSpy changed(m_manager, &ContainerManager::mdiEnabledChanged);
    m_manager->setMdiEnabled(current);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QSettings().contains(QStringLiteral("ui/mdiEnabled")));
    m_manager->setMdiEnabled(!current);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QSettings().value(QStringLiteral("ui/mdiEnabled")).toBool(), !current);
    // Puts the flag back, since the manager is shared with the cases that follow.
    m_manager->setMdiEnabled(current);
}

void tst_ContainerRouting::containersRelatedByRun()
{
    ScreenHandler *parent = handler(101);
    ScreenHandler *child = handler(102);
    ScreenHandler *stranger = handler(104);
    // The child is routed first and without a link, so it gets a container of its own instead of
    // joining its parent's.
    route(form(QStringLiteral("w_child")), QStringLiteral("Einkauf"), child);
    route(form(QStringLiteral("w_parent")), QStringLiteral("Verkauf"), parent);
    route(form(QStringLiteral("w_stranger")), QStringLiteral("Lager"), stranger);
    ScreenHandlerTestAccess(child).setRunParent(parent); // the RUN link became known after both were placed
    Container *a = m_manager->containerForPid(101);
    Container *b = m_manager->containerForPid(102);
    Container *c = m_manager->containerForPid(104);
    QVERIFY(a && b && c && a != b);
    // The relation must hold whichever of the two is named first, although the link is stored at
    // the child.
    QVERIFY(m_manager->areRelatedByRun(a, b));
    QVERIFY(m_manager->areRelatedByRun(b, a));
    QVERIFY(!m_manager->areRelatedByRun(a, c));
    // A container isn't related to itself, and null is answered with false.
    QVERIFY(!m_manager->areRelatedByRun(a, a));
    QVERIFY(!m_manager->areRelatedByRun(a, nullptr));
}

void tst_ContainerRouting::nullFormIsReported()
{
    MdiLogTail log;
    // The handler is valid, so the missing form is the one thing wrong. The manager must log it
    // and return without making a container.
    m_manager->routeWindow(nullptr, QStringLiteral("Verkauf"), QStringLiteral("100"), handler(101));
    QVERIFY(log.text().contains(QStringLiteral("ROUTE error form=null")));
    QVERIFY(m_manager->containers().isEmpty());
}

TESK_TEST_MAIN(tst_ContainerRouting)
#include "tst_containerrouting.moc"
