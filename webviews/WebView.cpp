/*
 * Turns a field value into a URL and loads it on a page with the right local access. Map addresses
 * get a new WebPage with a grant for that URL; other addresses go through loadAddress, which
 * isolates the current page first.
 */
#include "WebView.h"

#include "Trace.h"
#include "ThemeColors.h"
#include "WebPage.h"
#include "isClientFile.h"

#include <QDir>

WebView::WebView(QWidget *parent)
    : QWebEngineView(parent)
{
    TESK::trace("WebView", "WebView", "QWidget *parent");
    // The engine lets local files read other local files by default.
    WebPage::isolateLocalContent(page());
    if (ThemeColors::isDarkMode())
        page()->setBackgroundColor(ThemeColors::backgroundColor());
}

QString WebView::address() const
{
    return url().toString();
}

void WebView::openAddress(const QString &fieldValue)
{
    QString address = fieldValue;
    const QString first = fieldValue.section(QLatin1Char('?'), 0, 0);
    const QString tempDir = QDir::tempPath();
    if (!first.isEmpty() && isClientFile(tempDir + QLatin1Char('/') + first))
        address = QStringLiteral("file://") + tempDir + QLatin1Char('/') + fieldValue;
    const QUrl url(address, QUrl::TolerantMode);

    if (address.contains(QLatin1String("tesk_google_api"))) {
        auto *mapPage = new WebPage(this);
        if (ThemeColors::isDarkMode())
            mapPage->setBackgroundColor(ThemeColors::backgroundColor());
        // Must come before load, whose navigation request is checked against this same URL.
        mapPage->grantLocalAccess(url);
        setPage(mapPage);
        // The view does not own a page it was given; the previous map page goes here.
        if (m_mapPage)
            m_mapPage->deleteLater();
        m_mapPage = mapPage;
        load(url);
        return;
    }
    loadAddress(url);
}

void WebView::loadAddress(const QUrl &url)
{
    if (m_mapPage && page() == m_mapPage)
        m_mapPage->revokeLocalAccess();
    else
        WebPage::isolateLocalContent(page());
    load(url);
}
