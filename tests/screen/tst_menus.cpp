/*
 * Drives MENU handling through a real screen handler and checks what ends up on the form it owns.
 * Each test gets a fresh handler with one window. It then sends the calls a program would send
 * (create a menu, add options, set key labels, end the MENU) and reads the result back from the
 * form's dialog, pulldown, ring menu, action panel and option events. Test access sets internal
 * state, such as the count of shown forms, that would otherwise need real windows and input waits.
 * Replies to the program are caught with a signal spy on the handler.
 */
#include "TestMain.h"

#include "Action.h"
#include "ActionMenu.h"
#include "Dialog.h"
#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "NotificationManager.h"
#include "RingMenu.h"
#include "RingMenuPulldown.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "StderrCapture.h"
#include "ToolBar.h"

#include <QDomDocument>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>

namespace {

// Walks the actions attached to the form and keeps those of type Action whose name matches
// exactly. Plain QAction objects fail the cast and are skipped. It returns a list rather than the
// first hit so that a test can also prove there is no duplicate.
QList<Action *> formActionsNamed(FglForm *form, const QString &name)
{
    QList<Action *> found;
    for (QAction *action : form->actions()) {
        auto *named = qobject_cast<Action *>(action);
        if (named && named->name() == name)
            found.append(named);
    }
    return found;
}

} // namespace

// MENU, its options, HIDE/SHOW/NEXT OPTION and SETKEYLABEL on a screen handler with one window.
class tst_Menus : public QObject
{
    Q_OBJECT

private slots:
    // The trace switch is read once per process.
    void initTestCase() { qputenv("TESK_MENUTRACE", "1"); }
    void init();
    void cleanup();

    void menuKind_data();
    void menuKind();
    void optionEventCarriesIdAndLowerText();
    void dialogTakesOptionsBeforeRingMenus();
    void functionKeyBecomesThirdAccelerator_data();
    void functionKeyBecomesThirdAccelerator();
    void hideAllAndShowAgain();
    void nextOptionActsOnTheRingMenuOnly();
    void nextOptionWithoutRingMenuIsTraced();
    void nothingWithoutAForm();
    void setKeyLabelCreatesPanelAndAction();
    void setKeyLabelRelabelsAndRemoves();
    void actionPanelRenewedOnlyWithButtons_data();
    void actionPanelRenewedOnlyWithButtons();
    void optionTriggersItsNumber_data();
    void optionTriggersItsNumber();
    void endingTheMenuClosesItsOpenPulldown_data();
    void endingTheMenuClosesItsOpenPulldown();
    void mainMenuRefusesToEndWhileModulesRun();
    void menuObjectClosedFromTheOtherSide_data();
    void menuObjectClosedFromTheOtherSide();

private:
    // Owned by the test: created in init() and deleted in cleanup().
    ScreenHandler *handler = nullptr;
    // Borrowed from the handler and fetched again by init() for each test or data row. Tests keep
    // using it even after the handler's own current form has been set to null.
    FglForm *form = nullptr;
};

// Runs before each test and each data row, so menus, labels and window counts do not carry over
// from one row to the next.
void tst_Menus::init()
{
    ScreenHandler::setRecording(false);
    handler = new ScreenHandler;
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    form = handler->currForm();
    QVERIFY(form);
    // The key label tests depend on these lists: without them the key "f5" would have no icon
    // entry to find.
    handler->loadBuiltInResourceLists();
}

void tst_Menus::cleanup()
{
    delete handler;
    handler = nullptr;
}

// The kind of menu depends on both columns: an empty style means dialog while no form has been
// shown and ring menu afterwards, whereas a given style decides by itself. The style comparison is
// case-sensitive.
void tst_Menus::menuKind_data()
{
    QTest::addColumn<int>("formShown");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty style before any window shown: dialog") << 0 << "" << "dialog";
    QTest::newRow("empty style after a window: ring menu") << 1 << "" << "ring";
    QTest::newRow("explicit dialog") << 1 << "dialog" << "dialog";
    QTest::newRow("capital Dialog is no dialog") << 1 << "Dialog" << "ring";
    QTest::newRow("pulldown") << 1 << "pulldown" << "pulldown";
    QTest::newRow("explicit style before any window stays") << 0 << "ring" << "ring";
}

