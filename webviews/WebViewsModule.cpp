// The entry point of the web module: the client loads this library at its first web view.

#include "EnginePane.h"
#include "WebBrowserWindow.h"
#include "WebModule.h"
#include "WebView.h"

namespace {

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
    return &factories;
}
