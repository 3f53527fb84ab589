// The browser window: what an address loads, zoom, search, the style injected into pages,
// printing and saving of local files, and its stored size.
#include "TestMain.h"

#include "BrowserWindows.h"
#include "Dialog.h"
#include "HilfeChatClient.h"
#include "LoopbackHttpServer.h"
#include "ModalDialogs.h"
#include "MyWebBrowser.h"
#include "Settings.h"
#include "TestFiles.h"
#include "ThemeManager.h"
#include "WebBrowserWindow.h"

#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMutex>
#include <QMutexLocker>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QFileDialog>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWebEnginePage>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_webbrowser {

namespace {

// Returns true only if loadFinished arrives within 30 seconds and its first argument, the success
// flag, is true. A timeout and a failed load look the same to the caller.
bool loadAndWait(WebBrowser *browser, const QUrl &url)
{
    // The spy has to exist before loadUrl(), or a signal sent early would not be recorded.
    QSignalSpy finished(browser->view(), &QWebEngineView::loadFinished);
    browser->loadUrl(url);
    return finished.wait(30000) && finished.constFirst().constFirst().toBool();
}

// Finds an open dialog by its exact window title. Hidden dialogs are passed over, and the result
// is null when none matches, so callers can use it directly in a check.
Dialog *visibleDialog(const QString &title)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(top);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

// Runs pdftotext with "-" as its output file, which sends the text to standard output. If the
// program cannot be started or takes longer than 30 seconds the result is an empty string, and the
// caller's search for words in it fails.
QString pdfText(const QString &pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace

// Qt Test calls init() before and cleanup() after every data row, so rows share no browser window.
// Tests get their window from newBrowser(), start a load and then poll with the QTRY macros, since
// the web engine works asynchronously. Pages are written to the temporary directory or served by a
// loopback server, and the outcome is read from the view's URL and title, from scripts run in the
// page, from the status text or from the files written.
class tst_WebBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void whatAnAddressLoads_data();
    void whatAnAddressLoads();
    void typedAddresses_data();
    void typedAddresses();
    void zoomStops();
    void progressAndStatus();
    void searchBarToggles();
    void pageStyle_data();
    void pageStyle();
    void printing_data();
    void printing();
    void saveAs_data();
    void saveAs();
    void windowSize();
    void closingGivesUpTheView();
    void localPagesReadNothingElse_data();
    void localPagesReadNothingElse();
    void localPagesStayWhereTheyAre_data();
    void localPagesStayWhereTheyAre();
    void linksBetweenLocalPagesAreFollowed_data();
    void linksBetweenLocalPagesAreFollowed();
    void localPagesShowWhatLiesBesideThem_data();
    void localPagesShowWhatLiesBesideThem();
    void missingComponentNoticeLeavesTheKeys();

private:
    // The window returned belongs to the fixture: cleanup() deletes it, so a test must not hold it
    // in an owner of its own.
    WebBrowser *newBrowser();

    // QPointer turns null when a window is destroyed earlier, so cleanup() cannot delete it twice.
    QList<QPointer<WebBrowser>> m_browsers;
};

// Theme and help-chat port are global to the process and pageStyle() changes both. Setting them
// here gives each row the same start, whatever ran before it.
void tst_WebBrowser::init()
{
    ThemeManager::instance()->setTheme(ThemeManager::Light);
    HilfeChatClient::setLocalPort(0);
}

// Runs after a failed check as well, which leaves the test function at once. Whatever a test may
// still have open at that point therefore has to be cleared here and not at the end of the test.
void tst_WebBrowser::cleanup()
{
    // Deleting a null pointer does nothing, so windows that are already gone need no test.
    for (const QPointer<WebBrowser> &browser : std::as_const(m_browsers))
        delete browser.data();
    m_browsers.clear();
    // Message dialogs are not in m_browsers. The notice that printing() leaves open in its refused
    // row is closed here, or visibleDialog() could find it in a later row.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<Dialog *>(top))
            top->close();
    }
    HilfeChatClient::setLocalPort(0);
}

// Creates the view, then shows the window and registers it for cleanup(). It has to be shown,
// because checks such as the progress bar's isVisible() are false for a child of a hidden window.
WebBrowser *tst_WebBrowser::newBrowser()
{
    auto *browser = new WebBrowserWindow;
    browser->createBrowser();
    browser->resize(800, 600);
    browser->show();
    m_browsers << browser;
    return browser;
}

// The column "address" is what the window reports and shows, "loaded" what the view ends up at. An
// empty "loaded" means that neither a local file nor a web address may be shown.
void tst_WebBrowser::whatAnAddressLoads_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QUrl>("loaded");
    const QString page = tempPath("seite.html");
    // A page of the transfer directory is shown through the scheme that serves its folder.
    const QUrl served(QStringLiteral("teskpage://transfer/seite.html"));
    QTest::newRow("a bare name of the transfer directory") << "seite.html" << page << served;
    QTest::newRow("a full path") << page << page << served;
    QTest::newRow("a local-file URL stays a URL") << QUrl::fromLocalFile(page).toString()
                                                 << QUrl::fromLocalFile(page).toString() << served;
    // A relative address is what the view is asked to load; the web engine loads nothing for it.
    QTest::newRow("a name not there loads as a relative address") << "fehlt.html" << "fehlt.html" << QUrl();
    // QUrl parses this text as a relative path: it has no scheme and its host is empty.
    QTest::newRow("www without a scheme gets none") << "www.example.org" << "www.example.org" << QUrl();
}

