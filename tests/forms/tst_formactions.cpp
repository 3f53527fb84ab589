/*
 * Tests how a form decides which actions are enabled, which of two rivals gets a key, what the
 * tool bar and action panel offer, and which event a triggered action queues. A test puts actions,
 * and where needed event handlers and a dialog state, into a fresh form, has the form check them
 * and reads the result. The last test differs: it starts this same executable again with an
 * environment variable set. The constructor then runs a scenario that should end the process, and
 * the parent judges it by exit status and stderr.
 */
#include "TestMain.h"

#include "Action.h"
#include "ActionMenu.h"
#include "FglForm.h"
#include "ModalDialogs.h"
#include "RingMenu.h"
#include "ToolBar.h"

#include <QDomDocument>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

#include <memory>

namespace {

// Builds a dialog's event handler. The attribute is what a triggered action is matched against,
// and the id is what the queued event carries: ON_ACTION with "neu" and "42" makes the action neu
// queue id 42.
Fgl::Event handler(Fgl::EventType type, const QString &attribute, const QString &id)
{
    Fgl::Event event;
    event.type = type;
    event.attribute = attribute;
    event.id = id;
    return event;
}

// Looks in the form's own list, so a test sees the action the form really holds and not just the
// one it built.
Action *named(FglForm *form, const QString &name)
{
    return Action::find(form->actions(), name);
}

// The order matters: tests reach neu as itemActions 0 and druck as itemActions 1.
QDomDocument toolBarDocument()
{
    QDomDocument doc;
    doc.setContent(QStringLiteral("<ToolBar><ToolBarItem name='neu' text='Neu'/>"
                                  "<ToolBarItem name='druck' text='Druck'/></ToolBar>"));
    return doc;
}

// The test program run again with TESK_ACTIONS_CHILD set: a plain QAction wired to the form's
// action slot, as a stale connection would be. Every message box is reported and closed, as a
// user pressing OK would.
[[noreturn]] void runWrongSenderChild()
{
    // Must be set up before the event loop starts, because the message box blocks in a loop of its
    // own once it is open.
    whenModalOpens<QMessageBox>(
        [](QMessageBox *box) {
            std::fprintf(stderr, "BOX title=%s icon=%d\n", qPrintable(box->windowTitle()), int(box->icon()));
            // The parent reads this line, and the process is about to end abnormally, which would
            // lose buffered output.
            std::fflush(stderr);
            box->button(QMessageBox::Ok)->click();
        },
        60000);
    auto *form = new FglForm(QStringLiteral("w_stale"), 0, 0);
    auto *plain = new QAction(QStringLiteral("Plain"), form);
    plain->setObjectName(QStringLiteral("plainAction"));
    // The compiler accepts this connection because only the signal's arguments are checked, not
    // the kind of sender. The slot has to find that out at run time.
    QObject::connect(plain, &QAction::triggered, form, &FglForm::actionTriggered);
    // A zero timer fires once exec() runs, so the slot is called from the event loop, as with a
    // real click.
    QTimer::singleShot(0, plain, &QAction::trigger);
    QApplication::exec();
    // Reached only if the fatal path returns. The parent looks for this text, and exit(3) counts
    // as a normal exit, so either check exposes it.
    std::fprintf(stderr, "CHILD went on after the fatal dialog\n");
    std::exit(3);
}

} // namespace

// Which form actions a dialog enables, which keeps a contested key, and the tool bar.
class tst_FormActions : public QObject
{
    Q_OBJECT

public:
    tst_FormActions()
    {
        // The check sits in the constructor so that no test function runs in the child. The
        // application object must exist by then, since the child creates widgets and runs its
        // event loop.
        if (qEnvironmentVariableIsSet("TESK_ACTIONS_CHILD"))
            runWrongSenderChild();
    }

private slots:
    void init();
    void cleanup();

    void builtInActionsByState_data();
    void builtInActionsByState();
    void initActionsMergeRule();
    void addingMergesByName();
    void laterActionKeepsAContestedKey();
    void lostSecondAcceleratorStaysLost();
    void shortcutLookupSkipsDisabledAndEmpty();
    void handlerEnablesActionAndPanelButton_data();
    void handlerEnablesActionAndPanelButton();
    void toolBarPosition_data();
    void toolBarPosition();
    void toolBarFollowsMenuOptionsInMenuState();
    void unhandledActionBecomesOnActionEvent();
    void helpButtonFollowsF1();
    void senderThatIsNoActionEndsTheProgram();

private:
    std::unique_ptr<FglForm> form;
};

