/*
 * Controls whether local content in a page may reach remote and file addresses. A page starts
 * isolated, a grant opens both switches for one URL, and each main-frame navigation request is
 * compared with that URL. A request for a different address ends the grant before the new page
 * loads.
 */
#include "WebPage.h"

#include <QTimer>
#include <QWebEngineSettings>

WebPage::WebPage(QObject *parent)
    : QWebEnginePage(parent)
{
    isolateLocalContent(this);
}

void WebPage::isolateLocalContent(QWebEnginePage *page)
{
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

void WebPage::grantLocalAccess(const QUrl &url)
{
    m_grantedUrl = url;
    QWebEngineSettings *settings = this->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
}

void WebPage::revokeLocalAccess()
{
    m_grantedUrl = QUrl();
    isolateLocalContent(this);
}

QString WebPage::userAgentForUrl(const QUrl &url) const
{
    Q_UNUSED(url);
    return QStringLiteral("TESK/5.0 (+https://www.brisel.de; OpenStreetMap map view)");
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const auto same = QUrl::RemoveFragment | QUrl::StripTrailingSlash | QUrl::NormalizePathSegments;
    if (isMainFrame && !m_grantedUrl.isEmpty() && !url.matches(m_grantedUrl, same)) {
        // Switching the access off in the middle of a navigation aborts it: the page moves on
        // in a load of its own, already isolated.
        m_grantedUrl = QUrl();
        // The grant is already cleared here, so the request from this load passes the check above
        // instead of being refused again.
        QTimer::singleShot(0, this, [this, url] {
            isolateLocalContent(this);
            load(url);
        });
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
