// Windows that front calls open beside the forms: which window a call finds again, what the
// program is answered, and where the window goes.
#include "TestMain.h"

#include "ChartWidget.h"
#include "ContainerManager.h"
#include "FglForm.h"
#include "FrontCallReply.h"
#include "HtmlEditor.h"
#include "MarkdownEditor.h"
#include "ModuleContainer.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "TestFiles.h"
#include "TextEditorWidget.h"
#include "MyWebBrowser.h"
#include "WebBrowser.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Looks a browser up by its number, which is its object name as text. It sees top-level windows
// only, so a browser placed inside a module container is not found, and it returns null when none
// matches.
WebBrowser *browserNamed(const QString &name)
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (auto *browser = qobject_cast<WebBrowser *>(top); browser && browser->objectName() == name)
            return browser;
    }
    return nullptr;
}

} // namespace

// Each test drives a fresh ScreenHandler and checks two things: the answers collected from
// fglFormResponse, and the windows that exist afterwards. Loose windows are searched among the
// application's top-level widgets, docked ones inside the module container.
class tst_AuxiliaryWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void browserNumbersAreNeverReused();
    void closedBrowserOpensAgainUnderItsNumber();
    void helpBrowserIsReused();
    void helpContext_data();
    void helpContext();
    void charts_data();
    void charts();
    void looseChartsStayOpen();
    void editorsAreCreatedPerCall();
    void textEditorsGoWithTheProgram_data();
    void textEditorsGoWithTheProgram();
    void helpEditorInModuleContainerIsTitled();
    void helpBrowserInModuleContainer();
    void windowInANewContainerShowsIt_data();
    void windowInANewContainerShowsIt();

private:
    QStringList replies() const;
    void closeAllTopLevels();

    ScreenHandler *handler = nullptr;
    // Records each answer since init(). Tests never clear it, so a comparison of replies() has to
    // list the earlier answers of the same test as well.
    std::unique_ptr<QSignalSpy> m_replies;
};

// The container switch belongs to a shared instance, so it is turned off here and tests that need
// a module container turn it on themselves before opening windows. The spy is connected before the
// first call so that no answer is missed.
void tst_AuxiliaryWindows::init()
{
    ScreenHandler::setRecording(false);
    ContainerManager::instance()->setMdiEnabled(false);
    handler = new ScreenHandler;
    ScreenHandlerTestAccess(handler).setEnvelopeId(31);
    m_replies = std::make_unique<QSignalSpy>(handler, &ScreenHandler::fglFormResponse);
}

// The spy goes before the handler it listens to. Windows can outlive the handler, so the remaining
// ones are closed last; otherwise the next test would count them among its own.
void tst_AuxiliaryWindows::cleanup()
{
    m_replies.reset();
    delete handler;
    handler = nullptr;
    ContainerManager::instance()->setMdiEnabled(false);
    closeAllTopLevels();
}

void tst_AuxiliaryWindows::closeAllTopLevels()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        top->close();
    // Gives the event loop a turn, so that deletions which closing has only posted can take place.
    QTest::qWait(1);
}

// The answer text is the signal's first argument; the list keeps the order in which the answers
// were sent.
QStringList tst_AuxiliaryWindows::replies() const
{
    QStringList got;
    for (const QList<QVariant> &args : std::as_const(*m_replies))
        got << args.at(0).toString();
    return got;
}

// Numbers count up from 0, and closing a browser does not free its number: after 0 and 1 are
// created and 0 is closed, the next one is 2. closeBrowser sends no answer of its own, which is
// why five calls give four replies. The last of them, 408, is for number 7, which was never handed
// out.
void tst_AuxiliaryWindows::browserNumbersAreNeverReused()
{
    handler->createBrowser();
    handler->createBrowser();
    handler->closeBrowser(0);
    handler->createBrowser();
    handler->setUrl(7, QUrl("https://example.org"), false);
    QCOMPARE(replies(), (QStringList{FrontCallReply::oneLine("0"), FrontCallReply::oneLine("1"),
                                     FrontCallReply::oneLine("2"), FrontCallReply::oneLine("408")}));

    // Not shown before an address is loaded; then loose and visible.
    WebBrowser *browser = browserNamed("1");
    QVERIFY(browser);
    QVERIFY(!browser->isVisible());
    handler->setUrl(1, QUrl("https://example.org/page"), false);
    QVERIFY(browser->isVisible());
    QCOMPARE(browser->address(), QStringLiteral("https://example.org/page"));
    QCOMPARE(replies().last(), FrontCallReply::oneLine("0"));
}

