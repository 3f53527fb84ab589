/*
 * Checks the icon, shortcut and area-colour lists of a ScreenHandler, and the documents it stores,
 * by calling it directly with no server or main frame. Each test starts with a fresh handler from
 * init(), feeds it small XML texts and reads the result back through the lookups, the table copies
 * or the Action objects on the current window's form. Tests that look at a form must call
 * createWindow first, because the handler applies commands and colours to windows that are already
 * open. The last test shares one handler between two threads.
 */
#include "TestMain.h"

#include "Action.h"
#include "Actions.h"
#include "FglForm.h"
#include "ScreenHandler.h"
#include "ThemeColors.h"

#include <QDomDocument>
#include <QImage>
#include <QKeySequence>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

// The result of setContent is dropped, so malformed XML in a test shows up only later, as entries
// missing from a comparison.
QDomDocument document(const QString &text)
{
    QDomDocument doc;
    doc.setContent(text);
    return doc;
}

// A widget's action list may also hold plain QAction objects, which the cast turns into null and
// the loop skips. The name is compared case-sensitively, and null means that no such action was
// added, which some tests expect.
Action *formAction(FglForm *form, const QString &name)
{
    for (QAction *action : form->actions()) {
        auto *named = qobject_cast<Action *>(action);
        if (named && named->name() == name)
            return named;
    }
    return nullptr;
}

} // namespace

// Icon, shortcut and area-colour lists and the documents a program keeps for its windows.
class tst_ResourceLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namedAndUnnamedEntriesAreTwoKeys();
    void iconLookup_data();
    void iconLookup();
    void setIconForCommandIsExact();
    void setIconForCommandGivesAccelerators();
    void fKeyPicturesArePerSymbol();
    void clearingKeepsTheShortcuts();
    void builtInLists();
    void shortcutTextForASequence_data();
    void shortcutTextForASequence();
    void areaColours_data();
    void areaColours();
    void actionDefaultSlots();
    void startMenuKeptOrLost();
    void formTextsAreKept();
    void listsFromAnotherThread();

private:
    ScreenHandler *handler = nullptr;
    // Borrowed from the handler by the tests that open a window; not to be used once the handler
    // is deleted.
    FglForm *form = nullptr;
};

void tst_ResourceLists::init()
{
    // The switch is static and outlives a handler, so every test sets it back; areaColours() turns
    // it on for a while.
    ScreenHandler::setRecording(false);
    handler = new ScreenHandler;
}

// Qt Test runs this after a failed test too, so nothing a test leaves behind reaches the next one.
void tst_ResourceLists::cleanup()
{
    delete handler;
    handler = nullptr;
    form = nullptr;
}

void tst_ResourceLists::namedAndUnnamedEntriesAreTwoKeys()
{
    // An entry is filed under its name if it has one, otherwise under its text. Both icons carry
    // the text "Abbruch", yet one lands under "cancel" and the other under "Abbruch", so neither
    // overwrites the other.
    handler->parseXmlFile(document("<IconList><Icon name='cancel' text='Abbruch' icon='escape.svg'/>"
                                   "<!-- skipped --><Other text='x'/>"
                                   "<Icon text='Abbruch' icon='abbrechen_rot.svg'/>"
                                   "<Shortcut text='Neu' shortcut='Ctrl+N'/></IconList>"));
    const QHash<QString, ScreenHandler::IconEntry> icons = handler->iconTable();
    QCOMPARE(icons.size(), 2);
    QCOMPARE(icons.value("cancel").text, QStringLiteral("Abbruch"));
    QCOMPARE(icons.value("cancel").icon, QStringLiteral("escape.svg"));
    QCOMPARE(icons.value("Abbruch").icon, QStringLiteral("abbrechen_rot.svg"));
    // One document may carry both kinds.
    QCOMPARE(handler->getShortcutForText("Neu"), QStringLiteral("Ctrl+N"));
}

void tst_ResourceLists::iconLookup_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("result");
    QTest::newRow("exact key") << "drucken.svg" << "Drucken" << "drucken.svg";
    // The list holds "Drucken", so "DRUCKEN" misses the exact key and is found only regardless of
    // case. setIconForCommand has no such fallback, as setIconForCommandIsExact() shows.
    QTest::newRow("other case through the fallback") << "escape.svg" << "DRUCKEN" << "escape.svg";
    QTest::newRow("capital PNG ending of a built-in stem") << "escape.PNG" << "Drucken" << "escape.svg";
    QTest::newRow("without ending") << "suchen" << "Drucken" << "suchen.svg";
    QTest::newRow("own picture keeps its name") << "kunde.png" << "Drucken" << "kunde.png";
    // This row and the next both give an empty string, so a caller cannot tell a listed command
    // without a picture from an unlisted one.
    QTest::newRow("empty icon") << "" << "Drucken" << "";
    QTest::newRow("unknown command") << "drucken.svg" << "Nichts" << "";
}

