#include "WebModule.h"

#include "LateModule.h"
#include "LogCategories.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

#include <unistd.h>

// Qt's own set-up of the context that GL users share (exported by QtGui, declared only in its
// private headers; QOpenGLContext::globalShareContext() reads it).
void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

QOpenGLContext *s_shareContext = nullptr;

void deleteShareContext()
{
    qt_gl_set_global_share_context(nullptr);
    delete s_shareContext;
    s_shareContext = nullptr;
}

// The engine's views share their GL context with Qt's. Qt makes that context at start when
// Qt::AA_ShareOpenGLContexts is set before the application object, which loads the GL drivers
// (mesa, LLVM) into every client; set later, the attribute only draws Qt's warning. So the
// context is made here, as Qt would make it, right before the engine is loaded; the engine then
// takes it as the application's.
void prepareEngine()
{
    WebModule::prepareProcess();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || QOpenGLContext::globalShareContext())
        return;
    s_shareContext = new QOpenGLContext;
    s_shareContext->create();
    qt_gl_set_global_share_context(s_shareContext);
    qAddPostRoutine(deleteShareContext);
}

LateModule &module()
{
    static LateModule webviews(WebModule::fileName(), "tesk_web_factories", "web views", prepareEngine);
    return webviews;
}

} // namespace

QString WebModule::fileName()
{
    return QStringLiteral("libtesk_webviews.so");
}

const WebFactories *WebModule::factories()
{
    return module().table<WebFactories>();
}

bool WebModule::isLoaded()
{
    return module().isLoaded();
}

void WebModule::prepareProcess()
{
    // Called on the GUI thread only.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qCWarning(lcFoundation, "TESK5 runs as root: the web engine's sandbox is turned off, since it cannot start for root");
}

QString WebModule::unavailableText()
{
    return QCoreApplication::translate("WebModule", "This view needs the web component of TESK5 (%1), which could "
                                                    "not be loaded. Please reinstall TESK5.")
        .arg(fileName());
}
