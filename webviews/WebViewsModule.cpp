// The entry point of the web module: the client loads this library at its first web view.

#include "EnginePane.h"
#include "LocalPageScheme.h"
#include "WebBrowserWindow.h"
#include "WebModule.h"
#include "WebView.h"

#include <QGuiApplication>

// The web engine's own set-up of the GL context its views share with Qt's (exported by
// QtWebEngineCore, declared only in its private headers). Linked into a program, the engine runs
// it as the application starts; loaded later, as here, it has to be called before the first view:
// without that shared context the engine crashed creating its first page. The client makes the
// context before it loads the module (WebModule), and the call then finds it there.
namespace QtWebEngineCore {
void initialize();
}

namespace {

// Whatever holds this module, the client at its first web view or a program linked with it,
// has the process readied before the engine can start.
void prepareProcess()
{
    WebModule::prepareProcess();
    // The engine takes schemes only before it starts.
    LocalPageScheme::registerScheme();
}
Q_CONSTRUCTOR_FUNCTION(prepareProcess)

WebPane *createPane(QWidget *parent, WebPane::Options options)
{
    return new EnginePane(parent, options);
}

WebBrowser *createBrowser()
{
    return new WebBrowserWindow;
}

QWidget *createWebField(QWidget *parent)
{
    return new WebView(parent);
}

const WebFactories factories{createPane, createBrowser, createWebField};

} // namespace

extern "C" Q_DECL_EXPORT const WebFactories *tesk_web_factories()
{
    // Only with a GUI application; the call is once per process and does nothing after the first.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QtWebEngineCore::initialize();
    return &factories;
}