// The window's address and the location field are compared right after loadUrl(), so both must be
// set before it returns. Only the view's URL is waited for.
void tst_WebBrowser::whatAnAddressLoads()
{
    QFETCH(QString, given);
    QFETCH(QString, address);
    QFETCH(QUrl, loaded);
    writeBytes(tempPath("seite.html"), "<p>Seite</p>");
    WebBrowser *browser = newBrowser();
    browser->loadUrl(QUrl(given));
    QCOMPARE(browser->address(), address);
    QCOMPARE(browser->locationEdit()->text(), address);
    // These rows have no URL to wait for, so the view is checked once, at once. The prefix "http"
    // covers https as well.
    if (loaded.isEmpty())
        QVERIFY(!browser->view()->url().isLocalFile() && !browser->view()->url().scheme().startsWith("http"));
    else
        QTRY_COMPARE(browser->view()->url(), loaded);
}

// PORT is a placeholder: the server's port is not known until it listens, which happens in the
// test itself.
void tst_WebBrowser::typedAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("requested");
    QTest::newRow("without a scheme: http") << "127.0.0.1:PORT/ohne" << QByteArray("/ohne");
    QTest::newRow("with http") << "http://127.0.0.1:PORT/mit" << QByteArray("/mit");
}

// That the request reaches the loopback server under the expected path proves the typed text
// became a full http address.
void tst_WebBrowser::typedAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, requested);
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    LoopbackHttpServer::Response page;
    page.body = "<p>ok</p>";
    page.headers = {{"Content-Type", "text/html"}};
    server.setResponse(requested, page);
    WebBrowser *browser = newBrowser();
    // Gives the window an address of its own first, so that the last check can tell whether typing
    // has changed it.
    browser->loadUrl(QUrl(QStringLiteral("start")));
    const QString address = browser->address();
    // Setting the text does not stand for typing it to the end: the Return key sent next is what
    // starts the load.
    browser->locationEdit()->setText(typed.replace(QLatin1String("PORT"), QString::number(server.port())));
    QTest::keyClick(browser->locationEdit(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor(requested).isEmpty(), 30000);
    // The typed address is not the window's address: printing and saving keep to the last one given.
    QCOMPARE(browser->address(), address);
}

// Takes more steps than are needed in both directions, so the factor must stop at 0.25 and 3.0 and
// not run on. The window's own factor and the view's are compared separately, as one could change
// without the other. QCOMPARE allows for rounding in doubles, so a factor reached in steps need
// not match to the last bit.
void tst_WebBrowser::zoomStops()
{
    WebBrowser *browser = newBrowser();
    QCOMPARE(browser->zoomFactor(), 1.0);
    for (int i = 0; i < 10; ++i)
        browser->decreaseSize();
    QCOMPARE(browser->zoomFactor(), 0.25);
    QCOMPARE(browser->statusText(), QStringLiteral("Zoom: 25%"));
    QCOMPARE(browser->view()->zoomFactor(), 0.25);
    for (int i = 0; i < 30; ++i)
        browser->increaseSize();
    QCOMPARE(browser->zoomFactor(), 3.0);
    QCOMPARE(browser->statusText(), QStringLiteral("Zoom: 300%"));
    browser->resetSize();
    QCOMPARE(browser->statusText(), QStringLiteral("Zoom: 100%"));
    QCOMPARE(browser->view()->zoomFactor(), 1.0);
}

// Calls the progress functions directly, without a page, so no signal of a real load can come
// between the steps.
void tst_WebBrowser::progressAndStatus()
{
    WebBrowser *browser = newBrowser();
    auto *bar = browser->statusBar()->findChild<QProgressBar *>();
    QVERIFY(bar);
    browser->setProgress(40);
    QCOMPARE(browser->statusText(), QStringLiteral("Loading... 40%"));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 40);
    // 100 must change neither text nor bar, which both stay at 40. The final state is left to
    // finishLoading(), which knows whether the load succeeded.
    browser->setProgress(100);
    QCOMPARE(browser->statusText(), QStringLiteral("Loading... 40%"));
    QCOMPARE(bar->value(), 40);
    browser->finishLoading(false);
    QCOMPARE(browser->statusText(), QStringLiteral("Load failed"));
    QVERIFY(!bar->isVisible());
}