void tst_FormActions::init()
{
    form = std::make_unique<FglForm>(QStringLiteral("w_actions"), 0, 0);
    form->setFormName(QStringLiteral("f_actions"));
}

void tst_FormActions::cleanup()
{
    form.reset();
}

// Apart from editcopy, each action has one row where it is enabled and one where it is not, so a
// rule that ignores the state fails. State 0 stands for no dialog.
void tst_FormActions::builtInActionsByState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("accept in INPUT") << int(Fgl::INPUT) << "accept" << true;
    QTest::newRow("accept in MENU") << int(Fgl::MENU) << "accept" << false;
    QTest::newRow("insert in INPUT ARRAY") << int(Fgl::INPUTARRAY) << "insert" << true;
    QTest::newRow("insert in DISPLAY ARRAY") << int(Fgl::DISPLAYARRAY) << "insert" << false;
    QTest::newRow("nextfield in CONSTRUCT") << int(Fgl::CONSTRUCT) << "nextfield" << true;
    QTest::newRow("nextfield in DISPLAY ARRAY") << int(Fgl::DISPLAYARRAY) << "nextfield" << false;
    QTest::newRow("nextrow in DISPLAY ARRAY") << int(Fgl::DISPLAYARRAY) << "nextrow" << true;
    QTest::newRow("nextrow in INPUT") << int(Fgl::INPUT) << "nextrow" << false;
    QTest::newRow("nexttab in MENU") << int(Fgl::MENU) << "nexttab" << true;
    QTest::newRow("nexttab without dialog") << 0 << "nexttab" << false;
    QTest::newRow("editcopy in MENU without dialog menu") << int(Fgl::MENU) << "editcopy" << false;
}

void tst_FormActions::builtInActionsByState()
{
    QFETCH(int, state);
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    // Added by hand, since initActions() is not called here. Name and text are the same because
    // only the name matters for the rule.
    form->addFormAction(new Action(name, name, form.get()));
    // For state 0 setState() is skipped, which leaves the form as it is before its first dialog.
    if (state)
        form->setState(Fgl::State(state));
    form->checkActions();
    QCOMPARE(named(form.get(), name)->isEnabled(), enabled);
}

void tst_FormActions::initActionsMergeRule()
{
    // A program's own "insert" keeps its key; a program's own "accept" gets F12 anyway.
    auto *ownInsert = new Action(QStringLiteral("insert"), QStringLiteral("Neu"), form.get());
    ownInsert->setAcceleratorName(QStringLiteral("F6"));
    form->addFormAction(ownInsert);
    auto *ownAccept = new Action(QStringLiteral("accept"), QStringLiteral("Ok"), form.get());
    form->addFormAction(ownAccept);
    form->initActions();
    // The merge keeps the program's object rather than replacing it, so pointers to it stay good.
    QCOMPARE(named(form.get(), "insert"), ownInsert);
    QVERIFY(ownInsert->acceleratorName2().isEmpty());
    QCOMPARE(ownAccept->acceleratorName2(), QStringLiteral("F12"));
    // The built-in text wins over the program's "Ok".
    QCOMPARE(ownAccept->text(), QStringLiteral("Accept"));
    // The program supplied neither delete nor cancel, so these come from the form, with their
    // default keys in the second accelerator.
    QCOMPARE(named(form.get(), "delete")->acceleratorName2(), QStringLiteral("F4"));
    QCOMPARE(named(form.get(), "cancel")->acceleratorName2(), QStringLiteral("Escape"));
}