// A number that was handed out stays usable after its window is closed, unlike the unknown number
// that is answered 408. The three equal replies differ in meaning: the first "0" is the new
// browser's number, the other two report that setUrl succeeded.
void tst_AuxiliaryWindows::closedBrowserOpensAgainUnderItsNumber()
{
    handler->createBrowser();
    handler->setUrl(0, QUrl("https://example.org/a"), false);
    handler->closeBrowser(0);
    // Lets the closing finish before the number is used again.
    QTest::qWait(1);
    handler->setUrl(0, QUrl("https://example.org/b"), false);
    QCOMPARE(replies(), (QStringList{FrontCallReply::oneLine("0"), FrontCallReply::oneLine("0"),
                                     FrontCallReply::oneLine("0")}));
    // A new window under the old number: the closed one gave up its page view.
    QTRY_COMPARE(browserNamed("0") && browserNamed("0")->view() ? 1 : 0, 1);
    WebBrowser *browser = browserNamed("0");
    QVERIFY(browser->isVisible());
    QCOMPARE(browser->address(), QStringLiteral("https://example.org/b"));
}

void tst_AuxiliaryWindows::helpBrowserIsReused()
{
    const QString first = tempPath("kunden.html");
    const QString second = tempPath("auftrag.main.html");
    writeBytes(first, "<p>Kunden</p>");
    writeBytes(second, "<p>Auftrag</p>");
    handler->openHelpUrl(first, "de", "12");
    // A QPointer becomes null when the browser is destroyed, which is what the check after close()
    // waits for; a plain pointer could not show it.
    QPointer<WebBrowser> browser = handler->helpBrowser();
    QVERIFY(browser);
    QVERIFY(browser->isVisible());
    handler->openHelpUrl(second, "de", "13");
    // The second page goes into the same window, so the object must be identical and not merely
    // another visible help browser.
    QCOMPARE(handler->helpBrowser(), browser.data());
    // Shown through the scheme that serves the transfer directory's pages.
    QTRY_COMPARE(browser->view()->url(), QUrl(QStringLiteral("teskpage://transfer/auftrag.main.html")));
    // Opening help is not answered through fglFormResponse.
    QVERIFY(replies().isEmpty());

    // A closed loose help browser is gone; the next call opens a new one.
    browser->close();
    QTRY_VERIFY(!browser);
    handler->openHelpUrl(first, "de", "12");
    QVERIFY(handler->helpBrowser());
}

// The keys are listed in sorted order because the test sorts what it gets. A web address adds
// "doku" and "taste" and brings no "form" or "field", even with a form open; a help number adds
// those two only when there is a form. "nr_hilfe" is present even when the number is empty.
void tst_AuxiliaryWindows::helpContext_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("helpId");
    QTest::addColumn<bool>("form");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("web address without help number")
        << "https://docs.example.org/guide/start.html?x=1" << "" << true
        << QStringList{"doku", "firma", "lang", "module", "nr_hilfe", "taste"};
    QTest::newRow("help number with a form")
        << "local" << "12" << true << QStringList{"field", "firma", "form", "lang", "module", "nr_hilfe"};
    QTest::newRow("help number without a form")
        << "local" << "12" << false << QStringList{"firma", "lang", "module", "nr_hilfe"};
}

void tst_AuxiliaryWindows::helpContext()
{
    QFETCH(QString, address);
    QFETCH(QString, helpId);
    QFETCH(bool, form);
    QFETCH(QStringList, keys);
    // "local" is a placeholder: the path of the help page is known only at run time, so the page
    // is written here and its path put in.
    if (address == "local") {
        address = tempPath("help12.html");
        writeBytes(address, "<p>Help</p>");
    }
    handler->setProgramName("orders");
    handler->setFirmaAndDatabase("F01", "db1");
    // The form must exist before the help call, as its name "w_orders" is expected in the context.
    if (form)
        handler->createWindow("Orders", "main", 0, 0, 10, 40, "w_orders", "1");
    handler->openHelpUrl(address, "en", helpId);
    const QJsonObject context = handler->lastHelpContext();
    QStringList got = context.keys();
    got.sort();
    QCOMPARE(got, keys);
    QCOMPARE(context.value("lang").toString(), QStringLiteral("en"));
    QCOMPARE(context.value("firma").toString(), QStringLiteral("F01"));
    if (keys.contains("doku")) {
        QCOMPARE(context.value("taste").toString(), QStringLiteral("F10"));
        QCOMPARE(context.value("doku").toString(), address);
        // The origin keeps only scheme and host: the path /guide/start.html and the query x=1 are
        // dropped.
        QCOMPARE(handler->helpBrowser()->helpOrigin(), QUrl("https://docs.example.org"));
    }
    if (keys.contains("form"))
        QCOMPARE(context.value("form").toString(), QStringLiteral("w_orders"));
}

