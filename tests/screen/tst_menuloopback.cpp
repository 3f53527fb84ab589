/*
 * Checks that menu options, tool bar items and keys all lead to the ID the program gave them, and
 * that labels and resource documents sent by the program reach the form. The usual path is an
 * envelope, a wait until the form is armed, a click or trigger on the widget or action itself, and
 * a look at the ID of the reply. Tool bars and action defaults arrive as Base64 text in a FILE
 * element, are kept by the handler and must be applied to the open form before a test uses them.
 */
#include "TestMain.h"

#include "Action.h"
#include "ActionMenu.h"
#include "FakeRuntime.h"
#include "FglForm.h"
#include "LoopbackSession.h"
#include "MainFrame.h"
#include "RingMenu.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "ToolBar.h"

#include <QDomDocument>
#include <QPushButton>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_menuloopback {

namespace {

constexpr int programId = 4711;

// The parse result is not checked: text that is no XML leaves the document empty and gives an
// empty ID, which then fails the caller's comparison.
QString replyId(const QByteArray &reply)
{
    QDomDocument doc;
    doc.setContent(reply);
    return doc.documentElement().attribute(QStringLiteral("ID"));
}

// Finds an option by its visible text with the mnemonic marks taken out, so "&Neu" matches "Neu".
// The mark is removed from a copy and the button keeps its text. Returns null without a menu or a
// match, so callers that poll for a new menu must test the pointer first.
QPushButton *optionButton(FglForm *form, const QString &text)
{
    if (!form->menu())
        return nullptr;
    for (QPushButton *button : form->menu()->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

} // namespace

// Menus, key labels and the tool bar driven by a fake runtime over loopback.
class tst_MenuLoopback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ringMenuOptionSendsItsId();
    void keyLabelRelabelsThePanelButton();
    void toolBarFromADocument();
    void laterHandlerKeepsAContestedKey();

private:
    ScreenHandler *startProgram();
    LoopbackSession m_session;
    // Belongs to m_session and is valid only between its start() and stop().
    FakeRuntime *m_runtime = nullptr;
};

void tst_MenuLoopback::init()
{
    ScreenHandler::setRecording(false);
    QVERIFY(m_session.start());
    m_runtime = m_session.runtime();
}

void tst_MenuLoopback::cleanup()
{
    m_runtime = nullptr;
    m_session.stop();
}

ScreenHandler *tst_MenuLoopback::startProgram()
{
    ScreenHandler *handler = m_session.startProgram(
        QStringLiteral("demo"), 1, programId,
        "<CREATEWINDOW NAME=\"w_cust\" ID=\"1\" STYLE=\"main\" X=\"1\" Y=\"1\" H=\"20\" W=\"78\" SOURCE=\"cust\"/>");
    // Without a handler there is nothing to load into; the null goes back to the test, which stops
    // at its first QVERIFY.
    if (handler)
        handler->loadBuiltInResourceLists();
    return handler;
}

void tst_MenuLoopback::ringMenuOptionSendsItsId()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    FglForm *form = handler->currForm();
    m_runtime->sendEnvelope(2, programId,
                            "<MENU TITLE=\"Kunden\" STYLE=\"ring\"><MENUCOMMAND ID=\"7\" TEXT=\"Neu\"/>"
                            "<MENUCOMMAND ID=\"8\" TEXT=\"Ende\"/></MENU><WAITFOREVENT/>");
    QTRY_VERIFY(form->isWaitingForResponse());
    // The button is looked up again on every poll, since the menu may not exist at the first one.
    QTRY_VERIFY(optionButton(form, "Neu") && optionButton(form, "Neu")->isVisible());
    saveScreenshot(form, QStringLiteral("menu_ring_options"));
    optionButton(form, "Neu")->click();
    QCOMPARE(replyId(m_runtime->readReply()), QStringLiteral("7"));

    // The program hides an option; the next choice still answers with the option's number.
    m_runtime->sendEnvelope(3, programId, "<HIDEOPTION NAME=\"Neu\"/><WAITFOREVENT/>");
    QTRY_VERIFY(form->isWaitingForResponse());
    // Hiding leaves the button in the menu's list, so the lookup still finds it. It also shows
    // that envelope 3 was handled before the next click.
    QTRY_VERIFY(optionButton(form, "Neu")->isHidden());
    // "Ende" still answers 8: hiding the option before it does not renumber it to 7.
    optionButton(form, "Ende")->click();
    QCOMPARE(replyId(m_runtime->readReply()), QStringLiteral("8"));
}

