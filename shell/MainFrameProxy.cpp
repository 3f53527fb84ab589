/*
 * Asks Qt which proxy the desktop would use for a plain web request and makes the first answer
 * that names a host the proxy of the whole application.
 */
#include "MainFrame.h"
#include "ShellLogging.h"

#include <QDebug>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QSettings>
#include <QUrl>

namespace {

// Only asked which proxy would serve it; nothing is sent there.
const char *const defaultProbeUrl = "http://www.debian.org/";

} // namespace

bool MainFrame::installFirstSystemProxy(const QList<QNetworkProxy> &proxies)
{
    for (const QNetworkProxy &proxy : proxies) {
        // Entries without a host, such as one that stands for a direct connection, are passed
        // over: of [no host, proxy A, proxy B] the loop installs A.
        if (proxy.hostName().isEmpty())
            continue;
        QNetworkProxy::setApplicationProxy(proxy);
        // Never the password.
        qCDebug(lcShell) << "proxyuser: " << proxy.user();
        qCDebug(lcShell) << "proxyhost: " << proxy.hostName();
        return true;
    }
    return false;
}

void MainFrame::addSystemProxy()
{
    QSettings settings;
    const QUrl probe(settings.value(QStringLiteral("Network/proxyProbeUrl"), QString::fromLatin1(defaultProbeUrl)).toString());
    const QNetworkProxyQuery query(probe, QNetworkProxyQuery::UrlRequest);
    // The result is dropped: when no entry names a host, the application proxy stays as it was.
    installFirstSystemProxy(QNetworkProxyFactory::systemProxyForQuery(query));
}