// The answer "0" goes with a visible window and "1" with none. A known kind without values is
// refused, as with the empty pie, whereas an unknown kind still opens an empty window. "Bar" with
// a capital counts as unknown, so it is answered "0" despite the empty data.
void tst_AuxiliaryWindows::charts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("shown");
    QTest::newRow("bar chart with values") << "bar" << QByteArray("Jan|10\nFeb|12\n") << "0" << true;
    QTest::newRow("pie chart without values") << "pie" << QByteArray("") << "1" << false;
    QTest::newRow("area is no kind: an empty window") << "area" << QByteArray("") << "0" << true;
    QTest::newRow("kinds are case-sensitive") << "Bar" << QByteArray("") << "0" << true;
}

void tst_AuxiliaryWindows::charts()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, data);
    QFETCH(QString, answer);
    QFETCH(bool, shown);
    // Written to the temporary directory under the bare name that the call passes, since the
    // handler looks the file up there.
    writeBytes(QDir::temp().filePath("chart.dat"), data);
    handler->openChartWindow(kind, "chart.dat");
    QCOMPARE(replies(), QStringList{FrontCallReply::oneLine(answer)});
    int visible = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Only visible charts count, so a refused chart passes even if a hidden widget for it
        // exists.
        if (qobject_cast<ChartWidget *>(top) && top->isVisible()) {
            ++visible;
            QCOMPARE(top->windowTitle(), QStringLiteral("Chart"));
            QVERIFY(top->minimumSize() == QSize(400, 300));
        }
    }
    QCOMPARE(visible, shown ? 1 : 0);
}

// A second call with the same arguments opens a second window instead of reusing the first, in
// contrast to the help browser. The kind "area" gives a window without any chart data, so no file
// has to be written.
void tst_AuxiliaryWindows::looseChartsStayOpen()
{
    handler->openChartWindow("area", "none.dat");
    handler->openChartWindow("area", "none.dat");
    int visible = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        visible += qobject_cast<ChartWidget *>(top) && top->isVisible() ? 1 : 0;
    QCOMPARE(visible, 2);
}

// Text editors and HTML editors both get a new window for each call, even for the same file. The
// full path and the bare name lead to the same text, which shows that a bare name is resolved in
// the temporary directory.
void tst_AuxiliaryWindows::editorsAreCreatedPerCall()
{
    const QString file = QDir::temp().filePath("notes.txt");
    writeBytes(file, "first line");
    handler->createTextEditor(file, "wordwrap", 72, false, true);
    handler->createTextEditor("notes.txt", "nowrap", 0, true, false); // a name of the transfer directory
    int editors = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<TextEditorWidget *>(top); editor && editor->isVisible()) {
            ++editors;
            QCOMPARE(editor->text(), QStringLiteral("first line"));
        }
    }
    QCOMPARE(editors, 2);

    handler->createEditor(file);
    HtmlEditor *first = handler->currentEditor();
    QVERIFY(first && first->isVisible());
    handler->createEditor(file);
    // currentEditor() follows the latest call. The earlier editor is kept in a local pointer,
    // because the handler no longer returns it, and closing it must leave the newer one open.
    QVERIFY(handler->currentEditor() != first);
    first->close();
    QVERIFY(first->isClosed()); // still there for a session that waits on it
    QVERIFY(!handler->currentEditor()->isClosed());
}

void tst_AuxiliaryWindows::textEditorsGoWithTheProgram_data()
{
    QTest::addColumn<bool>("inContainer");
    QTest::newRow("loose windows") << false;
    QTest::newRow("in the module container") << true;
}

void tst_AuxiliaryWindows::textEditorsGoWithTheProgram()
{
    QFETCH(bool, inContainer);
    // The container setting has to be in place before the editors open, since it decides where
    // they go.
    ContainerManager::instance()->setMdiEnabled(inContainer);
    handler->setWindowContext("Lager", "module", "default");
    writeBytes(QDir::temp().filePath("notes.txt"), "first line");
    // Counts editors in both places: loose ones are top-level widgets themselves, docked ones are
    // found below a container. Both checks are needed because findChildren does not include the
    // widget it is called on. Visibility is ignored, so a hidden editor still counts and zero
    // means that they are really gone.
    auto editorsLeft = [] {
        int count = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            count += (qobject_cast<TextEditorWidget *>(top) ? 1 : 0) + int(top->findChildren<TextEditorWidget *>().size());
        return count;
    };
    // The program opens its editor twice; the later call takes the first one's place.
    handler->createTextEditor("notes.txt", "nowrap", 0, false, false);
    handler->createTextEditor("notes.txt", "nowrap", 0, false, false);
    QCOMPARE(editorsLeft(), 2);

    // The program ends: what the main window does with its handler.
    handler->closeAllWindows();
    // Waits, as the editors need not be destroyed by the time closeAllWindows returns.
    QTRY_COMPARE(editorsLeft(), 0);
}