void tst_Menus::menuKind()
{
    QFETCH(int, formShown);
    QFETCH(QString, style);
    QFETCH(QString, kind);
    ScreenHandlerTestAccess(handler).setFormShown(formShown);
    // Starts as true so that the last check can tell whether createMenu() reset it.
    ScreenHandlerTestAccess(handler).setFirstWaitDone(true);
    handler->createMenu("Main", "", style, "");
    // The three checks together demand that exactly one of the three menu objects exists, because
    // each compares presence with the expected kind.
    QCOMPARE(form->dialog() != nullptr, kind == QLatin1String("dialog"));
    QCOMPARE(form->ringMenuPulldown() != nullptr, kind == QLatin1String("pulldown"));
    QCOMPARE(form->menu() != nullptr, kind == QLatin1String("ring"));
    // A dialog-style MENU makes the next input wait re-check the form.
    QCOMPARE(handler->firstWaitDone(), kind != QLatin1String("dialog"));
}

// Options added as a button and as an action land in the same event list. The event takes the
// option number as its id and the lower-cased text as its attribute, so number 7 with "Neu" gives
// id "7" and attribute "neu".
void tst_Menus::optionEventCarriesIdAndLowerText()
{
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->setFormOpts("MENU", true, 0);
    handler->createMenu("Main", "", "", "");
    handler->createMenuButton(7, "Neu", "new record", {});
    handler->createMenuAction(9, "Help");
    QCOMPARE(form->menuOptionEvents().size(), 2);
    const Fgl::Event option = form->menuOptionEvents().first();
    QCOMPARE(option.type, int(Fgl::MENUACTION));
    QCOMPARE(option.id, QStringLiteral("7"));
    QCOMPARE(option.attribute, QStringLiteral("neu"));
    QVERIFY(option.inField.isEmpty());
    QCOMPARE(form->findContextEvents(Fgl::MENUACTION, "neu").size(), 1);
    // value(0) returns a default event when nothing was found, so a missing entry shows up as a
    // failed comparison instead of an out-of-range access.
    QCOMPARE(form->findContextEvents(Fgl::MENUACTION, "help").value(0).id, QStringLiteral("9"));

    // The end of the MENU empties the list.
    handler->setFormOpts("MENU", false, 0);
    QVERIFY(form->menuOptionEvents().isEmpty());
}

// The outer ring menu still exists when the dialog menu is created on top of it. Both options must
// go to the dialog's own event list, leaving the ring menu without buttons.
void tst_Menus::dialogTakesOptionsBeforeRingMenus()
{
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->createMenu("Outer", "", "", "");
    handler->createMenu("Ask", "Really?", "dialog", "");
    handler->createMenuButton(1, "Ja", "", {});
    handler->createMenuAction(2, "Nein");
    QCOMPARE(form->dialogOptionEvents().size(), 2);
    QVERIFY(form->menuOptionEvents().isEmpty());
    QVERIFY(form->menu()->buttons().isEmpty());
    QVERIFY(form->dialog()->findChildren<QPushButton *>().size() >= 1);
    // Ending the MENU removes the dialog and its events together; a leftover event could otherwise
    // still match an option that is gone.
    handler->setFormOpts("MENU", false, 0);
    QVERIFY(!form->dialog());
    QVERIFY(form->dialogOptionEvents().isEmpty());
}

// Codes from 3000 upwards stand for function keys counted from F1, so 3004 is 3004 - 3000 + 1 = 5,
// giving F5, and 3010 gives F11. Codes such as 2000, 27 and 13 are passed over in the search for
// the third accelerator, and blanks around a code are ignored.
void tst_Menus::functionKeyBecomesThirdAccelerator_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("third");
    QTest::newRow("up then F5: the first function key") << QStringList{"2000", "3004"} << "F5";
    QTest::newRow("escape then F11") << QStringList{"27", "3010"} << "F11";
    QTest::newRow("return only: none") << QStringList{"13"} << "";
    QTest::newRow("blank around the code") << QStringList{" 3000 "} << "F1";
}

void tst_Menus::functionKeyBecomesThirdAccelerator()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, third);
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->createMenu("Main", "", "", "");
    handler->createMenuButton(1, "Suchen", "", keys);
    // The option's Action is the first action attached to its button; the cast gives null if it is
    // of another type, which the next check catches.
    auto *action = qobject_cast<Action *>(form->menu()->buttons().value(0)->actions().value(0));
    QVERIFY(action);
    QCOMPARE(action->acceleratorName3(), third);
}