// openSearch() is a toggle: the calls here open, close and open the bar again. The search word
// outlives the bar, while the field's text does not.
void tst_WebBrowser::searchBarToggles()
{
    WebBrowser *browser = newBrowser();
    browser->openSearch();
    // A guarded pointer, because the bar is destroyed during the test and its end is checked
    // through this pointer.
    QPointer<QToolBar> first = browser->searchBar();
    QVERIFY(first);
    QCOMPARE(browser->toolBarArea(first), Qt::BottomToolBarArea);
    auto *field = first->findChild<QLineEdit *>();
    // If the bar does not hold the field as a child, it is looked for in the whole window. The
    // location field is the one line edit that must be left out there.
    if (!field) {
        for (QLineEdit *edit : browser->findChildren<QLineEdit *>())
            if (edit != browser->locationEdit())
                field = edit;
    }
    QVERIFY(field);
    // No Return is sent, so lastSearch() has to follow the typing itself.
    QTest::keyClicks(field, QStringLiteral("Wort"));
    QCOMPARE(browser->lastSearch(), QStringLiteral("Wort"));
    browser->openSearch();
    // searchBar() is null as soon as the call returns, but the object may be destroyed later by
    // the event loop, so the next line waits for it.
    QVERIFY(!browser->searchBar());
    QTRY_VERIFY(!first);
    browser->openSearch();
    QVERIFY(browser->searchBar());
    // A new bar starts empty; the last search is kept.
    for (QLineEdit *edit : browser->searchBar()->findChildren<QLineEdit *>())
        QVERIFY(edit->text().isEmpty());
    QCOMPARE(browser->lastSearch(), QStringLiteral("Wort"));
    browser->forBackSearch(QStringLiteral("Forward")); // the direction words are lower case
    QCOMPARE(browser->lastSearch(), QStringLiteral("Wort"));
}

// A dark page needs both the dark theme and a page of the program's own, local or from the help
// chat. The last row has the dark theme alone and must stay light.
void tst_WebBrowser::pageStyle_data()
{
    QTest::addColumn<QString>("page"); // "local", "help" or "web"
    QTest::addColumn<bool>("darkTheme");
    QTest::addColumn<bool>("darkPage");
    QTest::newRow("a local page in the light theme") << "local" << false << false;
    QTest::newRow("a local page in the dark theme") << "local" << true << true;
    QTest::newRow("a help-chat page in the light theme") << "help" << false << false;
    QTest::newRow("a help-chat page in the dark theme") << "help" << true << true;
    QTest::newRow("a web page stays light in the dark theme") << "web" << true << false;
}

// Help and web page have the same path and the same content, on two servers. Only the port tells
// them apart, so a style chosen by path or content would fail the last row.
void tst_WebBrowser::pageStyle()
{
    QFETCH(QString, page);
    QFETCH(bool, darkTheme);
    QFETCH(bool, darkPage);
    const QByteArray html = "<html><body><h1 id=\"t\">Titel</h1><p>Text</p></body></html>";
    LoopbackHttpServer help;
    QVERIFY(help.listen());
    LoopbackHttpServer::Response served;
    served.body = html;
    served.headers = {{"Content-Type", "text/html"}};
    help.setResponse("/hilfe/seite/de/12.html", served);
    LoopbackHttpServer web; // a server of its own: not the help chat's address
    QVERIFY(web.listen());
    web.setResponse("/hilfe/seite/de/12.html", served);
    // Port and theme are set before the browser exists and before pageUrl() is called, since that
    // address must lead to the "help" server.
    HilfeChatClient::setLocalPort(help.port());
    ThemeManager::instance()->setTheme(darkTheme ? ThemeManager::Dark : ThemeManager::Light);
    QUrl url;
    if (page == QLatin1String("local")) {
        writeBytes(tempPath("lokal.html"), html);
        url = QUrl::fromLocalFile(tempPath("lokal.html"));
    } else if (page == QLatin1String("help")) {
        url = HilfeChatClient::pageUrl(QStringLiteral("de"), 12, QString());
    } else {
        url = QUrl(web.baseUrl() + "hilfe/seite/de/12.html");
    }
    WebBrowser *browser = newBrowser();
    QVERIFY(loadAndWait(browser, url));
    QCOMPARE(browser->statusText(), QStringLiteral("Done"));
    // 10pt is 10 * 96 / 72 = 13.3333 CSS pixels. The value is polled because the style may take
    // effect after the load has been reported, and once it is there the colours below can be read
    // without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(browser, "getComputedStyle(document.body).fontSize").toString(),
                              QStringLiteral("13.3333px"), 20000); // 10pt, in every style
    const QString background = evaluate(browser, "getComputedStyle(document.body).backgroundColor").toString();
    const QString heading = evaluate(browser, "getComputedStyle(document.getElementById('t')).color").toString();
    if (darkPage) {
        QCOMPARE(background, QStringLiteral("rgb(30, 30, 30)"));
        QCOMPARE(heading, QStringLiteral("rgb(255, 255, 255)"));
    } else {
        // A light page has no fixed background here, it just must not be the dark one. The
        // heading's black is fixed.
        QVERIFY2(background != QStringLiteral("rgb(30, 30, 30)"), qPrintable(background));
        QCOMPARE(heading, QStringLiteral("rgb(0, 0, 0)"));
    }
}

// "refused" means a notice appears in place of the print dialog, "printed" that a PDF file exists
// afterwards. The last row has neither: the dialog opens and is accepted, yet no file is written.
void tst_WebBrowser::printing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("printed");
    QTest::newRow("a bare name of the transfer directory") << "druck.html" << false << true;
    QTest::newRow("a local-file URL counts as its file") << "URL" << false << true;
    QTest::newRow("www: only local files are printed") << "http://www.example.org/druck.html" << true << false;
    QTest::newRow("https without www: the dialog, nothing printed") << "https://example.org/druck.html" << false << false;
}