void tst_ResourceLists::iconLookup()
{
    QFETCH(QString, listed);
    QFETCH(QString, asked);
    QFETCH(QString, result);
    // The value goes into a quoted XML attribute unescaped, so a new row must not contain an
    // apostrophe, an ampersand or a less-than sign.
    handler->parseXmlFile(document(QStringLiteral("<L><Icon text='Drucken' icon='%1'/></L>").arg(listed)));
    QCOMPARE(handler->getIconForCommand(asked), result);
}

void tst_ResourceLists::setIconForCommandIsExact()
{
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    form = handler->currForm();
    handler->parseXmlFile(document("<L><Icon text='Abbruch' icon='escape.PNG'/><Icon text='Kunde' icon='kunde.png'/></L>"));
    handler->setIconForCommand("ABBRUCH");
    // The action defaults exist by now, so the action missing in the next check means that
    // "ABBRUCH" did not match the listed "Abbruch".
    QVERIFY(form->actionDefaults());
    QVERIFY(!formAction(form, "abbruch"));
    handler->setIconForCommand("Abbruch");
    Action *action = formAction(form, "abbruch");
    QVERIFY(action);
    // The case-sensitive ending test leaves "escape.PNG" without a built-in SVG.
    QCOMPARE(action->image(), QStringLiteral("escape.PNG"));
    handler->setIconForCommand("Kunde");
    QCOMPARE(formAction(form, "kunde")->image(), QStringLiteral("kunde.png"));
}

void tst_ResourceLists::setIconForCommandGivesAccelerators()
{
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    form = handler->currForm();
    // The first accelerator comes from the shortcut filed under the command's name, the second
    // from the one filed under the icon's text. For "accept" that is "accept" with Ctrl+S, then
    // "OK" with F12. For "cancel" the Escape entry is passed over and "Abbruch" gives F8.
    handler->parseXmlFile(document("<L><Icon name='cancel' text='Abbruch' icon='escape.svg'/>"
                                   "<Icon name='accept' text='OK' icon='ok_F12.svg'/>"
                                   "<Shortcut name='cancel' text='Abbruch' shortcut='Escape'/>"
                                   "<Shortcut name='accept' text='Ok' shortcut='Ctrl+S'/>"
                                   "<Shortcut text='OK' shortcut='F12'/><Shortcut text='Abbruch' shortcut='F8'/></L>"));
    handler->setIconForCommand("cancel");
    handler->setIconForCommand("accept");
    Action *cancel = formAction(form, "cancel");
    Action *accept = formAction(form, "accept");
    QVERIFY(cancel && accept);
    // "cancel" never takes its own key as first accelerator.
    QVERIFY(cancel->acceleratorName().isEmpty());
    // F8 stays in the second place although the first one is empty.
    QCOMPARE(cancel->acceleratorName2(), QStringLiteral("F8"));
    QCOMPARE(accept->acceleratorName(), QStringLiteral("Ctrl+S"));
    QCOMPARE(accept->acceleratorName2(), QStringLiteral("F12"));
    QVERIFY(!accept->icon().isNull());
}

void tst_ResourceLists::fKeyPicturesArePerSymbol()
{
    handler->parseXmlFile(document("<L><Icon name='cancel' text='Abbruch' icon='escape.svg'/>"
                                   "<Icon name='accept' text='OK' icon='ok_F12.svg'/></L>"));
    // Opens a new window, gives it both commands and returns their icons as images, cancel first.
    // If an action is missing the list is empty, so the size checks below fail before at() could
    // run past the end.
    const auto pictures = [this](const QString &window) {
        handler->createWindow(window, "", 0, 0, 0, 0, window + "f", "1");
        form = handler->currForm();
        handler->setIconForCommand("cancel");
        handler->setIconForCommand("accept");
        Action *cancel = formAction(form, "cancel");
        Action *accept = formAction(form, "accept");
        if (!cancel || !accept)
            return QList<QImage>();
        // QIcon has no comparison of its content, so both icons are drawn at one fixed size and
        // compared pixel by pixel.
        return QList<QImage>{cancel->icon().pixmap(QSize(40, 40)).toImage(),
                             accept->icon().pixmap(QSize(40, 40)).toImage()};
    };
    const QList<QImage> first = pictures("w1");
    // The same handler serves both windows, so anything it kept from drawing the first pair would
    // show in the second.
    const QList<QImage> second = pictures("w2");
    QCOMPARE(first.size(), 2);
    QCOMPARE(second.size(), 2);
    QVERIFY(!first.at(0).isNull());
    QVERIFY2(first.at(0) != first.at(1), "each command shows its own symbol");
    // The later window's buttons look exactly like the first one's.
    QCOMPARE(second.at(0), first.at(0));
    QCOMPARE(second.at(1), first.at(1));
    QCOMPARE(first.at(0).pixelColor(0, 0), ThemeColors::buttonFKey());
}