void tst_Menus::hideAllAndShowAgain()
{
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->createMenu("Main", "", "", "");
    handler->createMenuButton(1, "Neu", "", {});
    handler->createMenuButton(2, "Ende", "", {});
    // "_all_" is a reserved word that addresses the whole menu instead of one option text.
    handler->hideOption("_all_");
    for (QPushButton *button : form->menu()->buttons())
        QVERIFY(button->isHidden());
    // Showing one option by its text must undo the hiding for that button alone. isHidden() is the
    // button's own state, whereas isVisible() would also depend on the windows around it being
    // shown.
    handler->showOption("Ende");
    QVERIFY(!form->menu()->buttons().at(1)->isHidden());
    QVERIFY(form->menu()->buttons().at(0)->isHidden());
}

// The dialog menu is created last, yet the option is armed on the ring menu. The text is trimmed
// first, so "  Neu " is stored as "Neu".
void tst_Menus::nextOptionActsOnTheRingMenuOnly()
{
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->createMenu("Main", "", "", "");
    handler->createMenuButton(1, "Neu", "", {});
    handler->createMenu("Ask", "", "dialog", "");
    handler->nextOption("  Neu ", 0);
    QCOMPARE(form->menu()->armedOption, QStringLiteral("Neu"));
}

void tst_Menus::nextOptionWithoutRingMenuIsTraced()
{
    // The capture has to exist before the call, since it collects what is written to stderr from
    // then on. The message appears only because initTestCase() switched the trace on.
    StderrCapture capture;
    handler->nextOption("Neu", 0);
    const QString written = capture.text();
    QVERIFY2(written.contains("nextOption 'Neu' -> NO ring menu, dropped"), qPrintable(written));
}

void tst_Menus::nothingWithoutAForm()
{
    // Takes the current form away from the handler while the window itself stays. Each call below
    // must then return without effect, which is checked on the fixture's own pointer to the form.
    ScreenHandlerTestAccess(handler).setCurrForm(nullptr);
    handler->createMenu("Main", "", "", "");
    handler->createMenuButton(1, "Neu", "", {});
    handler->setKeyLabel("f5", "Neu");
    handler->hideOption("Neu");
    QVERIFY(!form->menu());
    QVERIFY(!form->actionMenu());
    QVERIFY(form->menuOptionEvents().isEmpty());
}

void tst_Menus::setKeyLabelCreatesPanelAndAction()
{
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->createMenu("Main", "", "", "");
    handler->createMenuButton(1, "Neu", "", {});
    // Switched on beforehand so that the later check proves that setKeyLabel() turned the menu
    // off.
    form->setMenuEnabled(true);
    QVERIFY(!form->actionMenu());

    // The first key label creates the action panel on demand. The panel takes over from the ring
    // menu, which is disabled and hidden.
    handler->setKeyLabel("f5", "Neu");
    QVERIFY(form->actionMenu());
    QVERIFY(!form->isMenuEnabled());
    QVERIFY(form->menu()->isHidden());
    // The action is registered under the key code, 3004 for F5, while the key name as given stays
    // available as its accelerator name.
    const QList<Action *> found = formActionsNamed(form, "3004");
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->acceleratorName(), QStringLiteral("f5"));
    // The action itself is invisible although its default view says "yes": the two are separate
    // settings, and code that changes one must not expect the other to follow.
    QVERIFY(!found.first()->isVisible());
    QCOMPARE(found.first()->defaultView(), QStringLiteral("yes"));
    // The built-in list gives "f5" its picture.
    QCOMPARE(found.first()->image(), QStringLiteral("f5.svg"));

    // A key without an icon entry gets no action.
    handler->setKeyLabel("F5", "Anders");
    // Still one action: the upper-case name neither added a second one nor removed the first.
    QCOMPARE(formActionsNamed(form, "3004").size(), 1);
}