// Follows one address from loadUrl() to the finished PDF file and reads the text back from it, so
// that an empty or wrongly decoded print does not pass.
void tst_WebBrowser::printing()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);
    QFETCH(bool, printed);
    // The page names no character set and holds ä as the UTF-8 bytes C3 A4. The PDF must still
    // read "fällig".
    writeBytes(tempPath("druck.html"), "<h1>Rechnung</h1><p>Betrag f\xc3\xa4llig</p>");
    if (address == QLatin1String("URL"))
        address = QUrl::fromLocalFile(tempPath("druck.html")).toString();
    WebBrowser *browser = newBrowser();
    browser->loadUrl(QUrl(address));
    QTemporaryDir out;
    const QString pdf = out.filePath("druck.pdf");
    bool asked = false;
    // The handler is set up before printpage(), since the dialog has to be answered while that
    // call runs. In the refused row no dialog is expected, so none is set up.
    if (!refused) {
        whenModalOpens<QPrintDialog>([&](QPrintDialog *dialog) {
            asked = true;
            // The dialog prints to a PDF file when there is no printer; its file field names it.
            for (QLineEdit *field : dialog->findChildren<QLineEdit *>()) {
                if (field->isVisible() && field->objectName() == QLatin1String("filename"))
                    field->setText(pdf);
            }
            // The file is named in the dialog's field and on the printer as well, so both agree
            // when the dialog is accepted.
            dialog->printer()->setOutputFileName(pdf);
            dialog->accept();
        });
    }
    browser->printpage();
    if (refused) {
        // The notice is still open after printpage() has returned; cleanup() closes it.
        QVERIFY(visibleDialog(QStringLiteral("BRISEL")));
        QVERIFY(!QFileInfo::exists(pdf));
        return;
    }
    QVERIFY(asked);
    QCOMPARE(QFileInfo::exists(pdf), printed);
    if (printed) {
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Rechnung")) && text.contains(QStringLiteral("Betrag fällig")),
                 qPrintable(text));
    }
}

// "source" is the content of seite.html and "written" the exact bytes expected in the target. The
// end of the target's name decides between HTML and plain text.
void tst_WebBrowser::saveAs_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("written");
    // The same bytes that saveAs() puts into the target beforehand, so "keep" means the target was
    // not touched.
    const QByteArray keep = "was there before";
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows: "\x9fe" would be one number too large for a char.
    const QByteArray page = "<p>Gr\xc3\xbc\xc3\x9f" "e</p>";
    const QByteArray latin1Page = "<meta charset=\"ISO-8859-1\" /><p>Gr\xfc\xdf" "e</p>";
    QTest::newRow("HTML as it is, in Latin-1, saying so") << "seite.html" << "kopie.html" << page << latin1Page;
    QTest::newRow(".htm also") << "seite.html" << "kopie.htm" << page << latin1Page;
    // The euro sign U+20AC is 8364 in decimal, hence the reference. The character set goes inside
    // the head when there is one; the pages above have none and get it at the very start.
    QTest::newRow("HTML keeps what Latin-1 lacks as a reference")
        << "seite.html" << "kopie.html" << QByteArray("<html><head></head><p>5 \xe2\x82\xac</p></html>")
        << QByteArray("<html><head><meta charset=\"ISO-8859-1\" /></head><p>5 &#8364;</p></html>");
    QTest::newRow("a text file gets the page's text") << "seite.html" << "kopie.txt" << page << QByteArray("Gr\xfc\xdf" "e");
    // The ending is compared with regard to case, so .HTML is not taken for HTML and the result is
    // the same as for .txt.
    QTest::newRow("upper-case HTML gets the text") << "seite.html" << "KOPIE.HTML" << page << QByteArray("Gr\xfc\xdf" "e");
    QTest::newRow("a local-file URL counts as its file") << "URL" << "kopie.txt" << page << QByteArray("Gr\xfc\xdf" "e");
    QTest::newRow("a web page leaves the target as it was") << "https://example.org/x.html" << "kopie.txt" << page << keep;
    QTest::newRow("a missing file leaves the target as it was") << "/nirgends/x.html" << "kopie.txt" << page << keep;
}

// The target exists before each save. This shows that a successful save replaces all of it and
// that a failed one leaves it as it was.
void tst_WebBrowser::saveAs()
{
    QFETCH(QString, address);
    QFETCH(QString, target);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, written);
    writeBytes(tempPath("seite.html"), source);
    if (address == QLatin1String("URL"))
        address = QUrl::fromLocalFile(tempPath("seite.html")).toString();
    QTemporaryDir out;
    const QString path = out.filePath(target);
    writeBytes(path, "was there before");
    WebBrowser *browser = newBrowser();
    browser->loadUrl(QUrl(address));
    QString suggested;
    // The handler runs while saveAsFile() does, so it may refer to local variables. It reads the
    // suggested name first, as choosing the path changes the selection.
    whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        suggested = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // The user has agreed to replace the file that is there.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        chooseFile(dialog, path);
    });
    browser->saveAsFile();
    QCOMPARE(suggested, QStringLiteral("ASCII-Report.txt"));
    QCOMPARE(readBytes(path), written);
    // Unchanged bytes alone could hide a silent failure, so the status bar must also say that
    // nothing was saved.
    if (written == "was there before")
        QVERIFY(browser->statusText().startsWith(QLatin1String("Nicht gespeichert")));
}

