/*
 * Builds download addresses from the setting downloadBaseUrl, asked for at each call, and decides
 * which addresses may be fetched. fileUrl() puts the base through usable(), which relies on
 * allowedAddress(); host() and downloadPage() take the base without that check.
 */
#include "DownloadServer.h"

#include "Settings.h"

#include <QStringList>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    // A host name can begin with "127." as well, so all four parts must prove to be numbers.
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 10);
        if (!ok || value > 255)
            return false;
    }
    return true;
}

QString trimmedBase(QString base)
{
    base = base.trimmed();
    // All trailing slashes go, so that the appended path brings the single one: "host/a//" becomes
    // "host/a".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

QString DownloadServer::baseUrl()
{
    const QString value = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("downloadBaseUrl"));
    // The text "-1" counts as not set.
    return value == QLatin1String("-1") ? QString() : value;
}

QString DownloadServer::host()
{
    return QUrl(trimmedBase(baseUrl())).host();
}

bool DownloadServer::usable(const QString &base, QString *refusal)
{
    const QUrl url(trimmedBase(base), QUrl::StrictMode);
    QString why;
    // Tested first because an empty base would also fail the next test, with a less fitting
    // reason.
    if (base.trimmed().isEmpty())
        why = QStringLiteral("downloadBaseUrl is not set");
    else if (!url.isValid() || url.host().isEmpty())
        why = QStringLiteral("downloadBaseUrl is not a valid address: %1").arg(base);
    else if (!allowedAddress(url))
        why = QStringLiteral("downloadBaseUrl is not an https address: %1").arg(base);
    // Written on success too, then empty, so that no reason of an earlier call stays behind.
    if (refusal)
        *refusal = why;
    return why.isEmpty();
}

bool DownloadServer::allowedAddress(const QUrl &url, QString *refusal)
{
    // QUrl holds the scheme in lower case, so an exact comparison is enough.
    const bool allowed = url.isValid() && !url.host().isEmpty()
                         && (url.scheme() == QLatin1String("https")
                             || (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host())));
    if (refusal)
        *refusal = allowed ? QString() : QStringLiteral("not an https address: %1").arg(url.toString());
    return allowed;
}

QUrl DownloadServer::fileUrl(const QString &fileName, QString *refusal)
{
    const QString base = baseUrl();
    if (!usable(base, refusal))
        return QUrl();
    return QUrl(trimmedBase(base) + QStringLiteral("/downloads/") + fileName);
}

QString DownloadServer::downloadPage()
{
    return trimmedBase(baseUrl()) + QStringLiteral("/downloads");
}