void tst_Menus::setKeyLabelRelabelsAndRemoves()
{
    handler->createActionMenu();
    ActionMenu *panel = form->actionMenu();
    QVERIFY(panel);
    auto *action = new Action("f5", "Neu", form);
    form->addFormAction(action);
    // Builds the button by hand so that setKeyLabel() finds an existing one and has to relabel it
    // rather than create it.
    panel->createButton(action->name(), action->text(), "", action, -1);
    QVERIFY(panel->buttonForAction("3004"));

    handler->setKeyLabel("f5", "Kauf & Verkauf");
    QPushButton *button = panel->buttonForAction("3004");
    QVERIFY(button);
    // A single ampersand marks a keyboard mnemonic in Qt button texts, so the button needs it
    // doubled to show one. The action keeps the text as it was given.
    QCOMPARE(button->text(), QStringLiteral("Kauf && Verkauf"));
    QCOMPARE(action->text(), QStringLiteral("Kauf & Verkauf"));
    QCOMPARE(button->toolTip(), QStringLiteral("f5"));
    QVERIFY(button->isEnabled());

    // A label of blanks counts as empty. It removes the button but keeps the action, hidden,
    // disabled and with default view "no", which is why the pointer can still be read here and the
    // label can be set again later.
    handler->setKeyLabel("f5", "  ");
    QVERIFY(!panel->buttonForAction("3004"));
    QVERIFY(!action->isVisible());
    QVERIFY(!action->isEnabled());
    QCOMPARE(action->defaultView(), QStringLiteral("no"));

    // Labelled again, the button comes back in the form's action order.
    handler->setKeyLabel("f5", "Neu");
    QVERIFY(panel->buttonForAction("3004"));
}

