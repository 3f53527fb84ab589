/*
 * Checks how the start and end of dialogs, sent through setFormOpts() with a type, a flag and a
 * nesting level, change the handler and its form together. Three things have to stay in step: the
 * list of contexts in the handler, the state stack of the form and its queue of pending events. A
 * start adds a context and a state, and a deeper start parks the queued events in the outer
 * context until the nested dialog ends. The other tests cover the ends that differ from this, such
 * as menu dialogs, prompts, mismatched types and unusable levels. Each test gets a new handler
 * with one open window from init().
 */
#include "TestMain.h"

#include "Context.h"
#include "Dialog.h"
#include "FglForm.h"
#include "Prompt.h"
#include "ScreenHandler.h"

namespace {

// Only the id is set, which is enough to recognise the event again after it was parked and
// restored.
Fgl::Event queued(const QString &id)
{
    Fgl::Event e;
    e.id = id;
    return e;
}

// The form's handler registry is a neighbour's work; until it keeps handlers, the built-in
// handlers of a dialog start cannot be looked at.
} // namespace

class tst_DialogContexts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nestedDialogParksTheOuterEvents();
    void deeperLevelCreatesTheMissingOnes();
    void garbledLevelsChangeNothing_data();
    void garbledLevelsChangeNothing();
    void builtInHandlers_data();
    void builtInHandlers();
    void endingADialogMenuClosesItQuietly();
    void endingInputOutsideInputOnlyEmptiesTheQueue();
    void dialogOptions();
    void endingAPromptClosesIt();
    void nothingWithoutAWindow();

private:
    ScreenHandler *handler = nullptr;
    // Taken from the handler in init() and not deleted here; it is valid only while that handler
    // lives.
    FglForm *form = nullptr;
};

void tst_DialogContexts::init()
{
    ScreenHandler::setRecording(false);
    handler = new ScreenHandler;
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    form = handler->currForm();
    // A failed check in init() keeps the test function from running, so the tests can use form
    // without testing it.
    QVERIFY(form);
}

void tst_DialogContexts::cleanup()
{
    delete handler;
    handler = nullptr;
}

void tst_DialogContexts::nestedDialogParksTheOuterEvents()
{
    handler->setFormOpts("MENU", true, 0);
    QCOMPARE(handler->contexts().size(), 1);
    Context *outer = handler->getCurrentContext();
    QCOMPARE(outer->state, int(Fgl::MENU));
    QCOMPARE(form->context(), outer);
    form->dialogInput().enqueue({queued("7")});

    handler->setFormOpts("DISPLAYARRAY", true, 1);
    QCOMPARE(handler->contexts().size(), 2);
    // The live queue belongs to the innermost dialog. Event 7 has moved to outer->parkedEvents, so
    // the nested dialog cannot consume it.
    QVERIFY(form->eventQueue().isEmpty());
    QCOMPARE(outer->parkedEvents.size(), 1);
    // The stack has a bottom entry of state 0 before any dialog starts, which is why a size of 1
    // elsewhere in these tests means that no dialog is active.
    QCOMPARE(form->stateStack(), (QList<Fgl::State>{Fgl::State(0), Fgl::MENU, Fgl::DISPLAYARRAY}));

    // The nested dialog ends: its level goes, the outer one is current with its events back.
    handler->setFormOpts("DISPLAY", false, 1);
    QCOMPARE(handler->contexts().size(), 1);
    // The pointer is the one from the start of the test: the outer context is kept during the
    // nesting and not built anew.
    QCOMPARE(form->context(), outer);
    QCOMPARE(form->stateStack(), (QList<Fgl::State>{Fgl::State(0), Fgl::MENU}));
    QCOMPARE(form->eventQueue().size(), 1);
    QCOMPARE(form->eventQueue().first().id, QStringLiteral("7"));
    QVERIFY(outer->parkedEvents.isEmpty());
}

void tst_DialogContexts::deeperLevelCreatesTheMissingOnes()
{
    handler->setFormOpts("MENU", true, 0);
    handler->setFormOpts("INPUT", true, 2);
    // Level 2 follows directly on level 0, so level 1 is created on the way and the list has no
    // gap.
    QCOMPARE(handler->contexts().size(), 3);
    QCOMPARE(form->context(), handler->contexts().at(2));

    // Ending at a level that does not exist yet creates it and frees only that one.
    handler->setFormOpts("CONSTRUCT", false, 4);
    // Level 4 first extends the three contexts to five; freeing that level leaves 0 to 3.
    QCOMPARE(handler->contexts().size(), 4);
}

void tst_DialogContexts::garbledLevelsChangeNothing_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("negative") << -1;
    // The number still fits an int, but since missing levels are filled up, accepting it would
    // mean creating two billion contexts.
    QTest::newRow("far beyond any nesting") << 2000000000;
}

void tst_DialogContexts::garbledLevelsChangeNothing()
{
    QFETCH(int, level);
    handler->setFormOpts("INPUT", true, level);
    handler->setFormOpts("INPUT", false, level);
    QVERIFY(handler->contexts().isEmpty());
    QCOMPARE(form->stateStack().size(), 1);
    QVERIFY(!handler->getContext(level));
    // Freeing a level that does not exist has to return quietly; getting past this call is the
    // check.
    handler->freeContext(level);
}