// The size travels through the settings: one window stores 700 x 500 and a second one reads it.
// restoreWindowGeometry() returns false in both cases below, so the size and not the return value
// shows whether something was read.
void tst_WebBrowser::windowSize()
{
    WebBrowser *browser = newBrowser();
    browser->resize(700, 500);
    browser->saveWindowGeometry();
    QCOMPARE(TESK::readSettingsFromIni(QStringLiteral("WebBrowser"), QStringLiteral("width"), QString()),
             QStringLiteral("700"));
    // The default comes back only if the key is absent, so "none" shows that posX was not written.
    QCOMPARE(TESK::readSettingsFromIni(QStringLiteral("WebBrowser"), QStringLiteral("posX"), QStringLiteral("none")),
             QStringLiteral("none")); // no position is kept
    auto *other = new WebBrowserWindow;
    m_browsers << other;
    other->setObjectName(QStringLiteral("3")); // a numbered browser shares the group
    other->createBrowser();
    QVERIFY(!other->restoreWindowGeometry());
    QCOMPARE(other->size(), QSize(700, 500));

    // In a sub-window nothing is read.
    QMdiArea area;
    // Not added to m_browsers: addSubWindow() hands the widget to the area, which destroys it at
    // the end of the test.
    auto *inside = new WebBrowserWindow;
    inside->createBrowser();
    QMdiSubWindow *sub = area.addSubWindow(inside);
    QVERIFY(sub);
    // Taken after addSubWindow(), since being placed in a sub-window can itself change the size.
    const QSize before = inside->size();
    QVERIFY(!inside->restoreWindowGeometry());
    QCOMPARE(inside->size(), before);
}

// Three things end at different times: the window is hidden, view() then is null, and the view
// object is destroyed, possibly later. The window object must outlive all of them.
void tst_WebBrowser::closingGivesUpTheView()
{
    WebBrowser *browser = newBrowser();
    browser->closeOnEscape();
    // Guarded, so that the end of the view can be seen after the browser has given up its own
    // pointer.
    QPointer<MyWebBrowser> view = browser->view();
    QVERIFY(view);
    browser->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(browser));
    QTest::keyClick(browser, Qt::Key_Escape);
    QTRY_VERIFY(!browser->isVisible());
    QVERIFY(!browser->view());
    QTRY_VERIFY(!view);
    // The window itself stays: its creator decides.
    QVERIFY(m_browsers.last());
}

// Each row names an address a local page must not read, and a text that would show up in its title
// if it could.
void tst_WebBrowser::localPagesReadNothingElse_data()
{
    QTest::addColumn<QString>("target"); // "%h" stands for HOME, "%s" for the loopback server
    QTest::addColumn<QByteArray>("secret");
    // The host name differs between machines, so it is read when the table is built. The file's
    // line break is trimmed, as it is no part of the name.
    QTest::newRow("the system's host name") << "file:///etc/hostname" << fileBytes(QStringLiteral("/etc/hostname")).trimmed();
    QTest::newRow("the user's local settings") << "file://%h/.tesk/settings-local.ini" << QByteArray("Geheim-4711");
    QTest::newRow("another page of the transfer directory") << "nachbar.html" << QByteArray("Nachbar-4711");
    QTest::newRow("a remote address") << "%sdaten" << QByteArray("Fern-4711");
}

