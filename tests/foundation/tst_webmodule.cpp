// The web module is loaded at the first web pane, not before, and its pane shows pages. This
// program does not link the module: it finds it where the build put it, as the client does.
#include "TestMain.h"

#include "WebLibraries.h"
#include "WebModule.h"
#include "WebPane.h"

#include <QOpenGLContext>
#include <QSignalSpy>
#include <QUrl>

#include <memory>

namespace {

QStringList s_warnings;
QtMessageHandler s_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        s_warnings << message;
    if (s_previous)
        s_previous(type, context, message);
}

} // namespace

class tst_WebModule : public QObject
{
    Q_OBJECT

private slots:
    void firstPaneLoadsTheModuleAndShowsAPage();
};

void tst_WebModule::firstPaneLoadsTheModuleAndShowsAPage()
{
    QVERIFY2(webLibrariesMapped().isEmpty(), qPrintable(webLibrariesMapped().join(QLatin1Char(' '))));
    QVERIFY(!WebModule::isLoaded());

    QWidget host;
    host.resize(300, 200);
    s_previous = qInstallMessageHandler(collect);
    WebPane *pane = WebPane::create(&host);
    qInstallMessageHandler(s_previous);
    QVERIFY(pane);
    // The GL context the engine shares is made as the module comes, without Qt's complaints
    // about an attribute set late or an engine started from a plugin.
    QVERIFY(QOpenGLContext::globalShareContext());
    for (const char *complaint : {"must be set before QCoreApplication", "initialized from a plugin",
                                  "OpenGL resource sharing is not set up"})
        QVERIFY2(s_warnings.filter(QLatin1String(complaint)).isEmpty(), qPrintable(s_warnings.join(QLatin1Char('\n'))));
    QVERIFY(WebModule::isLoaded());
    const QStringList mapped = webLibrariesMapped();
    QVERIFY2(mapped.contains(WebModule::fileName()), qPrintable(mapped.join(QLatin1Char(' '))));
    QVERIFY2(!mapped.filter(QStringLiteral("libQt6WebEngineCore.so")).isEmpty(), qPrintable(mapped.join(QLatin1Char(' '))));
    QVERIFY(pane->engineView());

    QSignalSpy loaded(pane, &WebPane::loadFinished);
    QSignalSpy titles(pane, &WebPane::titleChanged);
    pane->resize(host.size());
    host.show();
    pane->load(QUrl(QStringLiteral("data:text/html,<title>loaded</title><p>page</p>")));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QCOMPARE(loaded.first().first().toBool(), true);
    pane->runJavaScript(QStringLiteral("document.title = 'from script'"));
    QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty() && titles.last().first().toString() == QLatin1String("from script"), 20000);

    // A second pane comes from the module already loaded.
    std::unique_ptr<WebPane> second(WebPane::create(nullptr));
    QVERIFY(second);
}

TESK_TEST_MAIN(tst_WebModule)
#include "tst_webmodule.moc"