void tst_AuxiliaryWindows::helpEditorInModuleContainerIsTitled()
{
    ContainerManager::instance()->setMdiEnabled(true);
    handler->setWindowContext("Stammdaten", "module", "F01");
    handler->openHelpEditor("de", "kunden", "", "module");
    // The name and company are those given to setWindowContext, which is how the test reaches the
    // container the editor was put into.
    ModuleContainer *container = ContainerManager::instance()->getOrCreateModule("Stammdaten", "F01", 0);
    QVERIFY(container);
    QMdiArea *area = container->findChild<QMdiArea *>();
    QVERIFY(area);
    QStringList titles;
    // Other windows in the area are passed over; the comparison then demands exactly one help
    // editor with exactly this title.
    for (QMdiSubWindow *sub : area->subWindowList())
        if (qobject_cast<MarkdownEditor *>(sub->widget()))
            titles << sub->windowTitle();
    QCOMPARE(titles, QStringList{"Help Editor"});
}

// In a container the help browser is reused as well, and its sub-window with it: the second page
// changes the title and brings the window to the front. The title is the file name up to its first
// dot, so "bestellung.main.html" gives "bestellung" and not "bestellung.main".
void tst_AuxiliaryWindows::helpBrowserInModuleContainer()
{
    ContainerManager::instance()->setMdiEnabled(true);
    handler->setWindowContext("Einkauf", "module", "F02");
    const QString first = tempPath("bestellung.main.html");
    const QString second = tempPath("lieferant.html");
    writeBytes(first, "<p>1</p>");
    writeBytes(second, "<p>2</p>");
    handler->openHelpUrl(first, "de", "1");
    WebBrowser *browser = handler->helpBrowser();
    QVERIFY(browser);
    QVERIFY(browser->property("teskHelpCompanion").toBool());
    // The sub-window is the browser's direct parent; a loose browser would fail the cast and the
    // check that follows.
    auto *sub = qobject_cast<QMdiSubWindow *>(browser->parentWidget());
    QVERIFY(sub);
    QCOMPARE(sub->windowTitle(), QStringLiteral("bestellung"));
    handler->openHelpUrl(second, "de", "2");
    QCOMPARE(handler->helpBrowser(), browser);
    QCOMPARE(sub->windowTitle(), QStringLiteral("lieferant"));
    QCOMPARE(sub->mdiArea()->activeSubWindow(), sub);
}

// The module's container is made for the window when the program has no form in one (the
// fuzzer's reproducer: a form window of a module, then a chart, and the program ended): left
// unshown, the window was never seen and the container outlived the program with it.
void tst_AuxiliaryWindows::windowInANewContainerShowsIt_data()
{
    // Each case has a company of its own, because containers are looked up by name and company: a
    // container left by an earlier case must not stand in for the new one.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("company");
    QTest::newRow("chart") << "chart" << "F31";
    QTest::newRow("text editor") << "text editor" << "F32";
    QTest::newRow("help editor") << "help editor" << "F33";
    QTest::newRow("help page") << "help page" << "F34";
}

// No createWindow call comes first, so the auxiliary window is the only reason for the container
// to exist. Each kind goes through its own front call, but all must end alike: one sub-window in a
// container that is visible.
void tst_AuxiliaryWindows::windowInANewContainerShowsIt()
{
    QFETCH(QString, kind);
    QFETCH(QString, company);
    ContainerManager::instance()->setMdiEnabled(true);
    handler->setWindowContext("Lager", "module", company);
    if (kind == "chart") {
        writeBytes(QDir::temp().filePath("chart.dat"), "Jan|10\nFeb|12\n");
        handler->openChartWindow("bar", "chart.dat");
    } else if (kind == "text editor") {
        writeBytes(QDir::temp().filePath("notes.txt"), "first line");
        handler->createTextEditor("notes.txt", "nowrap", 0, false, false);
    } else if (kind == "help editor") {
        handler->openHelpEditor("de", "kunden", "", "module");
    } else {
        const QString page = tempPath("lager.html");
        writeBytes(page, "<p>1</p>");
        handler->openHelpUrl(page, "de", "1");
    }
    ModuleContainer *container = ContainerManager::instance()->getOrCreateModule("Lager", company, 0);
    QVERIFY(container);
    // Exactly one: the window must have been docked here, and nothing else may have been opened
    // beside it.
    QCOMPARE(container->findChild<QMdiArea *>()->subWindowList().size(), 1);
    QVERIFY(container->isVisible());
}

TESK_WEBENGINE_TEST_MAIN(tst_AuxiliaryWindows)
#include "tst_auxiliarywindows.moc"