namespace {

// Counts the layout requests of the widget it watches.
class LayoutRequests : public QObject
{
public:
    int count = 0;

protected:
    // Only counts and then hands the event to the base class, which does not consume it, so the
    // watched widget still lays itself out normally.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Each INPUT asks for a new action panel: an empty one is kept as it is, without laying the form
// out again; one with buttons makes way for a new, empty one. Either way the panel is on.
void tst_Menus::actionPanelRenewedOnlyWithButtons_data()
{
    QTest::addColumn<bool>("withButton");
    QTest::addColumn<bool>("switchedOff");
    QTest::newRow("empty panel") << false << false;
    QTest::newRow("empty panel switched off meanwhile") << false << true;
    QTest::newRow("panel with a button") << true << false;
}

void tst_Menus::actionPanelRenewedOnlyWithButtons()
{
    QFETCH(bool, withButton);
    QFETCH(bool, switchedOff);
    handler->createActionMenu();
    // The guarded pointer turns null when the panel is destroyed, which is how the test tells a
    // replaced panel from a kept one.
    const QPointer<ActionMenu> first = form->actionMenu();
    QVERIFY(first);
    if (withButton) {
        auto *action = new Action("f5", "Neu", form);
        form->addFormAction(action);
        first->createButton(action->name(), action->text(), "", action, -1);
    }
    // Enabling the menu switches the panel off, the counterpart of a key label disabling the menu.
    // The second createActionMenu() must switch it on again.
    if (switchedOff)
        handler->setMenuEnabled(true);
    // Delivers layout requests still pending from the setup before the filter is installed;
    // otherwise they would be counted as caused by the second call.
    QCoreApplication::sendPostedEvents();
    LayoutRequests requests;
    QWidget *host = form->centralWidget();
    QVERIFY(host);
    host->installEventFilter(&requests);

    handler->createActionMenu();
    // Deferred deletions are not carried out by a plain sendPostedEvents() here, so they are
    // requested by type. Without this an old panel could still be alive when the pointer and the
    // number of panels are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    ActionMenu *now = form->actionMenu();
    QVERIFY(now);
    QCOMPARE(now == first.data(), !withButton);
    QCOMPARE(first.isNull(), withButton);
    QVERIFY(now->buttons().isEmpty());
    // Guards against a second panel piling up on the form each time an INPUT asks for one.
    QCOMPARE(form->findChildren<ActionMenu *>().size(), 1);
    QVERIFY(now->isEnabled());
    QVERIFY(!now->isHidden());
    if (!withButton)
        QCOMPARE(requests.count, 0);
    host->removeEventFilter(&requests);
}

void tst_Menus::optionTriggersItsNumber_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("text");
    QTest::newRow("ring menu") << "" << "Neu";
    // The option's action is named by the key code ("2008"), its handler by the text.
    QTest::newRow("ring menu option named like a key") << "" << "Help";
    QTest::newRow("dialog menu option named like a key") << "dialog" << "Help";
    QTest::newRow("pulldown option named like a key") << "pulldown" << "Help";
}

void tst_Menus::optionTriggersItsNumber()
{
    QFETCH(QString, style);
    QFETCH(QString, text);
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->setFormOpts("MENU", true, 0);
    handler->createMenu("Main", "", style, "");
    handler->createMenuButton(7, text, "", {});
    // Puts the form in the state of a program awaiting input, so that the trigger is answered at
    // once instead of being kept for later.
    form->setWaitingForResponse(true);
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    // Dialog and pulldown find their action by the lower-cased option text; the ring menu has it
    // attached to the button. Asking in this order works because each row creates just one kind of
    // menu.
    QAction *action = form->dialog()              ? form->dialog()->getAction(text.toLower())
                      : form->ringMenuPulldown() ? form->ringMenuPulldown()->getAction(text.toLower())
                                                 : form->menu()->buttons().first()->actions().first();
    action->trigger();
    QCOMPARE(replies.size(), 1);
    // The first list holds the arguments of the first emission, and its first entry is the reply
    // text.
    const QString reply = replies.first().first().toString();
    QVERIFY2(reply.contains("<TRIGGERED ID=\"7\""), qPrintable(reply));
    QVERIFY(form->menuCommandSent());
}

void tst_Menus::endingTheMenuClosesItsOpenPulldown_data()
{
    QTest::addColumn<bool>("free");
    QTest::newRow("FREE MENU") << true;
    QTest::newRow("end of the MENU dialog") << false;
}

void tst_Menus::endingTheMenuClosesItsOpenPulldown()
{
    QFETCH(bool, free);
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->setFormOpts("MENU", true, 0);
    handler->createMenu("Main", "", "pulldown", "");
    handler->createMenuButton(7, "Drucken", "", {});
    // Guarded, because the form drops its own pointer when the MENU ends and the old object still
    // has to be examined afterwards.
    QPointer<RingMenuPulldown> pulldown = form->ringMenuPulldown();
    QVERIFY(pulldown);
    pulldown->show();
    QVERIFY(QTest::qWaitForWindowExposed(pulldown.data()));
    if (free)
        handler->free(QStringLiteral("MENU"));
    else
        handler->setFormOpts("MENU", false, 0);
    // An open popup would hold the mouse and the keys of the whole client.
    QVERIFY(!form->ringMenuPulldown());
    // The pulldown is closed and released by the form but not destroyed during the call; code that
    // ran from it could otherwise return into a deleted object.
    QVERIFY(pulldown);
    QVERIFY(!pulldown->isVisible());
    QVERIFY(!QApplication::activePopupWidget());
    // The client goes on: the next MENU gets a pulldown of its own.
    handler->setFormOpts("MENU", true, 0);
    handler->createMenu("Next", "", "pulldown", "");
    QVERIFY(form->ringMenuPulldown() && form->ringMenuPulldown() != pulldown.data());
}

void tst_Menus::menuObjectClosedFromTheOtherSide_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("free");
    // Each of the six cases is run with both ways of ending a MENU, which gives twelve rows. The
    // format string puts the ending into the row name to keep the names distinct.
    for (const bool free : {true, false}) {
        const char *end = free ? "FREE MENU" : "end of the MENU";
        QTest::addRow("dialog menu closed by the window manager, %s", end) << "dialog" << "dialog close" << free;
        QTest::addRow("dialog menu deleted, %s", end) << "dialog" << "dialog" << free;
        QTest::addRow("pulldown deleted, %s", end) << "pulldown" << "pulldown" << free;
        QTest::addRow("ring menu deleted, %s", end) << "" << "ring" << free;
        QTest::addRow("action panel deleted, %s", end) << "" << "panel" << free;
        QTest::addRow("tool bar deleted, %s", end) << "" << "toolbar" << free;
    }
}

