/*
 * Blocks what a page of the local scheme requests from other schemes.
 */
#include "LocalPageRequests.h"

#include "WebViewsLogging.h"
#include "LocalPageScheme.h"

#include <QUrl>

void LocalPageRequests::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QString scheme = QString::fromLatin1(LocalPageScheme::name());
    // Requests of pages from other schemes, requests within the scheme and main frame navigations
    // pass; a picture from an https address in a local page is stopped.
    if (info.firstPartyUrl().scheme() != scheme || info.requestUrl().scheme() == scheme
        || info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    qCWarning(lcWebViews).noquote() << "browser: the local page" << info.firstPartyUrl().toString()
                                   << "may not read" << info.requestUrl().toString(QUrl::RemoveQuery | QUrl::RemoveFragment)
                                   << "- refused";
    info.block(true);
}
