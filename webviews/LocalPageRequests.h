#pragma once

#include <QWebEngineUrlRequestInterceptor>

// What a page shown through LocalPageScheme may ask for besides its own folder's files: nothing.
// Its pictures, style sheets and scripts come from the scheme; a request to any other address
// (a remote one above all, which the local-content settings do not cover for such a page) is
// blocked, except the page's own navigation, which BrowserPage decides on.
class LocalPageRequests : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};