void tst_Menus::menuObjectClosedFromTheOtherSide()
{
    QFETCH(QString, style);
    QFETCH(QString, object);
    QFETCH(bool, free);
    ScreenHandlerTestAccess(handler).setFormShown(1);
    handler->setFormOpts("MENU", true, 0);
    handler->createMenu("Main", "Really?", style, "");
    handler->createMenuButton(7, "Drucken", "", {});
    // Together with the tool bar below this gives the form every kind of object that the rows take
    // away, whichever style is used.
    handler->setKeyLabel("f5", "Neu");
    QDomDocument bar;
    bar.setContent(QStringLiteral("<ToolBar><ToolBarItem name='neu' text='Neu'/></ToolBar>"));
    form->setToolBar(bar);
    QVERIFY(form->actionMenu());
    QVERIFY(form->toolBar());

    if (object == QLatin1String("dialog close")) {
        QPointer<Dialog> dialog = form->dialog();
        QVERIFY(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        // Closing takes the same path as the window manager, whereas the other rows delete the
        // object outright. After a deletion the form's accessor must give null at once, not a
        // dangling pointer.
        dialog->close();
    } else if (object == QLatin1String("dialog")) {
        QVERIFY(form->dialog());
        delete form->dialog();
        QVERIFY(!form->dialog());
    } else if (object == QLatin1String("pulldown")) {
        QVERIFY(form->ringMenuPulldown());
        delete form->ringMenuPulldown();
        QVERIFY(!form->ringMenuPulldown());
    } else if (object == QLatin1String("ring")) {
        QVERIFY(form->menu());
        delete form->menu();
        QVERIFY(!form->menu());
    } else if (object == QLatin1String("panel")) {
        delete form->actionMenu();
        QVERIFY(!form->actionMenu());
    } else {
        delete form->toolBar();
        QVERIFY(!form->toolBar());
    }
    // The form and the handler go on without it.
    form->checkActions();
    // Both refreshes visit the menu objects and must cope with the one that has just gone.
    form->checkToolBar();
    if (free)
        handler->free(QStringLiteral("MENU"));
    else
        handler->setFormOpts("MENU", false, 0);
    QVERIFY(!form->dialog());
    QVERIFY(!form->ringMenuPulldown());
    // A complete new MENU afterwards proves that the loss left no state behind that blocks the
    // next one.
    handler->setFormOpts("MENU", true, 0);
    handler->createMenu("Next", "", style, "");
    handler->createMenuButton(8, "Weiter", "", {});
    QVERIFY(form->dialog() || form->ringMenuPulldown() || form->menu());
}

void tst_Menus::mainMenuRefusesToEndWhileModulesRun()
{
    handler->setProgramName(QStringLiteral("master"));
    handler->setFirmaAndDatabase(QStringLiteral("01"), QStringLiteral("db"));
    // A second handler plays the running module. It shares the company value "01" and the database
    // "db" with the main program and differs in its program name.
    ScreenHandler module;
    module.setProgramName(QStringLiteral("fibu"));
    module.setFirmaAndDatabase(QStringLiteral("01"), QStringLiteral("db"));
    module.createWindow("M", "", 0, 0, 0, 0, "w_fibu", "1");
    // In tab mode the module's window is a tab of a program window.
    module.currForm()->setTabHosted(true);
    // The lifecycle manager is a shared instance, so both forms are announced to it before the
    // main menu can know that a module is open.
    FormLifecycleManager::instance()->notifyFormCreated(form, handler);
    FormLifecycleManager::instance()->notifyFormCreated(module.currForm(), &module);

    handler->setFormOpts("MENU", true, 0);
    auto *ende = new Action(QStringLiteral("cancel"), QStringLiteral("Ende"), form);
    form->addFormAction(ende);
    ende->setEnabled(true);
    form->setWaitingForResponse(true);
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    QSignalSpy replies(handler, &ScreenHandler::fglFormResponse);
    // The refusal has to be complete: one toast, no reply, nothing queued for later and no command
    // marked as sent. A queued event would end the main menu at the next input wait.
    ende->trigger();
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().first().toString(), QStringLiteral("Bitte schließen Sie zuerst alle Module"));
    QVERIFY(replies.isEmpty());
    QVERIFY(form->eventQueue().isEmpty());
    QVERIFY(!form->menuCommandSent());
    // Both forms are signed off before the local module handler goes out of scope, since the
    // shared manager outlives this test.
    FormLifecycleManager::instance()->notifyFormDestroyed(module.currForm());
    FormLifecycleManager::instance()->notifyFormDestroyed(form);
}

TESK_TEST_MAIN(tst_Menus)
#include "tst_menus.moc"