// A script in the page makes a synchronous request. Its title becomes "read" with status and
// content if the request succeeds, or "refused" with the exception's name, so the title alone
// tells the outcome.
void tst_WebBrowser::localPagesReadNothingElse()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, secret);
    // Every string contains the empty string, so without a secret the comparison further down
    // would mean nothing.
    QVERIFY(!secret.isEmpty());
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.tesk"));
    writeBytes(QDir::homePath() + QStringLiteral("/.tesk/settings-local.ini"), "[Login]\npassword=Geheim-4711\n");
    writeBytes(tempPath("nachbar.html"), "<p>Nachbar-4711</p>");
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    LoopbackHttpServer::Response remote;
    remote.body = "Fern-4711";
    // The server allows requests from any origin. A refusal therefore comes from the browser and
    // not from a missing permission in the answer.
    remote.headers = {{"Access-Control-Allow-Origin", "*"}};
    server.setResponse("/daten", remote);
    target.replace(QLatin1String("%h"), QDir::homePath()).replace(QLatin1String("%s"), server.baseUrl());

    // A page the server put into the transfer directory tries, as a hostile one would, and
    // tells what it got in its title.
    writeBytes(tempPath("probe.html"),
               "<html><head><title>wartet</title></head><body><script>"
               "var got;try{var x=new XMLHttpRequest();x.open('GET','" + target.toUtf8() + "',false);x.send();"
               "got='read '+x.status+' '+x.responseText;}catch(e){got='refused '+e.name;}"
               "document.title=got;</script></body></html>");
    WebBrowser *browser = newBrowser();
    QVERIFY(loadAndWait(browser, QUrl(QStringLiteral("probe.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(browser->view()->title() != QLatin1String("wartet"), 20000);
    const QString got = browser->view()->title();
    QVERIFY2(got.startsWith(QLatin1String("refused ")), qPrintable(got));
    QVERIFY2(!got.contains(QString::fromUtf8(secret)), qPrintable(got));
    // The request must not even be sent: an answer that is merely kept from the page would still
    // leave an entry here.
    QVERIFY(server.requests().isEmpty());
}

namespace {

// The warnings (and the engine's errors) written while it lives, from any thread.
class Warnings
{
public:
    // A message handler is a plain function without an object, so the collected lines are static
    // and only one instance may live at a time. The lock is held while the handler is installed: a
    // warning from another thread waits in collect() until s_previous is set.
    Warnings()
    {
        const QMutexLocker lock(&s_mutex);
        s_lines.clear();
        s_previous = qInstallMessageHandler(collect);
    }
    // Puts the earlier handler back. The lines stay until the next instance clears them.
    ~Warnings() { qInstallMessageHandler(s_previous); }
    Warnings(const Warnings &) = delete;
    Warnings &operator=(const Warnings &) = delete;

    // Looks for the text as a part of any line, with regard to case.
    bool contain(const QString &text) const
    {
        const QMutexLocker lock(&s_mutex);
        return !s_lines.filter(text).isEmpty();
    }

private:
    // Keeps warnings and critical messages and passes messages of every type on to the earlier
    // handler, so the test log stays complete.
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            // The lock ends with this block, before the message is passed on. The mutex is not
            // recursive, so a handler that logged something itself would otherwise block here.
            const QMutexLocker lock(&s_mutex);
            s_lines << message;
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// "remotePage" says where the moving page comes from, "moves" whether it may succeed. The last row
// shows that the limit is for local pages only.
void tst_WebBrowser::localPagesStayWhereTheyAre_data()
{
    QTest::addColumn<QByteArray>("mover"); // "%t" stands for the address to move to
    QTest::addColumn<bool>("remotePage");
    QTest::addColumn<bool>("moves");
    const QByteArray refresh = "<meta http-equiv=\"refresh\" content=\"0;url=%t\">";
    const QByteArray script = "<script>location.replace('%t');</script>";
    QTest::newRow("a local page's meta refresh to another local page") << refresh << false << false;
    // The copy is needed because replace() changes the array in place. HTML ignores case in this
    // attribute, so the refusal has to do so too.
    QTest::newRow("a local page's meta refresh written in capitals") << QByteArray(refresh).replace("refresh", "REFRESH")
                                                                    << false << false;
    QTest::newRow("a local page's script moving on") << script << false << false;
    QTest::newRow("a web page's meta refresh, as the web has it") << refresh << true << true;
}

// A local page that tries to move on must be refused with a warning and stay shown, while a web
// page moves as usual. The titles "hier" and "weiter" tell which of the two pages is there.
void tst_WebBrowser::localPagesStayWhereTheyAre()
{
    QFETCH(QByteArray, mover);
    QFETCH(bool, remotePage);
    QFETCH(bool, moves);
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    // The target exists both as a file and on the server, so a page that stays does so by refusal
    // and not because there is nothing to go to.
    writeBytes(tempPath("ziel.html"), "<html><head><title>weiter</title></head><body>Ziel</body></html>");
    LoopbackHttpServer::Response target;
    target.body = "<html><head><title>weiter</title></head><body>Ziel</body></html>";
    target.headers = {{"Content-Type", "text/html"}};
    server.setResponse("/ziel.html", target);
    const QByteArray to = remotePage ? (server.baseUrl() + QStringLiteral("ziel.html")).toUtf8()
                                     : QByteArray("teskpage://transfer/ziel.html");
    const QByteArray page = "<html><head><title>hier</title>" + QByteArray(mover).replace("%t", to)
                            + "</head><body>Hier</body></html>";
    // The file's address is what the browser is given, the teskpage address what the view then
    // reports. For a web page the two are the same.
    QUrl address = QUrl::fromLocalFile(tempPath("weg.html"));
    QUrl shown(QStringLiteral("teskpage://transfer/weg.html"));
    if (remotePage) {
        LoopbackHttpServer::Response start;
        start.body = page;
        start.headers = {{"Content-Type", "text/html"}};
        server.setResponse("/weg.html", start);
        address = QUrl(server.baseUrl() + QStringLiteral("weg.html"));
        shown = address;
    } else {
        writeBytes(tempPath("weg.html"), page);
    }

    // Starts collecting before the browser exists, so that an early refusal is not missed.
    const Warnings warnings;
    WebBrowser *browser = newBrowser();
    browser->loadUrl(address);
    if (moves) {
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), QStringLiteral("weiter"), 20000);
    } else {
        // The refusal is the end of it: the page stays, nothing else loads.
        QTRY_VERIFY_WITH_TIMEOUT(warnings.contain(QStringLiteral("may not move on to")), 20000);
        // Checked after the warning has been seen. Before that, a page that had not yet tried to
        // move would pass as well.
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), QStringLiteral("hier"), 20000);
        QCOMPARE(browser->view()->url(), shown);
        QVERIFY(server.requests().isEmpty());
    }
}

// The last row's name lies in the page's folder but is a symbolic link to a file outside it, so
// judging the name alone would let it through.
void tst_WebBrowser::linksBetweenLocalPagesAreFollowed_data()
{
    QTest::addColumn<QString>("link"); // "%o" stands for a folder beside the transfer directory
    QTest::addColumn<bool>("followed");
    QTest::newRow("a page of the same folder") << "zwei.html#teil" << true;
    QTest::newRow("a file elsewhere") << "file:///etc/hostname" << false;
    QTest::newRow("a page beside the folder") << "file://%o/zwei.html" << false;
    QTest::newRow("a link in the folder leading out") << "raus.html" << false;
}

// A click is made by script, and then either the second page appears or a refusal is logged while
// the first one stays.
void tst_WebBrowser::linksBetweenLocalPagesAreFollowed()
{
    QFETCH(QString, link);
    QFETCH(bool, followed);
    // Help pages link each other; a page that reads no other file still leads to one of its
    // folder, and to no file elsewhere.
    const QByteArray second = "<html><head><title>zwei</title></head><body><p id=\"teil\">Zwei</p></body></html>";
    // The folder is made in the parent of the temporary directory: with /x/tmp it is /x/draussen-
    // and six random characters. It thus lies beside the transfer directory and not within it.
    QTemporaryDir outside(QFileInfo(QDir::tempPath()).absolutePath() + QStringLiteral("/draussen-XXXXXX"));
    writeBytes(outside.filePath(QStringLiteral("zwei.html")), second);
    // QFile::link() fails if the name is taken, and a row that failed earlier may have left its
    // link behind.
    QFile::remove(tempPath("raus.html"));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("zwei.html")), tempPath("raus.html")));
    link.replace(QLatin1String("%o"), outside.path());
    writeBytes(tempPath("eins.html"), "<html><head><title>eins</title></head><body><a id=\"weiter\" href=\""
                                          + link.toUtf8() + "\">weiter</a></body></html>");
    writeBytes(tempPath("zwei.html"), second);
    // Starts before the load, so the refusal of the click cannot be missed.
    const Warnings warnings;
    WebBrowser *browser = newBrowser();
    QVERIFY(loadAndWait(browser, QUrl(QStringLiteral("eins.html"))));
    // The page goes away with the click: nothing to wait for but the next one.
    browser->view()->page()->runJavaScript(QStringLiteral("document.getElementById('weiter').click();"));
    if (followed) {
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), QStringLiteral("zwei"), 20000);
        // The part after # must survive the change to the teskpage address, or the link would open
        // the page at its top.
        QCOMPARE(browser->view()->url(), QUrl(QStringLiteral("teskpage://transfer/zwei.html#teil")));
    } else {
        // The engine itself refuses a file:// link of such a page, the browser one that leads
        // out of the folder.
        QTRY_VERIFY_WITH_TIMEOUT(warnings.contain(QStringLiteral("outside its folder - refused"))
                                     || warnings.contain(QStringLiteral("Not allowed to load local resource")),
                                 20000);
        // The warning is already there at this point, so title and URL can be compared without
        // waiting.
        QCOMPARE(browser->view()->title(), QStringLiteral("eins"));
        QCOMPARE(browser->view()->url(), QUrl(QStringLiteral("teskpage://transfer/eins.html")));
    }
    QFile::remove(tempPath("raus.html"));
}

