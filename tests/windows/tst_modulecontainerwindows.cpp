/*
 * Checks how a container keeps its record of windows in step with the MDI area: grouping by
 * program, who gets the activation, where a new window appears and what follows when one goes. The
 * tests build programs with handler(), add windows with addForm() or addWindow(), and read the
 * outcome from windowStack(), the area's active sub-window and the signals. Process ids are
 * invented numbers that link a window to its program and a RUN child to its parent. Activation and
 * deletion can come through the event loop, so these are mostly awaited with QTRY checks.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "ModuleContainer.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Screenshot.h"
#include "Settings.h"
#include "WorkingDirectory.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPropertyAnimation>
#include <QLabel>

#include <memory>

class tst_ModuleContainerWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void utilityWindowsCountDownFromMinusOne();
    void runChildJoinsParentGroupAndTakesTheActivation();
    void runChildOfARunningParentKeepsItsOwnGroup();
    void olderFormOfAProgramHandsActivationToTheNewer();
    void helpCompanionIsRaisedNeverActivated();
    void utilityWindowOfAnAbsentProgramJoinsTheActiveForm();
    void successorForClosing_data();
    void successorForClosing();
    void destroyingTheActiveFormActivatesItsSuccessor();
    void slideInFollowsTheAnimationSetting_data();
    void slideInFollowsTheAnimationSetting();
    void equalSavedPositionsAreStaggered();
    void makeWindowCurrentMovesOnlyTheRecord();
    void lastWindowGoneSavesGeometryAndClosesContainer();
    void closingAUtilityWindowActivatesItsForm();
    void maximizingTheContainerIsRemembered();

private:
    ScreenHandler *handler(int pid, ScreenHandler *runParent = nullptr, int mode = 0);
    QMdiSubWindow *addForm(const QString &name, ScreenHandler *owner);
    WindowInfo recordOf(QMdiSubWindow *sub) const;

    // A QPointer, because one test lets the container delete itself. It then turns null, and the
    // delete in cleanup() has no effect.
    QPointer<ModuleContainer> m_container;
    // Owns the handlers of the current test. The raw pointers that handler() returns are valid
    // until cleanup().
    std::vector<std::unique_ptr<ScreenHandler>> m_handlers;
};

void tst_ModuleContainerWindows::init()
{
    // Mode 3 means no slide-in, so a new window is at its final place as soon as it has been added
    // and positions can be compared directly. It must be stored before the first window is added.
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"), QStringLiteral("3")));
    m_container = new ModuleContainer(QStringLiteral("Verkauf"), QStringLiteral("100"));
    m_container->setAttribute(Qt::WA_DeleteOnClose, false);
    m_container->resize(1200, 900);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container));
    m_container->activateWindow();
    QTRY_VERIFY(m_container->isActiveWindow());
}

void tst_ModuleContainerWindows::cleanup()
{
    // The container goes first: its windows were added with pointers to the handlers, which
    // therefore have to live longer.
    delete m_container;
    m_handlers.clear();
}

// `mode` decides how a RUN child relates to its parent. With 0 it joins the parent's group and
// takes the activation; with 2 the parent keeps running and the child stays on its own.
ScreenHandler *tst_ModuleContainerWindows::handler(int pid, ScreenHandler *runParent, int mode)
{
    m_handlers.emplace_back(new ScreenHandler);
    ScreenHandler *h = m_handlers.back().get();
    ScreenHandlerTestAccess(h).setProcessId(pid);
    ScreenHandlerTestAccess(h).setRunParent(runParent);
    h->setRunParentMode(mode);
    return h;
}

// The same size for each form keeps the geometry predictable. The form passes to the container's
// sub-window, so callers neither delete it nor keep it.
QMdiSubWindow *tst_ModuleContainerWindows::addForm(const QString &name, ScreenHandler *owner)
{
    auto *form = new FglForm(name, 0, 0);
    form->setWindowTitle(name);
    form->resize(400, 300);
    return m_container->addWindow(form, name, owner);
}

// Returns a copy, so a test must ask again after a change. A sub-window that is not in the stack
// gives a default-constructed record.
WindowInfo tst_ModuleContainerWindows::recordOf(QMdiSubWindow *sub) const
{
    for (const WindowInfo &info : m_container->windowStack()) {
        if (info.window == sub)
            return info;
    }
    return WindowInfo();
}

void tst_ModuleContainerWindows::utilityWindowsCountDownFromMinusOne()
{
    ScreenHandler *program = handler(100);
    QMdiSubWindow *first = m_container->addWindow(new QWidget, QStringLiteral("Editor"), program);
    QMdiSubWindow *second = m_container->addWindow(new QWidget, QStringLiteral("Browser"), program);
    // A utility window has no process of its own, so it gets a negative number that cannot clash
    // with a real pid, and parentPid names the program that opened it. It also has a close button,
    // which a form's sub-window lacks.
    QCOMPARE(recordOf(first).pid, -1);
    QCOMPARE(recordOf(second).pid, -2);
    QCOMPARE(recordOf(first).parentPid, 100);
    QVERIFY(second->windowFlags() & Qt::WindowCloseButtonHint);
}

void tst_ModuleContainerWindows::runChildJoinsParentGroupAndTakesTheActivation()
{
    ScreenHandler *parent = handler(100);
    ScreenHandler *child = handler(200, parent, 0);
    QMdiSubWindow *parentSub = addForm(QStringLiteral("w_parent"), parent);
    QMdiSubWindow *childSub = addForm(QStringLiteral("w_child"), child);
    QVERIFY(!(parentSub->windowFlags() & Qt::WindowCloseButtonHint));

    const WindowInfo info = recordOf(childSub);
    QCOMPARE(info.parentPid, 100);
    QVERIFY(info.isRelated);
    QCOMPARE(info.groupId, recordOf(parentSub).groupId);
    // Centred over the first window, since it has no saved position.
    QCOMPARE(childSub->x(), parentSub->x() + (parentSub->width() - childSub->width()) / 2);
    // Half the difference of the sizes is added to the parent's corner: with heights of 340 and
    // 300, the child would start 20 lower than its parent.
    QCOMPARE(childSub->y(), parentSub->y() + (parentSub->height() - childSub->height()) / 2);

    QSignalSpy activated(m_container.data(), &ModuleContainer::windowActivated);
    m_container->mdiArea()->setActiveSubWindow(parentSub);
    // Activating the parent must end with the child on top. The loop below then checks that the
    // parent was not announced in between, so listeners never see the detour.
    QTRY_COMPARE(m_container->mdiArea()->activeSubWindow(), childSub);
    for (const QList<QVariant> &call : activated)
        QVERIFY(call.at(0).value<QMdiSubWindow *>() != parentSub);
    // StackingOrder lists the sub-windows from bottom to top, so last() is the one in front.
    QCOMPARE(m_container->mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), childSub);
    saveScreenshot(m_container, QStringLiteral("module-container-run-child-over-parent"));
}

void tst_ModuleContainerWindows::runChildOfARunningParentKeepsItsOwnGroup()
{
    ScreenHandler *parent = handler(100);
    // Mode 2: the parent has not stopped to wait, so its window must remain usable. The child's
    // group is its own pid, 200, and activating the parent is not redirected.
    ScreenHandler *child = handler(200, parent, 2);
    QMdiSubWindow *parentSub = addForm(QStringLiteral("w_parent"), parent);
    QMdiSubWindow *childSub = addForm(QStringLiteral("w_child"), child);
    QCOMPARE(recordOf(childSub).groupId, 200);
    QVERIFY(!recordOf(childSub).isRelated);

    QSignalSpy activated(m_container.data(), &ModuleContainer::windowActivated);
    m_container->mdiArea()->setActiveSubWindow(parentSub);
    QTRY_VERIFY(!activated.isEmpty());
    QCOMPARE(activated.last().at(0).value<QMdiSubWindow *>(), parentSub);
    QCOMPARE(m_container->mdiArea()->activeSubWindow(), parentSub);
}

void tst_ModuleContainerWindows::olderFormOfAProgramHandsActivationToTheNewer()
{
    ScreenHandler *program = handler(100);
    QMdiSubWindow *older = addForm(QStringLiteral("w_one"), program);
    QMdiSubWindow *newer = addForm(QStringLiteral("w_two"), program);
    // Two forms of one program share a group, and within it the newer form takes the activation,
    // just as a RUN child does over its parent.
    QCOMPARE(recordOf(newer).groupId, recordOf(older).groupId);
    m_container->mdiArea()->setActiveSubWindow(older);
    QTRY_COMPARE(m_container->mdiArea()->activeSubWindow(), newer);
}

void tst_ModuleContainerWindows::helpCompanionIsRaisedNeverActivated()
{
    ScreenHandler *program = handler(100);
    QMdiSubWindow *formSub = addForm(QStringLiteral("w_form"), program);
    auto *help = new QWidget;
    // Set before addWindow(), so that the window already counts as a companion when it is
    // recorded.
    help->setProperty("teskHelpCompanion", true);
    QMdiSubWindow *helpSub = m_container->addWindow(help, QStringLiteral("Hilfe"), program);
    QCOMPARE(recordOf(helpSub).groupId, recordOf(formSub).groupId);

    QList<QMdiSubWindow *> companions;
    // The help window belongs to the form's group but is not returned as the child to activate. It
    // is handed back in the list instead, so the caller can raise it and leave the focus in the
    // form.
    QCOMPARE(m_container->findTopmostRelatedChild(formSub, &companions), nullptr);
    QCOMPARE(companions, QList<QMdiSubWindow *>{helpSub});
}

void tst_ModuleContainerWindows::utilityWindowOfAnAbsentProgramJoinsTheActiveForm()
{
    const QString logPath = TESK::getTemplateDir() + QStringLiteral("/mdi.log");
    // The log may already hold lines from earlier tests. Its size is noted first (0 if there is no
    // file yet) and skipped later, so that just the new lines are searched.
    const qint64 logStart = QFileInfo(logPath).size();
    ScreenHandler *present = handler(100);
    // This program has no form in the container, so its utility window would have nothing to
    // belong to. It is attached to the active form instead, with parentPid 100 in place of 300.
    ScreenHandler *absent = handler(300);
    QMdiSubWindow *formSub = addForm(QStringLiteral("w_form"), present);
    QMdiSubWindow *utility = m_container->addWindow(new QWidget, QStringLiteral("Editor"), absent);
    QCOMPARE(recordOf(utility).parentPid, 100);
    QCOMPARE(recordOf(utility).groupId, recordOf(formSub).groupId);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    log.seek(logStart);
    QVERIFY(log.readAll().contains("ADDWINDOW utility re-anchor parentPid 300 -> active form pid 100 "
                                   "(issuer not in container) title=Editor"));
}

void tst_ModuleContainerWindows::successorForClosing_data()
{
    QTest::addColumn<QString>("closing");
    QTest::addColumn<bool>("wasActive");
    // The index in the stack, counted from 0, or -1 to leave the activation alone, or -2 to let
    // the MDI area choose.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("successor");
    // Stack: a1 (100), a2 (100), child (200, RUN child of 100), free (400, RUN child of 100 that
    // lets its parent run), other (300).
    QTest::newRow("not active: keep") << "a2" << false << -1 << "";
    QTest::newRow("same program's other form") << "a2" << true << 0 << "a1";
    // The child has no other form of its own, so the search goes on in its parent's program. It
    // takes the newest form there, a2 at index 1, and not a1 at 0.
    QTest::newRow("RUN child: parent's newest") << "child" << true << 1 << "a2";
    QTest::newRow("parent keeps running: area's choice") << "free" << true << -2 << "";
    QTest::newRow("lone program: area's choice") << "other" << true << -2 << "";
}

void tst_ModuleContainerWindows::successorForClosing()
{
    QFETCH(QString, closing);
    QFETCH(bool, wasActive);
    QFETCH(int, index);
    QFETCH(QString, successor);
    ScreenHandler *a = handler(100);
    QHash<QString, QMdiSubWindow *> subs;
    subs.insert("a1", addForm("a1", a));
    subs.insert("a2", addForm("a2", a));
    subs.insert("child", addForm("child", handler(200, a, 0)));
    subs.insert("free", addForm("free", handler(400, a, 2)));
    subs.insert("other", addForm("other", handler(300)));

    // 99 is not among the expected results, so the comparison fails if the call leaves the index
    // unwritten.
    int found = 99;
    // Takes the content widget of the closing window but returns the successor's sub-window. For
    // both negative results the successor is null.
    QWidget *next = m_container->successorForClosing(subs.value(closing)->widget(), wasActive, &found);
    QCOMPARE(found, index);
    QCOMPARE(next, successor.isEmpty() ? nullptr : subs.value(successor));

    // A window the container does not hold.
    QMdiSubWindow stranger;
    // An unknown window has no program to search for, so even an active one is left to the area's
    // choice.
    QCOMPARE(m_container->successorIndexForClosing(&stranger, true), -2);
}

void tst_ModuleContainerWindows::destroyingTheActiveFormActivatesItsSuccessor()
{
    ScreenHandler *program = handler(100);
    ScreenHandler *other = handler(300);
    QMdiSubWindow *first = addForm(QStringLiteral("w_first"), program);
    addForm(QStringLiteral("w_other"), other);
    QMdiSubWindow *last = addForm(QStringLiteral("w_last"), program);
    QCOMPARE(m_container->mdiArea()->activeSubWindow(), last);
    // Deletes the content and not the sub-window, which is what happens when a program drops its
    // form. The container has to notice it and clear away the empty sub-window and its record.
    delete last->widget();
    QTRY_COMPARE(m_container->windowCount(), 2);
    // w_other was added later than w_first, but w_first belongs to the same program as the deleted
    // form and therefore comes first.
    QTRY_COMPARE(m_container->mdiArea()->activeSubWindow(), first);
    QCOMPARE(m_container->infoLabel()->text(), QStringLiteral("Verkauf: 2 windows"));
    QCOMPARE(m_container->windowStack().size(), 2);
}

void tst_ModuleContainerWindows::slideInFollowsTheAnimationSetting_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("from");
    QTest::newRow("3: none") << "3" << "none";
    QTest::newRow("1: from above") << "1" << "above";
    QTest::newRow("2: from below") << "2" << "below";
    QTest::newRow("0: from the right") << "0" << "right";
    // Numbers without a meaning and text that is not a number are treated like 0, so a damaged
    // setting still gives a working animation.
    QTest::newRow("other: from the right") << "7" << "right";
    QTest::newRow("not a number: from the right") << "schnell" << "right";
}

void tst_ModuleContainerWindows::slideInFollowsTheAnimationSetting()
{
    QFETCH(QString, mode);
    QFETCH(QString, from);
    // Overrides the mode 3 stored by init(). It works on the container that is already open, so
    // the setting is read when a window is added.
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"), mode));
    QMdiSubWindow *sub = addForm(QStringLiteral("w_slide"), handler(100));
    auto *slide = sub->findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly);
    if (from == "none") {
        QCOMPARE(slide, nullptr);
        return;
    }
    QVERIFY(slide);
    QCOMPARE(slide->duration(), 250);
    // Both ends are read while the animation is still running. The start lies just outside the
    // area: a full window height above it, at its lower edge, or at its right edge, with the other
    // coordinate already that of the end.
    const QPoint end = slide->endValue().toPoint();
    const QPoint start = slide->startValue().toPoint();
    if (from == "above")
        QCOMPARE(start, QPoint(end.x(), -sub->height()));
    else if (from == "below")
        QCOMPARE(start, QPoint(end.x(), m_container->mdiArea()->height()));
    else
        QCOMPARE(start, QPoint(m_container->mdiArea()->width(), end.y()));
    QTRY_COMPARE(sub->pos(), end);
}

void tst_ModuleContainerWindows::equalSavedPositionsAreStaggered()
{
    auto makeForm = [] {
        auto *form = new FglForm(QStringLiteral("w_kunde"), 0, 0);
        form->setFormName(QStringLiteral("f_kunde"));
        form->resize(400, 300);
        return form;
    };
    // A throwaway form that is there to give the settings key. Name, container flag and context id
    // are set first so that the key matches that of the forms added below; it is deleted before
    // they are created.
    FglForm *probe = makeForm();
    probe->setInContainer(true);
    probe->setContainerContextId(m_container->contextId());
    const QString key = probe->settingsKey();
    delete probe;
    QVERIFY(!key.isEmpty());
    // Written before the windows are added, since that is when the saved position is applied.
    QVERIFY(TESK::writeSettingsToIni(key, {{QStringLiteral("posX"), QStringLiteral("40")},
                                           {QStringLiteral("posY"), QStringLiteral("40")}}));
    ScreenHandler *program = handler(100);
    QMdiSubWindow *first = m_container->addWindow(makeForm(), QStringLiteral("Kunde 1"), program);
    QMdiSubWindow *second = m_container->addWindow(makeForm(), QStringLiteral("Kunde 2"), program);
    QCOMPARE(first->pos(), QPoint(40, 40));
    // Both forms have the same key and so the same saved place. The second is moved by 30 in each
    // direction, 40 + 30 = 70, so that it does not hide the first completely.
    QCOMPARE(second->pos(), QPoint(70, 70));
}

void tst_ModuleContainerWindows::makeWindowCurrentMovesOnlyTheRecord()
{
    ScreenHandler *program = handler(100);
    QMdiSubWindow *first = addForm(QStringLiteral("w_1"), program);
    QMdiSubWindow *second = addForm(QStringLiteral("w_2"), program);
    QMdiSubWindow *active = m_container->mdiArea()->activeSubWindow();
    // The last record in the stack is the current window. The call moves the record of w_1 there,
    // behind w_2, and must not touch the area's own activation.
    m_container->makeWindowCurrent(first->widget());
    QCOMPARE(m_container->windowStack().last().window, first);
    QCOMPARE(m_container->windowStack().first().window, second);
    QCOMPARE(m_container->mdiArea()->activeSubWindow(), active);
    // Null is accepted and leaves the order as it is.
    m_container->makeWindowCurrent(nullptr);
    QCOMPARE(m_container->windowStack().last().window, first);
}

void tst_ModuleContainerWindows::lastWindowGoneSavesGeometryAndClosesContainer()
{
    // Undoes what init() set, so that the container deletes itself when it closes and m_container
    // turns null.
    m_container->setAttribute(Qt::WA_DeleteOnClose, true);
    QMdiSubWindow *only = addForm(QStringLiteral("w_only"), handler(100));
    QSignalSpy last(m_container.data(), &ModuleContainer::lastWindowClosed);
    QSignalSpy closing(m_container.data(), &Container::aboutToClose);
    // Fetched while the container still exists, because the saved values are read after it has
    // gone.
    const QString key = m_container->settingsKey();
    QCOMPARE(key, QStringLiteral("Container_Verkauf_100"));
    delete only->widget();
    QTRY_VERIFY(!m_container);
    QCOMPARE(last.count(), 1);
    QCOMPARE(closing.count(), 1);
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(key);
    // The exact size is up to the platform, so the test asks only for a plausible width and for a
    // position to be there at all.
    QVERIFY(saved.value(QStringLiteral("width")).toInt() >= 50);
    QVERIFY(saved.contains(QStringLiteral("posX")));
}

void tst_ModuleContainerWindows::closingAUtilityWindowActivatesItsForm()
{
    ScreenHandler *program = handler(100);
    QMdiSubWindow *formSub = addForm(QStringLiteral("w_form"), program);
    // Added after w_form, so a rule that took the newest remaining window would choose it. The
    // editor was opened by program 100, and its form must win.
    addForm(QStringLiteral("w_other"), handler(300));
    // The sub-window deletes itself after closing, and the QPointer lets the test wait for that
    // without touching freed memory.
    QPointer<QMdiSubWindow> editor = m_container->addWindow(new QWidget, QStringLiteral("Editor"), program);
    QTRY_COMPARE(m_container->mdiArea()->activeSubWindow(), editor.data());
    QVERIFY(editor->close());
    QTRY_VERIFY(!editor);
    QTRY_COMPARE(m_container->mdiArea()->activeSubWindow(), formSub);
    QCOMPARE(m_container->windowCount(), 2);
}

void tst_ModuleContainerWindows::maximizingTheContainerIsRemembered()
{
    addForm(QStringLiteral("w_form"), handler(100));
    const QString key = m_container->settingsKey();
    m_container->showMaximized();
    // Stored as soon as the state changes, with the container still open. The change may reach the
    // window through the event loop, so the value is awaited.
    QTRY_COMPARE(TESK::readSettingsGroupFromIni(key).value(QStringLiteral("windowIsMaximized")), QStringLiteral("1"));
}

TESK_TEST_MAIN(tst_ModuleContainerWindows)
#include "tst_modulecontainerwindows.moc"
