/*
 * Checks that a local page in the web view cannot read other local files, apart from a map page
 * during its own load, and that a Browser element gets the right size. Before each test a secret
 * file and probe pages are put into the temporary directory. The probe's script tries to read the
 * secret and reports the outcome in its title, which load() waits for and returns. The main
 * function sets up the environment before it creates the application that the web engine needs.
 */
#include "TestEnvironment.h"
#include "TestRegistry.h"

#include "WebPage.h"
#include "WebView.h"
#include "WidgetHelper.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineSettings>

namespace {

// The file is closed, and so fully written, when the function returns; a page can be loaded right
// afterwards. A failed QVERIFY leaves only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A page that tries to read a file beside it and shows the outcome as its title.
const QByteArray probePage =
    "<html><head><title>pending</title></head><body><script>"
    "var r = new XMLHttpRequest();"
    "try { r.open('GET', 'secret.txt', false); r.send();"
    "  document.title = (r.status === 0 || r.status === 200) && r.responseText.length"
    "    ? 'read:' + r.responseText : 'blocked'; }"
    "catch (e) { document.title = 'blocked'; }"
    "</script></body></html>";

// The caller supplies the document so that the tree behind the returned element stays alive while
// a widget is built from it.
QDomElement browserElement(QDomDocument &doc, const QString &attributes)
{
    doc.setContent(QStringLiteral("<FormField name=\"web\" colName=\"c_web\"><Browser %1/></FormField>")
                       .arg(attributes));
    return doc.documentElement();
}

} // namespace

class tst_FieldsWebView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void localPageCannotReadAnotherLocalFile();
    void mapGrantLastsForItsOwnLoadOnly();
    void mapPageNavigatingOnLosesItsGrant();
    void fileOutsideTheTemporaryDirectoryIsNotLoaded();
    void browserSizes_data();
    void browserSizes();

private:
    QString load(WebView *view, const QString &fieldValue);
};

void tst_FieldsWebView::init()
{
    writeFile(QDir::tempPath() + QStringLiteral("/secret.txt"), "top-secret");
    // The same probe is stored under both names, so a different verdict can come only from how the
    // view treats the name.
    writeFile(QDir::tempPath() + QStringLiteral("/page.html"), probePage);
    writeFile(QDir::tempPath() + QStringLiteral("/tesk_google_api.html"), probePage);
}

// Loads the field value and returns the page's verdict.
QString tst_FieldsWebView::load(WebView *view, const QString &fieldValue)
{
    // The spy has to listen before the load starts, or a quick finish would be missed.
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    view->openAddress(fieldValue);
    if (!finished.wait(60000))
        return QStringLiteral("no load");
    // The title reaches the view separately from the end of the load, so "pending" may still stand
    // there for a while. Each timeout returns its own text, and a failed comparison then shows
    // which stage was not reached.
    if (!QTest::qWaitFor([view] { return view->title() != QLatin1String("pending"); }, 20000))
        return QStringLiteral("still pending");
    return view->title();
}