// Both elements report through the page's title: "geladen" from onload, "verweigert" from onerror.
// No row has to guess from a missing event.
void tst_WebBrowser::localPagesShowWhatLiesBesideThem_data()
{
    QTest::addColumn<QString>("folder"); // of the page: "transfer" or "help"
    QTest::addColumn<QByteArray>("element"); // "%a" stands for the address
    QTest::addColumn<QString>("address"); // "%o" a folder beside the page's, "%f" the page's, "%s" the web
    QTest::addColumn<bool>("loads");
    const QByteArray picture = "<img src=\"%a\" onload=\"document.title='geladen'\" onerror=\"document.title='verweigert'\">";
    const QByteArray sheet = "<link rel=\"stylesheet\" href=\"%a\" onload=\"document.title='geladen'\" "
                             "onerror=\"document.title='verweigert'\">";
    QTest::newRow("a picture beside the page") << "transfer" << picture << "bild.png" << true;
    QTest::newRow("a drawing beside the page, by its type") << "transfer" << picture << "bild.svg" << true;
    QTest::newRow("a style sheet beside the page") << "transfer" << sheet << "stil.css" << true;
    QTest::newRow("a picture in a folder below") << "transfer" << picture << "bilder/bild.png" << true;
    QTest::newRow("a page of the help folder and its picture") << "help" << picture << "bild.png" << true;
    // This is the same file that loads in the first row. It is the form of the address that is
    // refused, not the place.
    QTest::newRow("a picture by its file address") << "transfer" << picture << "file://%f/bild.png" << false;
    QTest::newRow("a picture of the folder beside, the way up") << "transfer" << picture << "../%o/bild.png" << false;
    QTest::newRow("a picture through a symlink leading out") << "transfer" << picture << "raus.png" << false;
    QTest::newRow("a style sheet through a symlink leading out") << "transfer" << sheet << "raus.css" << false;
    QTest::newRow("a picture on the web") << "transfer" << picture << "%sbild.png" << false;
}