// The names are compared as a list, so the order in which a dialog start registers them counts as
// well. MENU registers none.
void tst_DialogContexts::builtInHandlers_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("builtIns");
    QTest::newRow("INPUT") << "INPUT" << int(Fgl::INPUT) << QStringList{"accept", "cancel"};
    QTest::newRow("CONSTRUCT") << "CONSTRUCT" << int(Fgl::CONSTRUCT) << QStringList{"accept", "cancel"};
    QTest::newRow("DISPLAYARRAY") << "DISPLAYARRAY" << int(Fgl::DISPLAYARRAY) << QStringList{"accept", "cancel"};
    QTest::newRow("INPUTARRAY") << "INPUTARRAY" << int(Fgl::INPUTARRAY)
                                << QStringList{"accept", "cancel", "insert", "delete"};
    QTest::newRow("MENU") << "MENU" << int(Fgl::MENU) << QStringList{};
}

void tst_DialogContexts::builtInHandlers()
{
    QFETCH(QString, type);
    QFETCH(int, state);
    QFETCH(QStringList, builtIns);
    handler->setFormOpts(type, true, 0);
    QCOMPARE(int(form->stateStack().last()), state);
    QCOMPARE(handler->getCurrentContext()->state, state);
    QVERIFY(!handler->firstWaitDone());
    QStringList found;
    // The last entry of the event stack belongs to the dialog just started. Its built-in handlers
    // share the id -1 and differ only in the attribute.
    for (const Fgl::Event &registered : form->eventStack().last()) {
        QCOMPARE(registered.id, QStringLiteral("-1"));
        found << registered.attribute;
    }
    QCOMPARE(found, builtIns);
}

void tst_DialogContexts::endingADialogMenuClosesItQuietly()
{
    auto *dialog = new Dialog("Menu", "", "dialog", "", form, Qt::Dialog, false);
    form->setDialog(dialog);
    QPointer<Dialog> guard(dialog);
    handler->setFormOpts("MENU", true, 0);
    form->dialogInput().enqueue({queued("3")});
    handler->setFormOpts("MENU", false, 0);
    // The dialog object still exists right after the call, although the form has already let go of
    // it. That is what allows the next line to read closingByProgram.
    QVERIFY(guard);
    QVERIFY(dialog->closingByProgram);
    QVERIFY(!form->dialog());
    QVERIFY(form->isEnabled());
    QCOMPARE(form->stateStack().size(), 1);
    QVERIFY(handler->contexts().isEmpty());
    // The dialog's end is not a common end: what was queued stays.
    QCOMPARE(form->eventQueue().size(), 1);
}

void tst_DialogContexts::endingInputOutsideInputOnlyEmptiesTheQueue()
{
    handler->setFormOpts("MENU", true, 0);
    form->dialogInput().enqueue({queued("3")});
    // Registered events are kept apart from the queue filled one line earlier, and this end has to
    // empty both.
    form->addFormEvent(queued("4"));
    handler->setFormOpts("INPUT", false, 0);
    // The end names INPUT while a MENU is active, so the state stays on the stack even though the
    // context of level 0 is freed.
    QCOMPARE(form->stateStack(), (QList<Fgl::State>{Fgl::State(0), Fgl::MENU}));
    QVERIFY(form->eventQueue().isEmpty());
    QVERIFY(form->registeredEvents().isEmpty());
    QVERIFY(handler->contexts().isEmpty());
}

void tst_DialogContexts::dialogOptions()
{
    handler->setFormOpts("INPUTARRAY", QStringLiteral("ARRLINE"), 4); // no context yet: nothing
    handler->setFormOpts("INPUTARRAY", true, 0);
    handler->setFormOpts("INPUTARRAY", QStringLiteral("ARRLINE"), 4);
    // A value of -1 must not replace the 4 stored just before.
    handler->setFormOpts("INPUTARRAY", QStringLiteral("ARRLINE"), -1);
    handler->setFormOpts("INPUTARRAY", QStringLiteral("WRAP"), 0);
    QCOMPARE(handler->getCurrentContext()->option("ARRLINE"), 4);
    QCOMPARE(handler->getCurrentContext()->option("WRAP"), 0);
}

void tst_DialogContexts::endingAPromptClosesIt()
{
    handler->createPrompt("Name?", 0, -1, "");
    QPointer<Prompt> prompt = handler->prompt();
    QVERIFY(prompt);
    QVERIFY(prompt->isVisible());
    handler->setFormOpts("PROMPT", false, 0);
    // The handler gives up its prompt at once, but the object itself may be destroyed only later
    // by the event loop, hence the waiting check that follows.
    QVERIFY(!handler->prompt());
    QTRY_VERIFY(!prompt);
}

void tst_DialogContexts::nothingWithoutAWindow()
{
    // This uses its own handler because the one from init() already has a window. None of the
    // calls may create a context or rely on a current form.
    ScreenHandler empty;
    empty.setFormOpts("INPUT", true, 0);
    QVERIFY(empty.contexts().isEmpty());
    empty.freeContext(0);
    empty.free("MENU");
}

TESK_TEST_MAIN(tst_DialogContexts)
#include "tst_dialogcontexts.moc"
