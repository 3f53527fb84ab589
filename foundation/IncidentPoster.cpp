/*
 * Reads where incident reports go and posts one report body to those addresses in order.
 * incidentIntakeConfig() gathers addresses and token; an IncidentPoster then walks the list
 * through postNext(), which skips an address that may not carry the token, and otherwise posts and
 * leaves its finished handler to stop or to call postNext() again. The object owns itself: it must
 * come from new, and postNext() must be called once from outside, on the thread of the shared
 * network manager, with an event loop running there.
 */
#include "IncidentPoster.h"
#include "LogCategories.h"

#include "WorkingDirectory.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace TESK {

IncidentIntakeConfig incidentIntakeConfig()
{
    // The deployment file lives beside the program, which is known once the application exists.
    auto fileValue = [](const QString &key) {
        if (!QCoreApplication::instance())
            return QVariant();
        const QSettings file(applicationDir() + QStringLiteral("/intake.ini"),
                             QSettings::IniFormat);
        return file.value(key);
    };

    IncidentIntakeConfig config;
    // A set variable wins even when it is empty: it then yields no address, and the file is not
    // asked. A value such as "one; two" splits into two addresses.
    const QStringList urls =
        qEnvironmentVariableIsSet("TESK_INCIDENT_URLS")
            ? qEnvironmentVariable("TESK_INCIDENT_URLS")
                  .split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)
            : fileValue(QStringLiteral("Intake/baseUrls")).toStringList();
    const QString token = qEnvironmentVariableIsSet("TESK_INCIDENT_TOKEN")
                              ? qEnvironmentVariable("TESK_INCIDENT_TOKEN")
                              : fileValue(QStringLiteral("Intake/token")).toString();

    for (QString url : qAsConst(urls)) {
        url = url.trimmed();
        if (url.isEmpty())
            continue;
        // postNext() appends the script name directly, so each base needs its slash.
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
        config.baseUrls.append(url);
    }
    config.token = token.trimmed().toUtf8();
    return config;
}

QNetworkAccessManager *sharedUploadMgr()
{
    static QNetworkAccessManager *mgr = new QNetworkAccessManager;
    return mgr;
}

// The token travels in a header: only over TLS, or to this machine.
static bool mayCarryToken(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    // A host name gives a null QHostAddress, which is no loopback, so over plain http only
    // localhost and literal loopback addresses pass.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

IncidentPoster::IncidentPoster(const QByteArray &body, const QByteArray &token,
                               const QStringList &baseUrls, int timeoutMs)
    : m_body(body), m_token(token), m_baseUrls(baseUrls), m_timeoutMs(timeoutMs)
{
}

void IncidentPoster::postNext()
{
    // Reached after the last address failed or was skipped, or at once with an empty list.
    if (m_index >= m_baseUrls.size()) {
        deleteLater();
        return;
    }

    const QString address = m_baseUrls.at(m_index) + QStringLiteral("incident.php");
    const QUrl url(address);
    if (!mayCarryToken(url)) {
        qCWarning(lcFoundation, "[INCIDENT] central POST skipped (no https) via %s -> next URL", qPrintable(address));
        std::fflush(stderr);
        ++m_index;
        postNext();
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!m_token.isEmpty())
        request.setRawHeader("X-Intake-Token", m_token);
    // A redirect is a failure: the token must not follow it anywhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = sharedUploadMgr()->post(request, m_body);

    // Child of the reply, so it goes with it; abort() makes the reply finish with an error, which
    // leads to the next address like any other failure.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    timer->start(m_timeoutMs);

    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError error = reply->error();
        reply->disconnect();
        reply->deleteLater();
        // With manual redirects a 302 can finish without a network error, so the status range is
        // what rejects it.
        if (error == QNetworkReply::NoError && status >= 200 && status <= 299) {
            std::fprintf(stderr, "[INCIDENT] central POST ok via %s\n", qPrintable(address));
            std::fflush(stderr);
            deleteLater();
            return;
        }
        std::fprintf(stderr, "[INCIDENT] central POST failed (neterr=%d http=%d) via %s -> next URL\n",
                     int(error), status, qPrintable(address));
        std::fflush(stderr);
        ++m_index;
        postNext();
    });
}

} // namespace TESK
