#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The page of a map view (an address holding "tesk_google_api"). Its local content may reach
// remote and file addresses for the granted address only: any other main-frame navigation
// takes the grant away again.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit WebPage(QObject *parent = nullptr);

    void grantLocalAccess(const QUrl &url);
    void revokeLocalAccess();
    QUrl grantedUrl() const { return m_grantedUrl; }

    virtual QString userAgentForUrl(const QUrl &url) const;

    // Both local-content switches off: what every page gets unless it is the granted map.
    static void isolateLocalContent(QWebEnginePage *page);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    QUrl m_grantedUrl;
};