void tst_FormActions::addingMergesByName()
{
    form->addFormAction(QStringLiteral("druck"), QStringLiteral("Drucken"), QString(), QString(),
                        QStringLiteral("F7"), QString(), QString(), QString(), QString());
    // The same name again updates the first action. Empty arguments leave what is there: text
    // "Drucken" and key F7 survive, while the tool tip and the default view "no" are filled in.
    form->addFormAction(QStringLiteral("druck"), QString(), QStringLiteral("Liste drucken"), QString(), QString(),
                        QString(), QString(), QString(), QStringLiteral("no"));
    int count = 0;
    // The cast counts Action objects only, as the list is typed for plain QActions too.
    for (QAction *action : form->actions())
        count += qobject_cast<Action *>(action) != nullptr;
    QCOMPARE(count, 1);
    Action *druck = named(form.get(), "druck");
    QCOMPARE(druck->text(), QStringLiteral("Drucken"));
    QCOMPARE(druck->toolTip(), QStringLiteral("Liste drucken"));
    QCOMPARE(druck->acceleratorName(), QStringLiteral("F7"));
    QCOMPARE(druck->defaultView(), QStringLiteral("no"));
    // Anything but an Action is not taken.
    QAction plain(QStringLiteral("plain"));
    form->addFormAction(&plain);
    QVERIFY(!form->actions().contains(&plain));
}

void tst_FormActions::laterActionKeepsAContestedKey()
{
    auto *first = new Action(QStringLiteral("eins"), QStringLiteral("Eins"), form.get());
    auto *second = new Action(QStringLiteral("zwei"), QStringLiteral("Zwei"), form.get());
    first->setAcceleratorName(QStringLiteral("F5"));
    // Lower case on purpose: "F5" and "f5" are the same key, so they must clash although the
    // strings differ.
    second->setAcceleratorName(QStringLiteral("f5"));
    form->addFormAction(first);
    // The order of adding decides the contest: zwei comes second and gets F5. Both must also be
    // enabled, because a disabled action does not compete.
    form->addFormAction(second);
    first->setEnabled(true);
    second->setEnabled(true);
    form->checkShortcuts();
    // Looks through the whole list, since an action can have two accelerators and the key must be
    // in neither place.
    QVERIFY(!first->shortcuts().contains(QKeySequence(Qt::Key_F5)));
    QCOMPARE(second->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(form->enabledActionForShortcut(QKeySequence(Qt::Key_F5)), second);

    // The first accelerator is tried again once the rival is gone.
    second->setEnabled(false);
    // The key does not have to be assigned again: eins kept its accelerator name, and this check
    // gives the key back.
    form->checkShortcuts();
    QCOMPARE(first->shortcut(), QKeySequence(Qt::Key_F5));
}

void tst_FormActions::lostSecondAcceleratorStaysLost()
{
    auto *first = new Action(QStringLiteral("eins"), QStringLiteral("Eins"), form.get());
    auto *second = new Action(QStringLiteral("zwei"), QStringLiteral("Zwei"), form.get());
    // Here the contested key is the second accelerator of eins but the first one of zwei.
    first->setAcceleratorName2(QStringLiteral("F8"));
    second->setAcceleratorName(QStringLiteral("F8"));
    form->addFormAction(first);
    form->addFormAction(second);
    first->setEnabled(true);
    second->setEnabled(true);
    form->checkShortcuts();
    // Index 1 is the second accelerator. Once it has lost, the flag stays off through later
    // checks, unlike a first accelerator, which gets its key back when the rival is disabled.
    QVERIFY(!first->acceleratorActive[1]);
    second->setEnabled(false);
    form->checkShortcuts();
    QVERIFY(!first->acceleratorActive[1]);
    QVERIFY(!first->shortcuts().contains(QKeySequence(Qt::Key_F8)));
    // Enabling eins again does not bring the key back either. The lookup then finds nobody for F8:
    // zwei is disabled and eins has lost it.
    first->setEnabled(true);
    QVERIFY(!form->enabledActionForShortcut(QKeySequence(Qt::Key_F8)));
}

void tst_FormActions::shortcutLookupSkipsDisabledAndEmpty()
{
    auto *off = new Action(QStringLiteral("aus"), QStringLiteral("Aus"), form.get());
    off->setAcceleratorName(QStringLiteral("F9"));
    form->addFormAction(off);
    auto *bare = new Action(QStringLiteral("leer"), QStringLiteral("Leer"), form.get());
    form->addFormAction(bare);
    bare->setEnabled(true);
    // aus has the key but has not been enabled yet. The same lookup finds it at the end, after
    // setEnabled(true).
    QVERIFY(!form->enabledActionForShortcut(QKeySequence(Qt::Key_F9)));
    // leer is enabled and has no key. Two empty key sequences compare equal, so a lookup without a
    // guard for them would return leer here.
    QVERIFY(!form->enabledActionForShortcut(QKeySequence()));
    off->setEnabled(true);
    QCOMPARE(form->enabledActionForShortcut(QKeySequence(Qt::Key_F9)), off);
}

// With "yes" the panel button appears even beside a tool bar item, with "auto" only if no visible
// tool bar item offers the action, and with "no" not at all.
void tst_FormActions::handlerEnablesActionAndPanelButton_data()
{
    QTest::addColumn<QString>("defaultView");
    QTest::addColumn<bool>("toolBarShowsIt");
    QTest::addColumn<bool>("button");
    QTest::newRow("yes") << "yes" << true << true;
    QTest::newRow("auto without tool bar item") << "auto" << false << true;
    QTest::newRow("auto with a visible tool bar item") << "auto" << true << false;
    QTest::newRow("no") << "no" << false << false;
}

void tst_FormActions::handlerEnablesActionAndPanelButton()
{
    QFETCH(QString, defaultView);
    QFETCH(bool, toolBarShowsIt);
    QFETCH(bool, button);
    // Widgets in a window that is not shown do not count as visible in Qt, and the "auto" rule
    // depends on a visible tool bar item.
    form->show();
    if (toolBarShowsIt)
        form->setToolBar(toolBarDocument());
    form->setActionMenu(new ActionMenu(QString(), QString(), nullptr));
    auto *action = new Action(QStringLiteral("neu"), QStringLiteral("Neu"), form.get());
    action->setDefaultView(defaultView);
    form->addFormAction(action);
    form->setState(Fgl::INPUT);
    // This handler is what enables neu. It does so in every row, including "no", where the action
    // works but gets no panel button.
    form->addFormEvent(handler(Fgl::ON_ACTION, QStringLiteral("neu"), QStringLiteral("12")));
    form->checkActions();
    QVERIFY(action->isEnabled());
    // Compares a truth value, so one line covers both cases: the panel either returns this very
    // action or does not.
    QCOMPARE(form->actionMenu()->getAction(QStringLiteral("neu")) == action, button);
    // A second check does not add a second button.
    form->checkActions();
    QCOMPARE(form->actionMenu()->buttons().size(), button ? 1 : 0);
}

// Positions are case-sensitive: "Left" is not recognised and falls back to the top. "none" means
// no area at all, so the test looks for a hidden tool bar instead.
void tst_FormActions::toolBarPosition_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("area");
    QTest::newRow("left") << "left" << int(Qt::LeftToolBarArea);
    QTest::newRow("Left is no position") << "Left" << int(Qt::TopToolBarArea);
    QTest::newRow("bottom") << "bottom" << int(Qt::BottomToolBarArea);
    QTest::newRow("none hides it") << "none" << int(Qt::NoToolBarArea);
}

