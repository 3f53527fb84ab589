#include "WebModule.h"

#include "LateModule.h"
#include "LogCategories.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QStringList>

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

// The engine ends the process at its first view when its helper process is missing (Debian
// ships that in a package of its own); it looks where this does. The web views are missing
// then, as without the module.
bool engineHelperFound(QString *searched)
{
    const QString name = QStringLiteral("QtWebEngineProcess");
    QStringList candidates;
    const QString given = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!given.isEmpty())
        candidates << given;
    else
        candidates << QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QLatin1Char('/') + name
                   << QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo::exists(candidate))
            return true;
    }
    *searched = candidates.join(QStringLiteral(", "));
    return false;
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
    static const bool engineFound = [] {
        QString searched;
        if (engineHelperFound(&searched))
            return true;
        qCWarning(lcFoundation, "TESK5: web views are not available (the web engine's helper process is not there: %s)",
                  qPrintable(searched));
        return false;
    }();
    return engineFound ? module().table<WebFactories>() : nullptr;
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