// Pictures and style sheets beside a local page load from its own folder, and from nowhere else.
void tst_WebBrowser::localPagesShowWhatLiesBesideThem()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, element);
    QFETCH(QString, address);
    QFETCH(bool, loads);
    QTemporaryDir help;
    QTemporaryDir outside(QFileInfo(QDir::tempPath()).absolutePath() + QStringLiteral("/draussen-XXXXXX"));
    QVERIFY(help.isValid() && outside.isValid());
    // Set before the browser is created, so that the page of the help folder is found in a known
    // one. Every row has a fresh folder and sets the variable anew.
    qputenv("THELP", help.path().toLocal8Bit());
    const QString pages = folder == QLatin1String("help") ? help.path() : QDir::tempPath();
    // Writes the picture into the folder and into "bilder" below it. The folder outside gets the
    // same files, so a refused address does lead to a picture that exists.
    const auto writeFiles = [](const QString &dir) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // QImage::save() does not create folders, so this one has to be there first.
        QDir().mkpath(dir + QStringLiteral("/bilder"));
        return image.save(dir + QStringLiteral("/bild.png")) && image.save(dir + QStringLiteral("/bilder/bild.png"));
    };
    QVERIFY(writeFiles(pages) && writeFiles(outside.path()));
    writeBytes(pages + QStringLiteral("/bild.svg"),
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>");
    writeBytes(pages + QStringLiteral("/stil.css"), "body { color: rgb(1, 2, 3); }");
    writeBytes(outside.filePath(QStringLiteral("stil.css")), "body { color: rgb(1, 2, 3); }");
    // Links of an earlier row would make QFile::link() fail.
    for (const char *name : {"raus.png", "raus.css"})
        QFile::remove(pages + QLatin1Char('/') + QLatin1String(name));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("bild.png")), pages + QStringLiteral("/raus.png")));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("stil.css")), pages + QStringLiteral("/raus.css")));
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    // %o becomes the folder's bare name, so "../%o/bild.png" leads one level up and down into the
    // neighbour. %f is a full path and gives a file address with three slashes.
    address.replace(QLatin1String("%o"), QFileInfo(outside.path()).fileName())
        .replace(QLatin1String("%f"), pages)
        .replace(QLatin1String("%s"), server.baseUrl());
    writeBytes(pages + QStringLiteral("/bilder.html"), "<html><head><title>wartet</title>"
                                                        + QByteArray(element).replace("%a", address.toUtf8())
                                                        + "</head><body>Bilder</body></html>");

    WebBrowser *browser = newBrowser();
    QVERIFY(loadAndWait(browser, QUrl::fromLocalFile(pages + QStringLiteral("/bilder.html"))));
    QCOMPARE(browser->view()->url().scheme(), QStringLiteral("teskpage"));
    QTRY_VERIFY_WITH_TIMEOUT(browser->view()->title() != QLatin1String("wartet"), 20000);
    // By now the title is no longer "wartet", so one of the two events has set it.
    QCOMPARE(browser->view()->title(), loads ? QStringLiteral("geladen") : QStringLiteral("verweigert"));
    // For a style sheet the event is not enough: the colour rgb(1, 2, 3) shows that its rule
    // applies. Black, the colour without it, shows that nothing of it got through.
    if (element.startsWith("<link"))
        QCOMPARE(evaluate(browser, "getComputedStyle(document.body).color").toString(),
                 loads ? QStringLiteral("rgb(1, 2, 3)") : QStringLiteral("rgb(0, 0, 0)"));
    QVERIFY(server.requests().isEmpty());
    // The location shows the page as the file it is.
    QCOMPARE(browser->locationEdit()->text(), QUrl::fromLocalFile(QFileInfo(pages + QStringLiteral("/bilder.html")).canonicalFilePath()).toString());
    QFile::remove(pages + QStringLiteral("/raus.png"));
    QFile::remove(pages + QStringLiteral("/raus.css"));
    qunsetenv("THELP");
}

// The notice must not take the keyboard from a window the user is typing in, so a plain line edit
// plays that window while the notice is open.
void tst_WebBrowser::missingComponentNoticeLeavesTheKeys()
{
    QLineEdit form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Guarded, because the notice destroys itself once closed, which the last line waits for.
    QPointer<QWidget> notice = WebBrowser::showUnavailableNotice();
    QVERIFY(notice && notice->isVisible());
    QVERIFY(!notice->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // However many browsers were asked for: one notice.
    QCOMPARE(WebBrowser::showUnavailableNotice(), notice.data());
    // Typed through the window system, where a modal window would hold them back.
    for (const char key : {'w', 'e', 'i', 't', 'e', 'r'})
        QTest::keyClick(form.windowHandle(), key);
    QCOMPARE(form.text(), QStringLiteral("weiter"));
    notice->close();
    QTRY_VERIFY(!notice);
}

TESK_WEBENGINE_TEST_MAIN(tst_WebBrowser)
} // namespace tst_webbrowser

#include "tst_webbrowser.moc"
