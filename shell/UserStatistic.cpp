#include "UserStatistic.h"
#include "ShellLogging.h"

#include "IncidentPoster.h"
#include "Incidents.h"

#include <QDebug>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QUrl>

#include <cstdio>

UserStatistic::UserStatistic() = default;

UserStatistic::UserStatistic(const QString &connectionType, const QString &userName, QObject *parent)
    : QObject(parent), conntyp(connectionType), user(userName)
{
}

QNetworkAccessManager *UserStatistic::manager()
{
    static QNetworkAccessManager *shared = new QNetworkAccessManager();
    return shared;
}

QStringList UserStatistic::baseUrls()
{
    // The same list as the incident intake's.
    return TESK::incidentIntakeConfig().baseUrls;
}

void UserStatistic::initialise()
{
    sendToServer();
}

QString UserStatistic::getPlatform()
{
    return QStringLiteral("Linux-") + QSysInfo::productVersion();
}

QString UserStatistic::getLocalIp()
{
    QString fallback;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        const bool preferred =
            interface.type() == QNetworkInterface::Ethernet || interface.type() == QNetworkInterface::Wifi;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
                continue;
            if (preferred)
                return address.toString();
            if (fallback.isEmpty())
                fallback = address.toString();
        }
    }
    return fallback;
}

QByteArray UserStatistic::postData() const
{
    const QLocale locale = QLocale::system();
    const QString localeName = QLocale::languageToCode(locale.language()) + QLatin1Char('_')
                               + QLocale::territoryToCode(locale.territory());
    const QList<QPair<const char *, QString>> fields = {
        {"platform", getPlatform()},
        {"device", device},
        {"conntyp", conntyp},
        {"user", user},
        {"locale", localeName},
        {"version", TESK::clientVersion()},
        {"pcName", QSysInfo::machineHostName()},
        {"host", host},
        {"osUser", qEnvironmentVariable("USER")},
        {"localIp", getLocalIp()},
    };
    QByteArray body;
    for (const auto &field : fields)
        body += '&' + QByteArray(field.first) + '=' + QUrl::toPercentEncoding(field.second);
    return body;
}

void UserStatistic::sendToServer()
{
    TESK::setIncidentSession(user, host);
    m_postData = postData();
    qCDebug(lcShell) << "postData: " << QString::fromUtf8(m_postData);
    m_urls = baseUrls();
    m_urlIndex = 0;
    postCurrentUrl();
}

void UserStatistic::postCurrentUrl()
{
    if (m_urlIndex >= m_urls.size()) {
        deleteLater();
        return;
    }
    QNetworkRequest request(QUrl(m_urls.at(m_urlIndex) + QStringLiteral("statistic.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager()->post(request, m_postData);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { readServerReply(reply); });
}

void UserStatistic::readServerReply(QNetworkReply *reply)
{
    reply->disconnect(this);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || status < 200 || status > 299;
    if (failed && m_urlIndex + 1 < m_urls.size()) {
        std::fprintf(stderr, "register-tesk statistic: %sstatistic.php failed (neterr=%d http=%d) -> trying next URL\n",
                     m_urls.at(m_urlIndex).toUtf8().constData(), int(reply->error()), status);
        ++m_urlIndex;
        postCurrentUrl();
        return;
    }
    deleteLater();
}