void tst_FieldsWebView::localPageCannotReadAnotherLocalFile()
{
    WebView view;
    view.resize(200, 100);
    QVERIFY(!view.settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!view.settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    QCOMPARE(load(&view, QStringLiteral("page.html?x=1")), QStringLiteral("blocked"));
    QCOMPARE(view.url().scheme(), QStringLiteral("file"));
    // The part after the question mark is kept as a query and not taken for part of the file name.
    QCOMPARE(view.url().query(), QStringLiteral("x=1"));
}

void tst_FieldsWebView::mapGrantLastsForItsOwnLoadOnly()
{
    WebView view;
    view.resize(200, 100);
    // Also proves that the probe works: it can read the secret when allowed to, so "blocked" in
    // the other tests comes from the isolation.
    QCOMPARE(load(&view, QStringLiteral("tesk_google_api.html")), QStringLiteral("read:top-secret"));
    auto *mapPage = qobject_cast<WebPage *>(view.page());
    QVERIFY(mapPage);
    QCOMPARE(mapPage->userAgentForUrl(QUrl()).contains(QLatin1String("OpenStreetMap map view")), true);

    // The next load of the same view is isolated again, on the map page it still has.
    QCOMPARE(load(&view, QStringLiteral("page.html")), QStringLiteral("blocked"));
    // The grant must be gone from the settings too, since the view and its page are used again for
    // later loads.
    QVERIFY(!view.settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!view.settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
}

void tst_FieldsWebView::mapPageNavigatingOnLosesItsGrant()
{
    // The map page itself moves on to another local page, which must not keep its access.
    writeFile(QDir::tempPath() + QStringLiteral("/tesk_google_api_next.html"),
              "<html><head><title>pending</title></head><body><script>"
              "location.href = 'page.html';</script></body></html>");
    WebView view;
    view.resize(200, 100);
    // load() would not do here: it could stop at the first page, before its script has moved on.
    view.openAddress(QStringLiteral("tesk_google_api_next.html"));
    // Waits for either verdict, so that an unwanted read fails in the comparison below with its
    // text instead of running into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(view.title() == QLatin1String("blocked") || view.title().startsWith(QLatin1String("read:")),
                             60000);
    // Makes sure the verdict comes from the second page and the move really took place.
    QCOMPARE(view.url().fileName(), QStringLiteral("page.html"));
    QCOMPARE(view.title(), QStringLiteral("blocked"));
    QVERIFY(!view.settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
}

void tst_FieldsWebView::fileOutsideTheTemporaryDirectoryIsNotLoaded()
{
    // The test's HOME and TMPDIR share one parent; a file there belongs to neither.
    writeFile(QDir::tempPath() + QStringLiteral("/../fremd.html"), "<html><title>fremd</title></html>");
    WebView view;
    view.openAddress(QStringLiteral("../fremd.html"));
    // No wait is needed: the refused address must not even become the view's URL. The view stays
    // usable, as the next load shows.
    QVERIFY(!view.url().isLocalFile());
    QCOMPARE(load(&view, QStringLiteral("page.html")), QStringLiteral("blocked"));
    QVERIFY(view.url().isLocalFile());
}

void tst_FieldsWebView::browserSizes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("expectedHeight");
    QTest::addColumn<int>("expectedWidth"); // -1: by characters
    // A pixel height of 0 counts as not given, so the four lines decide: 4 times 21 pixels make
    // 84. A single line gives the 21 of the last row.
    QTest::newRow("pixel width, lines high") << "pixelWidth=\"300\" pixelHeight=\"0\" height=\"4\"" << 84 << 300;
    QTest::newRow("pixel height") << "pixelWidth=\"120\" pixelHeight=\"55\"" << 55 << 120;
    QTest::newRow("no height is one line") << "width=\"10\"" << 21 << -1;
}

void tst_FieldsWebView::browserSizes()
{
    QFETCH(QString, attributes);
    QFETCH(int, expectedHeight);
    QFETCH(int, expectedWidth);
    QWidget parent;
    QDomDocument doc;
    QWidget *widget = WidgetHelper::createFormWidget(browserElement(doc, attributes), &parent);
    auto *view = qobject_cast<WebView *>(widget);
    QVERIFY(view);
    QCOMPARE(view->objectName(), QStringLiteral("c_web"));
    QCOMPARE(view->accessibleName(), QStringLiteral("web"));
    QCOMPARE(view->colName, QStringLiteral("c_web"));
    QCOMPARE(view->maximumHeight(), expectedHeight);
    // The width in characters depends on the font and is computed here. With an average character
    // width of 7, ten characters give 1.1 * 70 + 10 = 87 pixels.
    if (expectedWidth < 0)
        expectedWidth = int(1.1 * (view->fontMetrics().averageCharWidth() * 10) + 10);
    QCOMPARE(view->maximumWidth(), expectedWidth);
}

TESK_TEST_MAIN_FUNCTION(tst_FieldsWebView)
{
    TestEnvironment testEnvironment;
    setClientApplicationNames();
    // The web engine's GPU switch comes with TestEnvironment; the web module turns the sandbox off
    // for root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The attribute above works only if it is set before the application object exists.
    QApplication app(argc, argv);
    tst_FieldsWebView tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_fieldswebview.moc"
