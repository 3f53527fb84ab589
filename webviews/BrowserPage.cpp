#include "BrowserPage.h"

#include "WebViewsLogging.h"
#include "LocalPageRequests.h"
#include "LocalPageScheme.h"
#include "WebPage.h"

#include <QFileInfo>
#include <QTimer>

namespace {

bool isLocal(const QUrl &url)
{
    return url.scheme() == QLatin1String("file") || url.scheme() == QLatin1String("qrc")
           || url.scheme() == QLatin1String(LocalPageScheme::name());
}

} // namespace

BrowserPage::BrowserPage(QObject *parent)
    : QWebEnginePage(parent)
{
    WebPage::isolateLocalContent(this);
    LocalPageScheme::installInto(profile());
    setUrlRequestInterceptor(new LocalPageRequests(this));
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const QUrl shown = this->url();
    if (!isMainFrame || !isLocal(shown) || url.matches(shown, QUrl::RemoveFragment | QUrl::NormalizePathSegments))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // A redirect of a web page's own address is the web's business; a local page's one is the
    // page's own doing (the user's links and typed addresses are no redirects).
    if (type == NavigationTypeRedirect) {
        qCWarning(lcWebViews).noquote() << "browser: the local page" << shown.toString() << "may not move on to"
                                       << url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment) << "- refused";
        return false;
    }
    // The engine refuses a local page every other local file, the way there included. A link to
    // one in the page's own folder (help pages link each other) is followed as the browser's own
    // load, which is no page's access; the page that had the link is gone by then. A page does
    // not lead the browser to files elsewhere, as a server's page could.
    // A link to a page of the help or transfer folders leads there when the scheme serves it.
    if (type == NavigationTypeLinkClicked && url.scheme() == QLatin1String(LocalPageScheme::name())
        && LocalPageScheme::localFile(url).isEmpty()) {
        qCWarning(lcWebViews).noquote() << "browser: the local page" << shown.toString() << "may not lead to"
                                       << url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment)
                                       << "outside its folder - refused";
        return false;
    }
    if (type == NavigationTypeLinkClicked && url.isLocalFile()) {
        const QString folder = QFileInfo(shown.toLocalFile()).canonicalPath();
        const QString target = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (shown.isLocalFile() && !folder.isEmpty() && target.startsWith(folder + QLatin1Char('/'))) {
            QTimer::singleShot(0, this, [this, url]() { load(url); });
        } else {
            qCWarning(lcWebViews).noquote() << "browser: the local page" << shown.toString() << "may not lead to"
                                           << url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment)
                                           << "outside its folder - refused";
        }
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
