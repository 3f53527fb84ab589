#include "WebModule.h"

#include "LateModule.h"

#include <QCoreApplication>

namespace {

// The engine's views share their GL context with Qt's; set now rather than before the
// application, where it made every client create a GL context (and load the GL drivers) at
// start. The module creates that context when loaded.
void shareGlContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

LateModule &module()
{
    static LateModule webviews(WebModule::fileName(), "tesk_web_factories", "web views", shareGlContexts);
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

QString WebModule::unavailableText()
{
    return QCoreApplication::translate("WebModule", "This view needs the web component of TESK5 (%1), which could "
                                                    "not be loaded. Please reinstall TESK5.")
        .arg(fileName());
}
