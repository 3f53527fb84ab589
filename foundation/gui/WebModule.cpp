#include "WebModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

struct LoadState
{
    bool tried = false;
    const WebFactories *factories = nullptr;
};

LoadState &state()
{
    static LoadState loaded;
    return loaded;
}

// Next to the program first (an installation); a build's own folder for programs run from the
// build tree elsewhere (test copies of the client).
QStringList candidates()
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QDir(QCoreApplication::applicationDirPath()).filePath(WebModule::fileName());
#if defined(TESK_BUILD_ROOT) && defined(TESK_WEBMODULE_BUILD_DIR)
    // Only for a program inside the build tree: an installed client never loads code from a
    // path baked in at build time.
    const QString root = QDir(QStringLiteral(TESK_BUILD_ROOT)).canonicalPath();
    const QString programDir = QCoreApplication::instance() ? QDir(QCoreApplication::applicationDirPath()).canonicalPath()
                                                            : QString();
    if (!root.isEmpty() && programDir.startsWith(root + QLatin1Char('/')))
        paths << QDir(QStringLiteral(TESK_WEBMODULE_BUILD_DIR)).filePath(WebModule::fileName());
#endif
    paths.removeDuplicates();
    return paths;
}

const WebFactories *load(QString *error)
{
    QStringList reasons;
    for (const QString &path : candidates()) {
        if (!QFileInfo::exists(path)) {
            reasons << path + QStringLiteral(": not found");
            continue;
        }
        // The engine's views share their GL context with Qt's; set now rather than before the
        // application, where it made every client create a GL context (and load the GL drivers)
        // at start. The module creates that context when loaded.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // Never unloaded: its widgets and the engine's threads live until the process ends.
        auto *library = new QLibrary(path);
        if (!library->load()) {
            reasons << library->errorString();
            delete library;
            continue;
        }
        auto entry = reinterpret_cast<WebFactoriesEntry>(library->resolve("tesk_web_factories"));
        if (const WebFactories *factories = entry ? entry() : nullptr)
            return factories;
        reasons << path + QStringLiteral(": no web views in this file");
    }
    *error = reasons.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace

QString WebModule::fileName()
{
    return QStringLiteral("libtesk_webviews.so");
}

const WebFactories *WebModule::factories()
{
    LoadState &loaded = state();
    if (!loaded.tried) {
        loaded.tried = true;
        QString error;
        loaded.factories = load(&error);
        if (!loaded.factories)
            qWarning("TESK5: web views are not available (%s)", qPrintable(error));
    }
    return loaded.factories;
}

bool WebModule::isLoaded()
{
    return state().factories;
}

QString WebModule::unavailableText()
{
    return QCoreApplication::translate("WebModule", "This view needs the web component of TESK5 (%1), which could "
                                                    "not be loaded. Please reinstall TESK5.")
        .arg(fileName());
}