void tst_ResourceLists::clearingKeepsTheShortcuts()
{
    handler->parseXmlFile(document("<L><Icon text='Neu' icon='neu.svg'/><Shortcut text='Neu' shortcut='Ctrl+N'/></L>"));
    handler->clearmenuCommands();
    QVERIFY(handler->iconTable().isEmpty());
    QCOMPARE(handler->getShortcutForText("Neu"), QStringLiteral("Ctrl+N"));
    // A later list replaces entries of the same key.
    handler->parseXmlFile(document("<L><Shortcut text='Neu' shortcut='F6'/></L>"));
    // Parsing adds to the table instead of starting it afresh; only the equal key "Neu" makes F6
    // take the place of Ctrl+N.
    QCOMPARE(handler->getShortcutForText("Neu"), QStringLiteral("F6"));
}

void tst_ResourceLists::builtInLists()
{
    handler->loadBuiltInResourceLists();
    const QHash<QString, ScreenHandler::IconEntry> icons = handler->iconTable();
    QCOMPARE(icons.value("accept").icon, QStringLiteral("ok_F12.svg"));
    QCOMPARE(icons.value("insert").text, QStringLiteral("Einfügen"));
    QCOMPARE(icons.value("f30").icon, QStringLiteral("f30.svg"));
    QCOMPARE(icons.value("Telephone").icon, QStringLiteral("telefon.svg"));
    QCOMPARE(handler->getIconForCommand("Aktuell"), QStringLiteral("suchen.svg"));
    const QHash<QString, QString> shortcuts = handler->shortcutTable();
    // An exact count: adding or removing a built-in shortcut means changing this number too.
    QCOMPARE(shortcuts.size(), 16);
    QCOMPARE(shortcuts.value("Ende"), QStringLiteral("Escape"));
    QCOMPARE(shortcuts.value("hilfe_f1"), QStringLiteral("F1"));
    // Every listed picture is built in.
    for (const ScreenHandler::IconEntry &entry : icons)
        QVERIFY2(handler->getIconForCommand(entry.text).endsWith(".svg"), qPrintable(entry.text));

    // Tables that hold entries are not filled again.
    handler->clearmenuCommands();
    // The icons were cleared first, so this is the only entry. A second load that merged its list
    // would raise the count above 1.
    handler->parseXmlFile(document("<L><Icon text='Own' icon='own.png'/></L>"));
    handler->loadBuiltInResourceLists();
    QCOMPARE(handler->iconTable().size(), 1);
}

void tst_ResourceLists::shortcutTextForASequence_data()
{
    QTest::addColumn<QString>("written");
    QTest::newRow("plus") << "Ctrl+P";
    QTest::newRow("minus") << "Ctrl-P";
}

void tst_ResourceLists::shortcutTextForASequence()
{
    QFETCH(QString, written);
    // The "Ende" entry is there so that a lookup returning just any listed text could not pass
    // reliably.
    handler->parseXmlFile(document(QStringLiteral("<L><Shortcut text='Ende' shortcut='Ctrl+Q'/>"
                                                  "<Shortcut text='Drucken' shortcut='%1'/></L>")
                                       .arg(written)));
    QCOMPARE(handler->getTextForShortcut(QKeySequence(Qt::CTRL | Qt::Key_P)), QStringLiteral("Drucken"));
    QVERIFY(handler->getTextForShortcut(QKeySequence(Qt::CTRL | Qt::Key_X)).isEmpty());
}

void tst_ResourceLists::areaColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("coloured");
    QTest::newRow("capitals") << "<FORMS><FORM name='w1' color='#ff0000'/></FORMS>" << true;
    QTest::newRow("lower case") << "<forms><other/><form name='w1' color='red'/></forms>" << true;
    // The form entry itself would match w1; the declaration in front is what leaves the window
    // uncoloured.
    QTest::newRow("declaration first") << "<?xml version='1.0'?><FORMS><FORM name='w1' color='red'/></FORMS>" << false;
    QTest::newRow("other form") << "<FORMS><FORM name='w2' color='red'/></FORMS>" << false;
}

