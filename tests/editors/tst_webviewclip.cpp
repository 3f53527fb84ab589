// A browser on a screen with a device pixel ratio below 1: the view is larger than its clip by
// the inverse ratio, and local pages get the compensation that keeps them inside the clip.
#include "TestMain.h"

#include "MyWebBrowser.h"
#include "TestFiles.h"
#include "WebBrowserWindow.h"
#include "WebViewClip.h"

#include <QWebEnginePage>

class tst_WebViewClip : public QObject
{
    Q_OBJECT

private slots:
    void viewIsLargerThanItsClip();
    void localPageIsCompensated();
};

void tst_WebViewClip::viewIsLargerThanItsClip()
{
    WebBrowserWindow browser;
    browser.createBrowser();
    QCOMPARE(browser.devicePixelRatioF(), 0.75);
    auto *clip = qobject_cast<WebViewClip *>(browser.centralWidget());
    QVERIFY(clip);
    QCOMPARE(browser.view()->parentWidget(), clip);
    // A hidden widget gets its resize event only when shown.
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    clip->resize(600, 300);
    QCOMPARE(browser.view()->geometry(), QRect(0, 0, 800, 400));
    clip->resize(601, 301);
    QCOMPARE(browser.view()->size(), QSize(802, 402)); // rounded up
}

void tst_WebViewClip::localPageIsCompensated()
{
    writeBytes(tempPath("klein.html"), "<html><body style=\"margin: 8px; padding: 2px\"><p>x</p></body></html>");
    WebBrowserWindow browser;
    browser.createBrowser();
    browser.resize(800, 600);
    browser.show();
    QSignalSpy finished(browser.view(), &QWebEngineView::loadFinished);
    browser.loadUrl(QUrl(QStringLiteral("klein.html")));
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.constFirst().constFirst().toBool());
    auto evaluate = [&browser](const QString &script) -> QVariant {
        QVariant result;
        bool done = false;
        browser.view()->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&done]() { return done; }, 20000))
            qWarning("script gave no result");
        return result;
    };
    // The body is pinned at 0.75 of the view, its margin moved into its padding.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate("getComputedStyle(document.body).position").toString(), QStringLiteral("fixed"),
                              20000);
    const double width = evaluate("document.body.getBoundingClientRect().width").toDouble();
    const double inner = evaluate("window.innerWidth").toDouble();
    QVERIFY2(qAbs(width - 0.75 * inner) < 1.0, qPrintable(QStringLiteral("%1 of %2").arg(width).arg(inner)));
    QCOMPARE(evaluate("getComputedStyle(document.body).paddingTop").toString(), QStringLiteral("10px"));
    QCOMPARE(evaluate("getComputedStyle(document.body).marginTop").toString(), QStringLiteral("0px"));
}

TESK_TEST_MAIN_FUNCTION(tst_WebViewClip)
{
    TestEnvironment testEnvironment;
    setClientApplicationNames();
    // A screen scaled below 1, as a user's scale setting gives it.
    qputenv("QT_SCALE_FACTOR", "0.75");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_WebViewClip tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_webviewclip.moc"