void tst_FormActions::toolBarPosition()
{
    QFETCH(QString, position);
    QFETCH(int, area);
    form->show();
    form->setToolBar(toolBarDocument());
    // Set after the tool bar exists, so the change has to move or hide a bar already in place.
    form->setProperty("toolBarPosition", position);
    // The property gives back the string as written, even "Left"; only the area derived from it
    // falls back.
    QCOMPARE(form->toolBarPosition(), position);
    QCOMPARE(int(form->toolBarArea()), area);
    // A hidden bar has no place worth comparing. Otherwise the real place is asked from
    // QMainWindow, with the class named because the form's own toolBarArea() without arguments
    // hides the base method.
    if (area == Qt::NoToolBarArea)
        QVERIFY(form->toolBar()->isHidden());
    else
        QCOMPARE(int(form->QMainWindow::toolBarArea(form->toolBar())), area);
}

void tst_FormActions::toolBarFollowsMenuOptionsInMenuState()
{
    form->setToolBar(toolBarDocument());
    QCOMPARE(form->toolBar()->itemActions.size(), 2);
    auto *ring = new RingMenu(QStringLiteral("Main"), form.get(), QString(), nullptr);
    form->setMenu(ring);
    // Only this option exists in the menu, so the item neu is enabled and druck is not.
    ring->createButton(1, QStringLiteral("Neu"), QString());
    // A form action of the same name does not count in MENU state.
    auto *druck = new Action(QStringLiteral("druck"), QStringLiteral("Druck"), form.get());
    form->addFormAction(druck);
    form->setState(Fgl::MENU);
    form->checkActions();
    QVERIFY(form->toolBar()->itemActions.at(0)->isEnabled());
    QVERIFY(!form->toolBar()->itemActions.at(1)->isEnabled());

    // Without a dialog nothing is enabled.
    form->revertState(Fgl::MENU);
    form->checkToolBar();
    QVERIFY(!form->toolBar()->itemActions.at(0)->isEnabled());
}