void tst_ResourceLists::areaColours()
{
    QFETCH(QString, text);
    QFETCH(bool, coloured);
    ScreenHandler::setRecording(true); // no modal box
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    form = handler->currForm();
    handler->handleXMLColors(text);
    // Switched back before the checks, because a failing QCOMPARE returns from the function at
    // once.
    ScreenHandler::setRecording(false);
    // isHidden() reports the bar's own state, whereas isVisible() would also be false while the
    // window around it is not shown.
    QCOMPARE(!form->colorBar()->isHidden(), coloured);
    if (coloured)
        QCOMPARE(form->colorBar()->palette().color(QPalette::Window), QColor(Qt::red));
}

void tst_ResourceLists::actionDefaultSlots()
{
    // Four lists go into three slots: the first two fill slots 0 and 1, the third fills slot 2 and
    // the fourth replaces it there, so "a3" is gone.
    for (int i = 1; i <= 4; ++i)
        handler->handleXMLActions(QStringLiteral("<ActionDefaultList><ActionDefault name='a%1'/></ActionDefaultList>").arg(i));
    QVERIFY(handler->actionDefaultsDocument(0).toString().contains("a1"));
    QVERIFY(handler->actionDefaultsDocument(1).toString().contains("a2"));
    QVERIFY(handler->actionDefaultsDocument(2).toString().contains("a4"));
}

void tst_ResourceLists::startMenuKeptOrLost()
{
    const QString menu = "<StartMenu><StartMenuGroup text='G'><StartMenuCommand text='P' exec='p'/></StartMenuGroup></StartMenu>";
    // Before any window: kept for the first window only.
    handler->handleXMLStartMenu(menu);
    // startMenuDocument() only looks, while takeStartMenuDocument() hands the menu over and leaves
    // an empty document, so the second take finds nothing.
    QVERIFY(handler->startMenuDocument().hasChildNodes());
    QVERIFY(handler->takeStartMenuDocument().hasChildNodes());
    QVERIFY(!handler->takeStartMenuDocument().hasChildNodes());

    // While the placeholder form is current beside an open window it is lost (with no window
    // counted at all it is kept for the next one, as before any window).
    handler->createWindow("T", "", 0, 0, 0, 0, "w1", "1");
    // This window name makes the new form a placeholder, and it becomes current although w1 is
    // still open.
    handler->createWindow("dummy_brisel", "", 0, 0, 0, 0, "T", "2");
    QVERIFY(handler->currForm()->isDummy());
    handler->handleXMLStartMenu(menu);
    QVERIFY(!handler->startMenuDocument().hasChildNodes());
}

void tst_ResourceLists::formTextsAreKept()
{
    handler->handleXMLForm("f_cust", "<Form/>", false);
    // Both kinds of form end up in the same lookup by name; sending "f_cust" again replaces its
    // text and leaves "f_old" alone.
    handler->handleAubitForm("f_old", "<Form/>", false);
    QCOMPARE(handler->formText("f_cust"), QStringLiteral("<Form/>"));
    handler->handleXMLForm("f_cust", "<Form name='2'/>", false);
    QCOMPARE(handler->formText("f_cust"), QStringLiteral("<Form name='2'/>"));
    QCOMPARE(handler->formText("f_old"), QStringLiteral("<Form/>"));
}

// The protocol thread files lists while the GUI thread looks them up.
void tst_ResourceLists::listsFromAnotherThread()
{
    std::atomic<bool> done{false};
    std::thread writer([this, &done] {
        for (int i = 0; i < 200; ++i) {
            // Clearing drops only the icons, so "Neu" vanishes and returns in each round while the
            // shortcuts K0 to K199 pile up.
            handler->clearmenuCommands();
            handler->parseXmlFile(document(QStringLiteral("<L><Icon text='Neu' icon='neu.svg'/>"
                                                          "<Shortcut text='K%1' shortcut='Ctrl+K'/></L>")
                                               .arg(i)));
        }
        done = true;
    });
    int seen = 0;
    while (!done) {
        // A miss is legitimate here, since the lookup may fall between the writer's clearing and
        // its parsing; hits are therefore counted and not checked.
        if (handler->getIconForCommand("Neu") == QLatin1String("neu.svg"))
            ++seen;
        handler->getTextForShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    }
    // Joined before any check: a failing QCOMPARE returns early, and destroying a thread that is
    // still joinable ends the process. The tables also no longer change from here on.
    writer.join();
    QCOMPARE(handler->getIconForCommand("Neu"), QStringLiteral("neu.svg"));
    QCOMPARE(handler->shortcutTable().size(), 200);
    Q_UNUSED(seen);
}

TESK_TEST_MAIN(tst_ResourceLists)
#include "tst_resourcelists.moc"