// Takes one key through three labels: "Neu" creates the action's text, "Neuer Kunde" replaces it
// on action and button, and an empty text removes the button.
void tst_MenuLoopback::keyLabelRelabelsThePanelButton()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    FglForm *form = handler->currForm();
    m_runtime->sendEnvelope(2, programId, "<SETKEYLABEL LABEL=\"f5\" TEXT=\"Neu\"/>");
    QTRY_VERIFY(form->actionMenu());
    // The label "f5" ends up on the action named 3004, the same number that an ONKEY_EVENT uses
    // for this key.
    Action *action = Action::find(form->actions(), QStringLiteral("3004"));
    QVERIFY(action);
    // The panel button appears once the action is offered; the label renames it.
    form->actionMenu()->createButton(action->name(), action->text(), action->toolTip(), action, -1);
    m_runtime->sendEnvelope(3, programId, "<SETKEYLABEL LABEL=\"f5\" TEXT=\"Neuer Kunde\"/>");
    // The button is fetched anew on each poll and may be null, which then compares as an empty
    // string instead of being dereferenced.
    QTRY_COMPARE(form->actionMenu()->buttonForAction("3004") ? form->actionMenu()->buttonForAction("3004")->text()
                                                             : QString(),
                 QStringLiteral("Neuer Kunde"));
    QCOMPARE(action->text(), QStringLiteral("Neuer Kunde"));
    m_runtime->sendEnvelope(4, programId, "<SETKEYLABEL LABEL=\"f5\" TEXT=\"\"/>");
    // An empty label takes the button away altogether; it does not leave a blank one.
    QTRY_VERIFY(!form->actionMenu()->buttonForAction("3004"));
}

void tst_MenuLoopback::toolBarFromADocument()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    const QByteArray toolBar = "<ToolBar><ToolBarItem name=\"neu\" text=\"Neu\"/>"
                               "<ToolBarItem name=\"druck\" text=\"Druck\"/></ToolBar>";
    m_runtime->sendEnvelope(2, programId,
                            "<FILE NAME=\"demo.4tb\">" + toolBar.toBase64() + "</FILE>");
    // The document has to be with the handler before it is applied, or the form would get its tool
    // bar from an empty one.
    QTRY_VERIFY(handler->toolBarDocument().hasChildNodes());

    // The next window gets the kept document.
    FglForm *form = handler->currForm();
    // Called by hand because this window was opened before the document arrived.
    handler->applyResourceDocuments(form);
    QVERIFY(form->toolBar());
    QCOMPARE(form->toolBar()->itemActions.size(), 2);

    m_runtime->sendEnvelope(3, programId,
                            "<MENU TITLE=\"Kunden\" STYLE=\"ring\"><MENUCOMMAND ID=\"7\" TEXT=\"Neu\"/></MENU>"
                            "<WAITFOREVENT/>");
    QTRY_VERIFY(form->isWaitingForResponse());
    // In MENU state only the item named like an option is offered.
    QTRY_VERIFY(form->toolBar()->itemActions.at(0)->isEnabled());
    // Checked after the wait for the first item: once "neu" is enabled the menu has taken effect,
    // so a disabled "druck" is a result and not just the state before it. The item "neu" matches
    // the option "Neu" despite the different case.
    QVERIFY(!form->toolBar()->itemActions.at(1)->isEnabled());
    saveScreenshot(form, QStringLiteral("menu_toolbar_from_document"));
    form->toolBar()->itemActions.at(0)->trigger();
    // The item answers with the ID of the menu option it matches, 7, and not with its own name.
    QCOMPARE(replyId(m_runtime->readReply()), QStringLiteral("7"));
}

// Two handlers want F5: "druck" with ID 20 through its default accelerator, and the key handler
// with ID 21. The ID in the reply tells which of them got the key.
void tst_MenuLoopback::laterHandlerKeepsAContestedKey()
{
    ScreenHandler *handler = startProgram();
    QVERIFY(handler);
    const QByteArray defaults = "<ActionDefaultList><ActionDefault name=\"druck\" text=\"Drucken\" "
                                "acceleratorName=\"F5\"/></ActionDefaultList>";
    m_runtime->sendEnvelope(2, programId, "<FILE NAME=\"demo.4ad\">" + defaults.toBase64() + "</FILE>");
    QTRY_VERIFY(handler->actionDefaultsDocument(0).hasChildNodes());
    FglForm *form = handler->currForm();
    handler->applyResourceDocuments(form);
    // Looked up after the defaults were applied, and checked for null because the pointer is used
    // up to the end of the test.
    Action *druck = Action::find(form->actions(), QStringLiteral("druck"));
    QVERIFY(druck);

    // The ON KEY F5 action comes after the default "druck" and keeps F5.
    m_runtime->sendEnvelope(3, programId,
                            "<INPUT CONTEXT=\"0\"><ON_ACTION_EVENT ACTION=\"druck\" ID=\"20\"/>"
                            "<ONKEY_EVENT KEY=\"3004\" ID=\"21\"/></INPUT><WAITFOREVENT/>");
    QTRY_VERIFY(form->isWaitingForResponse());
    // "druck" must be enabled for the contest to count; a disabled action would not be a candidate
    // for the key anyway.
    QTRY_VERIFY(druck->isEnabled());
    QAction *f5 = form->enabledActionForShortcut(QKeySequence(Qt::Key_F5));
    QVERIFY(f5);
    QVERIFY(f5 != druck);
    // The loser gives up the shortcut itself, so F5 is not left on two enabled actions at once,
    // which Qt would treat as ambiguous and trigger neither.
    QVERIFY(!druck->shortcuts().contains(QKeySequence(Qt::Key_F5)));
    f5->trigger();
    QCOMPARE(replyId(m_runtime->readReply()), QStringLiteral("21"));
}

TESK_TEST_MAIN(tst_MenuLoopback)
} // namespace tst_menuloopback

#include "tst_menuloopback.moc"