void tst_FormActions::unhandledActionBecomesOnActionEvent()
{
    form->setState(Fgl::INPUT);
    form->addFormEvent(handler(Fgl::ONKEY, QStringLiteral("3004"), QStringLiteral("41")));
    form->addFormEvent(handler(Fgl::ON_ACTION, QStringLiteral("neu"), QStringLiteral("42")));
    // The ONKEY handler is matched through the action's name f5, as no accelerator is set. It was
    // added first and its action is triggered first, so id 41 leads the queue.
    auto *key = new Action(QStringLiteral("f5"), QStringLiteral("F5"), form.get());
    auto *neu = new Action(QStringLiteral("neu"), QStringLiteral("Neu"), form.get());
    form->addFormAction(key);
    form->addFormAction(neu);
    form->setWaitingForResponse(true);
    // Enabled by hand because checkActions() is not called here, and a QAction that was switched
    // off ignores trigger().
    key->setEnabled(true);
    neu->setEnabled(true);
    key->trigger();
    neu->trigger();
    // The second action is queued even though the first has already been sent, and the queue keeps
    // the order of the triggers.
    QCOMPARE(form->eventQueue().size(), 2);
    QCOMPARE(form->eventQueue().at(0).id, QStringLiteral("41"));
    QCOMPARE(form->eventQueue().at(1).id, QStringLiteral("42"));
    QVERIFY(form->menuCommandSent());
}

void tst_FormActions::helpButtonFollowsF1()
{
    auto *help = new Action(QStringLiteral("hilfe"), QStringLiteral("Hilfe"), form.get());
    // The key makes this the help action, not its name.
    help->setAcceleratorName(QStringLiteral("F1"));
    form->addFormAction(help);
    // Most forms have no F1 action: the button comes with the first one enabled.
    QVERIFY(!form->helpButton());
    // Enabling is enough to create the button; no call to checkActions() is needed.
    help->setEnabled(true);
    QVERIFY(form->helpButton());
    // The form itself is not shown, so isVisible() would be false in any case. isHidden() tells
    // whether the button was hidden on its own account.
    QVERIFY(!form->helpButton()->isHidden());
    // The button is hidden but kept, so it can be asked again.
    help->setEnabled(false);
    QVERIFY(form->helpButton()->isHidden());
}

void tst_FormActions::senderThatIsNoActionEndsTheProgram()
{
    QProcess child;
    // Starts from the parent's environment so that the child finds the same libraries and display
    // settings, with one variable added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESK_ACTIONS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    // Read before the checks so that each failure message can show what the child wrote.
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    // The program ends with the fatal dialog: nothing after it runs.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(err));
    // The report is compared word for word. The names come from runWrongSenderChild(): the window
    // w_stale and the object plainAction.
    QVERIFY2(err.contains(QStringLiteral(">>> FATAL: Action error\n"
                                         "Form:           w_stale\n"
                                         "Sender class:   QAction\n"
                                         "Sender object:  plainAction\n\n"
                                         "FglForm::actionTriggered was invoked by a signal whose sender is not an Action. "
                                         "Likely cause: a stale signal/slot connection from another widget type was wired "
                                         "into this slot.\n")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("BOX title=Action error icon=%1\n").arg(int(QMessageBox::Critical))), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("CHILD went on")), qPrintable(err));
}

TESK_TEST_MAIN(tst_FormActions)
#include "tst_formactions.moc"
